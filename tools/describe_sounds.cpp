// Describes drum recordings or samples in figures, to choose and check a kit without ears:
//
//   describe_sounds <file.wav>...
//
// For each file (any rate, the first channel): its length, its peak in dBFS, the lead-in before
// the stroke, when the peak comes, when the sound has decayed 40 and 60 dB under its peak, the
// level of its last 50 ms, its fundamental between 50 and 400 Hz, its loudness on headphones and
// through a model of a handheld's speaker (of the channels mixed, as one speaker plays them), and
// how its energy spreads over octave bands at the stroke, in the body and in the tail: a
// spectrogram in three columns.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "read_sound.h"
#include "sound_effects.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::array<double, 8> kOctaves = {63, 125, 250, 500, 1000, 2000, 4000, 8000};

struct Sound {
    std::vector<double> samples; // the first channel
    std::vector<double> mixed;   // all channels, averaged
    double rate = 0;
    std::size_t at(double seconds) const {
        return std::min(samples.size(), static_cast<std::size_t>(seconds * rate));
    }
};

double db(double ratio) {
    return 20.0 * std::log10(std::max(ratio, 1e-9));
}

// The share of energy in each octave band between two times, through RBJ band-pass filters run
// from the start so they have settled by then. Bands above the file's Nyquist show as zero.
std::array<double, kOctaves.size()> octave_shares(const Sound &s, double from, double to) {
    std::array<double, kOctaves.size()> energy{};
    double total = 0.0;
    for (std::size_t b = 0; b < kOctaves.size(); ++b) {
        if (kOctaves[b] * std::sqrt(2.0) >= s.rate / 2)
            continue;
        const double w = 2.0 * kPi * kOctaves[b] / s.rate, alpha = std::sin(w) / (2.0 * 1.41);
        const double a0 = 1.0 + alpha, b0 = alpha / a0, a1 = -2.0 * std::cos(w) / a0,
                     a2 = (1.0 - alpha) / a0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t i = 0; i < s.at(to); ++i) {
            const double y = b0 * (s.samples[i] - x2) - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = s.samples[i];
            y2 = y1;
            y1 = y;
            if (i >= s.at(from))
                energy[b] += y * y;
        }
        total += energy[b];
    }
    for (double &e : energy)
        e = total > 0 ? e / total : 0.0;
    return energy;
}

// The strongest frequency from 50 to 400 Hz, 1 Hz apart, over a Hann window of 20 to 270 ms.
int fundamental_hz(const Sound &s) {
    const std::size_t first = s.at(0.02), last = s.at(0.27);
    if (last <= first)
        return 0;
    const double n = static_cast<double>(last - first);
    int best_hz = 0;
    double best = 0.0;
    for (int hz = 50; hz <= 400; ++hz) {
        double re = 0, im = 0;
        for (std::size_t i = first; i < last; ++i) {
            const double k = static_cast<double>(i - first);
            const double v = s.samples[i] * (0.5 - 0.5 * std::cos(2.0 * kPi * k / n));
            re += v * std::cos(2.0 * kPi * hz * k / s.rate);
            im += v * std::sin(2.0 * kPi * hz * k / s.rate);
        }
        if (std::hypot(re, im) > best) {
            best = std::hypot(re, im);
            best_hz = hz;
        }
    }
    return best_hz;
}

void describe(const char *path, const Sound &s) {
    const auto &x = s.samples;
    const auto loudest = std::max_element(
        x.begin(), x.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    const double peak = std::fabs(*loudest);
    const auto above = [&](double dbs) {
        return [=](double v) { return std::fabs(v) >= peak * std::pow(10.0, dbs / 20.0); };
    };
    const auto onset = std::find_if(x.begin(), x.end(), above(-40));
    const auto seconds = [&](auto it) { return static_cast<double>(it - x.begin()) / s.rate; };
    const auto decayed = [&](double dbs) {
        return seconds(std::find_if(x.rbegin(), x.rend(), above(dbs)).base()) - seconds(onset);
    };
    double tail = 0.0;
    for (std::size_t i = x.size() - std::min(x.size(), s.at(0.05)); i < x.size(); ++i)
        tail = std::max(tail, std::fabs(x[i]));

    std::string name = path;
    name = name.substr(name.rfind('/') + 1);
    std::printf("%s: %.3f s, peak %.1f dBFS, lead-in %.1f ms, peak at %.1f ms, -40 dB at %.2f s, "
                "-60 dB at %.2f s, last 50 ms %.1f dB, fundamental %d Hz\n",
                name.c_str(), x.size() / s.rate, db(peak), seconds(onset) * 1000,
                (seconds(loudest) - seconds(onset)) * 1000, decayed(-40), decayed(-60),
                db(tail / peak), fundamental_hz(s));
    std::printf("  loudness %.1f LUFS, through a handheld's speaker %.1f LUFS\n",
                sound_effects::loudness(s.mixed, s.rate),
                sound_effects::loudness(sound_effects::through_speaker(s.mixed, s.rate), s.rate));
    const double start = seconds(onset), end = x.size() / s.rate;
    std::printf("  %-33s", "share of energy (%), octave (Hz):");
    for (double hz : kOctaves)
        std::printf(" %5g", hz);
    std::printf("\n");
    const std::array<std::array<double, 2>, 3> windows = {
        {{start, start + 0.03}, {start + 0.03, start + 0.3}, {start + 0.3, start + 1.5}}};
    for (const auto &w : windows) {
        if (w[0] >= end)
            break;
        std::printf("  %4.0f to %4.0f ms after the stroke:", (w[0] - start) * 1000,
                    (std::min(w[1], end) - start) * 1000);
        for (double share : octave_shares(s, w[0], w[1]))
            std::printf(" %5.0f", share * 100);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file.wav>...\n", argv[0]);
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            const SoundFile file = read_sound_file(argv[i]);
            const Sound sound{channel_of(file, 0).samples,
                              channel_of(file, kAllChannelsAveraged).samples,
                              static_cast<double>(file.rate)};
            describe(argv[i], sound);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
            status = 1;
        }
    }
    return status;
}
