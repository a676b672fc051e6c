// The levels of Thumpa's eight drums as one kit, shared by both kits' generators.
//
// SDL_mixer adds the playing channels together and clips the sum, so a full-scale sample leaves
// no room for a second drum. Each drum is scaled to the peak below, as a fraction of full scale:
// kick and snares lead, toms just under them, cymbals and hi-hat sit well below. The peaks of a
// kick, the louder snare, the hi-hat and the louder cymbal add up to less than full scale, so
// those four struck at any moments at all never clip.

#pragma once

#include <algorithm>
#include <array>
#include <string_view>

struct KitLevel {
    std::string_view file;
    double peak; // fraction of full scale
};

constexpr std::array<KitLevel, 8> kKitLevels = {{
    {"kck1.wav", 0.36},
    {"snr1.wav", 0.32},
    {"snr2.wav", 0.32},
    {"hih1.wav", 0.13},
    {"crs1.wav", 0.14},
    {"rid1.wav", 0.14},
    {"tom1.wav", 0.28},
    {"tom2.wav", 0.28},
}};

constexpr double kit_peak(std::string_view file) {
    for (const KitLevel &level : kKitLevels)
        if (level.file == file)
            return level.peak;
    return 0.0;
}

// The worst four-drum moment: kick, snare, hi-hat and cymbal, each at its peak.
constexpr double kFourDrumPeakSum =
    kit_peak("kck1.wav") + std::max(kit_peak("snr1.wav"), kit_peak("snr2.wav")) +
    kit_peak("hih1.wav") + std::max(kit_peak("crs1.wav"), kit_peak("rid1.wav"));
static_assert(kFourDrumPeakSum < 0.97, "four drums struck together would clip in the mixer");
