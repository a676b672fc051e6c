// Checks the media the self-test screens load from sdltest/ in the dist folder named by
// THUMPA_DIST: the picture in three formats, the sound effect, the Ogg and MP3 music and the
// tracker module, as our tools made them.

#include "files.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Without THUMPA_DIST the result is an empty string rather than a path relative to the working
// directory. load_picture turns that into a null surface; the other callers pass the empty path on
// and report the failed load.
std::string selftest_path(const std::string &name) {
    const char *dist = std::getenv("THUMPA_DIST");
    return dist ? std::string(dist) + "/sdltest/" + name : std::string();
}

// --- Pictures ------------------------------------------------------------------------------

constexpr int kPictureSize = 32;

struct SurfaceDeleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Channels are int rather than Uint8 so that differences between two colours can go negative
// before std::abs. The defaulted comparison is what std::count and the pixel-by-pixel tests rely
// on.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &) const = default;
};

constexpr Rgb kMagenta = {255, 0, 255};

// Pixels are stored row by row, so (x, y) is px[y * w + x]. An empty px means the picture could
// not be loaded or copied, even if w and h are set.
struct Pixels {
    int w = 0, h = 0;
    std::vector<Rgb> px;
};

// Null stands for both an unset THUMPA_DIST and a file that SDL_image cannot decode, so callers
// must check before using the surface. The returned Surface owns it.
Surface load_picture(const char *name) {
    const std::string path = selftest_path(name);
    return Surface(path.empty() ? nullptr : IMG_Load(path.c_str()));
}

// Whatever layout the decoder chose, copy the picture into plain 8-bit RGB.
Pixels rgb_pixels(SDL_Surface *s) {
    // The masks put red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, matching the shifts
    // below. The blit does the conversion from whatever format the source has, palettes included.
    Surface flat(
        SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0));
    Pixels out{s->w, s->h, {}};
    if (!flat || SDL_BlitSurface(s, nullptr, flat.get(), nullptr) != 0)
        return out;
    SDL_LockSurface(flat.get());
    for (int y = 0; y < s->h; ++y) {
        // The pitch is counted in bytes and may be larger than the visible row, so the row address
        // is worked out on a byte pointer before it is viewed as 32-bit pixels.
        const auto *row = reinterpret_cast<const Uint32 *>(
            static_cast<const Uint8 *>(flat->pixels) + y * flat->pitch);
        // Magenta, for example, reads as 0xFF00FF here and splits into 255, 0, 255.
        for (int x = 0; x < s->w; ++x)
            out.px.push_back({static_cast<int>(row[x] >> 16 & 0xFF),
                              static_cast<int>(row[x] >> 8 & 0xFF),
                              static_cast<int>(row[x] & 0xFF)});
    }
    SDL_UnlockSurface(flat.get());
    return out;
}

Pixels load_pixels(const char *name) {
    const Surface s = load_picture(name);
    return s ? rgb_pixels(s.get()) : Pixels{};
}

// The result is the largest single-channel difference, not a sum. From magenta, (255, 40, 230) is
// max(0, 40, 25) = 40 away.
int channel_distance(const Rgb &a, const Rgb &b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

class SelftestPicture : public ::testing::TestWithParam<const char *> {};

TEST_P(SelftestPicture, DecodesAs32x32) {
    const Surface s = load_picture(GetParam());
    // This has to be fatal, because the size checks below dereference the surface.
    ASSERT_NE(s, nullptr) << "cannot load " << GetParam()
                          << " (THUMPA_DIST set?): " << IMG_GetError();
    EXPECT_EQ(s->w, kPictureSize);
    EXPECT_EQ(s->h, kPictureSize);
}

INSTANTIATE_TEST_SUITE_P(Shipped, SelftestPicture,
                         ::testing::Values("sdltest.png", "sdltest.bmp", "sdltest.jpg"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // "sdltest." is 8 characters long, which leaves "png", "bmp" or
                             // "jpg". GoogleTest wants unique test names made of letters, digits
                             // and underscores, so the full file name with its dot would not do.
                             return std::string(info.param).substr(8); // the extension
                         });

// The lossless pictures are shown again with magenta as the colour key.
class SelftestKeyedPicture : public ::testing::TestWithParam<const char *> {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests below can index all
    // 1024 pixels and divide by the count without checking again.
    void SetUp() override {
        pixels_ = load_pixels(GetParam());
        ASSERT_EQ(pixels_.px.size(), static_cast<std::size_t>(kPictureSize * kPictureSize))
            << "cannot load " << GetParam() << " as a 32x32 picture";
    }
    Pixels pixels_;
};

TEST_P(SelftestKeyedPicture, HasAPureMagentaBackgroundAndAMotif) {
    // Only exact (255, 0, 255) is counted. Of 1024 pixels, the limits below allow from 103 to 819
    // magenta ones.
    const auto magenta = std::count(pixels_.px.begin(), pixels_.px.end(), kMagenta);
    const double share = static_cast<double>(magenta) / static_cast<double>(pixels_.px.size());
    EXPECT_GE(share, 0.10) << "too little magenta for the colour key to show";
    EXPECT_LE(share, 0.80) << "too little motif";
}

// Anti-aliasing towards magenta would leave a pink fringe around the keyed copy.
TEST_P(SelftestKeyedPicture, HasNoNearMagentaFringe) {
    int fringe = 0;
    std::string first;
    for (std::size_t i = 0; i < pixels_.px.size(); ++i) {
        const Rgb &p = pixels_.px[i];
        // Exact magenta is wanted and clearly different colours are motif; what remains is fringe.
        // With the limit at 64, (255, 63, 255) counts as fringe and (255, 64, 255) does not.
        if (p == kMagenta || channel_distance(p, kMagenta) >= 64)
            continue;
        // The count is zero only at the first hit, so the message keeps that one alone. Index 70
        // would be reported as (6,2), since 70 % 32 = 6 and 70 / 32 = 2.
        if (fringe++ == 0)
            first = "(" + std::to_string(i % kPictureSize) + "," +
                    std::to_string(i / kPictureSize) + ") = " + std::to_string(p.r) + "," +
                    std::to_string(p.g) + "," + std::to_string(p.b);
    }
    EXPECT_EQ(fringe, 0) << "pixels close to magenta but not magenta, the first at " << first;
}

// As on the self-test screen: convert to the 16-bit screen format, key out magenta and blit over
// a backdrop. The backdrop must show exactly where the picture is magenta.
TEST_P(SelftestKeyedPicture, KeyedBlitInScreenFormatHidesExactlyTheMagenta) {
    const Surface source = load_picture(GetParam());
    ASSERT_NE(source, nullptr);
    // The masks describe a 5-6-5 layout. This surface serves twice: its format is the target of
    // the conversion, and it is the destination of the keyed blit.
    const Surface screen(SDL_CreateRGBSurface(SDL_SWSURFACE, kPictureSize, kPictureSize, 16, 0xF800,
                                              0x07E0, 0x001F, 0));
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    // Conversion comes before keying because the key is a pixel value in the surface's own format.
    // Five or six bits per channel also merge neighbours: (250, 2, 250) becomes 0xF81F just as
    // magenta does, so such a motif pixel would vanish and be counted as wrong.
    const Surface converted(SDL_ConvertSurface(source.get(), screen->format, SDL_SWSURFACE));
    ASSERT_NE(converted, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_SetColorKey(converted.get(), SDL_SRCCOLORKEY,
                              SDL_MapRGB(converted->format, 255, 0, 255)),
              0);
    // Pure green is 0x07E0 in this format. It doubles as the mark for "nothing was drawn here", so
    // a motif pixel that converts to the same value would be counted as wrong too.
    const Uint32 backdrop = SDL_MapRGB(screen->format, 0, 255, 0);
    SDL_FillRect(screen.get(), nullptr, backdrop);
    ASSERT_EQ(SDL_BlitSurface(converted.get(), nullptr, screen.get(), nullptr), 0);

    SDL_LockSurface(screen.get());
    int wrong = 0;
    for (int y = 0; y < kPictureSize; ++y) {
        const auto *row = reinterpret_cast<const Uint16 *>(
            static_cast<const Uint8 *>(screen->pixels) + y * screen->pitch);
        for (int x = 0; x < kPictureSize; ++x) {
            // The expectation comes from the 8-bit copy made in SetUp, not from the converted
            // surface, so colours merged by the 16-bit format are noticed.
            const bool keyed = pixels_.px[y * kPictureSize + x] == kMagenta;
            // Both kinds of mismatch count: a magenta pixel that was drawn, and a motif pixel that
            // was left out.
            if ((row[x] == backdrop) != keyed)
                ++wrong;
        }
    }
    SDL_UnlockSurface(screen.get());
    EXPECT_EQ(wrong, 0) << "pixels where transparency does not match the magenta areas";
}

INSTANTIATE_TEST_SUITE_P(Shipped, SelftestKeyedPicture,
                         ::testing::Values("sdltest.png", "sdltest.bmp"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param).substr(8);
                         });

TEST(SelftestPictures, PngAndBmpAreTheSamePicture) {
    const Pixels png = load_pixels("sdltest.png");
    const Pixels bmp = load_pixels("sdltest.bmp");
    // Two failed loads would both be empty and compare as equal, so at least one picture must be
    // shown to have pixels first.
    ASSERT_FALSE(png.px.empty());
    ASSERT_EQ(png.px.size(), bmp.px.size());
    int differing = 0;
    for (std::size_t i = 0; i < png.px.size(); ++i)
        differing += png.px[i] == bmp.px[i] ? 0 : 1;
    EXPECT_EQ(differing, 0);
}

// JPEG blurs the hard edges, but the picture must still be the same one.
TEST(SelftestPictures, JpegIsCloseToThePng) {
    const Pixels png = load_pixels("sdltest.png");
    const Pixels jpg = load_pixels("sdltest.jpg");
    ASSERT_FALSE(png.px.empty());
    ASSERT_EQ(png.px.size(), jpg.px.size());
    double error = 0.0;
    for (std::size_t i = 0; i < png.px.size(); ++i)
        error += std::abs(png.px[i].r - jpg.px[i].r) + std::abs(png.px[i].g - jpg.px[i].g) +
                 std::abs(png.px[i].b - jpg.px[i].b);
    // There are three channel values per pixel. For a 32x32 picture that is 3072 values, so the
    // limit of 8 allows a summed error just under 24576.
    const double mean = error / (3.0 * static_cast<double>(png.px.size()));
    EXPECT_LT(mean, 8.0) << "mean absolute error per channel";
}

// --- Sound effect --------------------------------------------------------------------------

constexpr int kMixerRate = 22050;

struct WavDeleter {
    void operator()(Uint8 *buffer) const { SDL_FreeWAV(buffer); }
};

class SelftestSound : public ::testing::Test {
  protected:
    // The raw file is checked and unpacked once here, and the tests then work on samples_ alone.
    // The sample rate is not needed for unpacking, so it is left to its own test.
    void SetUp() override {
        const std::string path = selftest_path("sound.wav");
        Uint8 *buffer = nullptr;
        Uint32 length = 0;
        ASSERT_NE(SDL_LoadWAV(path.c_str(), &spec_, &buffer, &length), nullptr)
            << "cannot load sound.wav (THUMPA_DIST set?): " << SDL_GetError();
        // Ownership passes to buffer_ before the next assertion, so a failure further down still
        // frees the WAV data.
        buffer_.reset(buffer);
        // Format and channel count are fatal because the cast to Sint16 and the left/right
        // indexing below depend on them.
        ASSERT_EQ(spec_.format, AUDIO_S16LSB);
        ASSERT_EQ(spec_.channels, 2);
        const auto *s = reinterpret_cast<const Sint16 *>(buffer);
        // The length is in bytes, two per sample. The samples stay interleaved, left then right.
        samples_.assign(s, s + length / 2);
        ASSERT_GT(frames(), 1000u);
    }

    // A frame is one left and one right sample, so positions in time are frame numbers and the
    // array index is twice that.
    std::size_t frames() const { return samples_.size() / 2; }
    // The louder channel decides. std::abs works on int here, so a sample of -32768 gives 32768
    // instead of overflowing.
    int magnitude(std::size_t frame) const {
        return std::max(std::abs(samples_[frame * 2]), std::abs(samples_[frame * 2 + 1]));
    }
    // The range is half-open and cut off at the end of the sound; an empty range gives 0.
    int peak(std::size_t from, std::size_t to) const {
        int p = 0;
        for (std::size_t f = from; f < to && f < frames(); ++f)
            p = std::max(p, magnitude(f));
        return p;
    }
    // How far the waveform moves into this frame, in either channel; before the file the mixer
    // plays silence.
    int step(std::size_t frame) const {
        if (frame == 0)
            return magnitude(0);
        // Each channel is compared with itself one frame earlier. For frame 5 that means samples
        // 10 and 8 on the left, 11 and 9 on the right.
        const std::size_t now = frame * 2, then = (frame - 1) * 2;
        return std::max(std::abs(samples_[now] - samples_[then]),
                        std::abs(samples_[now + 1] - samples_[then + 1]));
    }
    int largest_step(std::size_t from, std::size_t to) const {
        int s = 0;
        for (std::size_t f = from; f < to && f < frames(); ++f)
            s = std::max(s, step(f));
        return s;
    }

    SDL_AudioSpec spec_{};
    std::unique_ptr<Uint8, WavDeleter> buffer_;
    std::vector<Sint16> samples_;
};

TEST_F(SelftestSound, IsInTheMixersFormat) {
    EXPECT_EQ(spec_.freq, kMixerRate);
    EXPECT_EQ(spec_.format, AUDIO_S16LSB);
    EXPECT_EQ(spec_.channels, 2);
}

TEST_F(SelftestSound, LastsAboutOneSecond) {
    // At 22050 frames per second the limits below mean 11025 to 33075 frames.
    const double seconds = static_cast<double>(frames()) / kMixerRate;
    EXPECT_GE(seconds, 0.5);
    EXPECT_LE(seconds, 1.5);
}

TEST_F(SelftestSound, StartsAtOnceAndIsLoud) {
    const int loudest = peak(0, frames());
    EXPECT_GT(loudest, 32767 / 4) << "quieter than -12 dBFS";
    EXPECT_LT(loudest, 32767) << "clipped";
    // The first 10 ms are 220 frames. Reaching half the overall peak within them rules out leading
    // silence and a slow attack.
    EXPECT_GE(peak(0, kMixerRate / 100), loudest / 2) << "the first 10 ms are far below the peak";
}

TEST_F(SelftestSound, EndsInAFadeToZero) {
    const std::size_t last = frames() - 1;
    EXPECT_EQ(samples_[last * 2], 0);
    EXPECT_EQ(samples_[last * 2 + 1], 0);
    const int loudest = peak(0, frames());
    // These are the 16 frames before the last one, which was checked for zero above. With a peak
    // of 20000 they must stay below 400.
    EXPECT_LT(peak(last - 16, last), loudest / 50) << "abrupt ending";
    // This compares the last 1102 frames with the last 4410. The shorter window lies inside the
    // longer one, so it can only be quieter if the louder part comes earlier, in other words if
    // the level falls.
    EXPECT_LT(peak(last - kMixerRate / 20, last), peak(last - kMixerRate / 5, last))
        << "no fade over the last 200 ms";
}

// The chime's notes start at these times (kChime in tools/make_selftest_sounds.cpp).
constexpr std::array<double, 4> kChimeNoteStarts = {0.00, 0.08, 0.16, 0.24};

// A note that starts at full height on top of the notes still ringing steps the waveform: a tick.
// The bell's high partials move the waveform quickly too, so the step alone cannot tell a tick
// from a bright note: at each start the waveform may move only a little faster than it already
// did over the 5 ms before (nothing, for the first note, which starts from silence).
TEST_F(SelftestSound, NotesStartWithoutATick) {
    const int loudest = peak(0, frames());
    // 22050 / 200 gives 110 frames, about 5 ms.
    constexpr std::size_t kRingingFrames = kMixerRate / 200;
    for (double start_s : kChimeNoteStarts) {
        const auto start = static_cast<std::size_t>(std::lround(start_s * kMixerRate));
        // One frame of slack either side of the start, for rounding.
        const std::size_t first = start > 0 ? start - 1 : 0;
        // For the note at 0.08 s, start is 1764 and first is 1763, so the ringing is measured over
        // frames 1653 to 1762 and the note over 1763 to 1765. For the note at zero the ringing
        // range is empty and gives 0, which leaves only a twentieth of the peak as allowance.
        const std::size_t ringing_from = first > kRingingFrames ? first - kRingingFrames : 0;
        const int ringing = largest_step(ringing_from, first);
        EXPECT_LE(largest_step(first, start + 2), ringing + loudest / 20)
            << "a tick at the note starting at frame " << start;
    }
}

// --- Music ---------------------------------------------------------------------------------

struct MusicFile {
    const char *name;
    // What SDL_mixer reports for it depends on the decoder it was built with.
    Mix_MusicType type;
    // Either type is accepted by the test. Where a single value is expected, as for Ogg, it is
    // simply repeated.
    Mix_MusicType alternative_type;
};

// GoogleTest finds this overload by argument lookup and shows the file name for a parameter
// instead of its raw bytes.
void PrintTo(const MusicFile &m, std::ostream *os) {
    *os << m.name;
}

const MusicFile kMusic[] = {
    {"music.ogg", MUS_OGG, MUS_OGG},
    {"music.mp3", MUS_MP3, MUS_MP3_MAD},
    {"music.mod", MUS_MOD, MUS_MODPLUG},
};

// The mixing thread appends to this while the test thread reads it, so any access while the
// post-mix hook is installed needs the audio lock.
struct Capture {
    std::vector<Sint16> samples;
};

// SDL_mixer calls this with each finished block of output. len is in bytes, and the cast relies on
// the device having been opened with 16-bit samples. The data is copied because the stream buffer
// belongs to the audio side.
void capture_mix(void *user, Uint8 *stream, int len) {
    auto *capture = static_cast<Capture *>(user);
    const auto *s = reinterpret_cast<const Sint16 *>(stream);
    capture->samples.insert(capture->samples.end(), s, s + len / 2);
}

// The mixer as the self-test screens open it, on the dummy driver: no sound card needed, and the
// mixing thread still runs in real time.
class SelftestMixer : public ::testing::Test {
  protected:
    void SetUp() override {
        // This must precede SDL_Init, which picks the audio driver. The final 1 replaces a value
        // already set in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(kMixerRate, AUDIO_S16SYS, 2, 4096), 0) << Mix_GetError();
        open_ = true;
    }
    // GoogleTest runs this even after a fatal failure in SetUp, so open_ tells whether there is a
    // mixer to shut down. The hook is removed first, since it points into this fixture.
    void TearDown() override {
        if (open_) {
            Mix_SetPostMix(nullptr, nullptr);
            Mix_HaltMusic();
            Mix_HaltChannel(-1);
            Mix_CloseAudio();
        }
        SDL_Quit();
    }

    // Collects what the mixer outputs for about half a second; the audio lock keeps the mixing
    // thread off the buffer while its size is read.
    std::vector<Sint16> listen() {
        Mix_SetPostMix(capture_mix, &capture_);
        // The loop gives up after about three seconds and returns whatever has arrived, so a
        // stalled mixer fails a test instead of hanging it.
        for (int waited = 0; waited < 3000; waited += 20) {
            SDL_LockAudio();
            // kMixerRate is used as a count of interleaved samples here: 22050 of them are 11025
            // stereo frames, or half a second.
            const bool enough = capture_.samples.size() >= static_cast<std::size_t>(kMixerRate);
            SDL_UnlockAudio();
            if (enough)
                break;
            SDL_Delay(20);
        }
        Mix_SetPostMix(nullptr, nullptr); // from here on the mixing thread leaves capture_ alone
        // The caller gets a copy. capture_ is not emptied, so a second call in one test would
        // return the earlier audio as well.
        return capture_.samples;
    }

    static int peak_of(const std::vector<Sint16> &samples) {
        int p = 0;
        for (Sint16 s : samples)
            p = std::max(p, std::abs(static_cast<int>(s)));
        return p;
    }

    bool open_ = false;
    Capture capture_;
};

// The sound test reads the effect with Mix_LoadWAV_RW; in the mixer's own format it needs no
// conversion, so the chunk holds exactly the file's audio.
TEST_F(SelftestMixer, SoundEffectLoadsUnconvertedAndIsHeard) {
    const std::string path = selftest_path("sound.wav");
    // The final 1 makes the mixer close the file handle itself.
    Mix_Chunk *chunk = Mix_LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    const auto bytes = std::filesystem::file_size(path);
    // 44 bytes is the size of a plain WAV header with nothing but a format and a data chunk.
    // Conversion to another rate, width or channel count would change alen, and extra chunks in
    // the file would break the equality too.
    EXPECT_EQ(chunk->alen, bytes - 44) << "the mixer converted the sound";
    ASSERT_NE(Mix_PlayChannel(-1, chunk, 0), -1) << Mix_GetError();
    EXPECT_GT(peak_of(listen()), 32767 / 8);
    // The effect may still be playing after half a second, so the channel is stopped before its
    // chunk is freed.
    Mix_HaltChannel(-1);
    Mix_FreeChunk(chunk);
}

// SelftestMixer already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SelftestMusic : public SelftestMixer, public ::testing::WithParamInterface<MusicFile> {};

TEST_P(SelftestMusic, LoadsPlaysAndIsHeard) {
    const std::string path = selftest_path(GetParam().name);
    Mix_Music *music = Mix_LoadMUS(path.c_str());
    ASSERT_NE(music, nullptr) << "cannot load " << path << ": " << Mix_GetError();
    const Mix_MusicType type = Mix_GetMusicType(music);
    EXPECT_TRUE(type == GetParam().type || type == GetParam().alternative_type)
        << "decoded as type " << type;
    ASSERT_EQ(Mix_PlayMusic(music, 0), 0) << Mix_GetError();
    EXPECT_TRUE(Mix_PlayingMusic());
    const std::vector<Sint16> heard = listen();
    // listen() can return early with too little audio, and this tells that case apart from music
    // that is merely silent.
    EXPECT_GE(heard.size(), static_cast<std::size_t>(kMixerRate)) << "the mixer did not run";
    EXPECT_GT(peak_of(heard), 32767 / 16) << "the first half second is (nearly) silent";
    EXPECT_TRUE(Mix_PlayingMusic()) << "stopped within half a second";
    Mix_HaltMusic();
    Mix_FreeMusic(music);
}

INSTANTIATE_TEST_SUITE_P(Shipped, SelftestMusic, ::testing::ValuesIn(kMusic),
                         [](const ::testing::TestParamInfo<MusicFile> &info) {
                             // "music." is 6 characters, leaving "ogg", "mp3" or "mod" as the test
                             // name.
                             return std::string(info.param.name).substr(6);
                         });

// --- Module structure ----------------------------------------------------------------------

constexpr std::size_t kModHeaderBytes = 1084;
// A pattern has 64 rows of 4 channels with 4 bytes per cell, 1024 bytes in all.
constexpr std::size_t kPatternBytes = 64 * 4 * 4;
constexpr int kModSamples = 31;

// Amiga periods for C-1 to B-3 at finetune 0, the notes ProTracker can enter.
constexpr std::array<int, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

// Only exact table values pass; 428 is accepted, 427 is not.
bool is_standard_period(int period) {
    return std::find(kPeriods.begin(), kPeriods.end(), period) != kPeriods.end();
}

// Lengths and loop positions are held in bytes, already doubled from the 16-bit words in which the
// file stores them.
struct ModSample {
    std::size_t bytes;
    int finetune, volume;
    std::size_t loop_start, loop_bytes;
};

class SelftestModule : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string path = selftest_path("music.mod");
        const std::string file = files::ReadFile(path);
        // Stored as unsigned char so that bytes from 0x80 up do not turn negative when shifted or
        // used as numbers.
        bytes_.assign(file.begin(), file.end());
        // The complete header must be there before any fixed offset is read; the highest one used
        // is 1083, in the signature.
        ASSERT_GE(bytes_.size(), kModHeaderBytes) << "cannot read " << path;
        for (int i = 0; i < kModSamples; ++i) {
            // Sample headers are 30 bytes each and follow the 20-byte title. The last one starts
            // at 920 and ends at 950, where the song length is stored.
            const std::size_t h = 20 + 30 * static_cast<std::size_t>(i);
            samples_.push_back({be16(h + 22) * 2, bytes_[h + 24] & 0x0F, bytes_[h + 25],
                                be16(h + 26) * 2, be16(h + 28) * 2});
        }
        song_length_ = bytes_[950];
        // All 128 order entries are scanned, including those beyond the song length. Pattern
        // numbers start at 0, so a highest entry of 3 means 4 patterns.
        for (std::size_t i = 0; i < 128; ++i)
            patterns_ = std::max(patterns_, static_cast<std::size_t>(bytes_[952 + i]) + 1);
    }

    // The high byte comes first: 0x01 0x02 gives 258. The caller must make sure that at + 1 is
    // still inside the file.
    std::size_t be16(std::size_t at) const {
        return static_cast<std::size_t>(bytes_[at]) << 8 | bytes_[at + 1];
    }

    std::vector<unsigned char> bytes_;
    std::vector<ModSample> samples_;
    std::size_t song_length_ = 0;
    std::size_t patterns_ = 0; // as ProTracker counts them: the highest entry in the order table
};

TEST_F(SelftestModule, IsAFourChannelProTrackerModule) {
    EXPECT_EQ(std::string(bytes_.begin() + 1080, bytes_.begin() + 1084), "M.K.");
    EXPECT_GE(song_length_, 1u);
    EXPECT_LE(song_length_, 128u);
}

TEST_F(SelftestModule, PatternsAndSamplesFillTheFileExactly) {
    std::size_t sample_bytes = 0;
    for (const ModSample &s : samples_)
        sample_bytes += s.bytes;
    // Header, patterns and sample data follow each other without gaps. Five patterns and 10000
    // sample bytes would need exactly 1084 + 5120 + 10000 = 16204 bytes, so a truncated file or
    // trailing data fails.
    EXPECT_EQ(bytes_.size(), kModHeaderBytes + patterns_ * kPatternBytes + sample_bytes)
        << patterns_ << " patterns";
}

TEST_F(SelftestModule, HasAFewRealInstrumentsWithSoundLoops) {
    int instruments = 0;
    for (std::size_t i = 0; i < samples_.size(); ++i) {
        const ModSample &s = samples_[i];
        // A length of zero marks an unused slot, whose other fields do not matter.
        if (s.bytes == 0)
            continue;
        ++instruments;
        EXPECT_EQ(s.finetune, 0) << "sample " << i + 1;
        EXPECT_EQ(s.volume, 64) << "sample " << i + 1;
        // A loop length of one word, 2 bytes, is the format's way of saying that the sample does
        // not loop.
        if (s.loop_bytes > 2) {
            EXPECT_LE(s.loop_start + s.loop_bytes, s.bytes) << "sample " << i + 1;
        }
    }
    EXPECT_GE(instruments, 4);
}

TEST_F(SelftestModule, NotesUseStandardPeriodsAndExistingSamplesOnEveryChannel) {
    // The loop below reads every pattern cell directly, so the file must be known to reach that
    // far.
    ASSERT_GE(bytes_.size(), kModHeaderBytes + patterns_ * kPatternBytes);
    std::array<int, 4> notes_per_channel{};
    // Cells are stored row by row with the four channels side by side, so cell % 4 is the channel;
    // cell 6 is row 1, channel 2.
    for (std::size_t cell = 0; cell < patterns_ * 64 * 4; ++cell) {
        const unsigned char *c = &bytes_[kModHeaderBytes + cell * 4];
        // The period is 12 bits wide and the sample number is split around it, high half in the
        // first byte and low half in the third. The bytes 0x11 0xAC 0x20 give period 0x1AC = 428
        // and sample 0x10 | 2 = 18.
        const int period = (c[0] & 0x0F) << 8 | c[1];
        const int sample = (c[0] & 0xF0) | c[2] >> 4;
        if (period != 0) {
            EXPECT_TRUE(is_standard_period(period)) << "cell " << cell << " has period " << period;
            ++notes_per_channel[cell % 4];
        }
        if (sample != 0) {
            // This is fatal because the number is used as an index next. Sample numbers start at
            // 1, with 0 meaning that the cell names none, hence the - 1.
            ASSERT_LE(sample, kModSamples) << "cell " << cell;
            EXPECT_GT(samples_[sample - 1].bytes, 0u) << "cell " << cell << " plays empty sample";
        }
    }
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_GE(notes_per_channel[ch], 16) << "channel " << ch << " is nearly silent";
}

// --- The folder ----------------------------------------------------------------------------

TEST(SelftestFolder, AllSevenFilesExistAndStaySmall) {
    constexpr std::array<const char *, 7> kFiles = {"sdltest.png", "sdltest.bmp", "sdltest.jpg",
                                                    "sound.wav",   "music.ogg",   "music.mp3",
                                                    "music.mod"};
    std::uintmax_t total = 0;
    for (const char *name : kFiles) {
        // With an error code, file_size does not throw, so one missing file is reported and the
        // remaining ones are still checked.
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(selftest_path(name), error);
        EXPECT_FALSE(error) << name << ": " << error.message();
        // On failure file_size returns the largest possible value, which would spoil the total.
        if (!error)
            total += size;
    }
    EXPECT_LT(total, 1024u * 1024u);
}

} // namespace
