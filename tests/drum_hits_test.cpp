// The detector the pattern tests hear the drum pad with (drum_hits.h), on a stream made here from
// two made-up drums: it must find every hit that is in the stream, on its frame, and name the
// ones that are not.
#include "drum_hits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using drum_hits::Decomposition;
using drum_hits::Hit;
using drum_hits::Samples;

constexpr int kNoise = 0;
constexpr int kTone = 1;
constexpr int kThud = 2;

// A hiss that dies away, like a cymbal's; a tone that rings longer and falls in pitch as it
// settles, like a tom's; and a low thud that drops fast, like a kick's. The two channels of each
// unlike, and loud enough that three of them together come near full scale.
std::vector<Samples> MadeUpDrums() {
    Samples noise, tone, thud;
    std::uint32_t state = 12345;
    for (int frame = 0; frame < 3000; ++frame) {
        const double decay = std::exp(-frame / 700.0);
        for (int channel = 0; channel < 2; ++channel) {
            state = state * 1664525u + 1013904223u;
            const double white = static_cast<double>(state >> 8) / (1u << 24) * 2.0 - 1.0;
            noise.push_back(static_cast<std::int16_t>(9000 * decay * white));
        }
    }
    double phase = 0.0;
    for (int frame = 0; frame < 5000; ++frame) {
        const double decay = std::exp(-frame / 1500.0);
        phase += 0.04 + 0.05 * std::exp(-frame / 400.0); // a skin's pitch falls as it settles
        tone.push_back(static_cast<std::int16_t>(9000 * decay * std::sin(phase)));
        tone.push_back(static_cast<std::int16_t>(7000 * decay * std::sin(phase + 1.0)));
    }
    phase = 0.0;
    for (int frame = 0; frame < 4000; ++frame) {
        const double decay = std::exp(-frame / 1000.0);
        phase += 0.012 + 0.03 * std::exp(-frame / 150.0);
        thud.push_back(static_cast<std::int16_t>(9000 * decay * std::sin(phase)));
        thud.push_back(static_cast<std::int16_t>(8000 * decay * std::sin(phase + 0.5)));
    }
    return {noise, tone, thud};
}

// A hit played at `frame`: in the list the detector is given if `played`, in the stream if it
// `sounds`.
struct Strike {
    int drum;
    long frame;
    bool sounds = true;
    bool played = true;
};

struct Case {
    const char *name;
    std::vector<Strike> strikes;
};

void PrintTo(const Case &row, std::ostream *out) {
    *out << row.name;
}

// Each hit's window reaches from a little before its frame to past the next hit of its drum, as
// a window does that must allow for a mixing buffer and a late key.
constexpr long kEarly = 200;
constexpr long kLate = 2500;

const Case kCases[] = {
    {"all_sound_overlapping",
     {{kNoise, 1000}, {kTone, 1500}, {kNoise, 3000}, {kTone, 4000}, {kNoise, 5000}}},
    // The missing hit's window holds the next hit of its drum; that one must not be named.
    {"one_left_out",
     {{kNoise, 1000}, {kTone, 1500}, {kNoise, 3000, false}, {kTone, 4000}, {kNoise, 5000}}},
    {"struck_together", {{kNoise, 1000}, {kTone, 1000}, {kNoise, 3000}}},
    {"struck_together_one_left_out", {{kNoise, 1000}, {kTone, 1000, false}, {kNoise, 3000}}},
    // Three drums on one frame, each quieter there than the other two together, the hiss played
    // first and its window reaching back over a quiet stretch.
    {"three_struck_together", {{kTone, 500}, {kNoise, 2500}, {kThud, 2500}, {kTone, 2500}}},
    {"same_drum_same_frame", {{kTone, 2000}, {kTone, 2000}, {kNoise, 2500}}},
    // Two hits on one frame and only one sample there: the later hit is the one not heard.
    {"same_drum_same_frame_one_left_out", {{kTone, 2000}, {kTone, 2000, false}, {kNoise, 2500}}},
    // A fill: the tone struck faster than it dies away, the middle hit not heard.
    {"run_one_left_out",
     {{kTone, 1000}, {kTone, 1300}, {kTone, 1600, false}, {kTone, 1900}, {kTone, 2200}}},
    {"every_hit_left_out", {{kNoise, 1000, false}, {kTone, 2000, false}}},
    // A tone where a hiss was played: the hiss is not heard, and the tone stays in the rest.
    {"other_drum_sounds", {{kNoise, 1000, false}, {kTone, 1000, true, false}}},
};

class DrumHitDetector : public ::testing::TestWithParam<Case> {};

TEST_P(DrumHitDetector, FindsTheHitsInTheStreamAndNamesTheOthers) {
    const std::vector<Samples> drums = MadeUpDrums();
    Samples stream(2 * 12000);
    std::vector<Hit> hits;
    std::vector<const Strike *> played;
    bool strangerSounds = false;
    for (const Strike &strike : GetParam().strikes) {
        if (strike.sounds) {
            const Samples &sample = drums[static_cast<size_t>(strike.drum)];
            for (size_t at = 0; at < sample.size(); ++at) {
                std::int16_t &out = stream[static_cast<size_t>(strike.frame) * 2 + at];
                const int sum = out + sample[at];
                ASSERT_LT(std::abs(sum), 32767) << "the made-up stream clips";
                out = static_cast<std::int16_t>(sum);
            }
        }
        if (strike.played) {
            hits.push_back({strike.drum, strike.frame - kEarly, strike.frame + kLate});
            played.push_back(&strike);
        }
        strangerSounds |= strike.sounds && !strike.played;
    }

    const Decomposition result = drum_hits::Decompose(stream, drums, hits);
    ASSERT_EQ(result.hits.size(), hits.size());
    int sounding = 0;
    for (size_t index = 0; index < hits.size(); ++index) {
        const Strike &strike = *played[index];
        SCOPED_TRACE("hit " + std::to_string(index) + " at frame " + std::to_string(strike.frame));
        EXPECT_EQ(result.hits[index].Sounded(), strike.sounds)
            << "placed at " << result.hits[index].frame << ", leftover "
            << result.hits[index].leftover;
        if (strike.sounds) {
            EXPECT_EQ(result.hits[index].frame, strike.frame);
            EXPECT_LT(result.hits[index].leftover, 1e-9) << "the sum is exact here";
        }
        sounding += strike.sounds;
    }
    EXPECT_EQ(result.Sounded(), sounding);
    const bool restSilent = std::all_of(result.rest.begin(), result.rest.end(),
                                        [](std::int32_t sample) { return sample == 0; });
    EXPECT_EQ(restSilent, !strangerSounds)
        << "the rest must be silence exactly when every sample in the stream was played";
}

INSTANTIATE_TEST_SUITE_P(MadeUpStreams, DrumHitDetector, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
