// Makes Thumpa's drum samples from a recorded acoustic kit: GMRockKit, a sampled Pearl kit from
// Debian's hydrogen-data package (44.1 kHz mono WAV, five velocity layers a drum).
//
//   make_recorded_kit <GMRockKit folder> <outdir>
//
// Each drum is read with libsndfile, resampled to the mixer's 22050 Hz with libsamplerate's best
// sinc converter, voiced for a handheld's speaker where it needs it (with SoX's effects), trimmed
// so its attack is on the first frame, cut with a short fade once its tail has decayed (or
// earlier, to leave mixing channels free), placed in the stereo field, levelled for the kit
// (kit_levels.h) and written as 16-bit stereo PCM WAV. Everything is computed in plain double
// arithmetic, so the same sources always give the same bytes. A line per drum on standard output
// says what was made.

#include <samplerate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "kit_levels.h"
#include "read_sound.h"
#include "sound_common.h"
#include "sound_effects.h"

namespace {

struct RecordedDrum {
    const char *file;   // what the program reads, in data/
    const char *source; // the kit's layer it is made from
    double semitones;   // retuning, by resampling
    double pan;         // -1 hard left .. +1 hard right, as the drummer on the stool hears it
    double longest;     // seconds; 0 keeps the whole natural decay
    double beater;      // voicing for a small speaker: how much of the stroke's own sound above
                        // 1 kHz is added at the attack; 0 leaves the recording as it is
};

// The "Hard" layer of each drum: the pad has a single velocity, and a firm stroke, not the
// hardest, is a drummer's ordinary hit. "High Tom 2" is the higher tom. The two rack toms are
// recorded only a whole tone apart (121 and 109 Hz); the lower one is tuned down two semitones
// more, so the two are a major third apart, as a drummer tunes neighbouring toms. The ride is the
// kit's 24-inch one, recorded through its whole decay: a mid stroke, for a clear ping over the
// wash.
//
// The pad mixes eight sounds at once and drops a ninth hit, so the long tails are cut, each with
// a long fade. The desktop mixes in buffers of 4096 frames (186 ms) and frees a channel only
// after the buffer its sound ends in, so a sound holds its channel for whole buffers: a ride of
// 1.25 s holds seven, in which eighths at 120 bpm strike at most six rides beside kick and
// snare; a tom of 0.55 s (damped, as a drummer damps toms for a tight fill) holds three, in which
// a bar of sixteenths strikes at most five, leaving crash and kick their channels on the next
// downbeat. Both hold even where the buffers come a tenth late. The crash keeps its whole ring.
//
// The kick is recorded with no beater to speak of and its body centres on 43 Hz: on a handheld's
// speaker it would hardly be heard. It is voiced for one (voiced()); on headphones it keeps its
// sound and nearly its loudness.
constexpr std::array<RecordedDrum, 8> kRecordedKit = {{
    {"kck1.wav", "Kick-Hard.wav", 0.0, 0.0, 0.0, 8.0},
    {"snr1.wav", "Snare-Hard.wav", 0.0, 0.0, 0.0, 0.0},
    {"snr2.wav", "SnareRimshot-Hard.wav", 0.0, 0.0, 0.0, 0.0},
    {"hih1.wav", "HatClosed-Hard.wav", 0.0, -0.35, 0.0, 0.0},
    {"crs1.wav", "Crash-Hard.wav", 0.0, -0.25, 0.0, 0.0},
    {"rid1.wav", "24Ride-3.wav", 0.0, 0.35, 1.25, 0.0},
    {"tom1.wav", "Tom2-Hard.wav", -2.0, 0.15, 0.55, 0.0},
    {"tom2.wav", "Tom1-Hard.wav", 0.0, -0.15, 0.55, 0.0},
}};

// The attack starts at the first frame within 40 dB of the peak: below that is the room before
// the stroke. The tail is cut where it stays 45 dB under the peak, then faded out.
constexpr double kAttackThreshold = 0.01;
constexpr double kTailThreshold = 0.0056;
constexpr double kFadeOutSeconds = 0.020;
// A sound cut short of its natural decay fades out over longer, as a damped drum does: over its
// last half, at most this.
constexpr double kLongFadeOutSeconds = 0.4;
// The beater: the stroke's sound above this, raised over the attack's first milliseconds and
// gone 10 ms later.
constexpr double kBeaterHz = 1000.0;
constexpr double kBeaterSeconds = 0.008;
constexpr double kBeaterFadeSeconds = 0.010;

// Resampling to the mixer's rate at a source rate scaled by the retuning: a lower source rate
// stretches the sound and lowers its pitch together, as a slacker drum head would.
Mono resampled(const ReadSound &in, double semitones) {
    const double ratio = kSampleRate / (in.rate * std::pow(2.0, semitones / 12.0));
    std::vector<float> source(in.samples.begin(), in.samples.end());
    std::vector<float> out(static_cast<std::size_t>(std::ceil(source.size() * ratio)) + 16);
    SRC_DATA data{};
    data.data_in = source.data();
    data.input_frames = static_cast<long>(source.size());
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size());
    data.src_ratio = ratio;
    if (const int error = src_simple(&data, SRC_SINC_BEST_QUALITY, 1))
        throw std::runtime_error(std::string("resampling failed: ") + src_strerror(error));
    return Mono(out.begin(), out.begin() + data.output_frames_gen);
}

double mono_peak(const Mono &m) {
    double peak = 0.0;
    for (double v : m)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

void fade_out(Mono &m, double seconds) {
    const int fade = std::min(frames_for(seconds), static_cast<int>(m.size()));
    for (int i = 0; i < fade; ++i) {
        const double left = static_cast<double>(i) / fade; // 0 on the very last frame
        m[m.size() - 1 - i] *= 0.5 - 0.5 * std::cos(kPi * left);
    }
}

// Starts on the first frame of the stroke and ends with a fade once the tail has decayed; a
// recording that never decays that far keeps its whole length and fades over its last frames.
Mono trimmed(const Mono &in, double longest) {
    const double peak = mono_peak(in);
    const auto loud = [&](double threshold) {
        return [=](double v) { return std::fabs(v) >= peak * threshold; };
    };
    const auto start = std::find_if(in.begin(), in.end(), loud(kAttackThreshold));
    const auto last_loud = std::find_if(in.rbegin(), in.rend(), loud(kTailThreshold)).base();
    const auto end = std::min(in.end(), last_loud + frames_for(kFadeOutSeconds));
    if (longest > 0.0 && end - start > frames_for(longest)) {
        Mono out(start, start + frames_for(longest));
        fade_out(out, std::min(kLongFadeOutSeconds, longest / 2));
        return out;
    }
    Mono out(start, end);
    fade_out(out, kFadeOutSeconds);
    return out;
}

double raised_cosine(double t, double from, double length) {
    return t < from            ? 1.0
           : t < from + length ? 0.5 + 0.5 * std::cos(kPi * (t - from) / length)
                               : 0.0;
}

// A handheld's speaker gives almost nothing under 300 Hz, where a recorded kick's whole body
// lies. The stroke's own sound above 1 kHz, raised over the attack, is the beater's click; SoX's
// overdrive with the sound's peak at its knee is a gentle saturation (a cubic curve, nothing
// clipped) that gives the body harmonics and rounds its low peak, so the kick levels louder.
Mono voiced(const Mono &in, double beater) {
    if (beater == 0.0)
        return in;
    const Mono above =
        sound_effects::through(in, kSampleRate, {{"highpass", std::to_string(kBeaterHz)}});
    Mono out = in;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] += beater * above[i] *
                  raised_cosine(time_of(static_cast<int>(i)), kBeaterSeconds, kBeaterFadeSeconds);
    // through() hands SoX the sound at kHeadroom of its level; the gain brings the peak back to 1.
    const double gain = 1.0 / mono_peak(out);
    for (double &sample : out)
        sample *= gain;
    const double knee_db = -20.0 * std::log10(sound_effects::kHeadroom);
    return sound_effects::through(out, kSampleRate, {{"overdrive", std::to_string(knee_db), "0"}});
}

// Equal-power panning scaled so the louder side peaks at the drum's level in the kit.
Stereo placed(const Mono &m, double pan, double level) {
    const double angle = (pan + 1.0) * kPi / 4.0;
    const double gain = level / (mono_peak(m) * std::max(std::cos(angle), std::sin(angle)));
    Stereo out{Mono(m.size()), Mono(m.size())};
    for (std::size_t i = 0; i < m.size(); ++i) {
        out.left[i] = m[i] * gain * std::cos(angle);
        out.right[i] = m[i] * gain * std::sin(angle);
    }
    return out;
}

void make_drum(const RecordedDrum &drum, const std::string &kit, const std::string &dir) {
    const ReadSound recording = read_sound(kit + "/" + drum.source, kAllChannelsAveraged);
    const Mono sound =
        trimmed(voiced(resampled(recording, drum.semitones), drum.beater), drum.longest);
    const Stereo stereo = placed(sound, drum.pan, kit_peak(drum.file));
    write_file(dir + "/" + drum.file, encode_wav(interleaved_pcm(stereo)));
    std::printf("%s  from %-22s %5.3f s  peak %5.1f dBFS  pan %+.2f  retuned %+.0f semitones\n",
                drum.file, drum.source, static_cast<double>(sound.size()) / kSampleRate,
                20.0 * std::log10(kit_peak(drum.file)), drum.pan, drum.semitones);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <GMRockKit folder> <outdir>\n", argv[0]);
        return 2;
    }
    try {
        for (const RecordedDrum &drum : kRecordedKit)
            make_drum(drum, argv[1], argv[2]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
