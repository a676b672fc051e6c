#include "media.h"
#include "media_bytes.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace media_bytes;

namespace {

// SDL 1.2's converter keeps its steps in a list of ten, the last place for the list's end: it
// adds a step for byte order, one for sign, one for sample size, one for each doubling or
// halving of the channels and one for each doubling or halving of the rate, and writes past the
// list, and crashes, when more are needed (a rate under 100 Hz alone takes more); with no
// channels, or a rate of 0, it never stops adding them. These bounds, well beyond any real
// recording, keep the rate steps to five; the steps are then counted against the open mixer's
// format as SDL counts them, so that many channels (which SDL keeps the low byte of) cannot
// take the list past its end either.
constexpr Uint32 kLowestSampleRate = 1000;
constexpr Uint32 kHighestSampleRate = 768000;
constexpr int kMostConverterSteps = 9;

// The audio a sample loader hands the mixer's converter.
struct LoadedAudio {
    Uint16 format;
    Uint32 channels; // as the file says; SDL keeps only its low byte
    Sint64 rate;
};

// How many steps SDL_BuildAudioCVT takes from `from` to `to`; INT_MAX when it would never stop,
// 0 when it refuses the conversion (channels it cannot resample), which is no danger.
int ConverterSteps(const LoadedAudio &from, Uint16 toFormat, int toChannels, int toRate) {
    int steps = 0;
    if ((from.format & 0x1000) != (toFormat & 0x1000) && (from.format & 0xFF) == 16 &&
        (toFormat & 0xFF) == 16)
        ++steps;
    if ((from.format & 0x8000) != (toFormat & 0x8000))
        ++steps;
    if ((from.format & 0xFF) != (toFormat & 0xFF))
        ++steps;
    int channels = static_cast<Uint8>(from.channels);
    if (channels == 0)
        return INT_MAX;
    if (channels != toChannels) {
        if (channels == 1 && toChannels > 1) {
            ++steps;
            channels = 2;
        }
        if (channels == 2 && (toChannels == 6 || toChannels == 4)) {
            ++steps;
            channels = toChannels;
        }
        for (; channels * 2 <= toChannels; channels *= 2)
            ++steps;
        if (channels == 6 && (toChannels <= 2 || toChannels == 4)) {
            ++steps;
            channels = toChannels == 4 ? 4 : 2;
        }
        for (; channels % 2 == 0 && channels / 2 >= toChannels; channels /= 2)
            ++steps;
    }
    const int rate = static_cast<int>(from.rate);
    if (rate / 100 != toRate / 100) {
        if (channels != 1 && channels != 2 && channels != 4 && channels != 6)
            return 0;
        const Uint32 high = static_cast<Uint32>(std::max(rate, toRate));
        Uint32 low = static_cast<Uint32>(std::min(rate, toRate));
        for (; (low * 2) / 100 <= high / 100; low *= 2)
            if (++steps > 64)
                return INT_MAX;
    }
    return steps;
}

// Whether the converter, set up from what the loader hands it to the open mixer's format, can
// finish. With the mixer closed the loader refuses everything by itself.
bool IsConvertible(const LoadedAudio &audio) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0)
        return false;
    return audio.rate >= kLowestSampleRate && audio.rate <= kHighestSampleRate &&
           ConverterSteps(audio, format, channels, rate) <= kMostConverterSteps;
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

    Sint64 At() const { return at_; }

    bool MoveTo(Sint64 at) {
        at_ = at;
        return at_ >= 0 && at_ <= INT_MAX;
    }

    // Whether the file holds `count` more bytes from where the reading stands.
    bool Holds(Sint64 count) { return at_ + count <= (at_ + count <= kept_ ? kept_ : End()); }

    // The bytes the file holds from where the reading stands, none past its end.
    Sint64 Left() { return std::max<Sint64>(0, End() - at_); }

  private:
    // Where the file ends, found once; -1 when the source cannot tell.
    Sint64 End() {
        if (end_ < 0) {
            const int here = SDL_RWtell(source_);
            const int end = SDL_RWseek(source_, 0, RW_SEEK_END);
            if (here < 0 || end < 0)
                return -1;
            sourceAt_ += end - here;
            end_ = sourceAt_;
        }
        return end_;
    }

    bool MoveSourceTo(Sint64 at) {
        if (at == sourceAt_)
            return true;
        if (SDL_RWseek(source_, static_cast<int>(at - sourceAt_), RW_SEEK_CUR) < 0)
            return false;
        sourceAt_ = at;
        return true;
    }

    SDL_RWops *source_;
    Uint8 head_[44];
    Sint64 kept_;
    Sint64 sourceAt_;
    Sint64 at_ = 0;
    Sint64 end_ = -1;
};

// SDL reads a WAV file's chunks back to back without padding, to the first format chunk, and
// reads that chunk's first 16 bytes whatever its length says, so a shorter one is refused. (A
// chunk longer than the file is no danger: SDL fails to read it and gives up.) It hands over
// 8-bit PCM as unsigned bytes and everything else it decodes as 16-bit little-endian.
bool WavIsConvertible(ReadAhead &file) {
    Uint8 wave[4];
    if (!file.Read(wave, sizeof wave) || std::memcmp(wave, "WAVE", 4) != 0)
        return false;
    for (;;) {
        Uint8 header[8];
        if (!file.Read(header, sizeof header))
            return false;
        const Uint32 length = ReadLe32(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            Uint8 format[16];
            if (length < sizeof format || !file.Read(format, sizeof format))
                return false;
            const bool bytes = ReadLe16(format) == 1 && ReadLe16(format + 14) == 8;
            return IsConvertible({bytes ? Uint16{AUDIO_U8} : Uint16{AUDIO_S16LSB},
                                  ReadLe16(format + 2), ReadLe32(format + 4)});
        }
        if (!file.Skip(length))
            return false;
    }
}

// The rate in an AIFF file's COMM chunk, an 80-bit extended number, as SDL_mixer turns it into
// a whole number (0 for what it finds out of range).
Uint32 ExtendedToRate(const Uint8 (&extended)[10]) {
    if ((extended[0] & 0x80) || extended[0] != 0x40 || extended[1] > 0x1C)
        return 0;
    return (Uint32{extended[2]} << 23 | Uint32{extended[3]} << 15 | Uint32{extended[4]} << 7 |
            Uint32{extended[5]} >> 1) >>
           (29 - extended[1]);
}

// AIFF (COMM and SSND chunks) and the Amiga's 8SVX (VHDR and BODY), walked as SDL_mixer walks
// them: chunk after chunk, each padded to an even length, until both of the pair are found, the
// later of two alike counting. Besides the converter, the audio SSND or BODY places must lie in
// the file: when it cannot read them the mixer returns without freeing the buffer it made for
// them or closing the file, and a drum would leak both at every hit.
bool AiffIsConvertible(ReadAhead &file) {
    Uint8 header[8];
    if (!file.Read(header, sizeof header))
        return false;
    // SDL_mixer takes a length that reads "FFIA" as the kind AIFF, the chunks following at once.
    Uint8 kind[4] = {'A', 'I', 'F', 'F'};
    if (std::memcmp(header + 4, "FFIA", 4) != 0 && !file.Read(kind, sizeof kind))
        return false;
    const bool amiga = std::memcmp(kind, "8SVX", 4) == 0;
    if (!amiga && std::memcmp(kind, "AIFF", 4) != 0)
        return false;
    bool foundFormat = false, foundAudio = false;
    LoadedAudio audio{AUDIO_S8, 0, 0};
    Uint32 bits = 0, frames = 0;
    Sint64 audioAt = 0, audioBytes = 0;
    while (!(foundFormat && foundAudio)) {
        Uint8 chunk[8];
        if (!file.Read(chunk, sizeof chunk))
            return false;
        const Uint32 length = ReadBe32(chunk + 4);
        if (length == 0)
            return false;
        const Sint64 next = file.At() + length + (length & 1);
        if (!amiga && std::memcmp(chunk, "COMM", 4) == 0) {
            Uint8 comm[18];
            if (!file.Read(comm, sizeof comm))
                return false;
            Uint8 extended[10];
            std::memcpy(extended, comm + 8, sizeof extended);
            audio.channels = ReadBe16(comm);
            frames = ReadBe32(comm + 2);
            bits = ReadBe16(comm + 6);
            audio.rate = ExtendedToRate(extended);
            foundFormat = true;
        } else if (!amiga && std::memcmp(chunk, "SSND", 4) == 0) {
            Uint8 offset[4];
            if (!file.Read(offset, sizeof offset) || !file.Skip(4))
                return false;
            audioAt = file.At() + ReadBe32(offset);
            foundAudio = true;
        } else if (amiga && std::memcmp(chunk, "VHDR", 4) == 0) {
            Uint8 vhdr[14];
            if (!file.Read(vhdr, sizeof vhdr))
                return false;
            audio.rate = ReadBe16(vhdr + 12);
            audio.channels = 1;
            bits = 8;
            foundFormat = true;
        } else if (amiga && std::memcmp(chunk, "BODY", 4) == 0) {
            frames = length;
            audioAt = file.At();
            foundAudio = true;
        }
        if (!(foundFormat && foundAudio) && !file.MoveTo(next))
            return false;
    }
    if (bits != 8 && bits != 16)
        return true; // the mixer refuses other sample sizes before it reads on
    audio.format = bits == 8 ? Uint16{AUDIO_S8} : Uint16{AUDIO_S16MSB};
    audioBytes = Sint64{static_cast<Uint32>(audio.channels * frames * (bits / 8))};
    return IsConvertible(audio) && audioBytes > 0 && file.MoveTo(audioAt) && file.Holds(audioBytes);
}

// A Creative Voice File, walked block by block as SDL_mixer walks it, with what it would do at
// each: the rate and channels it ends up handing the converter, and the room it has for the
// audio. Besides the converter, SDL_mixer crashes on three kinds of file:
// - an extended block (type 8) for mono audio before any stereo one: it divides its rate by the
//   channels it has counted so far, none;
// - a block of no audio (a data block of its header alone, silence of no length) followed by
//   one with audio: it writes that audio where it has made no room for it (found by fuzzing,
//   with silence after audio of another rate, which it scales to no length);
// - silence after audio of 256 Hz, whose length it scales dividing by 256 less that rate.
// A block it cannot read makes it give up, losing the audio it has gathered: refused too.
class VocWalk {
  public:
    explicit VocWalk(ReadAhead &file) : file_(file) {}

    bool Check() {
        Uint8 header[22];
        if (!file_.Read(header, sizeof header) ||
            std::memcmp(header, "Creative Voice File\x1A", 20) != 0 ||
            !file_.MoveTo(ReadLe16(header + 20)) || !NextBlock() || code_ < 0)
            return false;
        if (channels_ == 0)
            channels_ = blockChannels_;
        Uint32 length = rest_; // the audio's room, as SDL_mixer counts it
        Uint32 filled = 0;
        for (;;) {
            // One read of audio, into the room after `filled`.
            if (rest_ == 0 && !NextBlock())
                break;
            if (rest_ == 0)
                break;
            const Uint32 read =
                silent_ ? rest_ : static_cast<Uint32>(std::min<Sint64>(rest_, file_.Left()));
            if (Sint64{filled} + read > length)
                return false;
            if (!silent_)
                file_.MoveTo(file_.At() + read);
            rest_ -= read;
            if ((wide_ ? read >> 1 : read) == 0)
                break;
            if (!NextBlock())
                return false;
            length += rest_;
            filled = length - rest_;
        }
        return ::IsConvertible({wide_ ? Uint16{AUDIO_S16LSB} : Uint16{AUDIO_U8}, channels_, rate_});
    }

  private:
    bool ReadByte(Uint8 &into) { return file_.Read(&into, 1); }

    // Reads blocks up to the next with audio, as voc_get_block does; false where SDL_mixer would
    // give up (or crash).
    bool NextBlock() {
        silent_ = false;
        while (rest_ == 0) {
            Uint8 block = 0, size[3];
            if (!ReadByte(block) || block == 0 || !file_.Read(size, sizeof size))
                return true; // the end
            const Uint32 length = Uint32{size[0]} | Uint32{size[1]} << 8 | Uint32{size[2]} << 16;
            Uint8 bytes[12];
            switch (block) {
            case 1: // 8-bit audio, its rate a time constant
                if (!ReadByte(bytes[0]))
                    return false;
                if (!extended_) {
                    if (bytes[0] == 0 || (code_ != -1 && bytes[0] != code_))
                        return false;
                    code_ = bytes[0];
                    // SDL_mixer keeps the low 16 bits of a rate over 65535 Hz
                    rate_ = static_cast<Uint16>(static_cast<Uint32>(1000000.0 / (256 - code_)));
                    blockChannels_ = 1;
                }
                if (!ReadByte(bytes[1]) || bytes[1] != 0)
                    return false;
                extended_ = false;
                rest_ = length - 2;
                wide_ = false;
                return true;
            case 9: { // audio of any size, its rate given
                if (!file_.Read(bytes, 4))
                    return false;
                const Uint32 rate = ReadLe32(bytes);
                if (rate == 0 || (code_ != -1 && rate != code_))
                    return false;
                code_ = rate;
                rate_ = static_cast<int>(rate);
                if (!file_.Read(bytes, 8) || (bytes[0] != 8 && bytes[0] != 16))
                    return false;
                wide_ = bytes[0] == 16;
                blockChannels_ = bytes[1];
                rest_ = length - 12;
                return true;
            }
            case 2: // more audio
                rest_ = length;
                return true;
            case 3: { // silence
                if (!file_.Read(bytes, 3) || bytes[2] == 0)
                    return false;
                Uint16 period = ReadLe16(bytes);
                if (code_ != -1 && bytes[2] != code_) {
                    // SDL_mixer's sum, unsigned: a rate code of 256 it divides by nothing.
                    const Uint32 divisor = 256u - static_cast<Uint32>(code_);
                    if (divisor == 0)
                        return false;
                    period = static_cast<Uint16>(static_cast<Uint32>(period * (256 - bytes[2])) /
                                                 divisor);
                } else
                    code_ = bytes[2];
                rest_ = period;
                silent_ = true;
                return true;
            }
            case 8: { // the rate and channels of the type 1 block that follows
                extended_ = true;
                if (!file_.Read(bytes, 4))
                    return false;
                const Uint16 code = ReadLe16(bytes);
                if (code == 0 || (code_ != -1 && code != code_) || bytes[2] != 0)
                    return false;
                code_ = code;
                if (bytes[3] != 0)
                    channels_ = 2;
                if (channels_ == 0)
                    return false; // SDL_mixer would divide by no channels
                rate_ = 256000000L / (65536L - code_) / channels_;
                continue;
            }
            case 4: // a marker, then skipped like the rest
                if (!file_.Read(bytes, 2))
                    return false;
                [[fallthrough]];
            default: // loops, text and the unknown: skipped
                if (!file_.Holds(length))
                    return false;
                file_.MoveTo(file_.At() + length);
            }
        }
        return true;
    }

    ReadAhead &file_;
    Sint64 code_ = -1; // the rate as the blocks give it, which they must all agree on
    Sint64 rate_ = -1;
    Uint32 channels_ = 0, blockChannels_ = 0;
    Uint32 rest_ = 0; // the audio left in the block
    bool extended_ = false, silent_ = false, wide_ = false;
};

// Ogg Vorbis: the rate and channels of the stream's identification header, the first packet of
// its first page. What is no Vorbis stream the mixer cannot read either.
bool OggIsConvertible(ReadAhead &file) {
    Uint8 page[27];
    if (!file.Read(page, sizeof page) || std::memcmp(page, "OggS", 4) != 0 || !file.Skip(page[26]))
        return false;
    Uint8 identification[16];
    if (!file.Read(identification, sizeof identification) ||
        std::memcmp(identification, "\x01vorbis", 7) != 0)
        return false;
    return IsConvertible({AUDIO_S16LSB, identification[11], ReadLe32(identification + 12)});
}

// Mix_LoadWAV_RW tells the formats apart by their first four bytes.
bool SampleIsConvertible(SDL_RWops *source) {
    ReadAhead file(source);
    Uint8 magic[4];
    if (!file.Read(magic, sizeof magic))
        return false;
    if (std::memcmp(magic, "RIFF", 4) == 0)
        return file.Skip(4) && WavIsConvertible(file);
    file.MoveTo(0);
    if (std::memcmp(magic, "FORM", 4) == 0)
        return AiffIsConvertible(file);
    if (std::memcmp(magic, "Crea", 4) == 0)
        return VocWalk(file).Check();
    if (std::memcmp(magic, "OggS", 4) == 0)
        return OggIsConvertible(file);
    // The mixer also reads FLAC where it is built with it (not on the handheld), but never frees
    // the state it keeps while reading one: a drum, loaded at every hit, would leak at each.
    return false;
}

} // namespace

bool IsSampleSafeToDecode(SDL_RWops *source) {
    return CheckAndRewind(source, SampleIsConvertible);
}

// A drum is loaded at every hit, so the check reads the new file from its start and goes back
// there, without asking where it stands: for a WAV file, one read.
Mix_Chunk *LoadSample(const char *path) {
    SDL_RWops *source = SDL_RWFromFile(path, "rb");
    if (!source)
        return nullptr;
    if (!SampleIsConvertible(source) || SDL_RWseek(source, 0, RW_SEEK_SET) != 0) {
        SDL_RWclose(source);
        return nullptr;
    }
    return Mix_LoadWAV_RW(source, 1);
}
