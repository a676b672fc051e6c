// Patterns a drummer plays on the pad, as the end-to-end tests play them on the desktop program
// (keys) and on the consoles (buttons), and the check that every hit of one was heard in the
// sound the program made (drum_hits.h).
#pragma once

#include "disk_audio.h"
#include "drum_hits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace drum_patterns {

enum Drum { kKick, kSnare1, kSnare2, kHiHat, kCrash, kRide, kTom1, kTom2, kDrumCount };

// How each drum is struck, and the sample it plays (src/pad/pad.h).
struct DrumControl {
    const char *name;
    const char *file; // in the program's data folder
    const char *key;  // on the desktop, as xdotool names it
    int button;       // on the consoles, by our SDL number
};

constexpr DrumControl kControls[kDrumCount] = {
    {"kick", "kck1.wav", "s", 15},    {"snare 1", "snr1.wav", "w", 14},
    {"snare 2", "snr2.wav", "d", 13}, {"hi-hat", "hih1.wav", "q", 11},
    {"crash", "crs1.wav", "a", 12},   {"ride", "rid1.wav", "e", 10},
    {"tom 1", "tom1.wav", "c", 17},   {"tom 2", "tom2.wav", "v", 16},
};

// Drums struck together, `sixteenth` 16th notes into the pattern.
struct Step {
    int sixteenth;
    std::vector<Drum> drums;
};

struct Pattern {
    const char *name;
    std::vector<Step> steps;
};

inline void PrintTo(const Pattern &pattern, std::ostream *out) {
    *out << pattern.name;
}

// 120 beats a minute.
constexpr std::chrono::milliseconds kSixteenth{125};

// The steps of one bar, played `bars` times over.
inline std::vector<Step> Bars(int bars, const std::vector<Step> &bar) {
    std::vector<Step> steps;
    for (int played = 0; played < bars; ++played)
        for (const Step &step : bar)
            steps.push_back({played * 16 + step.sixteenth, step.drums});
    return steps;
}

// A rock beat, two bars: the cymbal on every eighth, the kick on beats 1 and 3, the snare on 2
// and 4; then a fill, a bar of sixteenths coming down the toms (eight on tom 2, eight on tom 1),
// into crash and kick together on the next downbeat.
inline const std::vector<Pattern> &Patterns() {
    static const std::vector<Pattern> patterns = {
        {"rock_beat_on_the_hi_hat", Bars(2, {{0, {kKick, kHiHat}},
                                             {2, {kHiHat}},
                                             {4, {kSnare1, kHiHat}},
                                             {6, {kHiHat}},
                                             {8, {kKick, kHiHat}},
                                             {10, {kHiHat}},
                                             {12, {kSnare1, kHiHat}},
                                             {14, {kHiHat}}})},
        {"rock_beat_on_the_ride", Bars(2, {{0, {kKick, kRide}},
                                           {2, {kRide}},
                                           {4, {kSnare1, kRide}},
                                           {6, {kRide}},
                                           {8, {kKick, kRide}},
                                           {10, {kRide}},
                                           {12, {kSnare1, kRide}},
                                           {14, {kRide}}})},
        {"tom_fill_into_crash",
         {{0, {kTom2}},
          {1, {kTom2}},
          {2, {kTom2}},
          {3, {kTom2}},
          {4, {kTom2}},
          {5, {kTom2}},
          {6, {kTom2}},
          {7, {kTom2}},
          {8, {kTom1}},
          {9, {kTom1}},
          {10, {kTom1}},
          {11, {kTom1}},
          {12, {kTom1}},
          {13, {kTom1}},
          {14, {kTom1}},
          {15, {kTom1}},
          {16, {kCrash, kKick}}}},
    };
    return patterns;
}

// The drums' samples from the program's data folder, in Drum order, as the mixer plays them:
// the pad's files are in the mixer's own format, so it plays their bytes unchanged.
inline void LoadKit(const std::filesystem::path &data, std::vector<drum_hits::Samples> *kit) {
    for (const DrumControl &drum : kControls) {
        const std::filesystem::path file = data / drum.file;
        const std::optional<disk_audio::WavFormat> format = disk_audio::ReadWavFormat(file);
        ASSERT_TRUE(format) << file << " has no format chunk";
        ASSERT_EQ(*format, (disk_audio::WavFormat{1, 2, static_cast<int>(drum_hits::kRate), 16}))
            << file << ": encoding " << format->encoding << ", " << format->channels
            << " channels, " << format->rate << " Hz, " << format->bits
            << " bits: not the mixer's format";
        const std::string bytes = disk_audio::WavData(file);
        ASSERT_GT(disk_audio::Peak(bytes), disk_audio::kAudiblePeak) << file << " is silent";
        kit->push_back(drum_hits::FromBytes(bytes));
    }
}

// One hit as played: its step and drum, and the frames of the sound file its sound can have
// started on (the file's length when it was struck, and as much later as the program may take
// to start it).
struct Played {
    size_t step;
    Drum drum;
    long earliest;
    long latest;
};

// Takes the stream apart into the hits played and expects every one heard, naming those that
// were not; and expects nothing else heard.
inline void ExpectEveryHitHeard(const Pattern &pattern, const std::vector<Played> &played,
                                const std::vector<drum_hits::Samples> &kit,
                                const std::string &stream) {
    std::vector<drum_hits::Hit> hits;
    for (const Played &hit : played)
        hits.push_back({hit.drum, hit.earliest, hit.latest});
    const drum_hits::Decomposition result =
        drum_hits::Decompose(drum_hits::FromBytes(stream), kit, hits);
    ::testing::Test::RecordProperty("hits_played", static_cast<int>(hits.size()));
    ::testing::Test::RecordProperty("hits_heard", result.Sounded());
    for (size_t index = 0; index < played.size(); ++index) {
        const Played &hit = played[index];
        const drum_hits::Found &found = result.hits[index];
        EXPECT_TRUE(found.Sounded())
            << pattern.name << ", step " << hit.step << " (16th "
            << pattern.steps[hit.step].sixteenth << "): the " << kControls[hit.drum].name
            << " was not heard"
            << (found.frame < 0
                    ? " anywhere from frame " + std::to_string(hit.earliest) + " to " +
                          std::to_string(hit.latest)
                    : " (its sample at frame " + std::to_string(found.frame) + " leaves " +
                          std::to_string(found.leftover) + " of its energy)");
    }
    // How late a hit started, at most, after its key or buttons went down: the margin left to
    // the window a hit is looked for in.
    long slowest = 0;
    for (size_t index = 0; index < played.size(); ++index)
        if (result.hits[index].Sounded())
            slowest = std::max(slowest, result.hits[index].frame - played[index].earliest);
    ::testing::Test::RecordProperty("slowest_start_ms",
                                    static_cast<int>(slowest * 1000 / drum_hits::kRate));
    int peak = 0;
    for (std::int32_t sample : result.rest)
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    ::testing::Test::RecordProperty("peak_not_explained", peak);
    EXPECT_LE(peak, disk_audio::kSilentPeak) << pattern.name << ": the sound holds more than the "
                                             << result.Sounded() << " hits heard in it";
}

} // namespace drum_patterns
