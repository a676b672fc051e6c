// Drums, and the sound screen's sample, are read by libsndfile, whatever their format, depth and
// rate, and brought to the mixer's rate by speexdsp's resampler (fixed-point on the consoles). The
// mixer still makes the chunk: Mix_LoadWAV_RW reads a 16-bit WAV whose header is written here and
// whose audio is decoded straight into the mixer's own buffer as it reads it. The mixer then only
// spreads mono to its two channels.
//
// A drum is read anew at every hit, and opening a file with libsndfile costs several times what
// the rest of a hit does (it clears and fills tens of KiB of state). So a plain WAV already at the
// mixer's rate and depth, laid out as every writer lays it out (the format chunk, then the audio),
// goes to the mixer as it is: its header leaves the mixer nothing to convert and nothing to guess.
#include "byte_reader.h"
#include "media.h"

#include <SDL_mixer.h>
#include <sndfile.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace media_bytes;

namespace {

// A drum longer than this is refused: eight of them playing, at 22050 Hz in stereo, then hold
// under 7 MB, and one hit never decodes more.
constexpr int kLongestSampleSeconds = 10;
constexpr int kLowestRate = 1000, kHighestRate = 384000;
constexpr int kMostChannels = 2;
// speexdsp's quality 3: a stop band of about 80 dB, and three quarters of the filter its default
// of 4 runs at every output frame, which on a console is most of a resampled hit.
constexpr int kResamplerQuality = 3;
constexpr int kBlockFrames = 1024;
constexpr int kWavHeaderBytes = 44;

// libsndfile reads the file through its SDL_RWops, from where the source stood when decoding
// began: libsndfile takes that for the file's start, as some of its readers seek to places the
// file's header gives from its start (a VOC file's first block).
struct Source {
    SDL_RWops *rw;
    int start;
};

sf_count_t SourceLength(void *source) {
    const auto &s = *static_cast<Source *>(source);
    const int here = SDL_RWtell(s.rw);
    const int end = SDL_RWseek(s.rw, 0, RW_SEEK_END);
    SDL_RWseek(s.rw, here, RW_SEEK_SET);
    return end < 0 ? -1 : end - s.start;
}

sf_count_t SourceSeek(sf_count_t offset, int whence, void *source) {
    const auto &s = *static_cast<Source *>(source);
    if (whence == SEEK_SET)
        offset += s.start;
    if (offset < INT32_MIN || offset > INT32_MAX)
        return -1;
    const int from = whence == SEEK_SET   ? RW_SEEK_SET
                     : whence == SEEK_CUR ? RW_SEEK_CUR
                                          : RW_SEEK_END;
    const int at = SDL_RWseek(s.rw, static_cast<int>(offset), from);
    return at < 0 ? -1 : at - s.start;
}

sf_count_t SourceRead(void *into, sf_count_t count, void *source) {
    const int got = SDL_RWread(static_cast<Source *>(source)->rw, into, 1,
                               static_cast<int>(std::min<sf_count_t>(count, INT32_MAX)));
    return std::max(got, 0);
}

sf_count_t SourceWrite(const void *, sf_count_t, void *) {
    return 0;
}

sf_count_t SourceTell(void *source) {
    const auto &s = *static_cast<Source *>(source);
    const int at = SDL_RWtell(s.rw);
    return at < 0 ? -1 : at - s.start;
}

SF_VIRTUAL_IO sourceIo = {SourceLength, SourceSeek, SourceRead, SourceWrite, SourceTell};

struct CloseSoundFile {
    void operator()(SNDFILE *file) const { sf_close(file); }
};
struct DestroyResampler {
    void operator()(SpeexResamplerState *resampler) const { speex_resampler_destroy(resampler); }
};

// A sample being decoded: the file, and the resampler where its rate is not the mixer's.
struct Decoding {
    Source source; // before the file, which reads it until it is closed
    std::unique_ptr<SNDFILE, CloseSoundFile> file;
    std::unique_ptr<SpeexResamplerState, DestroyResampler> resampler;
    int channels = 0;
    bool floatSamples = false; // float or double audio, read as float
    sf_count_t frames = 0;     // what the mixer is promised, at its rate
    sf_count_t delivered = 0;  // frames written so far
    bool fileEnded = false;
    std::vector<Sint16> input; // the resampler's input not yet taken
    std::size_t inputTaken = 0;
    int flushFrames = 0; // silence still to feed the resampler for its last frames
    Uint8 header[kWavHeaderBytes];
    int at = 0; // where the mixer reads: header, then audio
};

void PutLe(Uint8 *into, Uint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        into[i] = static_cast<Uint8>(value >> (8 * i));
}

void WriteWavHeader(Decoding &decoding, int rate) {
    Uint8 *h = decoding.header;
    const Uint32 frameBytes = 2 * static_cast<Uint32>(decoding.channels);
    const Uint32 audioBytes = static_cast<Uint32>(decoding.frames) * frameBytes;
    std::memcpy(h, "RIFF", 4);
    PutLe(h + 4, 36 + audioBytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe(h + 16, 16, 4);
    PutLe(h + 20, 1, 2); // PCM
    PutLe(h + 22, static_cast<Uint32>(decoding.channels), 2);
    PutLe(h + 24, static_cast<Uint32>(rate), 4);
    PutLe(h + 28, static_cast<Uint32>(rate) * frameBytes, 4);
    PutLe(h + 32, frameBytes, 2);
    PutLe(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    PutLe(h + 40, audioBytes, 4);
}

// Reads up to `frames` frames of the file as 16-bit samples. libsndfile hands float and double
// audio to sf_readf_short unscaled (0.5 reads as 0, a whole drum as silence) unless told to scale
// it by the file's own peak, which changes its level and can read the file twice: such audio is
// read as float and scaled, clipped, here.
sf_count_t ReadFrames(Decoding &d, Sint16 *into, sf_count_t frames) {
    if (!d.floatSamples)
        return std::max<sf_count_t>(0, sf_readf_short(d.file.get(), into, frames));
    float block[kBlockFrames * kMostChannels];
    sf_count_t done = 0;
    while (done < frames) {
        const sf_count_t got =
            sf_readf_float(d.file.get(), block, std::min<sf_count_t>(frames - done, kBlockFrames));
        if (got <= 0)
            break;
        for (sf_count_t i = 0; i < got * d.channels; ++i) {
            const float sample = std::isnan(block[i]) ? 0.0f : block[i] * 32767.0f;
            into[done * d.channels + i] =
                static_cast<Sint16>(std::lrint(std::clamp(sample, -32768.0f, 32767.0f)));
        }
        done += got;
    }
    return done;
}

// Fills `frames` frames at the mixer's rate; what the file does not give is silence.
void DecodeFrames(Decoding &d, Sint16 *into, sf_count_t frames) {
    sf_count_t filled = 0;
    if (!d.resampler) {
        filled = ReadFrames(d, into, frames);
    } else {
        while (filled < frames) {
            if (d.inputTaken >= d.input.size()) {
                d.inputTaken = 0;
                d.input.assign(static_cast<std::size_t>(kBlockFrames * d.channels), 0);
                sf_count_t got = d.fileEnded ? 0 : ReadFrames(d, d.input.data(), kBlockFrames);
                if (got <= 0) {
                    d.fileEnded = true;
                    got = std::min(d.flushFrames, kBlockFrames);
                    d.flushFrames -= static_cast<int>(got);
                    if (got == 0)
                        break;
                }
                d.input.resize(static_cast<std::size_t>(got * d.channels));
            }
            spx_uint32_t inFrames = static_cast<spx_uint32_t>((d.input.size() - d.inputTaken) /
                                                              static_cast<std::size_t>(d.channels));
            spx_uint32_t outFrames = static_cast<spx_uint32_t>(frames - filled);
            speex_resampler_process_interleaved_int(d.resampler.get(),
                                                    d.input.data() + d.inputTaken, &inFrames,
                                                    into + filled * d.channels, &outFrames);
            d.inputTaken += inFrames * static_cast<std::size_t>(d.channels);
            filled += outFrames;
        }
    }
    std::fill(into + filled * d.channels, into + frames * d.channels, Sint16{0});
}

// The mixer's view of the decoding: a WAV file read from its start to its end.
int DecodedRead(SDL_RWops *rw, void *into, int size, int count) {
    auto &d = *static_cast<Decoding *>(rw->hidden.unknown.data1);
    const Sint64 wanted = Sint64{size} * count;
    const int frameBytes = 2 * d.channels;
    Uint8 *out = static_cast<Uint8 *>(into);
    Sint64 done = 0;
    if (d.at < kWavHeaderBytes && wanted > 0) {
        const int part = static_cast<int>(std::min<Sint64>(wanted, kWavHeaderBytes - d.at));
        std::memcpy(out, d.header + d.at, static_cast<std::size_t>(part));
        d.at += part;
        done = part;
    }
    // Audio is decoded in whole frames, in order, from where it stands.
    if (done < wanted && d.at == kWavHeaderBytes + d.delivered * frameBytes &&
        (wanted - done) % frameBytes == 0) {
        const sf_count_t frames =
            std::min<sf_count_t>((wanted - done) / frameBytes, d.frames - d.delivered);
        DecodeFrames(d, reinterpret_cast<Sint16 *>(out + done), frames);
        d.delivered += frames;
        d.at += static_cast<int>(frames * frameBytes);
        done += frames * frameBytes;
    }
    return size > 0 ? static_cast<int>(done / size) : 0;
}

int DecodedSeek(SDL_RWops *rw, int offset, int whence) {
    auto &d = *static_cast<Decoding *>(rw->hidden.unknown.data1);
    const Sint64 end = kWavHeaderBytes + d.frames * 2 * d.channels;
    const Sint64 at = offset + (whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? d.at : end);
    if (at < 0 || at > end)
        return -1;
    d.at = static_cast<int>(at);
    return d.at;
}

int DecodedWrite(SDL_RWops *, const void *, int, int) {
    return 0;
}

int DecodedClose(SDL_RWops *rw) {
    delete static_cast<Decoding *>(rw->hidden.unknown.data1);
    SDL_FreeRW(rw);
    return 0;
}

// Opens `source` for decoding, or says why not.
std::unique_ptr<Decoding> OpenDecoding(SDL_RWops *source, int mixerRate, std::string &whyNot) {
    SF_INFO info{};
    auto decoding = std::make_unique<Decoding>();
    decoding->source = {source, SDL_RWtell(source)};
    decoding->file.reset(sf_open_virtual(&sourceIo, SFM_READ, &info, &decoding->source));
    if (!decoding->file) {
        whyNot = std::string("not a sound libsndfile reads (") + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    char buffer[96];
    if (info.channels < 1 || info.channels > kMostChannels) {
        std::snprintf(buffer, sizeof buffer, "has %d channels; a drum has 1 or 2", info.channels);
    } else if (info.samplerate < kLowestRate || info.samplerate > kHighestRate) {
        std::snprintf(buffer, sizeof buffer, "is sampled at %d Hz; from %d to %d Hz are played",
                      info.samplerate, kLowestRate, kHighestRate);
    } else if (info.frames <= 0) {
        std::snprintf(buffer, sizeof buffer, "holds no sound");
    } else if (info.frames == SF_COUNT_MAX) {
        // libsndfile's word for a length the file does not give (a FLAC stream's count of 0)
        std::snprintf(buffer, sizeof buffer, "does not say how long it lasts");
    } else if (info.frames > sf_count_t{info.samplerate} * kLongestSampleSeconds) {
        std::snprintf(buffer, sizeof buffer, "lasts %.1f s; a drum lasts %d s at most",
                      static_cast<double>(info.frames) / info.samplerate, kLongestSampleSeconds);
    } else {
        buffer[0] = '\0';
    }
    if (buffer[0]) {
        whyNot = buffer;
        return nullptr;
    }
    decoding->channels = info.channels;
    const int encoding = info.format & SF_FORMAT_SUBMASK;
    decoding->floatSamples = encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
    decoding->frames = (info.frames * mixerRate + info.samplerate / 2) / info.samplerate;
    if (info.samplerate != mixerRate) {
        int error = 0;
        decoding->resampler.reset(speex_resampler_init(
            static_cast<spx_uint32_t>(info.channels), static_cast<spx_uint32_t>(info.samplerate),
            static_cast<spx_uint32_t>(mixerRate), kResamplerQuality, &error));
        if (!decoding->resampler) {
            whyNot = std::string("cannot be resampled (") + speex_resampler_strerror(error) + ")";
            return nullptr;
        }
        // The first output frames are the filter's delay, and the last need silence after the
        // file to come out: skipped and fed, so that the sound keeps its place and length.
        speex_resampler_skip_zeros(decoding->resampler.get());
        decoding->flushFrames = speex_resampler_get_input_latency(decoding->resampler.get());
    }
    WriteWavHeader(*decoding, mixerRate);
    return decoding;
}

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
    std::unique_ptr<Decoding> decoding = OpenDecoding(source, rate, whyNot);
    if (!decoding)
        return nullptr;
    SDL_RWops *decoded = SDL_AllocRW();
    if (!decoded)
        return nullptr;
    decoded->read = DecodedRead;
    decoded->seek = DecodedSeek;
    decoded->write = DecodedWrite;
    decoded->close = DecodedClose;
    decoded->hidden.unknown.data1 = decoding.release();
    Mix_Chunk *chunk = Mix_LoadWAV_RW(decoded, 1);
    if (!chunk)
        whyNot = std::string("the mixer took none of it (") + Mix_GetError() + ")";
    return chunk;
}

namespace {

// A file refused as it stood: its size and when it last changed. libsndfile, failing to open a
// damaged Ogg Vorbis file, leaks the decoder's state (about 6 KB), and a drum is read at every
// hit: a refused file is not read again until it changes.
struct FileVersion {
    off_t size;
    timespec modified;
};
std::map<std::string, FileVersion, std::less<>> refusedFiles;

bool IsRefusedAsItStands(const char *path, const struct stat &status) {
    const auto found = refusedFiles.find(std::string_view(path));
    return found != refusedFiles.end() && found->second.size == status.st_size &&
           found->second.modified.tv_sec == status.st_mtim.tv_sec &&
           found->second.modified.tv_nsec == status.st_mtim.tv_nsec;
}

} // namespace

// A drum is loaded anew at every hit, so that a file dropped in plays at its next press.
Mix_Chunk *LoadSample(const char *path) {
    if (Mix_QuerySpec(nullptr, nullptr, nullptr) == 0)
        return nullptr; // no sound device: nothing to load for, nothing to say
    struct stat status {};
    const bool found = stat(path, &status) == 0;
    if (found && IsRefusedAsItStands(path, status))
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
        if (found)
            refusedFiles[path] = {status.st_size, status.st_mtim};
    }
    return chunk;
}
