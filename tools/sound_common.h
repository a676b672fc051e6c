// Sounds in the mixer's format, 22050 Hz 16-bit stereo: synthesis time base, seeded noise,
// levelling and the WAV file.

#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "media_common.h"

constexpr int kSampleRate = 22050;

using Mono = std::vector<double>;

struct Stereo {
    Mono left;
    Mono right;
};

inline int frames_for(double seconds) {
    return static_cast<int>(std::lround(seconds * kSampleRate));
}

inline double time_of(int frame) {
    return static_cast<double>(frame) / kSampleRate;
}

inline double decay(double t, double tau) {
    return std::exp(-t / tau);
}

inline Mono make_noise(int frames, std::uint64_t seed) {
    Rng rng{seed};
    Mono out(frames);
    for (double &s : out)
        s = white_noise(rng);
    return out;
}

inline double peak_of(const Stereo &s) {
    double peak = 0.0;
    for (const Mono *ch : {&s.left, &s.right})
        for (double v : *ch)
            peak = std::max(peak, std::fabs(v));
    return peak;
}

// Multiplies by gain and fades the tail linearly to exact zero, so the sound never ends on a
// click.
inline void gain_and_fade(Stereo &s, double gain, double fade_seconds) {
    const int fade = frames_for(fade_seconds);
    for (Mono *ch : {&s.left, &s.right}) {
        const int n = static_cast<int>(ch->size());
        for (int i = 0; i < n; ++i) {
            const int left_to_end = n - 1 - i;
            const double fade_gain =
                left_to_end >= fade ? 1.0 : static_cast<double>(left_to_end) / fade;
            (*ch)[i] *= gain * fade_gain;
        }
    }
}

// Scales so the loudest sample of either channel sits at peak, a fraction of full scale, then
// fades the tail to zero. The fade is short, so it never touches the peak of a struck sound.
inline void scale_to_peak_and_fade(Stereo &s, double peak, double fade_seconds) {
    gain_and_fade(s, peak / peak_of(s), fade_seconds);
}

// The same with the peak in dB below full scale.
inline void normalise_and_fade(Stereo &s, double peak_dbfs, double fade_seconds) {
    scale_to_peak_and_fade(s, std::pow(10.0, peak_dbfs / 20.0), fade_seconds);
}

inline std::int16_t to_pcm16(double v) {
    const long q = std::lround(v * 32767.0);
    return static_cast<std::int16_t>(std::max(-32767L, std::min(32767L, q)));
}

// Left, right, left, right...: the layout of the WAV data and of the encoders' input.
inline std::vector<std::int16_t> interleaved_pcm(const Stereo &s) {
    std::vector<std::int16_t> out;
    out.reserve(s.left.size() * 2);
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        out.push_back(to_pcm16(s.left[i]));
        out.push_back(to_pcm16(s.right[i]));
    }
    return out;
}

inline Bytes encode_wav(const std::vector<std::int16_t> &pcm) {
    constexpr unsigned kChannels = 2;
    constexpr unsigned kBytesPerFrame = kChannels * 2;
    const auto data_bytes = static_cast<std::uint32_t>(pcm.size() * 2);
    Bytes out;
    out.reserve(44 + data_bytes);
    put_tag(out, "RIFF");
    put_u32(out, 36 + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 16);
    put_u16(out, 1); // PCM
    put_u16(out, kChannels);
    put_u32(out, kSampleRate);
    put_u32(out, kSampleRate * kBytesPerFrame);
    put_u16(out, kBytesPerFrame);
    put_u16(out, 16);
    put_tag(out, "data");
    put_u32(out, data_bytes);
    for (std::int16_t s : pcm)
        put_u16(out, static_cast<std::uint16_t>(s));
    return out;
}
