// StartUp as each kind of machine meets it: a full one, one without a display, without an
// audio device, without the font. Every case brings SDL up from nothing.
#include "harness.h"
#include "pad/pad.h"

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

} // namespace
