// Synthesizes Thumpa's drum kit as 22050 Hz, 16-bit stereo PCM WAV files.
//
// Every sound is built from sines, square-wave clusters and seeded noise, so the same command
// always writes the same bytes. The attack sits on the very first frame because the player starts
// a sample the moment a pad is hit: any lead-in would be heard as latency.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "sound_common.h"

namespace {

constexpr double kPeakDbfs = -1.5;
constexpr double kFadeOutSeconds = 0.012;

// RBJ cookbook biquad; used for the band-pass and high-pass shaping of noise.
struct Biquad {
    double b0, b1, b2, a1, a2;
};

Biquad band_pass(double centre_hz, double q) {
    const double w = 2.0 * kPi * centre_hz / kSampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    return {alpha / a0, 0.0, -alpha / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha) / a0};
}

Biquad high_pass(double cutoff_hz, double q) {
    const double w = 2.0 * kPi * cutoff_hz / kSampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double cw = std::cos(w);
    const double a0 = 1.0 + alpha;
    return {(1.0 + cw) / 2.0 / a0, -(1.0 + cw) / a0, (1.0 + cw) / 2.0 / a0, -2.0 * cw / a0,
            (1.0 - alpha) / a0};
}

Mono apply(const Biquad &f, const Mono &in) {
    Mono out(in.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double x = in[i];
        const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
    return out;
}

double square(double phase) {
    return std::sin(phase) >= 0.0 ? 1.0 : -1.0;
}

// Six detuned square waves at inharmonic ratios: the clangy core of hats and cymbals.
constexpr std::array<double, 6> kMetalRatios = {1.0, 1.4471, 1.6170, 1.9265, 2.5028, 2.6637};

Mono metallic_cluster(int frames, double base_hz, double phase_offset) {
    Mono out(frames);
    for (int i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (std::size_t k = 0; k < kMetalRatios.size(); ++k) {
            const double phase = 2.0 * kPi * base_hz * kMetalRatios[k] * time_of(i);
            sum += square(phase + phase_offset * static_cast<double>(k + 1));
        }
        out[i] = sum / static_cast<double>(kMetalRatios.size());
    }
    return out;
}

// A sine whose pitch glides exponentially from start_hz to end_hz. It starts at the top of its
// cycle (cosine) so frame 0 already carries the full attack.
Mono pitch_swept_sine(int frames, double start_hz, double end_hz, double glide_tau) {
    Mono out(frames);
    double phase = 0.0;
    for (int i = 0; i < frames; ++i) {
        const double hz = end_hz + (start_hz - end_hz) * decay(time_of(i), glide_tau);
        out[i] = std::cos(phase);
        phase += 2.0 * kPi * hz / kSampleRate;
    }
    return out;
}

Mono enveloped(const Mono &in, double tau) {
    Mono out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = in[i] * decay(time_of(static_cast<int>(i)), tau);
    return out;
}

void mix_into(Mono &dst, const Mono &src, double gain) {
    for (std::size_t i = 0; i < dst.size() && i < src.size(); ++i)
        dst[i] += src[i] * gain;
}

Mono make_kick() {
    const int n = frames_for(0.5);
    Mono out(n, 0.0);
    mix_into(out, enveloped(pitch_swept_sine(n, 150.0, 50.0, 0.035), 0.16), 1.0);
    // The beater click: a few milliseconds of bright noise that lets the kick cut through.
    mix_into(out, enveloped(apply(high_pass(2500.0, 0.7), make_noise(n, 0x4B49434BULL)), 0.004),
             0.9);
    return out;
}

struct SnareVoice {
    double tone_hz;
    double overtone_hz;
    double tone_tau;
    double noise_centre_hz;
    double noise_tau;
    double noise_gain;
    double rim_hz; // 0 disables the rim ping
    double seconds;
    std::uint64_t seed;
};

constexpr SnareVoice kSnareFat = {190.0, 330.0, 0.060, 3200.0, 0.110, 1.1, 0.0, 0.42, 0x534E5231};
constexpr SnareVoice kSnareTight = {255.0, 440.0,  0.035, 5200.0,    0.060,
                                    1.0,   1750.0, 0.30,  0x534E5232};

Mono make_snare(const SnareVoice &v) {
    const int n = frames_for(v.seconds);
    Mono out(n, 0.0);
    mix_into(out, enveloped(pitch_swept_sine(n, v.tone_hz * 1.25, v.tone_hz, 0.02), v.tone_tau),
             0.8);
    mix_into(
        out,
        enveloped(pitch_swept_sine(n, v.overtone_hz * 1.2, v.overtone_hz, 0.02), v.tone_tau * 0.6),
        0.35);
    // The snare wires: noise band-passed around a few kHz, plus a high-passed fizz on top.
    const Mono noise = make_noise(n, v.seed);
    mix_into(out, enveloped(apply(band_pass(v.noise_centre_hz, 0.8), noise), v.noise_tau),
             v.noise_gain * 1.6);
    mix_into(out, enveloped(apply(high_pass(6000.0, 0.7), noise), v.noise_tau * 0.7),
             v.noise_gain * 0.5);
    if (v.rim_hz > 0.0)
        mix_into(out, enveloped(pitch_swept_sine(n, v.rim_hz, v.rim_hz, 1.0), 0.012), 0.5);
    return out;
}

Mono make_hihat() {
    const int n = frames_for(0.18);
    Mono out(n, 0.0);
    const Mono metal = metallic_cluster(n, 410.0, 0.0);
    const Mono noise = make_noise(n, 0x48494854ULL);
    Mono raw(n);
    for (int i = 0; i < n; ++i)
        raw[i] = 0.6 * metal[i] + 0.5 * noise[i];
    const Mono bright = apply(high_pass(7000.0, 0.7), apply(band_pass(9000.0, 0.7), raw));
    mix_into(out, enveloped(bright, 0.035), 3.0);
    return out;
}

// Cymbal wash for one channel: the shared metallic core and shared noise plus a little of that
// channel's own noise, so the two sides decorrelate slightly and the cymbal sounds wide.
Mono cymbal_wash(const Mono &metal, std::uint64_t seed, double cutoff_hz, double tau) {
    const int n = static_cast<int>(metal.size());
    const Mono shared = make_noise(n, 0x434D424CULL);
    const Mono own = make_noise(n, seed);
    Mono raw(n);
    for (int i = 0; i < n; ++i)
        raw[i] = 0.7 * metal[i] + 0.45 * shared[i] + 0.3 * own[i];
    Mono bright = apply(high_pass(cutoff_hz, 0.7), raw);
    // Two-stage decay: a loud splash, then a long shimmering tail.
    for (int i = 0; i < n; ++i) {
        const double t = time_of(i);
        bright[i] *= 0.55 * decay(t, tau * 0.15) + 0.45 * decay(t, tau);
    }
    return bright;
}

Stereo make_crash() {
    const int n = frames_for(2.0);
    const Mono metal = metallic_cluster(n, 510.0, 0.7);
    return {cymbal_wash(metal, 0x43525331ULL, 3000.0, 0.65),
            cymbal_wash(metal, 0x43525332ULL, 3200.0, 0.62)};
}

// Bell partials of the ride: inharmonic, like a struck metal plate.
struct Partial {
    double hz;
    double gain;
    double tau;
};
constexpr std::array<Partial, 5> kRideBell = {{{620.0, 0.30, 0.90},
                                               {1493.0, 0.22, 0.70},
                                               {2385.0, 0.18, 0.55},
                                               {3320.0, 0.12, 0.45},
                                               {4410.0, 0.09, 0.35}}};

Mono ride_channel(const Mono &metal, std::uint64_t seed, double bell_phase) {
    const int n = static_cast<int>(metal.size());
    Mono out = cymbal_wash(metal, seed, 4500.0, 0.75);
    for (double &s : out)
        s *= 0.55;
    for (const Partial &p : kRideBell) {
        for (int i = 0; i < n; ++i) {
            const double t = time_of(i);
            out[i] += p.gain * std::cos(2.0 * kPi * p.hz * t + bell_phase) * decay(t, p.tau);
        }
    }
    // The stick ping: a very short bright tick on top of the bell.
    mix_into(out, enveloped(apply(high_pass(5000.0, 0.7), make_noise(n, seed ^ 0xFFULL)), 0.01),
             0.8);
    return out;
}

Stereo make_ride() {
    const int n = frames_for(2.0);
    const Mono metal = metallic_cluster(n, 720.0, 1.3);
    return {ride_channel(metal, 0x52494431ULL, 0.0), ride_channel(metal, 0x52494432ULL, 0.15)};
}

Mono make_tom(double start_hz, double end_hz, double seconds, std::uint64_t seed) {
    const int n = frames_for(seconds);
    Mono out(n, 0.0);
    mix_into(out, enveloped(pitch_swept_sine(n, start_hz, end_hz, 0.12), seconds * 0.3), 1.0);
    mix_into(out, enveloped(pitch_swept_sine(n, start_hz * 1.5, end_hz * 1.5, 0.1), 0.06), 0.25);
    mix_into(out, enveloped(apply(band_pass(1800.0, 0.8), make_noise(n, seed)), 0.02), 1.2);
    return out;
}

Stereo dual_mono(Mono m) {
    return {m, m};
}

struct DrumFile {
    const char *name;
    Stereo (*make)();
};

const std::array<DrumFile, 8> kDrums = {{
    {"kck1.wav", [] { return dual_mono(make_kick()); }},
    {"snr1.wav", [] { return dual_mono(make_snare(kSnareFat)); }},
    {"snr2.wav", [] { return dual_mono(make_snare(kSnareTight)); }},
    {"hih1.wav", [] { return dual_mono(make_hihat()); }},
    {"crs1.wav", make_crash},
    {"rid1.wav", make_ride},
    {"tom1.wav", [] { return dual_mono(make_tom(150.0, 105.0, 0.70, 0x544F4D31ULL)); }},
    {"tom2.wav", [] { return dual_mono(make_tom(185.0, 130.0, 0.60, 0x544F4D32ULL)); }},
}};

} // namespace

int main(int argc, char **argv) {
    return run_tool(argc, argv, "<outdir>", [](const std::string &dir) {
        for (const DrumFile &drum : kDrums) {
            Stereo sound = drum.make();
            normalise_and_fade(sound, kPeakDbfs, kFadeOutSeconds);
            write_file(dir + "/" + drum.name, encode_wav(interleaved_pcm(sound)));
        }
    });
}
