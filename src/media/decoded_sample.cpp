// A sample file read as the mixer reads a WAV: libsndfile decodes it, whatever its format, depth
// and rate, speexdsp's resampler (fixed-point on the consoles) brings it to the mixer's rate, and
// a 16-bit WAV header written here goes before it. The audio is decoded straight into the buffer
// the mixer reads it into, as it reads it, so Mix_LoadWAV_RW still makes the chunk and the mixer
// only spreads mono to its two channels.
#include "decoded_sample.h"

#include <sndfile.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLowestRate = 1000, kHighestRate = 384000;
constexpr int kMostChannels = 2;
// speexdsp's quality 3: a stop band of about 80 dB, and three quarters of the filter its default
// of 4 runs at every output frame, which on a console is most of a resampled hit.
constexpr int kResamplerQuality = 3;
constexpr int kBlockFrames = 1024;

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

} // namespace

SDL_RWops *OpenDecodedSample(SDL_RWops *source, int rate, std::string &whyNot) {
    std::unique_ptr<Decoding> decoding = OpenDecoding(source, rate, whyNot);
    if (!decoding)
        return nullptr;
    SDL_RWops *decoded = SDL_AllocRW();
    if (!decoded) {
        whyNot = "out of memory";
        return nullptr;
    }
    decoded->read = DecodedRead;
    decoded->seek = DecodedSeek;
    decoded->write = DecodedWrite;
    decoded->close = DecodedClose;
    decoded->hidden.unknown.data1 = decoding.release();
    return decoded;
}
