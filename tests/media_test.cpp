// Checks the media Thumpa ships: the eight drum samples and the title picture, as generated into
// the dist folder named by THUMPA_DIST (drum.bmp and data/*.wav).

#include "files.h"
#include "wav.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 22050;
constexpr int kFullScale = 32767;

std::string dist_path(const std::string &relative) {
    const char *dist = std::getenv("THUMPA_DIST");
    return dist ? std::string(dist) + "/" + relative : std::string();
}

// --- Samples -------------------------------------------------------------------------------

struct Wav {
    std::string error; // empty when the file parsed
    unsigned format_tag = 0;
    unsigned channels = 0;
    unsigned bits = 0;
    std::uint32_t rate = 0;
    std::size_t data_offset = 0;
    std::vector<std::int16_t> samples; // interleaved left, right

    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
    int at(std::size_t frame, unsigned channel) const {
        return samples[frame * channels + channel];
    }
};

std::uint32_t le(const std::vector<unsigned char> &b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + i];
    return v;
}

Wav read_wav(const std::string &path) {
    Wav wav;
    if (path.empty()) {
        wav.error = "THUMPA_DIST is not set";
        return wav;
    }
    const std::string bytes = files::ReadFile(path);
    if (!wav::IsWave(bytes)) {
        wav.error = "not a RIFF/WAVE file: " + path;
        return wav;
    }
    const std::vector<unsigned char> b(bytes.begin(), bytes.end());
    // Walk the chunks rather than trusting fixed offsets, so a malformed header is reported
    // as such instead of being read as audio.
    for (const wav::Chunk &chunk : wav::Chunks(bytes)) {
        const std::string id(chunk.id);
        const std::size_t body = chunk.body, size = chunk.size;
        if (!chunk.whole) {
            wav.error = "chunk '" + id + "' runs past the end of " + path;
            return wav;
        }
        if (id == "fmt " && size >= 16) {
            wav.format_tag = le(b, body, 2);
            wav.channels = le(b, body + 2, 2);
            wav.rate = le(b, body + 4, 4);
            wav.bits = le(b, body + 14, 2);
        } else if (id == "data") {
            wav.data_offset = body;
            for (std::size_t i = body; i + 1 < body + size; i += 2)
                wav.samples.push_back(static_cast<std::int16_t>(le(b, i, 2)));
            return wav;
        }
    }
    wav.error = "no data chunk in " + path;
    return wav;
}

int frame_magnitude(const Wav &w, std::size_t frame) {
    return std::max(std::abs(w.at(frame, 0)), std::abs(w.at(frame, 1)));
}

std::size_t loudest_frame(const Wav &w) {
    std::size_t best = 0;
    for (std::size_t f = 1; f < w.frames(); ++f)
        if (frame_magnitude(w, f) > frame_magnitude(w, best))
            best = f;
    return best;
}

// Sign changes per second on the left channel between two times: about twice the dominant
// frequency, which is enough to tell a thud from a sizzle.
double crossings_per_second(const Wav &w, double from_s, double to_s) {
    const auto first = static_cast<std::size_t>(from_s * kSampleRate);
    const std::size_t last = std::min(w.frames(), static_cast<std::size_t>(to_s * kSampleRate));
    int crossings = 0, previous_sign = 0;
    for (std::size_t f = first; f < last; ++f) {
        const int s = w.at(f, 0);
        const int sign = (s > 0) - (s < 0);
        if (sign != 0 && previous_sign != 0 && sign != previous_sign)
            ++crossings;
        if (sign != 0)
            previous_sign = sign;
    }
    return last > first ? crossings * static_cast<double>(kSampleRate) / (last - first) : 0.0;
}

struct DrumExpectation {
    const char *file;
    double min_seconds;
    double max_seconds;
    // Zero crossings per second over the first 100 ms: kick and toms are low thuds, snares sit in
    // the middle, hi-hat and cymbals are dominated by content well above 2 kHz.
    double min_crossings;
    double max_crossings;
};

// The crash rings for at least 1.5 s; a hi-hat is closed, so it is short. The pad mixes eight
// sounds and the desktop frees a channel only after a whole 4096-frame buffer (186 ms), so the
// ride holds at most seven buffers (1.30 s: six voices when struck in eighths at 120 bpm) and
// the toms three (0.557 s: a bar of sixteenths on them leaves two voices for crash and kick).
constexpr DrumExpectation kDrums[] = {
    {"kck1.wav", 0.25, 0.80, 0, 1200},     {"snr1.wav", 0.25, 0.70, 2000, 14000},
    {"snr2.wav", 0.20, 0.70, 2000, 14000}, {"hih1.wav", 0.05, 0.4999, 8000, 22050},
    {"crs1.wav", 1.50, 3.00, 3000, 22050}, {"rid1.wav", 1.00, 1.30, 3000, 22050},
    {"tom1.wav", 0.40, 0.557, 0, 1800},    {"tom2.wav", 0.40, 0.557, 0, 1800},
};

void PrintTo(const DrumExpectation &d, std::ostream *os) {
    *os << d.file;
}

Wav read_drum(const std::string &file) {
    return read_wav(dist_path("data/" + file));
}

int peak_of(const Wav &w) {
    return frame_magnitude(w, loudest_frame(w));
}

int peak_between(const Wav &w, std::size_t first, std::size_t last) {
    int peak = 0;
    for (std::size_t f = first; f < std::min(last, w.frames()); ++f)
        peak = std::max(peak, frame_magnitude(w, f));
    return peak;
}

std::size_t frames_in(double seconds) {
    return static_cast<std::size_t>(seconds * kSampleRate);
}

class DrumSample : public ::testing::TestWithParam<DrumExpectation> {
  protected:
    void SetUp() override {
        wav_ = read_drum(GetParam().file);
        ASSERT_TRUE(wav_.error.empty()) << wav_.error;
        ASSERT_GT(wav_.frames(), frames_in(0.03)) << GetParam().file << " is nearly empty";
    }
    Wav wav_;
};

TEST_P(DrumSample, IsStereo16BitPcmAt22050HzWithPlainHeader) {
    EXPECT_EQ(wav_.format_tag, 1u);
    EXPECT_EQ(wav_.channels, 2u);
    EXPECT_EQ(wav_.bits, 16u);
    EXPECT_EQ(wav_.rate, 22050u);
    EXPECT_EQ(wav_.data_offset, 44u) << "expected the plain 44-byte header";
}

TEST_P(DrumSample, LengthSuitsTheDrum) {
    const double seconds = static_cast<double>(wav_.frames()) / kSampleRate;
    EXPECT_GE(seconds, GetParam().min_seconds);
    EXPECT_LE(seconds, GetParam().max_seconds);
}

// A pad hit must sound at once: no lead-in silence, no slow fade-in. A recorded kick builds to
// its peak over its first half cycle, so the peak itself may come a little later.
TEST_P(DrumSample, AttacksOnTheFirstFrames) {
    const int peak = peak_of(wav_);
    EXPECT_GE(frame_magnitude(wav_, 0), peak / 100) << "frame 0 is lead-in silence";
    EXPECT_GE(peak_between(wav_, 0, frames_in(0.001)), peak / 5)
        << "the first millisecond is far below the peak";
    EXPECT_LE(loudest_frame(wav_), frames_in(0.020)) << "peak comes later than 20 ms";
}

// Each drum leaves room for the others in the mixer's sum, yet is clearly heard.
TEST_P(DrumSample, IsLevelledForTheKit) {
    const int peak = peak_of(wav_);
    EXPECT_LE(peak, kFullScale / 2) << "louder than -6 dBFS leaves no room for a second drum";
    EXPECT_GE(peak, kFullScale / 16) << "quieter than -24 dBFS";
}

// The sound has died away before the file ends, and the last frames fade to silence: no chop,
// no click.
TEST_P(DrumSample, DecaysBeforeItEnds) {
    const std::size_t last = wav_.frames() - 1;
    const int peak = peak_of(wav_);
    EXPECT_EQ(wav_.at(last, 0), 0);
    EXPECT_EQ(wav_.at(last, 1), 0);
    EXPECT_LE(peak_between(wav_, wav_.frames() - frames_in(0.020), wav_.frames()), peak / 100)
        << "the last 20 ms are not 40 dB under the peak: the tail is cut while it rings";
}

TEST_P(DrumSample, HasTheBrightnessOfItsDrum) {
    const double crossings = crossings_per_second(wav_, 0.0, 0.1);
    EXPECT_GE(crossings, GetParam().min_crossings);
    EXPECT_LE(crossings, GetParam().max_crossings);
}

INSTANTIATE_TEST_SUITE_P(Shipped, DrumSample, ::testing::ValuesIn(kDrums),
                         [](const ::testing::TestParamInfo<DrumExpectation> &info) {
                             return std::string(info.param.file).substr(0, 4);
                         });

// --- The kit as a whole --------------------------------------------------------------------

class DrumKit : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const DrumExpectation &d : kDrums) {
            kit_[d.file] = read_drum(d.file);
            ASSERT_TRUE(kit_[d.file].error.empty()) << kit_[d.file].error;
            ASSERT_GT(kit_[d.file].frames(), 0u) << d.file;
        }
    }
    const Wav &drum(const std::string &file) { return kit_.at(file); }

    // The four drums a player strikes together most: kick, a snare, the hi-hat and a cymbal.
    std::vector<std::vector<std::string>> FourDrumChords() const {
        std::vector<std::vector<std::string>> chords;
        for (const char *snare : {"snr1.wav", "snr2.wav"})
            for (const char *cymbal : {"crs1.wav", "rid1.wav"})
                chords.push_back({"kck1.wav", snare, "hih1.wav", cymbal});
        return chords;
    }

    std::map<std::string, Wav> kit_;
};

std::string describe(const std::vector<std::string> &files) {
    std::string out;
    for (const std::string &f : files)
        out += (out.empty() ? "" : " + ") + f;
    return out;
}

// The mixer adds the channels' samples and clips the sum: four drums struck on the same frame
// must stay under full scale.
TEST_F(DrumKit, FourDrumsStruckTogetherStayUnderFullScale) {
    for (const auto &chord : FourDrumChords()) {
        int loudest = 0;
        for (std::size_t f = 0;; ++f) {
            bool any = false;
            int sum[2] = {0, 0};
            for (const std::string &file : chord) {
                if (f >= drum(file).frames())
                    continue;
                any = true;
                for (unsigned c = 0; c < 2; ++c)
                    sum[c] += drum(file).at(f, c);
            }
            if (!any)
                break;
            loudest = std::max({loudest, std::abs(sum[0]), std::abs(sum[1])});
        }
        EXPECT_LT(loudest, kFullScale) << describe(chord) << " clips";
    }
}

// Struck a few milliseconds apart, their peaks may meet: even then the sum stays under full
// scale. SDL 1.2 clips after each channel it adds, so this is also what keeps its running sum
// clean whatever order it mixes them in.
TEST_F(DrumKit, FourDrumsStruckAtAnyMomentsStayUnderFullScale) {
    for (const auto &chord : FourDrumChords()) {
        int peaks = 0;
        for (const std::string &file : chord)
            peaks += peak_of(drum(file));
        EXPECT_LT(peaks, kFullScale) << describe(chord) << ": the peaks add up past full scale";
    }
}

// Loudness of a hit: the RMS of its first 100 ms over both channels, in dB under full scale.
double hit_loudness_db(const Wav &w) {
    const std::size_t frames = std::min(w.frames(), frames_in(0.1));
    double sum = 0.0;
    for (std::size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < 2; ++c)
            sum += static_cast<double>(w.at(f, c)) * w.at(f, c);
    return 10.0 * std::log10(sum / (2.0 * frames) / (double(kFullScale) * kFullScale) + 1e-12);
}

// Kick and snares lead the kit; hi-hat and cymbals sit under them.
TEST_F(DrumKit, KickAndSnaresLeadCymbalsAndHiHatSitUnder) {
    for (const char *lead : {"kck1.wav", "snr1.wav", "snr2.wav"})
        for (const char *under : {"hih1.wav", "crs1.wav", "rid1.wav"})
            EXPECT_GE(hit_loudness_db(drum(lead)), hit_loudness_db(drum(under)) + 3.0)
                << lead << " (" << hit_loudness_db(drum(lead)) << " dBFS) does not lead " << under
                << " (" << hit_loudness_db(drum(under)) << " dBFS)";
}

// The two snares and the two toms must be told apart by ear: the second of each is the higher
// or brighter one. The toms are compared on their ringing body, once the stick noise has gone.
struct DrumPair {
    const char *what;
    const char *first;
    const char *second;
    double from_s, to_s;
    double min_ratio;
};

constexpr DrumPair kPairs[] = {
    {"snares", "snr1.wav", "snr2.wav", 0.0, 0.1, 1.1},
    {"toms", "tom1.wav", "tom2.wav", 0.1, 0.4, 1.15},
};

TEST_F(DrumKit, SecondSnareAndSecondTomAreClearlyHigher) {
    for (const DrumPair &pair : kPairs) {
        const double first = crossings_per_second(drum(pair.first), pair.from_s, pair.to_s);
        const double second = crossings_per_second(drum(pair.second), pair.from_s, pair.to_s);
        EXPECT_GE(second, first * pair.min_ratio)
            << pair.what << ": " << pair.second << " " << second << "/s against " << pair.first
            << " " << first << "/s";
    }
}

// --- Title picture -------------------------------------------------------------------------

struct SurfaceDeleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct Loader {
    const char *name;
    SDL_Surface *(*load)(const char *path);
};

void PrintTo(const Loader &l, std::ostream *os) {
    *os << l.name;
}

SDL_Surface *load_with_sdl(const char *path) {
    return SDL_LoadBMP(path);
}

// The program loads the picture with IMG_Load; SDL_LoadBMP is the fallback without SDL_image.
const Loader kLoaders[] = {{"IMG_Load", IMG_Load}, {"SDL_LoadBMP", load_with_sdl}};

Surface load_title(const Loader &loader) {
    const std::string path = dist_path("drum.bmp");
    return Surface(path.empty() ? nullptr : loader.load(path.c_str()));
}

class TitlePicture : public ::testing::TestWithParam<Loader> {};

TEST_P(TitlePicture, DecodesAs320x240Rgb565) {
    const Surface s = load_title(GetParam());
    ASSERT_NE(s, nullptr) << "cannot load drum.bmp (THUMPA_DIST set?): " << SDL_GetError();
    EXPECT_EQ(s->w, 320);
    EXPECT_EQ(s->h, 240);
    EXPECT_EQ(s->format->BitsPerPixel, 16);
    EXPECT_EQ(s->format->Rmask, 0xF800u);
    EXPECT_EQ(s->format->Gmask, 0x07E0u);
    EXPECT_EQ(s->format->Bmask, 0x001Fu);
}

INSTANTIATE_TEST_SUITE_P(Shipped, TitlePicture, ::testing::ValuesIn(kLoaders),
                         [](const ::testing::TestParamInfo<Loader> &info) {
                             return std::string(info.param.name);
                         });

// Where the program prints black text over the picture; inclusive pixel bounds.
struct TextBand {
    const char *what;
    int x0, y0, x1, y1;
};

constexpr TextBand kTextBands[] = {
    {"version", 60, 58, 260, 78},
    {"title", 40, 86, 300, 106},
    {"last_pad", 130, 150, 270, 172},
    {"exit_hint", 85, 212, 240, 236},
};

Uint32 pixel_at(SDL_Surface *s, int x, int y) {
    const auto *p =
        static_cast<const Uint8 *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
    case 1:
        return *p;
    case 2: {
        Uint16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case 4: {
        Uint32 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default: // 24-bit surfaces are stored in the machine's byte order
        return SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16
                                               : p[2] | p[1] << 8 | p[0] << 16;
    }
}

void PrintTo(const TextBand &b, std::ostream *os) {
    *os << b.what << " band x " << b.x0 << ".." << b.x1 << ", y " << b.y0 << ".." << b.y1;
}

double mean_luminance(SDL_Surface *s, const TextBand &band) {
    SDL_LockSurface(s);
    double sum = 0.0;
    int count = 0;
    for (int y = band.y0; y <= band.y1; ++y) {
        for (int x = band.x0; x <= band.x1; ++x) {
            Uint8 r, g, b;
            SDL_GetRGB(pixel_at(s, x, y), s->format, &r, &g, &b);
            sum += (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255.0;
            ++count;
        }
    }
    SDL_UnlockSurface(s);
    return sum / count;
}

class TextBackdrop : public ::testing::TestWithParam<TextBand> {};

TEST_P(TextBackdrop, IsLightEnoughForBlackText) {
    const Surface s = load_title(kLoaders[0]);
    ASSERT_NE(s, nullptr) << "cannot load drum.bmp (THUMPA_DIST set?): " << SDL_GetError();
    ASSERT_EQ(s->w, 320);
    ASSERT_EQ(s->h, 240);
    EXPECT_GT(mean_luminance(s.get(), GetParam()), 0.85);
}

INSTANTIATE_TEST_SUITE_P(Shipped, TextBackdrop, ::testing::ValuesIn(kTextBands),
                         [](const ::testing::TestParamInfo<TextBand> &info) {
                             return std::string(info.param.what);
                         });

} // namespace
