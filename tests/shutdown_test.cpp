// Shutdown with its slots filled by the screens that fill them: each object in a slot is released,
// the sounds before the audio device closes and the font before its engine, and only then does
// the program end. Each case runs in a child process, since Shutdown ends the process.
#include "harness.h"
#include "pad/pad.h"
#include "selftest/selftest.h"

#include <cstdio>
#include <cstdlib>

using namespace harness;

namespace {

const auto *const environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

// The slots as the program fills them before it is asked to leave.
void FillNothing() {}

void FillFromThePad() {
    Script({{PressButton(ButtonA)}, {PressKey(SDLK_s)}, {PressKey(SDLK_x)}}, PressKey(SDLK_x));
    RunDrumPad();
}

void FillFromThePictureScreen() {
    Script({{PressKey(SDLK_a)}}, PressKey(SDLK_a));
    TestSDLImage();
}

void FillMusic() {
    music = Mix_LoadMUS("sdltest/music.ogg");
    Mix_PlayMusic(music, 0);
}

void FillEverySlot() {
    FillFromThePictureScreen();
    PlaySample("data/kck1.wav");
    PlaySample("data/snr1.wav");
    FillMusic();
}

struct ShutdownCase {
    const char *name;
    void (*fill)();
    bool picture, rotated, sample, music; // the slots the filling leaves full
    const char *releases; // what Shutdown must do, one call a line, as a regular expression
};

void PrintTo(const ShutdownCase &shutdown, std::ostream *os) {
    *os << shutdown.name;
}

// The sample chunk with the chunks it replaced, in any order, each once.
#define CHUNKS "(Mix_FreeChunk earlier\n)*Mix_FreeChunk sampleChunk\n(Mix_FreeChunk earlier\n)*"
#define TEARDOWN "Mix_CloseAudio\nTTF_CloseFont font\nTTF_Quit\nSDL_Quit\n"

const ShutdownCase kShutdownCases[] = {
    {"every_slot_filled", FillEverySlot, true, true, true, true,
     "SDL_FreeSurface imageSurface\nSDL_FreeSurface rotatedSurface\n" CHUNKS
     "Mix_FreeMusic music\n" TEARDOWN},
    {"after_the_pad", FillFromThePad, true, false, true, false,
     "SDL_FreeSurface imageSurface\n" CHUNKS TEARDOWN},
    {"after_the_picture_screen", FillFromThePictureScreen, true, true, false, false,
     "SDL_FreeSurface imageSurface\nSDL_FreeSurface rotatedSurface\n" TEARDOWN},
    {"music_alone", FillMusic, false, false, false, true, "Mix_FreeMusic music\n" TEARDOWN},
    {"empty_slots", FillNothing, false, false, false, false, TEARDOWN},
};

#undef CHUNKS
#undef TEARDOWN

class ShuttingDown : public ::testing::Test, public ::testing::WithParamInterface<ShutdownCase> {
  protected:
    void SetUp() override {
        EnterDist();
        Reset();
    }
};

TEST_P(ShuttingDown, ReleasesEveryHeldSlotInOrderThenEnds) {
    const ShutdownCase &shutdown = GetParam();
    EXPECT_EXIT(
        {
            shutdown.fill();
            const bool filledAsExpected = (imageSurface != nullptr) == shutdown.picture &&
                                          (rotatedSurface != nullptr) == shutdown.rotated &&
                                          (sampleChunk != nullptr) == shutdown.sample &&
                                          (music != nullptr) == shutdown.music && font != nullptr;
            if (!filledAsExpected) {
                std::fprintf(stderr, "the slots were not filled as the case says\n");
                std::exit(4);
            }
            Reset();
            RememberSlots();
            ReportReleasesAtExit();
            Shutdown();
        },
        ::testing::ExitedWithCode(0),
        std::string("chunks left when the audio closed: 0\n.*calls until exit:\n") +
            shutdown.releases + "end of calls\n");
}

INSTANTIATE_TEST_SUITE_P(FilledSlots, ShuttingDown, ::testing::ValuesIn(kShutdownCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
