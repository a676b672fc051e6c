// The program's files damaged every way a memory card or a careless copy damages them: missing,
// empty, cut short, with bytes changed, another format under the name (every format the loaders
// accept, and pictures in formats the picture loader refuses), a folder in the file's place; and
// files in the other accepted formats put in their place, cut short and with bytes changed. With
// each variant the drum pad and the self-test screens run a script of presses; each must end as it
// does with whole files, draw everything that could still be loaded, and play every pad whose file
// is whole. A run ends with Shutdown, which must release every chunk.
//
// The variants run in child processes, this test program started again with the same test and
// THUMPA_FAULT_FIRST set, many variants to a child. A crash or a hang (no end within
// kVariantDeadline) is reported as that variant's failure, and another child goes on with the
// next variant. THUMPA_FAULT_CASES sets how many cut points and how many sets of changed bytes
// each file gets (kDefaultCases unless set; scripts/fault-campaign.sh runs hundreds), and
// THUMPA_FAULT_SEED the seed they are drawn from, so that any variant can be run again.
#include "child_process.h"
#include "harness.h"
#include "media/media.h"
#include "pad/pad.h"
#include "processes.h"
#include "selftest/selftest.h"
#include "small_formats.h"
#include "sound_fixtures.h"

#include <SDL_image.h>
#include <sndfile.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern char **environ;

using namespace harness;
using namespace std::chrono_literals;
using processes::Clock;
namespace fs = std::filesystem;

namespace {

constexpr int kDefaultCases = 3;
constexpr std::uint32_t kDefaultSeed = 20240601;
constexpr Uint8 kProgramFontSize = 12; // as StartUp opens font.dat
constexpr std::chrono::seconds kVariantDeadline{90};
constexpr std::size_t kHeaderBytes = 1024; // half the changes and cuts fall in a file's first KiB
constexpr int kMostChangedBytes = 8;

// ---------------------------------------------------------------------------------------------
// The files and the ways they are damaged

enum class Format {
    Bmp,
    Png,
    Jpeg,
    Wav,
    Mod,
    Ogg,
    Mp3,
    Ttf,
    // Other formats, in small files of our own writers: pictures in GIF, which the loaders
    // accept, and in PCX, PNM, TGA, TIFF, XPM and ICO, which they refuse (the picture's place is
    // then white); samples in AIFF, 8SVX and VOC; and, written by libsndfile, samples as sample
    // packs ship them: FLAC, 24-bit WAV at 48 kHz and float WAV.
    Gif,
    Pcx,
    Pnm,
    Tga,
    Tiff,
    Xpm,
    Ico,
    Aiff,
    Svx8,
    Voc,
    Flac,
    Wav24,
    FloatWav
};

// A file the programs read; with `replacement`, that file replaced by one in another format,
// whose damaged forms are tried in its place.
struct MediaFile {
    const char *path;
    Format format;
    std::string (*replacement)() = nullptr;
    const char *replacementName = nullptr;

    std::string Name() const {
        return replacementName ? std::string(path) + " as " + replacementName : path;
    }
};

std::string SmallGif() {
    return small_formats::Gif(40, 30);
}
std::string SmallPcx() {
    return small_formats::Pcx(40, 30);
}
std::string SmallXpm() {
    return small_formats::Xpm(40, 30);
}
std::string SmallOs2Bmp() {
    return small_formats::Os2Bmp(40, 30);
}
std::string SmallTopDownBmp() {
    return small_formats::TopDownBmp(40, 30);
}
std::string SmallAiff() {
    return small_formats::Aiff(2000, 2, 22050, 16);
}
std::string SmallSvx8() {
    return small_formats::Svx8(2001, 11025);
}
std::string SmallVoc() {
    return small_formats::VocByTimeConstant(2000, 211);
}
std::string SmallWideVoc() {
    return small_formats::VocWide(2000, 22050, 2);
}
std::string SmallExtendedVoc() {
    return small_formats::VocExtended(2000, 65536 - 256000000 / (22050 * 2), true);
}

std::string SmallFlac() {
    return sound_fixtures::ToneBytes({44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 0.1});
}
std::string SmallWav24() {
    return sound_fixtures::ToneBytes({48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 0.1});
}
std::string SmallFloatWav() {
    return sound_fixtures::ToneBytes({32000, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 2, 0.1});
}

const MediaFile kMedia[] = {
    {"font.dat", Format::Ttf},
    {"drum.bmp", Format::Bmp},
    {"data/kck1.wav", Format::Wav},
    {"data/snr1.wav", Format::Wav},
    {"data/snr2.wav", Format::Wav},
    {"data/hih1.wav", Format::Wav},
    {"data/crs1.wav", Format::Wav},
    {"data/rid1.wav", Format::Wav},
    {"data/tom1.wav", Format::Wav},
    {"data/tom2.wav", Format::Wav},
    {"sdltest/sdltest.png", Format::Png},
    {"sdltest/sdltest.bmp", Format::Bmp},
    {"sdltest/sdltest.jpg", Format::Jpeg},
    {"sdltest/sound.wav", Format::Wav},
    {"sdltest/music.mod", Format::Mod},
    {"sdltest/music.ogg", Format::Ogg},
    {"sdltest/music.mp3", Format::Mp3},
    {"drum.bmp", Format::Gif, SmallGif, "gif"},
    {"sdltest/sdltest.jpg", Format::Bmp, SmallOs2Bmp, "os2 bmp"},
    {"sdltest/sdltest.png", Format::Bmp, SmallTopDownBmp, "top-down bmp"},
    {"data/kck1.wav", Format::Aiff, SmallAiff, "aiff"},
    {"data/snr1.wav", Format::Voc, SmallVoc, "voc"},
    {"data/snr2.wav", Format::Voc, SmallWideVoc, "wide voc"},
    {"data/tom1.wav", Format::Voc, SmallExtendedVoc, "extended voc"},
    {"data/hih1.wav", Format::Svx8, SmallSvx8, "8svx"},
    {"data/crs1.wav", Format::Flac, SmallFlac, "flac"},
    {"data/rid1.wav", Format::Wav24, SmallWav24, "24-bit wav at 48 kHz"},
    {"data/tom2.wav", Format::FloatWav, SmallFloatWav, "float wav"},
};

// One file of each format, put under another file's name: a shipped one, or one of our writers'.
struct FormatExample {
    Format format;
    const char *shipped;
    std::string (*make)() = nullptr;

    std::string Bytes() const { return make ? make() : ReadFile(DistFolder() / shipped); }
};

const FormatExample kFormatExamples[] = {
    {Format::Bmp, "drum.bmp"},
    {Format::Png, "sdltest/sdltest.png"},
    {Format::Jpeg, "sdltest/sdltest.jpg"},
    {Format::Wav, "data/hih1.wav"},
    {Format::Mod, "sdltest/music.mod"},
    {Format::Ogg, "sdltest/music.ogg"},
    {Format::Mp3, "sdltest/music.mp3"},
    {Format::Ttf, "font.dat"},
    {Format::Gif, nullptr, SmallGif},
    {Format::Pcx, nullptr, SmallPcx},
    {Format::Pnm, nullptr, [] { return small_formats::Pnm(40, 30); }},
    {Format::Tga, nullptr, [] { return small_formats::Tga(40, 30); }},
    {Format::Tiff, nullptr, [] { return small_formats::Tiff(40, 30); }},
    {Format::Xpm, nullptr, SmallXpm},
    {Format::Ico, nullptr, [] { return small_formats::Ico(40, 30); }},
    {Format::Aiff, nullptr, SmallAiff},
    {Format::Svx8, nullptr, SmallSvx8},
    {Format::Voc, nullptr, SmallWideVoc},
    {Format::Flac, nullptr, SmallFlac},
    {Format::Wav24, nullptr, SmallWav24},
    {Format::FloatWav, nullptr, SmallFloatWav},
};

enum class Fault { Missing, Empty, Truncated, Flipped, OtherFormat, Folder };

const Fault kFaults[] = {Fault::Missing, Fault::Empty,       Fault::Truncated,
                         Fault::Flipped, Fault::OtherFormat, Fault::Folder};
// A file in another format in a shipped one's place is tried whole, cut short and changed.
const Fault kReplacementFaults[] = {Fault::Truncated, Fault::Flipped};

const char *FaultName(Fault fault) {
    switch (fault) {
    case Fault::Missing:
        return "missing";
    case Fault::Empty:
        return "empty";
    case Fault::Truncated:
        return "truncated";
    case Fault::Flipped:
        return "flipped";
    case Fault::OtherFormat:
        return "other_format";
    case Fault::Folder:
        return "folder";
    }
    return "?";
}

int EnvironmentNumber(const char *name, int otherwise) {
    const char *text = std::getenv(name);
    return text && *text ? std::atoi(text) : otherwise;
}

int Cases() {
    return std::max(1, EnvironmentNumber("THUMPA_FAULT_CASES", kDefaultCases));
}

std::uint32_t Seed() {
    return static_cast<std::uint32_t>(
        EnvironmentNumber("THUMPA_FAULT_SEED", static_cast<int>(kDefaultSeed)));
}

std::vector<const FormatExample *> OtherFormatExamples(const MediaFile &file) {
    std::vector<const FormatExample *> examples;
    for (const FormatExample &example : kFormatExamples)
        if (example.format != file.format)
            examples.push_back(&example);
    return examples;
}

// One damaged version of one file; `file` null is the shipped media, all whole.
struct Variant {
    const MediaFile *file = nullptr;
    Fault fault = Fault::Missing;
    int index = 0;

    std::string Name() const {
        if (!file)
            return "the shipped media";
        return file->Name() + " " + FaultName(fault) + " #" + std::to_string(index) + " (seed " +
               std::to_string(Seed()) + ")";
    }
    bool Damages(const char *path) const { return file && std::strcmp(file->path, path) == 0; }
};

std::vector<Variant> VariantsOf(const MediaFile &file, Fault fault) {
    int count = 1;
    if (fault == Fault::Truncated || fault == Fault::Flipped)
        count = Cases();
    else if (fault == Fault::OtherFormat)
        count = static_cast<int>(OtherFormatExamples(file).size());
    std::vector<Variant> variants;
    for (int i = 0; i < count; ++i)
        variants.push_back({&file, fault, i});
    return variants;
}

// The same numbers for the same seed, file, fault and index, on every machine.
std::mt19937 VariantRandom(const Variant &variant) {
    const auto fileIndex = static_cast<std::uint32_t>(variant.file - kMedia);
    std::seed_seq seeds{Seed(), fileIndex, static_cast<std::uint32_t>(variant.fault),
                        static_cast<std::uint32_t>(variant.index)};
    return std::mt19937(seeds);
}

// A place in the file: in its header for even-numbered variants, anywhere for odd ones.
std::size_t RandomPlace(std::mt19937 &random, const Variant &variant, std::size_t size) {
    const std::size_t span = variant.index % 2 == 0 ? std::min(size, kHeaderBytes) : size;
    return random() % span;
}

std::string Truncated(const std::string &whole, const Variant &variant) {
    std::mt19937 random = VariantRandom(variant);
    const std::size_t cut = 1 + RandomPlace(random, variant, whole.size() - 1);
    return whole.substr(0, cut);
}

std::string Flipped(std::string bytes, const Variant &variant) {
    std::mt19937 random = VariantRandom(variant);
    const int changes = 1 + static_cast<int>(random() % kMostChangedBytes);
    for (int i = 0; i < changes; ++i) {
        const std::size_t at = RandomPlace(random, variant, bytes.size());
        bytes[at] = static_cast<char>(bytes[at] ^ static_cast<char>(1 + random() % 255));
    }
    return bytes;
}

// Puts the variant's damage in place of the whole file at `path`.
void Damage(const Variant &variant, const fs::path &path, const std::string &whole) {
    fs::remove_all(path);
    switch (variant.fault) {
    case Fault::Missing:
        break;
    case Fault::Empty:
        WriteFile(path, "");
        break;
    case Fault::Truncated:
        WriteFile(path, Truncated(whole, variant));
        break;
    case Fault::Flipped:
        WriteFile(path, Flipped(whole, variant));
        break;
    case Fault::OtherFormat:
        WriteFile(
            path,
            OtherFormatExamples(*variant.file).at(static_cast<size_t>(variant.index))->Bytes());
        break;
    case Fault::Folder:
        fs::create_directory(path);
        break;
    }
}

void Repair(const fs::path &path, const std::string &whole) {
    fs::remove_all(path);
    WriteFile(path, whole);
}

// ---------------------------------------------------------------------------------------------
// What a run with damaged files must look like

// `base` with the texts written on it, or `base` alone when no font could be opened.
Frame Drawn(const Frame &base, const std::vector<TextAt> &texts) {
    return font ? WithTexts(base, texts) : base;
}

// A white frame with `picture` at its top-left corner in the screen's format, as a screen
// converts and blits it; white alone without a picture.
Frame WhiteWithPicture(SDL_Surface *picture) {
    Frame frame = WhiteFrame();
    if (!picture)
        return frame;
    SDL_Surface *converted = SDL_ConvertSurface(picture, screen->format, SDL_SWSURFACE);
    SDL_Surface *target = SDL_CreateRGBSurfaceFrom(frame.pixels.data(), kWidth, kHeight, 16,
                                                   kWidth * 2, screen->format->Rmask,
                                                   screen->format->Gmask, screen->format->Bmask, 0);
    if (converted && target)
        SDL_BlitSurface(converted, nullptr, target, nullptr);
    SDL_FreeSurface(target);
    SDL_FreeSurface(converted);
    return frame;
}

// The chunks of the channels that ended, as the mixer reports them from its audio thread.
std::mutex endedMutex;
std::vector<const Mix_Chunk *> endedChunks;

void NoteEndedChannel(int channel) {
    const std::lock_guard lock(endedMutex);
    endedChunks.push_back(Mix_GetChunk(channel));
}

bool HasEnded(const Mix_Chunk *chunk) {
    const std::lock_guard lock(endedMutex);
    return std::find(endedChunks.begin(), endedChunks.end(), chunk) != endedChunks.end();
}

void ForgetEndedChannels() {
    const std::lock_guard lock(endedMutex);
    endedChunks.clear();
}

// The chunk the last press loaded holds exactly the file's audio and went to a channel: it
// sounds on the next frame, or has already ended there (the mixer can take a whole short drum
// in one buffer). Only that chunk is looked into: the others a frame lists may be freed since.
void ExpectLastLoadedSounds(const Frame &frame, const char *file) {
    ASSERT_NE(sampleChunk, nullptr) << file << " is whole but did not load";
    const bool sounds =
        std::find(frame.playing.begin(), frame.playing.end(), sampleChunk) != frame.playing.end();
    EXPECT_TRUE(sounds || HasEnded(sampleChunk)) << file << " is whole but does not sound";
    const std::vector<Uint8> audio = WavAudio(DistFolder() / file);
    EXPECT_EQ(std::vector<Uint8>(sampleChunk->abuf, sampleChunk->abuf + sampleChunk->alen), audio)
        << file;
}

std::vector<std::string> ScreenLines(const char *name) {
    return {std::string("puts: ") + name + " function started.",
            std::string("puts: ") + name + " function ended."};
}

template <typename Screen>
const std::vector<Frame> &RunScript(Screen run, std::vector<std::vector<SDL_Event>> batches) {
    Reset();
    Script(std::move(batches), PressKey(SDLK_ESCAPE));
    run();
    return Frames();
}

struct PadHit {
    int button;
    const char *label;
    const char *sample;
};

// Every drum, as the player sees and hears it.
const PadHit kPadHits[] = {
    {ButtonX, "Kick 1", "data/kck1.wav"},
    {ButtonY, "Snare 1", "data/snr1.wav"},
    {ButtonB, "Snare 2", "data/snr2.wav"},
    {ButtonL, "HiHat 1", "data/hih1.wav"},
    {ButtonA, "Crash 1", "data/crs1.wav"},
    {ButtonR, "Ride 1", "data/rid1.wav"},
    {ButtonVolumeDown, "High Tom 1", "data/tom1.wav"},
    {ButtonVolumeUp, "High Tom 2", "data/tom2.wav"},
};

Frame PadFrame(const Frame &background, const char *label) {
    return Drawn(background, {{"v0.01a   by the Thumpa crew", 70, 60},
                              {"Varnow Series Vol.1: Thumpa Machine", 50, 88},
                              {label, 140, 154},
                              {"Press START to exit", 95, 215}});
}

// Each drum in turn, then START: each frame shows the title picture (white where it could not be
// loaded), the texts and the drum's name, and every drum whose file is whole sounds.
void PlayEveryPad(const Variant &variant) {
    SCOPED_TRACE("the drum pad");
    SDL_Surface *picture = LoadPicture("drum.bmp");
    const Frame background = WhiteWithPicture(picture);
    if (picture)
        SDL_FreeSurface(picture);
    Mix_HaltChannel(-1);
    for (const PadHit &hit : kPadHits) {
        ForgetEndedChannels();
        const auto &frames =
            RunScript(RunDrumPad, {{PressButton(hit.button)}, {PressButton(ButtonStart)}});
        ASSERT_EQ(frames.size(), 2u) << hit.label;
        EXPECT_EQ(frames[0].pixels, PadFrame(background, " ").pixels) << "the first frame";
        EXPECT_EQ(frames[1].pixels, PadFrame(background, hit.label).pixels)
            << "the frame after " << hit.label;
        if (!variant.Damages(hit.sample))
            ExpectLastLoadedSounds(frames[1], hit.sample);
    }
}

void ExpectScreenRan(const char *name, const std::vector<Frame> &frames, std::size_t count) {
    EXPECT_EQ(frames.size(), count) << name << " drew another number of frames";
    EXPECT_EQ(CallsStartingWith("puts: "), ScreenLines(name));
}

void RunFontScreen() {
    const auto &frames = RunScript(TestSDLTTF, {{PressButton(ButtonA)}});
    ExpectScreenRan("TestSDLTTF", frames, 1);
    if (frames.size() == 1) {
        EXPECT_EQ(frames[0].pixels, Drawn(WhiteFrame(), {{"SDL_TTF Test", 0, 0, {255, 255, 255, 0}},
                                                         {"SDL_TTF Test", 0, 20, {255, 0, 0, 0}},
                                                         {"SDL_TTF Test", 0, 32, {0, 255, 0, 0}},
                                                         {"SDL_TTF Test", 0, 44, {0, 0, 255, 0}},
                                                         {"Press any key to continue", 0, 215}})
                                        .pixels);
    }
}

struct PictureSpot {
    const char *path;
    Sint16 x, y;
};

// Where each picture shows, opaque; the keyed copies and the rotated one are drawn later.
const PictureSpot kPictureSpots[] = {
    {"sdltest/sdltest.png", 4, 5}, {"sdltest/sdltest.bmp", 4, 40}, {"sdltest/sdltest.jpg", 5, 75}};

// Pixels in the picture's place that differ from `picture` (white where it is missing).
int DifferencesAt(const Frame &frame, const PictureSpot &spot, SDL_Surface *shipped,
                  SDL_Surface *picture) {
    SDL_Surface *converted =
        picture ? SDL_ConvertSurface(picture, screen->format, SDL_SWSURFACE) : nullptr;
    const Uint16 white = WhiteFrame().At(0, 0);
    int differing = 0;
    for (int row = 0; row < shipped->h; ++row)
        for (int column = 0; column < shipped->w; ++column) {
            const Uint16 expected =
                converted ? static_cast<const Uint16 *>(
                                converted->pixels)[row * converted->pitch / 2 + column]
                          : white;
            differing += frame.At(spot.x + column, spot.y + row) != expected;
        }
    if (converted)
        SDL_FreeSurface(converted);
    return differing;
}

bool IsAcceptedPicture(Format format) {
    return format == Format::Bmp || format == Format::Png || format == Format::Jpeg ||
           format == Format::Gif;
}

// A picture that cannot be loaded leaves its place white, and the others still show; one in a
// format the loader refuses is never loaded. (A damaged picture that does load may be of any size
// and cover the others, so then only the run counts.)
void RunPictureScreen(const Variant &variant) {
    const auto &frames = RunScript(TestSDLImage, {{PressKey(SDLK_a)}});
    ExpectScreenRan("TestSDLImage", frames, 1);
    if (frames.size() != 1)
        return;
    SDL_Surface *damagedPicture = nullptr;
    for (const PictureSpot &spot : kPictureSpots)
        if (variant.Damages(spot.path))
            damagedPicture = LoadPicture(spot.path);
    if (variant.fault == Fault::OtherFormat) {
        const Format format =
            OtherFormatExamples(*variant.file).at(static_cast<std::size_t>(variant.index))->format;
        EXPECT_TRUE(IsAcceptedPicture(format) || !damagedPicture)
            << "a picture in a refused format was loaded";
    }
    if (damagedPicture) {
        SDL_FreeSurface(damagedPicture);
        return;
    }
    for (const PictureSpot &spot : kPictureSpots) {
        SDL_Surface *shipped = IMG_Load((DistFolder() / spot.path).c_str());
        ASSERT_NE(shipped, nullptr) << spot.path;
        const bool damaged = variant.Damages(spot.path);
        EXPECT_EQ(DifferencesAt(frames[0], spot, shipped, damaged ? nullptr : shipped), 0)
            << spot.path
            << (damaged ? " could not be loaded but its place is not white"
                        : " is whole but does not show");
        SDL_FreeSurface(shipped);
    }
    EXPECT_EQ(rotatedSurface == nullptr, variant.Damages("sdltest/sdltest.bmp"))
        << "the rotated copy is there exactly when the BMP picture is";
}

void RunInputScreen() {
    const auto &frames = RunScript(TestInput, {{PressButton(ButtonA)}, {PressButton(ButtonStart)}});
    ExpectScreenRan("TestInput", frames, 2);
    if (frames.size() == 2) {
        EXPECT_EQ(frames[1].pixels, Drawn(WhiteFrame(), {{"Input Test", 0, 0},
                                                         {"Button A", 0, 30},
                                                         {"Press START to exit", 0, 215}})
                                        .pixels);
    }
}

// The sound plays to its end before the second frame; a whole file is what plays.
void RunSoundScreen(const Variant &variant) {
    const auto &frames = RunScript(TestSDLMixerWAV, {{PressKey(SDLK_a)}});
    ExpectScreenRan("TestSDLMixerWAV", frames, 2);
    if (frames.size() == 2 && sampleChunk) {
        EXPECT_EQ(std::count(frames[1].playing.begin(), frames[1].playing.end(), sampleChunk), 0)
            << "the sound still plays";
    }
    if (!variant.Damages("sdltest/sound.wav")) {
        ASSERT_NE(sampleChunk, nullptr) << "the whole sound did not load";
        EXPECT_EQ(std::vector<Uint8>(sampleChunk->abuf, sampleChunk->abuf + sampleChunk->alen),
                  WavAudio(DistFolder() / "sdltest/sound.wav"));
    }
}

void RunModuleScreen(const Variant &variant) {
    const auto &frames = RunScript(TestSDLMixerMOD, {{PressButton(ButtonB)}});
    ExpectScreenRan("TestSDLMixerMOD", frames, 1);
    if (frames.size() == 1 && !variant.Damages("sdltest/music.mod")) {
        EXPECT_TRUE(frames[0].musicPlaying);
    }
    EXPECT_EQ(music, nullptr);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

// Five seconds on a tick counter that moves on a millisecond at each reading.
void RunTimerScreen() {
    Reset();
    UseFakeTicks(1000, 1);
    Script({{}, {PressKey(SDLK_a)}}, PressKey(SDLK_ESCAPE));
    TestSDLTimer();
    ExpectScreenRan("TestSDLTimer", Frames(), 2);
}

// Pause, rewind, louder, START: the player runs whether its music loaded or not.
void RunMusicPlayer(const Variant &variant, void (*run)(), const char *name, const char *file) {
    const auto &frames = RunScript(run, {{PressButton(ButtonX)},
                                         {PressButton(ButtonB)},
                                         {PressKey(SDLK_v)},
                                         {PressButton(ButtonStart)}});
    ExpectScreenRan(name, frames, 4);
    if (!frames.empty() && !variant.Damages(file)) {
        EXPECT_TRUE(frames[0].musicPlaying) << file;
    }
    EXPECT_EQ(music, nullptr);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

void RunMenuScreen() {
    const auto &frames =
        RunScript(TestNewJoystick, {{PressButton(ButtonUp)}, {PressButton(ButtonX)}});
    ExpectScreenRan("TestNewJoystick", frames, 2);
}

// The sound screen waits in real time for its sound (a second or two with the dummy driver) to
// end, so it runs only where its file is damaged, and with the shipped media. Its texts are
// drawn as every other screen's are.
bool SoundScreenReads(const Variant &variant) {
    return !variant.file || variant.Damages("sdltest/sound.wav");
}

void RunEveryScreen(const Variant &variant) {
    SCOPED_TRACE("the self-test screens");
    RunFontScreen();
    RunPictureScreen(variant);
    RunInputScreen();
    if (SoundScreenReads(variant))
        RunSoundScreen(variant);
    RunModuleScreen(variant);
    RunTimerScreen();
    RunMusicPlayer(variant, TestSDLMixerOGG, "TestSDLMixerOGG", "sdltest/music.ogg");
    RunMusicPlayer(variant, TestSDLMixerMP3, "TestSDLMixerMP3", "sdltest/music.mp3");
    RunMenuScreen();
    Reset();
}

// StartUp opened the font once; a damaged font is opened the same way in its place.
void ReopenFont() {
    if (font)
        TTF_CloseFont(font);
    font = nullptr;
    OpenFont(kProgramFontSize);
}

// ---------------------------------------------------------------------------------------------
// The child: runs variants one after another in a private copy of the program's media

constexpr std::string_view kStartedLine = "fault-variant started ";
constexpr std::string_view kEndedLine = "fault-variant ended ";

std::string ProgressLine(std::string_view what, std::size_t index) {
    return std::string(what) + std::to_string(index) + "\n";
}

void SayProgress(std::string_view what, std::size_t index) {
    std::fputs(ProgressLine(what, index).c_str(), stderr);
    std::fflush(stderr);
}

fs::path ChildFolder(pid_t child) {
    return fs::temp_directory_path() / ("thumpa-fault-" + std::to_string(child));
}

fs::path CopyMediaForThisChild() {
    const fs::path folder = ChildFolder(getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char *item : {"font.dat", "drum.bmp", "data", "sdltest"})
        fs::copy(DistFolder() / item, folder / item, fs::copy_options::recursive);
    return folder;
}

void RunVariant(const Variant &variant) {
    SCOPED_TRACE(variant.Name());
    std::string whole;
    if (variant.file) {
        whole = ReadFile(variant.file->path);
        Damage(variant, variant.file->path,
               variant.file->replacement ? variant.file->replacement() : whole);
        if (variant.Damages("font.dat"))
            ReopenFont();
    }
    PlayEveryPad(variant);
    RunEveryScreen(variant);
    if (variant.file) {
        Repair(variant.file->path, whole);
        if (variant.Damages("font.dat"))
            ReopenFont();
    }
}

// Runs variants[first...] and ends the process: through Shutdown, as the program ends, when
// every expectation held, with status 1 when one did not.
[[noreturn]] void RunChild(const std::vector<Variant> &variants, std::size_t first) {
    const fs::path folder = CopyMediaForThisChild();
    fs::current_path(folder);
    StartUp();
    WaitForAudioToSettle();
    Mix_ChannelFinished(NoteEndedChannel);
    for (std::size_t i = first; i < variants.size(); ++i) {
        SayProgress(kStartedLine, i);
        RunVariant(variants[i]);
        SayProgress(kEndedLine, i);
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    std::fflush(stdout);
    if (::testing::Test::HasFailure())
        std::exit(1);
    Shutdown();
}

// ---------------------------------------------------------------------------------------------
// The parent: starts children until every variant has run

std::string FullTestName() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// What a child did with the variants from its first on: where it stopped, how it ended (none:
// it hung, and was killed) and the last kKeptOutput bytes it wrote.
struct ChildRun {
    std::size_t next = 0;   // the first variant it did not start
    bool endedLast = false; // it said the last variant it started ended
    std::optional<int> status{};
    std::string output{};

    bool endedCleanly() const { return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0; }
    std::string How() const { return status ? DescribeStatus(*status) : "hung, and was killed"; }
};

constexpr std::size_t kKeptOutput = 16 * 1024;

// What a child's environment changes from the test program's: no sharding or report settings
// meant for this process, and the first variant the child is to run.
processes::Environment ChildEnvironmentChanges(std::size_t first) {
    processes::Environment changes = {{"THUMPA_FAULT_FIRST", std::to_string(first)}};
    for (char **entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("GTEST_"))
            changes[std::string(text.substr(0, text.find('=')))] = std::nullopt;
    }
    return changes;
}

// A child runs many variants: its start-up and each variant get kVariantDeadline of their own.
ChildRun StartChildAt(std::size_t first) {
    processes::Child child(
        {.argv = {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + FullTestName()},
         .environment = ChildEnvironmentChanges(first),
         .captureStdout = true,
         .mergeStderr = true});

    ChildRun run{.next = first};
    Clock::time_point deadline = Clock::now() + kVariantDeadline;
    while (child.WaitForOutput(ProgressLine(kStartedLine, run.next), deadline - Clock::now())) {
        ++run.next;
        deadline = Clock::now() + kVariantDeadline;
    }
    run.status = child.WaitForExit(deadline - Clock::now());
    child.Stop(SIGKILL, 0s); // a hung one, before its folder goes
    fs::remove_all(ChildFolder(child.Pid()));
    const std::string &output = child.Output();
    run.endedLast = run.next > first &&
                    output.find(ProgressLine(kEndedLine, run.next - 1)) != std::string::npos;
    run.output = output.substr(output.size() - std::min(output.size(), kKeptOutput));
    return run;
}

// Runs every variant in children, a new child after each one that dies or hangs, and reports
// each failing variant by name.
void RunVariantsInChildren(const std::vector<Variant> &variants) {
    std::size_t first = 0;
    int failedVariants = 0;
    while (first < variants.size()) {
        const ChildRun run = StartChildAt(first);
        if (run.endedCleanly() && run.next == variants.size() && run.endedLast)
            break;
        if (run.next == first) {
            ADD_FAILURE() << "the child " << run.How() << " before its first variant:\n"
                          << run.output;
            break;
        }
        const std::size_t last = run.next - 1;
        if (!run.endedLast) {
            ++failedVariants;
            ADD_FAILURE() << variants[last].Name() << ": the child " << run.How() << "\n"
                          << run.output;
            first = last + 1;
            continue;
        }
        ADD_FAILURE() << "after its last variant the child " << run.How()
                      << " (status 1: an expectation failed, named above its trace):\n"
                      << run.output;
        break;
    }
    std::printf("fault-campaign: %s: %zu variants, %d crashed or hung\n", FullTestName().c_str(),
                variants.size(), failedVariants);
    ::testing::Test::RecordProperty("variants", static_cast<int>(variants.size()));
}

// In a child, runs the variants from THUMPA_FAULT_FIRST on and ends the process; in the test
// itself, starts the children.
void RunVariants(const std::vector<Variant> &variants) {
    if (const char *first = std::getenv("THUMPA_FAULT_FIRST"))
        RunChild(variants, static_cast<std::size_t>(std::atoi(first)));
    RunVariantsInChildren(variants);
}

// ---------------------------------------------------------------------------------------------

struct DamagedFileCase {
    const MediaFile *file;
    Fault fault;
};

void PrintTo(const DamagedFileCase &damaged, std::ostream *os) {
    *os << damaged.file->Name() << " " << FaultName(damaged.fault);
}

std::vector<DamagedFileCase> EveryFileEveryFault() {
    std::vector<DamagedFileCase> cases;
    for (const MediaFile &file : kMedia) {
        if (file.replacement) {
            for (Fault fault : kReplacementFaults)
                cases.push_back({&file, fault});
        } else {
            for (Fault fault : kFaults)
                cases.push_back({&file, fault});
        }
    }
    return cases;
}

class DamagedFile : public ::testing::TestWithParam<DamagedFileCase> {};

TEST_P(DamagedFile, PadAndScreensRunToTheirEndAndPlayWhatIsWhole) {
    RunVariants(VariantsOf(*GetParam().file, GetParam().fault));
}

INSTANTIATE_TEST_SUITE_P(
    Media, DamagedFile, ::testing::ValuesIn(EveryFileEveryFault()), [](const auto &info) {
        std::string name = info.param.file->Name() + "_" + FaultName(info.param.fault);
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

// The whole session with every file whole: also what scripts and memcheck run on their own.
TEST(ShippedMedia, PadAndEveryScreenRunAndShutdownReleasesEverything) {
    RunVariants({Variant{}});
}

} // namespace
