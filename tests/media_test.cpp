// Checks the media Thumpa ships: the eight drum samples and the title picture, as generated into
// the dist folder named by THUMPA_DIST (drum.bmp and data/*.wav).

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
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
        wav.error = "not a RIFF/WAVE file: " + path;
        return wav;
    }
    // Walk the chunks rather than trusting fixed offsets, so a malformed header is reported
    // as such instead of being read as audio.
    std::size_t pos = 12;
    while (pos + 8 <= b.size()) {
        const std::string id(b.begin() + pos, b.begin() + pos + 4);
        const std::uint32_t size = le(b, pos + 4, 4);
        const std::size_t body = pos + 8;
        if (body + size > b.size()) {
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
        pos = body + size + (size & 1);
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
    // the middle, cymbals are dominated by content well above 4 kHz.
    double min_crossings;
    double max_crossings;
};

constexpr DrumExpectation kDrums[] = {
    {"kck1.wav", 0.30, 0.80, 0, 1200},     {"snr1.wav", 0.25, 0.60, 2000, 14000},
    {"snr2.wav", 0.20, 0.60, 2000, 14000}, {"hih1.wav", 0.05, 0.4999, 10000, 22050},
    {"crs1.wav", 1.50, 3.00, 8000, 22050}, {"rid1.wav", 1.20, 3.00, 3000, 22050},
    {"tom1.wav", 0.40, 1.00, 0, 1800},     {"tom2.wav", 0.40, 1.00, 0, 1800},
};

void PrintTo(const DrumExpectation &d, std::ostream *os) {
    *os << d.file;
}

class DrumSample : public ::testing::TestWithParam<DrumExpectation> {
  protected:
    void SetUp() override {
        wav_ = read_wav(dist_path(std::string("data/") + GetParam().file));
        ASSERT_TRUE(wav_.error.empty()) << wav_.error;
        ASSERT_GT(wav_.frames(), 16u) << GetParam().file << " is nearly empty";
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

// A pad hit must sound at once: no lead-in silence, no slow fade-in.
TEST_P(DrumSample, AttacksOnTheFirstFrame) {
    const int peak = frame_magnitude(wav_, loudest_frame(wav_));
    int early = 0;
    for (std::size_t f = 0; f < 16; ++f)
        early = std::max(early, frame_magnitude(wav_, f));
    EXPECT_GE(frame_magnitude(wav_, 0), 256) << "frame 0 is (nearly) silent";
    EXPECT_GE(early, peak / 4) << "the first 16 frames are far below the peak";
    EXPECT_LE(loudest_frame(wav_), static_cast<std::size_t>(0.010 * kSampleRate))
        << "peak comes later than 10 ms";
}

TEST_P(DrumSample, IsLoudWithoutClipping) {
    const int peak = frame_magnitude(wav_, loudest_frame(wav_));
    EXPECT_LT(peak, kFullScale) << "clipped";
    EXPECT_GT(peak, kFullScale / 2) << "quieter than -6 dBFS";
}

TEST_P(DrumSample, FadesToZeroAtTheEnd) {
    const std::size_t last = wav_.frames() - 1;
    const int peak = frame_magnitude(wav_, loudest_frame(wav_));
    EXPECT_EQ(wav_.at(last, 0), 0);
    EXPECT_EQ(wav_.at(last, 1), 0);
    for (std::size_t f = last - 8; f < last; ++f)
        EXPECT_LT(frame_magnitude(wav_, f), peak / 50) << "abrupt ending at frame " << f;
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

// "High Tom 2" must sound higher than "High Tom 1"; compare the ringing body after the stick
// noise has died away.
TEST(DrumPitch, SecondTomRingsHigherThanFirst) {
    const Wav tom1 = read_wav(dist_path("data/tom1.wav"));
    const Wav tom2 = read_wav(dist_path("data/tom2.wav"));
    ASSERT_TRUE(tom1.error.empty()) << tom1.error;
    ASSERT_TRUE(tom2.error.empty()) << tom2.error;
    EXPECT_GT(crossings_per_second(tom2, 0.1, 0.4), crossings_per_second(tom1, 0.1, 0.4) * 1.05);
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
