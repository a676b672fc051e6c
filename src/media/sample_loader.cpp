// Drums, and the sound screen's sample, in any format libsndfile reads (decoded_sample.cpp).
//
// A drum is read anew at every hit, and opening a file with libsndfile costs several times what
// the rest of a hit does (it clears and fills tens of KiB of state). So a plain WAV already at the
// mixer's rate and depth, laid out as every writer lays it out (the format chunk, then the audio),
// goes to the mixer as it is: its header leaves the mixer nothing to convert and nothing to guess.
#include "byte_reader.h"
#include "decoded_sample.h"
#include "file_version.h"
#include "media.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>

using namespace media_bytes;

namespace {

// Whether `source` is a 16-bit PCM WAV at `rate` with one or two channels, its 44-byte header the
// whole of what comes before the audio, the audio whole in the file and no longer than a drum may
// be. Reads the header and goes back to where it started.
bool IsPlainWavAt(SDL_RWops *source, int rate) {
    Uint8 header[kWavHeaderBytes];
    const int start = SDL_RWtell(source);
    const bool read = SDL_RWread(source, header, sizeof header, 1) == 1;
    const int end = SDL_RWseek(source, 0, RW_SEEK_END);
    SDL_RWseek(source, start, RW_SEEK_SET);
    if (!read)
        return false;
    // The header is read from the file in one read, then field by field from memory.
    SDL_RWops *fields = SDL_RWFromConstMem(header, sizeof header);
    ByteReader in(fields);
    char riff[4], waveFmt[8], data[4];
    in.Read(riff, 4);
    in.Skip(4);
    in.Read(waveFmt, 8);
    const Uint32 formatBytes = in.Le32();
    const Uint16 encoding = in.Le16(), channels = in.Le16();
    const Uint32 fileRate = in.Le32();
    in.Skip(4);
    const Uint16 frameBytes = in.Le16(), bits = in.Le16();
    in.Read(data, 4);
    const Uint32 audioBytes = in.Le32();
    const bool whole = in.Ok();
    SDL_RWclose(fields);
    return whole && std::memcmp(riff, "RIFF", 4) == 0 && std::memcmp(waveFmt, "WAVEfmt ", 8) == 0 &&
           std::memcmp(data, "data", 4) == 0 && formatBytes == 16 && encoding == 1 &&
           (channels == 1 || channels == 2) && fileRate == static_cast<Uint32>(rate) &&
           bits == 16 && frameBytes == 2 * channels && audioBytes > 0 &&
           audioBytes % frameBytes == 0 &&
           audioBytes / frameBytes <= Uint32{kLongestSampleSeconds} * static_cast<Uint32>(rate) &&
           Sint64{end} - start >= Sint64{kWavHeaderBytes} + audioBytes;
}

// Whether libsndfile 1.2.0's walk of a WAV file's LIST or INFO chunk, `length` bytes, ends: it
// adds each entry's 32-bit length (padded to even, in 32 bits) to a 32-bit count of the bytes it
// has walked, so an entry claiming nearly 4 GB wraps the count and the walk never ends (found by
// fuzzing: a WAV of 166 bytes hung the program). An entry is an id, then (but for the ids that
// only open a list) its length and that many bytes; the walk stops at one running past the chunk.
bool ListWalkEnds(ByteReader &in, Sint64 length, bool bigEndian) {
    Sint64 walked = 0;
    while (length - walked >= 8) {
        char id[4];
        in.Read(id, 4);
        walked += 4;
        if (std::memcmp(id, "INFO", 4) == 0 || std::memcmp(id, "adtl", 4) == 0 ||
            std::memcmp(id, "exif", 4) == 0)
            continue;
        const Uint32 size = bigEndian ? in.Be32() : in.Le32();
        const Uint32 padded = size + (size & 1);
        walked += 4;
        if (!in.Ok() || walked + padded > length)
            return walked + padded < Sint64{1} << 32;
        in.Skip(padded);
        walked += padded;
    }
    return true;
}

// Empty but for a RIFF (or RIFX, RF64) WAVE file with a LIST or INFO chunk libsndfile would never
// finish walking; the chunk may run past the file's end, as libsndfile then takes the file's.
std::string WavRefusal(SDL_RWops *source) {
    ByteReader in(source);
    char riff[4], wave[4];
    in.Read(riff, 4);
    in.Skip(4);
    in.Read(wave, 4);
    const bool bigEndian = std::memcmp(riff, "RIFX", 4) == 0;
    if (!in.Ok() || std::memcmp(wave, "WAVE", 4) != 0 ||
        (!bigEndian && std::memcmp(riff, "RIFF", 4) != 0 && std::memcmp(riff, "RF64", 4) != 0))
        return {};
    for (;;) {
        char id[4];
        in.Read(id, 4);
        const Uint32 length = bigEndian ? in.Be32() : in.Le32();
        if (!in.Ok())
            return {};
        if (std::memcmp(id, "LIST", 4) == 0 || std::memcmp(id, "INFO", 4) == 0) {
            const Sint64 listLength = std::min<Sint64>(length, in.Left());
            const Sint64 listEnd = in.Left() - listLength;
            if (!ListWalkEnds(in, listLength, bigEndian))
                return "a damaged WAV: an entry of its LIST chunk claims nearly 4 GB";
            in.Skip(in.Left() - listEnd);
        } else if (!in.Skip(Sint64{length} + (length & 1))) {
            return {};
        }
    }
}

} // namespace

Mix_Chunk *DecodeSample(SDL_RWops *source, std::string &whyNot) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!source || Mix_QuerySpec(&rate, &format, &channels) == 0)
        return nullptr;
    if (format == AUDIO_S16LSB && IsPlainWavAt(source, rate)) {
        Mix_Chunk *chunk = Mix_LoadWAV_RW(source, 0);
        if (!chunk)
            whyNot = std::string("the mixer took none of it (") + Mix_GetError() + ")";
        return chunk;
    }
    whyNot = CheckAndRewind(source, WavRefusal);
    if (!whyNot.empty())
        return nullptr;
    SDL_RWops *decoded = OpenDecodedSample(source, rate, whyNot);
    if (!decoded)
        return nullptr;
    Mix_Chunk *chunk = Mix_LoadWAV_RW(decoded, 1);
    if (!chunk)
        whyNot = std::string("the mixer took none of it (") + Mix_GetError() + ")";
    return chunk;
}

namespace {

// The files refused as they stood: their size and when they last changed. libsndfile, failing to
// open a damaged Ogg Vorbis file, leaks the decoder's state (about 6 KB), and a drum is read at
// every hit: a refused file is not read again until it changes.
std::map<std::string, FileVersion, std::less<>> refusedFiles;

bool IsRefusedAsItStands(const char *path, const FileVersion &version) {
    const auto found = refusedFiles.find(std::string_view(path));
    return found != refusedFiles.end() && found->second == version;
}

} // namespace

// A drum is loaded anew at every hit, so that a file dropped in plays at its next press.
Mix_Chunk *LoadSample(const char *path) {
    if (Mix_QuerySpec(nullptr, nullptr, nullptr) == 0)
        return nullptr; // no sound device: nothing to load for, nothing to say
    const std::optional<FileVersion> version = ReadFileVersion(path);
    if (version && IsRefusedAsItStands(path, *version))
        return nullptr;
    SDL_RWops *source = SDL_RWFromFile(path, "rb");
    if (!source) {
        ReportUnreadable(path, "cannot be opened");
        return nullptr;
    }
    std::string whyNot;
    Mix_Chunk *chunk = DecodeSample(source, whyNot);
    SDL_RWclose(source);
    if (!chunk) {
        ReportUnreadable(path, whyNot);
        if (version)
            refusedFiles[path] = *version;
    }
    return chunk;
}
