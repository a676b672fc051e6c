// Composes the module the self-test screen plays: a 4-channel ProTracker "M.K." module with
// synthesized 8-bit instruments (bass, lead, kick, snare, closed and open hi-hat).
//
// Layout written (all numbers big-endian, lengths in 16-bit words):
//   0     title, 20 bytes
//   20    31 sample headers of 30 bytes: name[22], length, finetune, volume, loop start, loop
//   length 950   song length, restart byte, 128-entry order table 1080  "M.K." 1084  patterns: 64
//   rows x 4 channels x 4 bytes (sample high nibble + period, sample low
//         nibble + effect, effect parameter)
//   then  the sample data, 8-bit signed, in sample order
//
// Channels follow the Amiga's left-right-right-left panning: bass left, lead right, kick and
// snare right, hi-hats left. The song runs intro, verse, answer, bridge and a final chord, so
// every part of it sounds different. All of it comes from fixed tables and a seeded generator:
// the same command always writes the same bytes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "media_common.h"
#include "tune.h"

namespace {

constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kRowsPerBeat = 4;
constexpr int kRowsPerBar = kRowsPerBeat * kBeatsPerBar;
constexpr int kSampleSlots = 31;

// Amiga periods for finetune 0, C-1 to B-3. Index 12 (C-2, period 428) plays a sample at about
// 8363 Hz in MikMod and most players (8287 Hz on a PAL Amiga); each octave up halves the period.
constexpr std::array<int, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, // octave 1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226, // octave 2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113, // octave 3
};

constexpr double kRateAtC2 = 8363.0;
constexpr int kC2 = 12;
constexpr int kC3 = 24;

// --- Instruments -------------------------------------------------------------------------

struct Instrument {
    std::string name;
    std::vector<double> wave; // -1..1, converted to 8 bits when written
    int loop_start = 0;       // in bytes; loop_length 0 means a one-shot sample
    int loop_length = 0;
};

// Tonal instruments are whole single cycles whose brightness falls from cycle to cycle, like a
// plucked string; the last, mellow cycle loops while the note is held. Harmonic k has amplitude
// shape(k) and dies away with its own rate.
template <typename Shape>
Instrument cycle_instrument(const char *name, int cycle, int cycles, double damping, Shape shape) {
    Instrument ins{name, {}, (cycles - 1) * cycle, cycle};
    for (int c = 0; c < cycles; ++c) {
        const double age = static_cast<double>(c) / cycles;
        for (int i = 0; i < cycle; ++i) {
            double s = 0.0;
            for (int k = 1; k < cycle / 2; ++k)
                s += shape(k) * std::exp(-damping * age * (k - 1)) *
                     std::sin(2.0 * kPi * k * i / cycle);
            ins.wave.push_back(s);
        }
    }
    return ins;
}

// 64-byte cycle: C-1 sounds near 65 Hz, the bass register. A saw, all harmonics.
Instrument make_bass() {
    return cycle_instrument("bass", 64, 16, 0.35, [](int k) { return k <= 14 ? 1.0 / k : 0.0; });
}

// 32-byte cycle: C-2 sounds near 261 Hz, middle C. A pulse of one-third width, hollow and bright.
Instrument make_lead() {
    return cycle_instrument("lead", 32, 12, 0.25,
                            [](int k) { return k <= 9 ? std::sin(kPi * k / 3.0) / k : 0.0; });
}

// One-shot drums are drawn at the rate of the note they are played on.
std::vector<double> decaying(int frames, double rate, double tau,
                             double (*voice)(double t, Rng &rng), std::uint64_t seed) {
    Rng rng{seed};
    std::vector<double> out(frames);
    for (int i = 0; i < frames; ++i) {
        const double t = i / rate;
        out[i] = voice(t, rng) * std::exp(-t / tau);
    }
    return out;
}

// Played on C-2: a sine that falls from 110 Hz to 45 Hz, with a short click of noise on top.
Instrument make_kick() {
    constexpr double kRate = kRateAtC2;
    Instrument ins{"kick", {}, 0, 0};
    double phase = 0.0;
    Rng rng{0x4B49434BULL};
    for (int i = 0; i < static_cast<int>(0.30 * kRate); ++i) {
        const double t = i / kRate;
        phase += 2.0 * kPi * (45.0 + 65.0 * std::exp(-t / 0.03)) / kRate;
        ins.wave.push_back(std::sin(phase) * std::exp(-t / 0.10) +
                           0.4 * white_noise(rng) * std::exp(-t / 0.004));
    }
    return ins;
}

// Differencing white noise tilts it towards the treble, which is what cymbals and wires need.
double bright_noise(Rng &rng) {
    const double a = white_noise(rng);
    return 0.5 * (a - white_noise(rng));
}

// Played on C-3, twice the C-2 rate, for crisper noise.
Instrument make_snare() {
    constexpr double kRate = 2.0 * kRateAtC2;
    return {"snare",
            decaying(
                static_cast<int>(0.20 * kRate), kRate, 0.06,
                [](double t, Rng &rng) {
                    return 0.5 * std::sin(2.0 * kPi * 190.0 * t) * std::exp(-t / 0.05) +
                           0.9 * bright_noise(rng);
                },
                0x534E5231ULL),
            0, 0};
}

Instrument make_hat(const char *name, double seconds, double tau, std::uint64_t seed) {
    constexpr double kRate = 2.0 * kRateAtC2;
    return {name,
            decaying(
                static_cast<int>(seconds * kRate), kRate, tau,
                [](double, Rng &rng) { return bright_noise(rng); }, seed),
            0, 0};
}

// The sample numbers the patterns use (1-based, as in the file).
enum SampleNumber { kBass = 1, kLead, kKick, kSnare, kHat, kOpenHat };

std::vector<Instrument> make_instruments() {
    return {make_bass(),
            make_lead(),
            make_kick(),
            make_snare(),
            make_hat("hihat", 0.06, 0.015, 0x48415431ULL),
            make_hat("open hihat", 0.30, 0.08, 0x48415432ULL)};
}

// Scales to a common peak and quantises to signed bytes. One-shot samples start with a zero word:
// the Amiga replays the first word after a one-shot ends, which must be silence.
std::vector<std::int8_t> to_signed_bytes(const Instrument &ins) {
    double peak = 0.0;
    for (double v : ins.wave)
        peak = std::max(peak, std::fabs(v));
    std::vector<std::int8_t> out;
    if (ins.loop_length == 0)
        out = {0, 0};
    for (double v : ins.wave) {
        const long q = std::lround(v / peak * 120.0);
        out.push_back(static_cast<std::int8_t>(std::clamp(q, -128L, 127L)));
    }
    if (out.size() % 2 != 0) // lengths are counted in words
        out.push_back(0);
    return out;
}

// --- Patterns ------------------------------------------------------------------------------

struct Cell {
    int period = 0;
    int sample = 0;
    int effect = 0;
    int param = 0;
};

using Pattern = std::array<std::array<Cell, kChannels>, kRows>;

enum Channel { kBassChannel, kLeadChannel, kDrumChannel, kHatChannel };

// ProTracker effects used here.
constexpr int kVolumeSlide = 0xA; // param 0x0y: down by y every tick after the first
constexpr int kSetVolume = 0xC;
constexpr int kPatternBreak = 0xD;
constexpr int kSetSpeed = 0xF; // below 0x20: ticks a row; from 0x20: beats a minute

void play(Pattern &p, int row, Channel ch, int note, int sample, int volume = 64) {
    Cell &c = p[row][ch];
    c.period = kPeriods[note];
    c.sample = sample;
    if (volume < 64) {
        c.effect = kSetVolume;
        c.param = volume;
    }
}

void set_effect(Pattern &p, int row, Channel ch, int effect, int param) {
    p[row][ch].effect = effect;
    p[row][ch].param = param;
}

// A held note fades by sliding its volume down on the rows after its start.
void fade(Pattern &p, int row, int rows, Channel ch, int per_tick) {
    for (int r = row + 1; r < row + rows && r < kRows; ++r)
        set_effect(p, r, ch, kVolumeSlide, per_tick);
}

// Notes are indices into kPeriods. Bass: index 0 is C-1 (about C2, 65 Hz), so the bass notes are
// MIDI numbers less 36. Lead: index 12 is C-2 (about C4), so its notes are MIDI numbers less 48.
constexpr int bass(int midi) {
    return midi - 36;
}

constexpr int lead(int midi) {
    return midi - 48;
}

void write_bass(Pattern &p, const std::array<Chord, 4> &bars) {
    for (int bar = 0; bar < 4; ++bar) {
        for (std::size_t i = 0; i < kBassSteps.size(); ++i) {
            const int row = bar * kRowsPerBar + static_cast<int>(i) * 2;
            play(p, row, kBassChannel, bass(bars[bar].bass + kBassSteps[i]), kBass);
            fade(p, row, 2, kBassChannel, 4);
        }
    }
}

template <std::size_t N> void write_melody(Pattern &p, const std::array<Tone, N> &tones) {
    for (const Tone &t : tones) {
        const int row = static_cast<int>(t.beat * kRowsPerBeat);
        const int rows = static_cast<int>(t.beats * kRowsPerBeat);
        play(p, row, kLeadChannel, lead(t.midi), kLead);
        fade(p, row, rows, kLeadChannel, 1);
    }
}

enum class Groove { Backbeat, Driving };

void write_drums(Pattern &p, Groove groove) {
    for (int bar = 0; bar < 4; ++bar) {
        const int base = bar * kRowsPerBar;
        const bool last_bar = bar == 3;
        play(p, base + 0, kDrumChannel, kC2, kKick);
        play(p, base + 4, kDrumChannel, kC3, kSnare);
        play(p, base + 8, kDrumChannel, kC2, kKick);
        if (groove == Groove::Driving) {
            play(p, base + 6, kDrumChannel, kC2, kKick, 48);
            play(p, base + 10, kDrumChannel, kC2, kKick);
        } else {
            play(p, base + 10, kDrumChannel, kC2, kKick, 40);
        }
        play(p, base + 12, kDrumChannel, kC3, kSnare);
        // A snare roll at the end of the pattern leads into the next one.
        if (last_bar)
            for (int r : {13, 14, 15})
                play(p, base + r, kDrumChannel, kC3, kSnare, 24 + (r - 13) * 16);
        for (int r = 0; r < kRowsPerBar; ++r) {
            const bool on_beat = r % kRowsPerBeat == 0;
            const bool on_eighth = r % 2 == 0;
            if (groove == Groove::Driving && r % kRowsPerBeat == 2)
                play(p, base + r, kHatChannel, kC3, kOpenHat, 40);
            else if (on_beat)
                play(p, base + r, kHatChannel, kC3, kHat);
            else if (on_eighth || groove == Groove::Driving)
                play(p, base + r, kHatChannel, kC3, kHat, on_eighth ? 40 : 24);
        }
    }
}

constexpr std::array<Chord, 4> kBridgeChords = {kF, kG, kEm, kAm};

constexpr std::array<Tone, 17> kAnswerMelody = {{
    {79, 0.0, 1.0},
    {76, 1.0, 1.0},
    {72, 2.0, 0.5},
    {74, 2.5, 0.5},
    {76, 3.0, 1.0},
    {81, 4.0, 1.0},
    {79, 5.0, 1.0},
    {76, 6.0, 2.0},
    {77, 8.0, 0.5},
    {79, 8.5, 0.5},
    {81, 9.0, 1.0},
    {79, 10.0, 1.0},
    {77, 11.0, 1.0},
    {76, 12.0, 1.0},
    {74, 13.0, 1.0},
    {71, 14.0, 1.0},
    {74, 15.0, 1.0},
}};

// The bridge runs on over Em and Am and comes to rest before the verse returns.
constexpr std::array<Tone, 7> kBridgeEnding = {{
    {83, 7.0, 1.0},
    {83, 8.0, 1.5},
    {81, 9.5, 0.5},
    {79, 10.0, 2.0},
    {76, 12.0, 1.0},
    {79, 13.0, 1.0},
    {81, 14.0, 2.0},
}};

Pattern intro_pattern() {
    Pattern p{};
    write_bass(p, kVerseChords);
    write_drums(p, Groove::Backbeat);
    // The song's speed and tempo: at 6 ticks a row, the tempo effect counts beats of four rows.
    set_effect(p, 0, kBassChannel, kSetSpeed, 6);
    set_effect(p, 0, kLeadChannel, kSetSpeed, kBeatsPerMinute);
    return p;
}

Pattern verse_pattern() {
    Pattern p{};
    write_bass(p, kVerseChords);
    write_drums(p, Groove::Backbeat);
    write_melody(p, kVerseMelody);
    return p;
}

Pattern answer_pattern() {
    Pattern p{};
    write_bass(p, kVerseChords);
    write_drums(p, Groove::Driving);
    write_melody(p, kAnswerMelody);
    return p;
}

Pattern bridge_pattern() {
    Pattern p{};
    write_bass(p, kBridgeChords);
    write_drums(p, Groove::Driving);
    write_melody(p, kBridgeOpening);
    write_melody(p, kBridgeEnding);
    return p;
}

// One bar of C that rings out, then a pattern break past the last order ends the song.
Pattern ending_pattern() {
    Pattern p{};
    play(p, 0, kBassChannel, bass(kC.bass), kBass);
    fade(p, 0, kRowsPerBar, kBassChannel, 1);
    play(p, 0, kLeadChannel, lead(72), kLead);
    fade(p, 0, kRowsPerBar, kLeadChannel, 1);
    play(p, 0, kDrumChannel, kC2, kKick);
    play(p, 0, kHatChannel, kC3, kOpenHat);
    set_effect(p, kRowsPerBar - 1, kDrumChannel, kPatternBreak, 0);
    return p;
}

// Intro, verse, answer, bridge, verse again, ending: the verse closes on G, which leads home to
// the final C.
constexpr std::array<int, 6> kOrder = {0, 1, 2, 3, 1, 4};

// --- The file ------------------------------------------------------------------------------

void put_text(Bytes &out, const std::string &text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

void put_be16(Bytes &out, int v) {
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void put_sample_header(Bytes &out, const std::string &name, int bytes, int loop_start,
                       int loop_length) {
    put_text(out, name, 22);
    put_be16(out, bytes / 2);
    out.push_back(0);                  // finetune
    out.push_back(bytes > 0 ? 64 : 0); // volume
    put_be16(out, loop_start / 2);
    put_be16(out, loop_length > 0 ? loop_length / 2 : 1); // one word means "no loop"
}

void put_cell(Bytes &out, const Cell &c) {
    out.push_back(static_cast<std::uint8_t>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
    out.push_back(static_cast<std::uint8_t>(c.period & 0xFF));
    out.push_back(static_cast<std::uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
    out.push_back(static_cast<std::uint8_t>(c.param & 0xFF));
}

Bytes encode_module(const std::vector<Instrument> &instruments,
                    const std::vector<Pattern> &patterns) {
    Bytes out;
    put_text(out, "thumpa selftest", 20);
    std::vector<std::vector<std::int8_t>> data;
    for (int slot = 0; slot < kSampleSlots; ++slot) {
        if (slot < static_cast<int>(instruments.size())) {
            const Instrument &ins = instruments[slot];
            data.push_back(to_signed_bytes(ins));
            put_sample_header(out, ins.name, static_cast<int>(data.back().size()), ins.loop_start,
                              ins.loop_length);
        } else {
            put_sample_header(out, "", 0, 0, 0);
        }
    }
    out.push_back(static_cast<std::uint8_t>(kOrder.size()));
    out.push_back(127); // restart position, as ProTracker writes it
    for (std::size_t i = 0; i < 128; ++i)
        out.push_back(i < kOrder.size() ? static_cast<std::uint8_t>(kOrder[i]) : 0);
    put_text(out, "M.K.", 4);
    for (const Pattern &p : patterns)
        for (const auto &row : p)
            for (const Cell &c : row)
                put_cell(out, c);
    for (const auto &bytes : data)
        for (std::int8_t b : bytes)
            out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

} // namespace

int main(int argc, char **argv) {
    return run_tool(argc, argv, "<outdir>", [](const std::string &dir) {
        const std::vector<Pattern> patterns = {intro_pattern(), verse_pattern(), answer_pattern(),
                                               bridge_pattern(), ending_pattern()};
        write_file(dir + "/music.mod", encode_module(make_instruments(), patterns));
    });
}
