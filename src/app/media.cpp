#include "media.h"

#include <SDL_image.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// SDL 1.2's converter has room for ten steps, and each halving or doubling of the rate is one;
// from a rate too far from the mixer's (22050 Hz) it writes past that room and crashes, as it
// does with no channels at all. These bounds, well beyond any real recording, leave at most five
// rate steps, so sample size, byte order and channels still fit.
constexpr Uint32 kLowestSampleRate = 1000;
constexpr Uint32 kHighestSampleRate = 768000;
constexpr Uint32 kLongestPngChunk = 0x7FFFFFFF; // the PNG format's own limit

Uint16 ReadLe16(const Uint8 *bytes) {
    return static_cast<Uint16>(bytes[0] | bytes[1] << 8);
}

Uint32 ReadLe32(const Uint8 *bytes) {
    return Uint32{bytes[0]} | Uint32{bytes[1]} << 8 | Uint32{bytes[2]} << 16 |
           Uint32{bytes[3]} << 24;
}

Uint32 ReadBe32(const Uint8 *bytes) {
    return Uint32{bytes[0]} << 24 | Uint32{bytes[1]} << 16 | Uint32{bytes[2]} << 8 |
           Uint32{bytes[3]};
}

bool ReadExactly(SDL_RWops *source, void *into, int count) {
    return SDL_RWread(source, into, 1, count) == count;
}

// Moves on `count` bytes; false when that is more than a seek can move at once.
bool Skip(SDL_RWops *source, Sint64 count) {
    if (count == 0)
        return true;
    return count <= INT_MAX && SDL_RWseek(source, static_cast<int>(count), RW_SEEK_CUR) >= 0;
}

// The bytes from where the source stands to its end; negative when it cannot tell.
Sint64 BytesLeft(SDL_RWops *source) {
    const int here = SDL_RWtell(source);
    const int end = SDL_RWseek(source, 0, RW_SEEK_END);
    if (here < 0 || SDL_RWseek(source, here, RW_SEEK_SET) < 0)
        return -1;
    return Sint64{end} - here;
}

// Runs a check that reads the source, then puts the source back where it was.
template <typename Check> bool CheckAndRewind(SDL_RWops *source, Check check) {
    if (!source)
        return false;
    const int start = SDL_RWtell(source);
    const bool passed = check(source);
    SDL_RWseek(source, start, RW_SEEK_SET);
    return passed;
}

// The fields of a format chunk the converter depends on; encoding and sample size SDL checks
// itself, refusing what it cannot decode.
bool IsConvertibleFormat(const Uint8 (&format)[16]) {
    const Uint16 channels = ReadLe16(format + 2);
    const Uint32 rate = ReadLe32(format + 4);
    return channels != 0 && rate >= kLowestSampleRate && rate <= kHighestSampleRate;
}

// Reads a source through its first bytes, taken in one read: a WAV file's usual header (RIFF,
// the format chunk, the audio data's chunk header) fits in them, so the check of a drum, loaded
// anew at every hit, costs a single read. Past them it reads and seeks the source itself.
class ReadAhead {
  public:
    explicit ReadAhead(SDL_RWops *source)
        : source_(source),
          kept_(std::max(0, static_cast<int>(SDL_RWread(source, head_, 1, sizeof head_)))),
          sourceAt_(kept_) {}

    bool Read(void *into, int count) {
        if (at_ + count <= kept_) {
            std::memcpy(into, head_ + at_, static_cast<std::size_t>(count));
            at_ += count;
            return true;
        }
        if (!MoveSourceTo(at_) || !ReadExactly(source_, into, count))
            return false;
        at_ += count;
        sourceAt_ = at_;
        return true;
    }

    bool Skip(Uint32 count) {
        at_ += count;
        return at_ <= INT_MAX;
    }

  private:
    bool MoveSourceTo(Sint64 at) {
        if (at == sourceAt_)
            return true;
        return SDL_RWseek(source_, static_cast<int>(at - sourceAt_), RW_SEEK_CUR) >= 0;
    }

    SDL_RWops *source_;
    Uint8 head_[44];
    Sint64 kept_;
    Sint64 sourceAt_;
    Sint64 at_ = 0;
};

// Walks the chunks as SDL reads them, back to back without padding, to the first format chunk.
// SDL reads that chunk's first 16 bytes whatever its length says, so a shorter one is refused.
// (A chunk longer than the file is no danger: SDL fails to read it and gives up.) The mixer also
// takes AIFF, VOC and Ogg Vorbis samples, whose rates reach the same converter; the programs ship
// WAV samples only, so nothing else is handed over.
bool WavFormatIsConvertible(SDL_RWops *source) {
    ReadAhead file(source);
    Uint8 riff[12];
    if (!file.Read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    for (;;) {
        Uint8 header[8];
        if (!file.Read(header, sizeof header))
            return false;
        const Uint32 length = ReadLe32(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            Uint8 format[16];
            return length >= sizeof format && file.Read(format, sizeof format) &&
                   IsConvertibleFormat(format);
        }
        if (!file.Skip(length))
            return false;
    }
}

enum class PictureFormat { Bmp, Png, Jpeg, Other };

// The picture formats the programs ship, told apart by their first bytes as SDL_image does.
PictureFormat ReadPictureFormat(SDL_RWops *source) {
    static constexpr Uint8 kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr Uint8 kJpegStart[3] = {0xFF, 0xD8, 0xFF};
    Uint8 start[8] = {};
    const int got = static_cast<int>(SDL_RWread(source, start, 1, sizeof start));
    if (got == sizeof start && std::memcmp(start, kPngSignature, sizeof start) == 0)
        return PictureFormat::Png;
    if (got >= 2 && start[0] == 'B' && start[1] == 'M')
        return PictureFormat::Bmp;
    if (got >= 3 && std::memcmp(start, kJpegStart, sizeof kJpegStart) == 0)
        return PictureFormat::Jpeg;
    return PictureFormat::Other;
}

// SDL_image's PNG reader ignores short reads, so libpng, asked for a chunk that runs past the
// end of the file, goes on reading the same stale bytes and never returns.
bool PngChunksAreComplete(SDL_RWops *source) {
    Sint64 left = BytesLeft(source);
    for (;;) {
        Uint8 header[8]; // length and type; the chunk's data and its CRC follow
        if (left < 8 || !ReadExactly(source, header, sizeof header))
            return false;
        left -= 8;
        const Uint32 length = ReadBe32(header);
        if (length > kLongestPngChunk || Sint64{length} + 4 > left)
            return false;
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            return true;
        if (!Skip(source, Sint64{length} + 4))
            return false;
        left -= Sint64{length} + 4;
    }
}

// SDL_mixer reads the first twelve bytes to tell the music formats apart.
constexpr int kMusicFormatBytes = 12;

bool HasMusicFormatBytes(SDL_RWops *source) {
    Uint8 start[kMusicFormatBytes];
    return ReadExactly(source, start, sizeof start);
}

} // namespace

bool IsSampleSafeToDecode(SDL_RWops *source) {
    return CheckAndRewind(source, WavFormatIsConvertible);
}

// SDL_image also reads GIF, PCX, TIFF and more by their content; the programs ship none of them,
// and its GIF reader loops for ever on a file cut inside an extension block, so only BMP, PNG
// and JPEG are handed over.
bool IsPictureSafeToDecode(SDL_RWops *source) {
    return CheckAndRewind(source, [](SDL_RWops *s) {
        switch (ReadPictureFormat(s)) {
        case PictureFormat::Bmp:
        case PictureFormat::Jpeg:
            return true;
        case PictureFormat::Png: // its signature read, the chunks follow
            return PngChunksAreComplete(s);
        case PictureFormat::Other:
            return false;
        }
        return false;
    });
}

// A drum is loaded at every hit, so the check reads the new file from its start and goes back
// there, without asking where it stands.
Mix_Chunk *LoadSample(const char *path) {
    SDL_RWops *source = SDL_RWFromFile(path, "rb");
    if (!source)
        return nullptr;
    if (!WavFormatIsConvertible(source) || SDL_RWseek(source, 0, RW_SEEK_SET) != 0) {
        SDL_RWclose(source);
        return nullptr;
    }
    return Mix_LoadWAV_RW(source, 1);
}

SDL_Surface *LoadPicture(const char *path) {
    SDL_RWops *source = SDL_RWFromFile(path, "rb");
    if (!IsPictureSafeToDecode(source)) {
        if (source)
            SDL_RWclose(source);
        return nullptr;
    }
    return IMG_Load_RW(source, 1);
}

// Mix_LoadMUS leaves the file open, and its SDL_RWops allocated, when it cannot read the bytes
// that name the format: a file shorter than those, or a folder, is not handed over.
Mix_Music *LoadMusic(const char *path) {
    SDL_RWops *source = SDL_RWFromFile(path, "rb");
    if (!source)
        return nullptr;
    const bool named = HasMusicFormatBytes(source);
    SDL_RWclose(source);
    return named ? Mix_LoadMUS(path) : nullptr;
}
