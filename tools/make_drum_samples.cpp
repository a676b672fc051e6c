// Synthesizes Thumpa's drum kit as 22050 Hz, 16-bit stereo PCM WAV files.
//
// Every sound is built from sines, square-wave clusters and seeded noise, so the same command
// always writes the same bytes. The attack sits on the very first frame because the player starts
// a sample the moment a pad is hit: any lead-in would be heard as latency. Each drum is scaled to
// its place in the kit (kit_levels.h) and is long enough to die away before its last short fade.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "kit_levels.h"
#include "sound_common.h"

namespace {

constexpr double kFadeOutSeconds = 0.012;

// Before that fade the drum must already be this far below its peak, or the fade would be heard
// as the sound being cut off.
constexpr double kTailSeconds = 0.05;
constexpr double kDecayedTail = 0.01; // -40 dB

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

// Two one-pole low-passes in series whose cutoff glides from open_hz down to closed_hz: a struck
// cymbal's high end dies away before its body does, so the sound darkens as it decays.
Mono darkening(const Mono &in, double open_hz, double closed_hz, double glide_tau) {
    Mono out(in.size());
    double y1 = 0.0, y2 = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double hz =
            closed_hz + (open_hz - closed_hz) * decay(time_of(static_cast<int>(i)), glide_tau);
        const double a = 1.0 - std::exp(-2.0 * kPi * hz / kSampleRate);
        y1 += a * (in[i] - y1);
        y2 += a * (y1 - y2);
        out[i] = y2;
    }
    return out;
}

Mono make_kick() {
    const int n = frames_for(0.7);
    Mono out(n, 0.0);
    mix_into(out, enveloped(pitch_swept_sine(n, 150.0, 50.0, 0.035), 0.13), 1.0);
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

constexpr SnareVoice kSnareFat = {190.0, 330.0, 0.060, 3200.0, 0.095, 1.1, 0.0, 0.55, 0x534E5231};
constexpr SnareVoice kSnareTight = {255.0, 440.0,  0.035, 5200.0,    0.060,
                                    1.0,   1750.0, 0.38,  0x534E5232};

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
    const int n = frames_for(0.24);
    Mono out(n, 0.0);
    const Mono metal = metallic_cluster(n, 410.0, 0.0);
    const Mono noise = make_noise(n, 0x48494854ULL);
    Mono raw(n);
    for (int i = 0; i < n; ++i)
        raw[i] = 0.6 * metal[i] + 0.5 * noise[i];
    const Mono bright = apply(high_pass(7000.0, 0.7), apply(band_pass(9000.0, 0.7), raw));
    mix_into(out, enveloped(bright, 0.035), 3.0);
    // The "chick" of the closing cymbals: a moment of lower body under the sizzle.
    mix_into(out, enveloped(apply(band_pass(4500.0, 1.5), noise), 0.008), 0.8);
    return out;
}

// How a cymbal's wash is shaped: the band it covers, how its top darkens, how it decays.
struct WashShape {
    double cutoff_hz;   // the body below this is taken out
    double dark_hz;     // where the darkening low-pass ends up
    double dark_tau;    // how fast it gets there
    double splash;      // share of the loud first splash, which dies at tau * 0.15
    double tau;         // decay of the long tail
    std::uint64_t seed; // this channel's own noise
};

// Cymbal wash for one channel: the shared metallic core and shared noise plus a little of that
// channel's own noise, so the two sides decorrelate slightly and the cymbal sounds wide.
Mono cymbal_wash(const Mono &metal, const WashShape &w) {
    const int n = static_cast<int>(metal.size());
    const Mono shared = make_noise(n, 0x434D424CULL);
    const Mono own = make_noise(n, w.seed);
    Mono raw(n);
    for (int i = 0; i < n; ++i)
        raw[i] = 0.7 * metal[i] + 0.45 * shared[i] + 0.3 * own[i];
    Mono wash = darkening(apply(high_pass(w.cutoff_hz, 0.7), raw), 11000.0, w.dark_hz, w.dark_tau);
    // Two-stage decay: a loud splash, then a long shimmering tail.
    for (int i = 0; i < n; ++i) {
        const double t = time_of(i);
        wash[i] *= w.splash * decay(t, w.tau * 0.15) + (1.0 - w.splash) * decay(t, w.tau);
    }
    return wash;
}

// Broad from 2 kHz up at the hit, down to a few kHz of body at the end.
Stereo make_crash() {
    const int n = frames_for(2.2);
    const Mono metal = metallic_cluster(n, 510.0, 0.7);
    return {cymbal_wash(metal, {2000.0, 2500.0, 0.35, 0.55, 0.55, 0x43525331ULL}),
            cymbal_wash(metal, {2140.0, 2500.0, 0.35, 0.55, 0.52, 0x43525332ULL})};
}

// A decaying sine, for the ride's ping and what is left of its bell.
struct Partial {
    double hz;
    double gain;
    double tau;
};

// What is left of the bell: faint inharmonic partials that give the wash a pitch, dying well
// before it.
constexpr std::array<Partial, 3> kRideBell = {
    {{620.0, 0.05, 0.35}, {1493.0, 0.04, 0.30}, {2385.0, 0.03, 0.25}}};

// The stick's ping: a few high inharmonic partials that die within a few tens of milliseconds.
constexpr std::array<Partial, 3> kRidePing = {
    {{3150.0, 0.35, 0.045}, {4720.0, 0.25, 0.035}, {6270.0, 0.18, 0.025}}};

void add_partials(Mono &out, const Partial *first, const Partial *last, double phase) {
    for (const Partial *p = first; p != last; ++p)
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = time_of(static_cast<int>(i));
            out[i] += p->gain * std::cos(2.0 * kPi * p->hz * t + phase) * decay(t, p->tau);
        }
}

Mono ride_channel(const Mono &metal, std::uint64_t seed, double phase) {
    const int n = static_cast<int>(metal.size());
    // Higher and steadier than the crash: a small splash and a long tail.
    Mono out = cymbal_wash(metal, {3000.0, 3000.0, 0.5, 0.3, 0.26, seed});
    // A slow swell and fade of the wash, a little different on each side: the shimmer.
    for (int i = 0; i < n; ++i)
        out[i] *= 0.5 * (1.0 + 0.1 * std::sin(2.0 * kPi * 3.7 * time_of(i) + 7.0 * phase));
    add_partials(out, kRideBell.data(), kRideBell.data() + kRideBell.size(), phase);
    add_partials(out, kRidePing.data(), kRidePing.data() + kRidePing.size(), phase);
    mix_into(out, enveloped(apply(high_pass(5000.0, 0.7), make_noise(n, seed ^ 0xFFULL)), 0.006),
             0.5);
    return out;
}

// 1.25 s, as the recorded kit's ride: struck in eighths at 120 bpm it keeps at most six of the
// pad's eight voices.
Stereo make_ride() {
    const int n = frames_for(1.25);
    const Mono metal = metallic_cluster(n, 720.0, 1.3);
    return {ride_channel(metal, 0x52494431ULL, 0.0), ride_channel(metal, 0x52494432ULL, 0.15)};
}

struct TomVoice {
    double start_hz;
    double end_hz;
    double tau;
    double seconds;
    std::uint64_t seed;
};

// Damped toms of 0.55 s, as the recorded kit's: a bar of sixteenth notes on them leaves two of
// the pad's eight voices for the crash and kick that end it.
constexpr TomVoice kTomLow = {150.0, 105.0, 0.11, 0.55, 0x544F4D31ULL};
constexpr TomVoice kTomHigh = {185.0, 130.0, 0.10, 0.55, 0x544F4D32ULL};

Mono make_tom(const TomVoice &v) {
    const int n = frames_for(v.seconds);
    Mono out(n, 0.0);
    mix_into(out, enveloped(pitch_swept_sine(n, v.start_hz, v.end_hz, 0.12), v.tau), 1.0);
    mix_into(out, enveloped(pitch_swept_sine(n, v.start_hz * 1.5, v.end_hz * 1.5, 0.1), 0.06),
             0.25);
    mix_into(out, enveloped(apply(band_pass(1800.0, 0.8), make_noise(n, v.seed)), 0.02), 1.2);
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
    {"tom1.wav", [] { return dual_mono(make_tom(kTomLow)); }},
    {"tom2.wav", [] { return dual_mono(make_tom(kTomHigh)); }},
}};

// A drum still ringing when its fade begins would sound chopped off: refuse to write it.
void check_decayed(const char *name, const Stereo &sound) {
    const std::size_t tail = static_cast<std::size_t>(frames_for(kTailSeconds));
    double tail_peak = 0.0;
    for (const Mono *ch : {&sound.left, &sound.right})
        for (std::size_t i = ch->size() - tail; i < ch->size(); ++i)
            tail_peak = std::max(tail_peak, std::fabs((*ch)[i]));
    if (tail_peak > kDecayedTail * peak_of(sound))
        throw std::runtime_error(std::string(name) + " is still ringing when it ends");
}

} // namespace

int main(int argc, char **argv) {
    return run_tool(argc, argv, "<outdir>", [](const std::string &dir) {
        for (const DrumFile &drum : kDrums) {
            Stereo sound = drum.make();
            const double peak = kit_peak(drum.name);
            if (peak <= 0.0)
                throw std::runtime_error(std::string(drum.name) + " has no level in the kit");
            scale_to_peak_and_fade(sound, peak, kFadeOutSeconds);
            check_decayed(drum.name, sound);
            write_file(dir + "/" + drum.name, encode_wav(interleaved_pcm(sound)));
        }
    });
}
