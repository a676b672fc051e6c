// StartUp as each kind of machine meets it: a full one, one without a display, without an
// audio device, without a joystick, without the font. Every case brings SDL up from nothing.
#include "harness.h"
#include "pad/pad.h"
#include "selftest/selftest.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace harness;

namespace {

const std::string kSerialLine = "puts: If you can read this then your Serial Cable is working!";

class StartingUp : public ::testing::Test {
  protected:
    void SetUp() override {
        EnterDist();
        Reset();
    }
    // Takes the libraries down again so the next case starts from nothing, as a process does.
    void TearDown() override {
        ReleaseSampleChunks();
        if (font)
            TTF_CloseFont(font);
        font = nullptr;
        Mix_CloseAudio();
        TTF_Quit();
        // The pad's last converted picture is the program's to free (Shutdown does it).
        if (imageSurface)
            SDL_FreeSurface(imageSurface);
        SDL_Quit();
        screen = imageSurface = nullptr;
        joystick = nullptr;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    static const std::vector<Frame> &RunPad(std::vector<std::vector<SDL_Event>> batches) {
        WaitForAudioToSettle();
        batches.push_back({PressKey(SDLK_x)});
        Script(std::move(batches), PressKey(SDLK_x));
        RunDrumPad();
        return Frames();
    }
};

TEST_F(StartingUp, BringsUpTheLibrariesInOrderAndSaysSoBeforeTheFirstFrame) {
    StartUp();
    const std::vector<std::string> expected = {
        "SDL_Init 561", // timer, audio, video and joystick
        "SDL_ShowCursor 0",
        "SDL_SetVideoMode 320x240x16 " + std::to_string(SDL_HWSURFACE | SDL_DOUBLEBUF),
        "SDL_ShowCursor 0",
        "SDL_WM_SetCaption Tessaly no-icon",
        "SDL_JoystickOpen 0",
        "TTF_Init",
        "Mix_OpenAudio 22050 32784 2 4096", // AUDIO_S16SYS, stereo, the desktop's chunk
        "TTF_OpenFont font.dat 12",
        kSerialLine,
    };
    EXPECT_EQ(Calls(), expected);

    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 320);
    EXPECT_EQ(screen->h, 240);
    EXPECT_EQ(screen->format->BitsPerPixel, 16);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    char *title = nullptr;
    SDL_WM_GetCaption(&title, nullptr);
    EXPECT_STREQ(title, "Tessaly");
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(format, AUDIO_S16SYS);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(Mix_AllocateChannels(-1), 8);

    RunPad({{PressButton(ButtonX)}});
    EXPECT_EQ(CountCalls(kSerialLine), 1);
    const auto &calls = Calls();
    const auto serial = std::find(calls.begin(), calls.end(), kSerialLine);
    const auto firstFrame = std::find(calls.begin(), calls.end(), "SDL_Flip");
    EXPECT_LT(serial, firstFrame);
}

TEST_F(StartingUp, WithoutAVideoModeSaysSoAndEndsWithFailure) {
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            dup2(STDERR_FILENO, STDOUT_FILENO); // the message goes to standard output
            StartUp();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "^SDL_SetVideoMode screen not initialised\\.\n$");
}

TEST_F(StartingUp, WithoutAudioTheLabelsChangeAndNothingPlays) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    StartUp();
    EXPECT_EQ(CountCalls(kSerialLine), 1);
    const auto &frames = RunPad({{PressButton(ButtonX)}});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NE(frames[1].pixels, frames[0].pixels); // "Kick 1" appeared
    EXPECT_TRUE(frames[1].playing.empty());
    EXPECT_EQ(sampleChunk, nullptr);
}

TEST_F(StartingUp, WithoutTheFontNoTextShowsAndThePadsStillPlay) {
    EnterDistCopyWithout({"font.dat"});
    StartUp();
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(CountCalls(kSerialLine), 1);
    const auto &frames = RunPad({{PressButton(ButtonX)}});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].pixels, frames[0].pixels);
    ASSERT_EQ(frames[1].playing.size(), 1u);
    EXPECT_EQ(frames[1].playing[0], sampleChunk);
}

struct ScreenScript {
    const char *name;
    void (*run)();
    std::vector<std::vector<SDL_Event>> batches;
    std::size_t frames;
};

// Each screen with a script that ends it, and the frames it draws meanwhile.
const ScreenScript kEveryScreen[] = {
    {"TestSDLTTF", TestSDLTTF, {{PressKey(SDLK_a)}}, 1},
    {"TestSDLImage", TestSDLImage, {{PressKey(SDLK_a)}}, 1},
    {"TestInput", TestInput, {{PressKey(SDLK_a)}, {PressKey(SDLK_x)}}, 2},
    {"TestSDLMixerWAV", TestSDLMixerWAV, {{PressKey(SDLK_a)}}, 2},
    {"TestSDLMixerMOD", TestSDLMixerMOD, {{PressKey(SDLK_a)}}, 1},
    {"TestSDLTimer", TestSDLTimer, {{}, {PressKey(SDLK_a)}}, 2},
    {"TestSDLMixerOGG", TestSDLMixerOGG, {{PressKey(SDLK_s)}, {PressKey(SDLK_x)}}, 2},
    {"TestSDLMixerMP3", TestSDLMixerMP3, {{PressKey(SDLK_s)}, {PressKey(SDLK_x)}}, 2},
    {"TestNewJoystick", TestNewJoystick, {{PressKey(SDLK_UP)}, {PressKey(SDLK_s)}}, 2},
};

// Without a sound device the sound screen goes straight on and the players have no music, but
// every screen runs its script to its end, and the program still leaves with status 0.
TEST_F(StartingUp, WithoutAudioEverySelfTestScreenRunsToItsEndAndTheProgramEnds) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    StartUp();
    for (const ScreenScript &screen : kEveryScreen) {
        Reset();
        UseFakeTicks(0, 1); // the timer screen's five seconds pass at once
        Script(screen.batches, PressKey(SDLK_ESCAPE));
        screen.run();
        EXPECT_EQ(Frames().size(), screen.frames) << screen.name;
        EXPECT_EQ(CallsStartingWith("puts: ").size(), 2u) << screen.name << " did not end";
        for (const Frame &frame : Frames())
            EXPECT_FALSE(frame.musicPlaying || !frame.playing.empty()) << screen.name;
    }
    EXPECT_EQ(sampleChunk, nullptr);
    EXPECT_EXIT(Shutdown(), ::testing::ExitedWithCode(0), "chunks left when the audio closed: 0\n");
}

// Every headless run has no joystick; here that is the point: the program starts without one
// and the desktop keys stand in for every button.
TEST_F(StartingUp, WithoutAJoystickTheKeysPlayAndTheInputScreenNamesThem) {
    StartUp();
    if (SDL_NumJoysticks() > 0)
        GTEST_SKIP() << "this machine has a joystick";
    EXPECT_EQ(joystick, nullptr);
    const auto &frames = RunPad({{PressKey(SDLK_s)}});
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(frames[1].playing.size(), 1u);
    EXPECT_EQ(frames[1].playing[0], sampleChunk);
    Reset();
    Script({{PressKey(SDLK_w)}, {PressKey(SDLK_x)}}, PressKey(SDLK_x));
    TestInput();
    ASSERT_EQ(Frames().size(), 2u);
    ExpectTextAt(Frames()[0], Frames()[1], "Button Y", 0, 30);
}

} // namespace
