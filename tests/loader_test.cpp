// LoadSample, LoadPicture and LoadMusic with the files that crash, hang or leak in the SDL family's
// decoders: each such file is refused and loads as nothing, while every file the decoders can
// finish with still loads. The damaged files are made here from the shipped ones, one field at a
// time.
#include "app/media.h"
#include "harness.h"
#include "pad/pad.h"
#include "selftest/selftest.h"

#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace harness;
namespace fs = std::filesystem;

namespace {

const auto *const environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

std::string Shipped(const char *file) {
    return ReadBytes(DistFolder() / file);
}

void PutLe(std::string &bytes, std::size_t at, Uint32 value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

void PutBe32(std::string &bytes, std::size_t at, Uint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * (3 - i)));
}

std::string Chunk(const char *id, Uint32 length, const std::string &data) {
    std::string chunk = std::string(id, 4) + std::string(4, '\0') + data;
    PutLe(chunk, 4, length, 4);
    return chunk;
}

// Where the fields are in our samples: "fmt " at 12 with its 16 bytes at 20, "data" at 36.
constexpr std::size_t kEncoding = 20, kChannels = 22, kRate = 24, kByteRate = 28, kBlockAlign = 32,
                      kBits = 34, kDataLength = 40;
constexpr std::size_t kFormatChunk = 12;

// Some damaged files SDL 1.2 refuses and SDL 2 (under the compatibility layer) reads in part.
enum class Loads { Something, Nothing, EitherWay };

struct FileCase {
    const char *name;
    std::function<std::string()> make;
    bool safe;   // the check lets it through
    Loads loads; // what the loader then gives
};

void PrintTo(const FileCase &file, std::ostream *os) {
    *os << file.name;
}

std::string Sample(std::size_t at, Uint32 value, int width) {
    std::string wav = Shipped("data/hih1.wav");
    PutLe(wav, at, value, width);
    return wav;
}

std::string SampleWithChunkBeforeFormat(Uint32 length) {
    const std::string wav = Shipped("data/hih1.wav");
    std::string extra = Chunk("LIST", length, std::string(10, 'x'));
    std::string result = wav.substr(0, kFormatChunk) + extra + wav.substr(kFormatChunk);
    PutLe(result, 4, static_cast<Uint32>(result.size() - 8), 4);
    return result;
}

// A sample whose header is consistent with itself (SDL 2 checks the block size against the
// channels and sample size) but says something else than its audio is.
std::string SampleWith(Uint32 channels, Uint32 rate, Uint32 bits) {
    std::string wav = Sample(kRate, rate, 4);
    const Uint32 frameBytes = channels * bits / 8;
    PutLe(wav, kChannels, channels, 2);
    PutLe(wav, kByteRate, rate * frameBytes, 4);
    PutLe(wav, kBlockAlign, frameBytes, 2);
    PutLe(wav, kBits, bits, 2);
    return wav;
}

void ExpectLoads(bool gotSomething, Loads expected) {
    if (expected != Loads::EitherWay) {
        EXPECT_EQ(gotSomething, expected == Loads::Something);
    }
}

const FileCase kSampleCases[] = {
    {"shipped", [] { return Shipped("data/hih1.wav"); }, true, Loads::Something},
    // Rates the mixer's converter needs more than its ten steps for: it crashed on these.
    {"rate_0_hz", [] { return Sample(kRate, 0, 4); }, false, Loads::Nothing},
    {"rate_20_hz", [] { return Sample(kRate, 20, 4); }, false, Loads::Nothing},
    {"rate_999_hz", [] { return Sample(kRate, 999, 4); }, false, Loads::Nothing},
    {"rate_1000_hz", [] { return Sample(kRate, 1000, 4); }, true, Loads::Something},
    {"rate_44100_hz", [] { return Sample(kRate, 44100, 4); }, true, Loads::Something},
    {"rate_768000_hz", [] { return Sample(kRate, 768000, 4); }, true, Loads::Something},
    {"rate_768001_hz", [] { return Sample(kRate, 768001, 4); }, false, Loads::Nothing},
    {"rate_100_mhz", [] { return Sample(kRate, 100000000, 4); }, false, Loads::Nothing},
    {"rate_4_ghz", [] { return Sample(kRate, 0xFFFFFFFF, 4); }, false, Loads::Nothing},
    // No channels crashed the converter too.
    {"no_channels", [] { return Sample(kChannels, 0, 2); }, false, Loads::Nothing},
    {"mono", [] { return SampleWith(1, 22050, 16); }, true, Loads::Something},
    {"bits_8", [] { return SampleWith(2, 22050, 8); }, true, Loads::Something},
    // The most conversion steps the check lets through: rate, sample size and channels at once.
    {"eight_channels_8_bits_at_1000_hz", [] { return SampleWith(8, 1000, 8); }, true,
     Loads::Something},
    {"eight_channels_8_bits_at_768000_hz", [] { return SampleWith(8, 768000, 8); }, true,
     Loads::Something},
    {"mono_8_bits_at_1000_hz", [] { return SampleWith(1, 1000, 8); }, true, Loads::Something},
    // SDL refuses what it cannot decode by itself: these pass the check and load as nothing.
    {"bits_12", [] { return Sample(kBits, 12, 2); }, true, Loads::Nothing},
    {"unknown_encoding", [] { return Sample(kEncoding, 0x55AA, 2); }, true, Loads::Nothing},
    // SDL gives up on these by itself: they may pass.
    {"data_runs_past_end", [] { return Sample(kDataLength, 0x7FFFFFF0, 4); }, true,
     Loads::EitherWay},
    {"data_shorter_than_file", [] { return Sample(kDataLength, 1000, 4); }, true, Loads::Something},
    {"list_before_format", [] { return SampleWithChunkBeforeFormat(10); }, true, Loads::Something},
    {"list_runs_past_end", [] { return SampleWithChunkBeforeFormat(0x7FFFFFF0); }, false,
     Loads::Nothing},
    {"format_chunk_too_short", [] { return Sample(kFormatChunk + 4, 8, 4); }, false,
     Loads::Nothing},
    {"no_format_chunk", [] { return Sample(kFormatChunk, 0x786D6678, 4); }, false, Loads::Nothing},
    {"cut_in_header", [] { return Shipped("data/hih1.wav").substr(0, 30); }, false, Loads::Nothing},
    {"empty", [] { return std::string(); }, false, Loads::Nothing},
    {"a_png", [] { return Shipped("sdltest/sdltest.png"); }, false, Loads::Nothing},
    // The mixer reads these too, but their rates are not checked: the programs ship WAV only.
    {"an_ogg", [] { return Shipped("sdltest/music.ogg"); }, false, Loads::Nothing},
    {"an_aiff",
     [] {
         return std::string("FORM\0\0\0\x04"
                            "AIFF",
                            12);
     },
     false, Loads::Nothing},
};

// The second chunk of our PNG (after the 8-byte signature and the 25-byte IHDR) starts at 33.
constexpr std::size_t kSecondPngChunk = 33;

std::string Png(std::size_t at, Uint32 value) {
    std::string png = Shipped("sdltest/sdltest.png");
    PutBe32(png, at, value);
    return png;
}

const FileCase kPictureCases[] = {
    {"shipped_png", [] { return Shipped("sdltest/sdltest.png"); }, true, Loads::Something},
    // SDL_image read on past the end of the file for ever with this one.
    {"png_chunk_runs_past_end", [] { return Png(kSecondPngChunk, 0x52000001); }, false,
     Loads::Nothing},
    {"png_chunk_over_format_limit", [] { return Png(kSecondPngChunk, 0x80000000); }, false,
     Loads::Nothing},
    {"png_cut_in_image_data",
     [] {
         const std::string png = Shipped("sdltest/sdltest.png");
         return png.substr(0, png.size() - 30);
     },
     false, Loads::Nothing},
    {"png_without_end_chunk",
     [] {
         const std::string png = Shipped("sdltest/sdltest.png");
         return png.substr(0, png.size() - 12);
     },
     false, Loads::Nothing},
    {"png_with_bytes_after_its_end",
     [] { return Shipped("sdltest/sdltest.png") + std::string(100, 'x'); }, true, Loads::Something},
    {"bmp", [] { return Shipped("sdltest/sdltest.bmp"); }, true, Loads::Something},
    {"jpeg", [] { return Shipped("sdltest/sdltest.jpg"); }, true, Loads::Something},
    // What SDL_image would also read but the programs never ship: its GIF reader never returned
    // on this one (found by fuzzing), so no other format is handed over.
    {"gif_cut_in_an_extension",
     [] {
         return std::string("GIF89a\x1a"
                            "1F89a\x1a"
                            "1\xfaII*\0\0\r!\xfaII*\0\0\r!",
                            30);
     },
     false, Loads::Nothing},
    {"tiff_header", [] { return std::string("II*\0\x08\0\0\0", 8); }, false, Loads::Nothing},
    {"a_wav", [] { return Shipped("data/hih1.wav"); }, false, Loads::Nothing},
    {"a_font", [] { return Shipped("font.dat"); }, false, Loads::Nothing},
    {"bmp_signature_alone", [] { return std::string("BM"); }, true, Loads::Nothing},
    {"three_bytes_of_a_png", [] { return std::string("\x89PN"); }, false, Loads::Nothing},
    {"empty", [] { return std::string(); }, false, Loads::Nothing},
};

// Runs the check on the bytes in memory. (SDL 2 makes no source of empty memory: the check then
// has nothing to read.)
void ExpectCheck(bool (*check)(SDL_RWops *), const std::string &bytes, bool safe) {
    SDL_RWops *memory = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(check(memory), safe);
    if (memory) {
        EXPECT_EQ(SDL_RWtell(memory), 0) << "the check did not put the source back";
        SDL_RWclose(memory);
    }
}

// Each case works in a private folder with a copy of the media, removed afterwards.
class Loader : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const char *media : {"data", "sdltest"})
            fs::copy(DistFolder() / media, folder_ / media, fs::copy_options::recursive);
        fs::current_path(folder_);
    }
    void TearDown() override {
        Mix_HaltChannel(-1);
        EnterDist();
        fs::remove_all(folder_);
    }

  private:
    const fs::path folder_ =
        fs::temp_directory_path() / ("thumpa-loader-" + std::to_string(getpid()));
};

class SampleFile : public Loader, public ::testing::WithParamInterface<FileCase> {};

TEST_P(SampleFile, IsRefusedExactlyWhenTheMixerCouldNotFinishWithIt) {
    const std::string bytes = GetParam().make();
    ExpectCheck(IsSampleSafeToDecode, bytes, GetParam().safe);

    WriteBytes("test.wav", bytes);
    Mix_Chunk *chunk = LoadSample("test.wav");
    ExpectLoads(chunk != nullptr, GetParam().loads);
    if (chunk) {
        EXPECT_GT(chunk->alen, 0u);
        EXPECT_NE(Mix_PlayChannel(-1, chunk, 0), -1);
        Mix_HaltChannel(-1);
        Mix_FreeChunk(chunk);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, SampleFile, ::testing::ValuesIn(kSampleCases),
                         [](const auto &info) { return std::string(info.param.name); });

class PictureFile : public Loader, public ::testing::WithParamInterface<FileCase> {};

TEST_P(PictureFile, IsRefusedExactlyWhenSdlImageCouldNotFinishWithIt) {
    const std::string bytes = GetParam().make();
    ExpectCheck(IsPictureSafeToDecode, bytes, GetParam().safe);

    WriteBytes("test.png", bytes);
    SDL_Surface *picture = LoadPicture("test.png");
    ExpectLoads(picture != nullptr, GetParam().loads);
    if (picture)
        SDL_FreeSurface(picture);
}

INSTANTIATE_TEST_SUITE_P(Variants, PictureFile, ::testing::ValuesIn(kPictureCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Loader, ChecksReadFromWhereTheSourceStandsAndReturnThere) {
    const std::string prefix = "12345";
    using Check = bool (*)(SDL_RWops *);
    for (const auto &[file, check] :
         {std::pair<const char *, Check>{"data/hih1.wav", IsSampleSafeToDecode},
          std::pair<const char *, Check>{"sdltest/sdltest.png", IsPictureSafeToDecode}}) {
        const std::string bytes = prefix + Shipped(file);
        SDL_RWops *memory = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        SDL_RWseek(memory, static_cast<int>(prefix.size()), RW_SEEK_SET);
        EXPECT_TRUE(check(memory)) << file;
        EXPECT_EQ(SDL_RWtell(memory), static_cast<int>(prefix.size())) << file;
        SDL_RWclose(memory);
    }
}

TEST_F(Loader, NothingToReadIsRefused) {
    EXPECT_FALSE(IsSampleSafeToDecode(nullptr));
    EXPECT_FALSE(IsPictureSafeToDecode(nullptr));
    fs::create_directory("folder.wav");
    EXPECT_EQ(LoadSample("folder.wav"), nullptr);
    EXPECT_EQ(LoadPicture("folder.wav"), nullptr);
    EXPECT_EQ(LoadSample("no-such-file.wav"), nullptr);
    EXPECT_EQ(LoadPicture("no-such-file.png"), nullptr);
}

int OpenDescriptors() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// Music shorter than the twelve bytes that name its format, or a folder, is not handed over: the
// mixer would keep such a file open. Whole music still loads, and nothing stays open.
TEST_F(Loader, MusicTooShortToNameItsFormatLoadsAsNothingAndLeavesNothingOpen) {
    const std::string module = Shipped("sdltest/music.mod");
    WriteBytes("empty.mod", "");
    WriteBytes("eleven-bytes.mod", module.substr(0, 11));
    WriteBytes("twelve-bytes.mod", module.substr(0, 12));
    WriteBytes("short.ogg", "Og");
    fs::create_directory("folder.mp3");
    const int before = OpenDescriptors();
    for (const char *refused :
         {"empty.mod", "eleven-bytes.mod", "short.ogg", "folder.mp3", "no-such-file.mod"})
        EXPECT_EQ(LoadMusic(refused), nullptr) << refused;
    EXPECT_EQ(LoadMusic("twelve-bytes.mod"), nullptr) << "the mixer makes no module of it";
    EXPECT_EQ(OpenDescriptors(), before);
    for (const char *whole : {"sdltest/music.mod", "sdltest/music.ogg", "sdltest/music.mp3"}) {
        Mix_Music *music = LoadMusic(whole);
        EXPECT_NE(music, nullptr) << whole;
        if (music)
            Mix_FreeMusic(music);
    }
}

// The program with those files: the drum whose sample crashed the mixer stays silent, the next
// one plays; the picture screen that never returned shows the others and leaves on a press.
TEST_F(Loader, PadPlaysTheOtherDrumsWhenOneSampleWouldCrashTheMixer) {
    WriteBytes("data/kck1.wav", Sample(kRate, 1, 4));
    Script({{PressButton(ButtonX)}, {PressButton(ButtonY)}, {PressButton(ButtonStart)}},
           PressButton(ButtonStart));
    RunDrumPad();
    const auto &frames = Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[1].playing.empty());
    ASSERT_EQ(frames[2].playing.size(), 1u);
    EXPECT_EQ(frames[2].playing[0]->alen, WavAudio(DistFolder() / "data/snr1.wav").size());
}

TEST_F(Loader, PictureScreenLeavesOutAPngThatWouldNeverLoad) {
    WriteBytes("sdltest/sdltest.png", Png(kSecondPngChunk, 0x52000001));
    Script({{PressKey(SDLK_a)}}, PressKey(SDLK_a));
    TestSDLImage();
    ASSERT_EQ(Frames().size(), 1u);
    const Frame white = WhiteFrame();
    for (int y = 5; y < 37; ++y)
        for (int x = 4; x < 71; ++x)
            ASSERT_EQ(Frames()[0].At(x, y), white.At(x, y)) << "at " << x << "," << y;
    int bmpInk = 0; // the BMP picture, below the PNG's place
    for (int y = 40; y < 70; ++y)
        for (int x = 4; x < 36; ++x)
            bmpInk += Frames()[0].At(x, y) != white.At(x, y);
    EXPECT_GT(bmpInk, 100) << "the BMP picture is not shown";
}

} // namespace
