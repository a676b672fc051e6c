// The self-test song. The rendered tune (music.ogg, music.mp3) and the tracker module (music.mod)
// arrange it differently, but both must be recognisably the same song at the same tempo, so its
// tempo, harmony, bass figure, verse and the opening of its bridge are written down once, here.

#pragma once

#include <array>

constexpr int kBeatsPerMinute = 120;
constexpr int kBeatsPerBar = 4;

struct Tone {
    int midi;
    double beat; // from the start of the melody's first bar
    double beats;
};

struct Chord {
    int bass; // MIDI note of the root in the bass register
    std::array<int, 3> pad;
};

constexpr Chord kC = {36, {{60, 64, 67}}};
constexpr Chord kEm = {40, {{55, 59, 64}}};
constexpr Chord kF = {41, {{57, 60, 65}}};
constexpr Chord kG = {43, {{55, 59, 62}}};
constexpr Chord kAm = {45, {{57, 60, 64}}};

constexpr std::array<Chord, 4> kVerseChords = {kC, kAm, kF, kG};

// Eighth notes over each chord's root: root, root, octave, root, fifth, root, octave, fifth.
constexpr std::array<int, 8> kBassSteps = {0, 0, 12, 0, 7, 0, 12, 7};

// The melody of the verse: four bars over kVerseChords.
constexpr std::array<Tone, 18> kVerseMelody = {{
    {76, 0.0, 1.0},
    {79, 1.0, 0.5},
    {81, 1.5, 0.5},
    {79, 2.0, 1.0},
    {76, 3.0, 1.0},
    {72, 4.0, 1.0},
    {76, 5.0, 0.5},
    {74, 5.5, 0.5},
    {72, 6.0, 1.0},
    {69, 7.0, 1.0},
    {69, 8.0, 1.0},
    {72, 9.0, 0.5},
    {74, 9.5, 0.5},
    {77, 10.0, 1.0},
    {76, 11.0, 1.0},
    {74, 12.0, 1.5},
    {71, 13.5, 0.5},
    {67, 14.0, 2.0},
}};

// The bridge climbs higher over F and G. Each arrangement ends it its own way.
constexpr std::array<Tone, 7> kBridgeOpening = {{
    {81, 0.0, 1.5},
    {79, 1.5, 0.5},
    {77, 2.0, 1.0},
    {81, 3.0, 1.0},
    {83, 4.0, 1.5},
    {81, 5.5, 0.5},
    {79, 6.0, 1.0},
}};
