// The drum pad driven through SDL's event queue, frame by frame, with the real mixer behind it.
#include "harness.h"
#include "pad/pad.h"

#include <SDL_image.h>

#include <cstring>
#include <optional>
#include <string>

using namespace harness;

namespace {

// Drives the drum pad through scripted batches of SDL events and checks what each captured frame
// shows and which chunks are on the mixer's channels at that moment. The fixture silences the
// mixer and resets the harness around each test, and its Run passes the batches to Script, lets
// RunDrumPad consume them and returns the captured Frames. Frame 0 is therefore the pad before any
// event, and frame n shows the effect of batch n. Two tables of controls feed the parameterised
// tests, while the remaining tests cover quitting, ignored events, full channels, absent files,
// chunk lifetime and shutdown.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

constexpr Sint16 kLabelX = 140;
constexpr Sint16 kLabelY = 154;
const SDL_Event kQuit = PressKey(SDLK_x);

// The label area of `after` is that of `before` with `label` written there.
void ExpectLabel(const Frame &before, const Frame &after, const char *label) {
    ExpectTextAt(before, after, label, kLabelX, kLabelY);
}

// Compares contents rather than pointers, and checks the length first so that memcmp cannot run
// past the chunk. A failed ASSERT returns only from this helper; the calling test carries on.
void ExpectPlaying(const Mix_Chunk *chunk, const char *sampleFile) {
    ASSERT_NE(chunk, nullptr);
    const std::vector<Uint8> audio = WavAudio(DistFolder() / sampleFile);
    ASSERT_FALSE(audio.empty());
    ASSERT_EQ(chunk->alen, audio.size()) << sampleFile;
    EXPECT_EQ(std::memcmp(chunk->abuf, audio.data(), audio.size()), 0) << sampleFile;
}

class DrumPad : public ::testing::Test {
  protected:
    void SetUp() override {
        EnterDist();
        // A sample still sounding from an earlier test would otherwise appear in this test's
        // `playing` lists and take up a channel.
        Mix_HaltChannel(-1);
        Reset();
    }
    void TearDown() override { Mix_HaltChannel(-1); }

    // Pushes each batch after a frame, then the quit key after the next.
    static const std::vector<Frame> &Run(std::vector<std::vector<SDL_Event>> batches) {
        // The quit key forms a batch of its own, so n batches give n + 1 frames: one batch gives
        // two, and an empty list gives just the opening frame.
        batches.push_back({kQuit});
        Script(std::move(batches), kQuit);
        RunDrumPad();
        return Frames();
    }
};

struct PadCase {
    SDL_Event event;
    // Also becomes the test's name suffix, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    const char *label;
    const char *sample; // null when the control plays nothing
};

// GoogleTest finds this overload by argument type and prints the name in place of the struct's raw
// bytes.
void PrintTo(const PadCase &pad, std::ostream *os) {
    *os << pad.name;
}

// Written out from what the player sees and hears, not copied from the program's tables.
const PadCase kPadCases[] = {
    {PressButton(0), "button_up", "Joystick UP", nullptr},
    {PressButton(2), "button_left", "Joystick LEFT", nullptr},
    {PressButton(4), "button_down", "Joystick DOWN", nullptr},
    {PressButton(6), "button_right", "Joystick RIGHT", nullptr},
    {PressButton(9), "button_select", "Button SELECT", nullptr},
    {PressButton(10), "button_r", "Ride 1", "data/rid1.wav"},
    {PressButton(11), "button_l", "HiHat 1", "data/hih1.wav"},
    {PressButton(12), "button_a", "Crash 1", "data/crs1.wav"},
    {PressButton(13), "button_b", "Snare 2", "data/snr2.wav"},
    {PressButton(14), "button_y", "Snare 1", "data/snr1.wav"},
    {PressButton(15), "button_x", "Kick 1", "data/kck1.wav"},
    {PressButton(16), "button_volume_up", "High Tom 2", "data/tom2.wav"},
    {PressButton(17), "button_volume_down", "High Tom 1", "data/tom1.wav"},
    {PressButton(18), "button_stick", "Joystick BUTTON", nullptr},
    {PressKey(SDLK_a), "key_a", "Crash 1", "data/crs1.wav"},
    {PressKey(SDLK_c), "key_c", "Tom 1", "data/tom1.wav"},
    {PressKey(SDLK_d), "key_d", "Snare 2", "data/snr2.wav"},
    {PressKey(SDLK_e), "key_e", "Ride 1", "data/rid1.wav"},
    {PressKey(SDLK_f), "key_f", "Joystick BUTTON", nullptr},
    {PressKey(SDLK_q), "key_q", "HiHat 2", "data/hih1.wav"},
    {PressKey(SDLK_s), "key_s", "kick 1]", "data/kck1.wav"},
    {PressKey(SDLK_v), "key_v", "Tom 2", "data/tom2.wav"},
    {PressKey(SDLK_w), "key_w", "Snare 1", "data/snr1.wav"},
    {PressKey(SDLK_z), "key_z", "Button SELECT", nullptr},
    {PressKey(SDLK_UP), "key_up", "Joystick UP", nullptr},
    {PressKey(SDLK_DOWN), "key_down", "Joystick DOWN", nullptr},
    {PressKey(SDLK_RIGHT), "key_right", "Joystick RIGHT", nullptr},
    {PressKey(SDLK_LEFT), "key_left", "Joystick LEFT", nullptr},
};

class PadControl : public DrumPad, public ::testing::WithParamInterface<PadCase> {};

TEST_P(PadControl, ShowsItsLabelOnTheNextFrameAndPlaysItsSample) {
    const PadCase &pad = GetParam();
    const auto &frames = Run({{pad.event}});
    ASSERT_EQ(frames.size(), 2u);
    ExpectLabel(frames[0], frames[1], pad.label);
    if (pad.sample) {
        // Exactly one channel: a control that triggered its sample twice would fail here even
        // though the right sound is heard.
        ASSERT_EQ(frames[1].playing.size(), 1u);
        ExpectPlaying(frames[1].playing[0], pad.sample);
    } else {
        EXPECT_TRUE(frames[1].playing.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, PadControl, ::testing::ValuesIn(kPadCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DrumPad, StartsWithAnEmptyLabelOverThePicture) {
    const auto &frames = Run({});
    ASSERT_EQ(frames.size(), 1u);
    SDL_Surface *decoded = IMG_Load("drum.bmp");
    ASSERT_NE(decoded, nullptr);
    // Converting to the screen's own format lets the 16-bit pixels be compared for equality, with
    // any rounding of colours already applied to both sides.
    SDL_Surface *picture = SDL_ConvertSurface(decoded, screen->format, SDL_SWSURFACE);
    SDL_FreeSurface(decoded);
    // The pixels may be read only while the surface is locked. Pitch is in bytes, so the loop
    // halves it to step whole rows of 16-bit pixels, including any padding.
    SDL_LockSurface(picture);
    int differing = 0;
    // Everything below the title up to the exit hint is picture, the label being a space.
    for (int y = 110; y < 210; ++y)
        for (int x = 0; x < kWidth; ++x)
            differing += frames[0].At(x, y) !=
                         static_cast<const Uint16 *>(picture->pixels)[y * picture->pitch / 2 + x];
    SDL_UnlockSurface(picture);
    SDL_FreeSurface(picture);
    EXPECT_EQ(differing, 0);
}

TEST_F(DrumPad, QuitControlsEndThePadWithoutAnotherFrame) {
    for (const SDL_Event &quit : {PressButton(ButtonStart), PressKey(SDLK_x)}) {
        Script({{quit}}, kQuit);
        RunDrumPad();
        // Reset is not called between the two passes, so the test relies on Frames holding the
        // latest run alone.
        EXPECT_EQ(Frames().size(), 1u);
    }
}

TEST_F(DrumPad, EventsQueuedAfterQuitAreStillHandled) {
    for (const SDL_Event &quit : {PressButton(ButtonStart), PressKey(SDLK_x)}) {
        // Without this, the kick left on channel 0 by the first pass could satisfy the second
        // pass's check, or push its hit to another channel.
        Mix_HaltChannel(-1);
        Script({{quit, PressButton(ButtonX)}}, kQuit);
        RunDrumPad();
        EXPECT_EQ(Frames().size(), 1u);
        // No frame follows the quit event, so there is no `playing` list to look in and the mixer
        // is asked directly.
        ASSERT_EQ(Mix_Playing(0), 1);
        ExpectPlaying(Mix_GetChunk(0), "data/kck1.wav");
    }
}

TEST_F(DrumPad, IgnoresReleasesUnnamedControlsAndForeignEvents) {
    // The last three entries are buttons numbered like key symbols (SDLK_a is 97), the reverse of
    // the mix-up that the loop below tries.
    std::vector<SDL_Event> ignored = {
        ReleaseKey(SDLK_s),  ReleaseButton(ButtonX), PressKey(SDLK_CLEAR), PressKey(SDLK_ESCAPE),
        MouseDown(),         QuitRequest(),          PressButton(1),       PressButton(3),
        PressButton(5),      PressButton(7),         PressButton(19),      PressButton(SDLK_s),
        PressButton(SDLK_a), PressButton(SDLK_x)};
    // Key symbols that share a number with a button must not act as that button.
    for (int symbol : {0, 2, 4, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18})
        ignored.push_back(PressKey(static_cast<SDLKey>(symbol)));
    const auto &frames = Run({ignored});
    // Two frames also prove that nothing in the batch, QuitRequest included, ended the pad early.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].pixels, frames[0].pixels);
    EXPECT_TRUE(frames[1].playing.empty());
}

struct HeldPad {
    const char *name;
    SDL_Event press, release;
    const char *label;
    const char *sample;
};

void PrintTo(const HeldPad &held, std::ostream *os) {
    *os << held.name;
}

const HeldPad kHeldPads[] = {
    {"key_s", PressKey(SDLK_s), ReleaseKey(SDLK_s), "kick 1]", "data/kck1.wav"},
    {"button_x", PressButton(ButtonX), ReleaseButton(ButtonX), "Kick 1", "data/kck1.wav"},
    {"key_a", PressKey(SDLK_a), ReleaseKey(SDLK_a), "Crash 1", "data/crs1.wav"},
    {"button_l", PressButton(ButtonL), ReleaseButton(ButtonL), "HiHat 1", "data/hih1.wav"},
};

class PadHeld : public DrumPad, public ::testing::WithParamInterface<HeldPad> {};

// A control held down over several frames is one hit: one sample read and played, whatever
// the frames between the press and the release; the keyboard does not repeat keys held down.
TEST_P(PadHeld, PlaysOneHit) {
    const HeldPad &held = GetParam();
    // Six batches and the quit key make seven frames. The empty batches are frames that pass with
    // the control still down, and the release shows in frame 5.
    const auto &frames = Run({{held.press}, {}, {}, {}, {held.release}, {}});
    ASSERT_EQ(frames.size(), 7u);
    // The count covers the whole run, so a second read on a later frame or at the release would
    // show up.
    EXPECT_EQ(CountCalls("Mix_LoadWAV_RW"), 1);
    ASSERT_EQ(frames[1].playing.size(), 1u);
    ExpectPlaying(frames[1].playing[0], held.sample);
    // Zero is allowed here because a short sample may finish before the later frames.
    for (size_t frame = 2; frame < frames.size(); ++frame)
        EXPECT_LE(frames[frame].playing.size(), 1u) << "frame " << frame;
    ExpectLabel(frames[0], frames.back(), held.label);
    // Starting from -1 means the check on the delay cannot pass on a value that was never filled
    // in; SDL reports a delay of 0 when repeat is off.
    int delay = -1, interval = -1;
    SDL_GetKeyRepeat(&delay, &interval);
    EXPECT_EQ(delay, 0) << "key repeat is on";
}

INSTANTIATE_TEST_SUITE_P(KeysAndButtons, PadHeld, ::testing::ValuesIn(kHeldPads),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DrumPad, ShowsTheLastControlHandledBeforeTheFrame) {
    const auto &frames = Run({{PressButton(ButtonX), PressKey(SDLK_w), PressButton(ButtonSelect)}});
    ASSERT_EQ(frames.size(), 2u);
    ExpectLabel(frames[0], frames[1], "Button SELECT");
    // The label keeps only the last control, but sounds add up: kick and snare play on two
    // channels, and SELECT adds none.
    EXPECT_EQ(frames[1].playing.size(), 2u);
}

TEST_F(DrumPad, NinthQuickHitIsDroppedWhileEightSound) {
    const auto &frames = Run({std::vector<SDL_Event>(9, PressButton(ButtonA))});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].playing.size(), 8u);
    // sampleChunk is the chunk loaded for the latest hit, here the ninth, so finding it on a
    // channel would mean that it had displaced another hit.
    for (const Mix_Chunk *chunk : frames[1].playing)
        EXPECT_NE(chunk, sampleChunk) << "the ninth hit found a channel";
}

TEST_F(DrumPad, MissingSampleChangesTheLabelAndOtherPadsStillPlay) {
    // Only the working folder changes: ExpectPlaying still reads its reference from DistFolder(),
    // and the next test's SetUp enters the usual folder again.
    EnterDistCopyWithout({"data/snr1.wav"});
    const auto &frames = Run({{PressButton(ButtonY)}, {PressButton(ButtonX)}});
    ASSERT_EQ(frames.size(), 3u);
    ExpectLabel(frames[0], frames[1], "Snare 1");
    EXPECT_TRUE(frames[1].playing.empty());
    ASSERT_EQ(frames[2].playing.size(), 1u);
    ExpectPlaying(frames[2].playing[0], "data/kck1.wav");
}

TEST_F(DrumPad, MissingPictureLeavesAWhiteFrameWithItsTexts) {
    EnterDistCopyWithout({"drum.bmp"});
    const auto &frames = Run({{PressButton(ButtonX)}});
    ASSERT_EQ(frames.size(), 2u);
    const Uint16 white = static_cast<Uint16>(SDL_MapRGB(screen->format, 255, 255, 255));
    int nonWhite = 0, titleInk = 0;
    // Rows 110 to 149 lie below the title and stop short of the label at y = 154, so without the
    // picture they must be plain white.
    for (int y = 110; y < 150; ++y)
        for (int x = 0; x < kWidth; ++x)
            nonWhite += frames[0].At(x, y) != white;
    for (int y = 88; y < 104; ++y)
        for (int x = 50; x < kWidth; ++x)
            titleInk += frames[0].At(x, y) != white;
    EXPECT_EQ(nonWhite, 0);
    // A minimum amount of ink rather than an exact image: enough to show that the title is still
    // drawn.
    EXPECT_GT(titleInk, 200);
    ExpectLabel(frames[0], frames[1], "Kick 1");
    EXPECT_EQ(frames[1].playing.size(), 1u);
}

// However long the pad is played, the chunks of finished hits are freed, and never one that a
// channel still plays.
TEST_F(DrumPad, ReclaimsFinishedChunksAndNeverOneStillPlaying) {
    std::vector<std::vector<SDL_Event>> hits;
    // One hit per batch spreads the 120 hits over 121 frames, alternating two samples, so that
    // some finish while others start.
    for (int i = 0; i < 120; ++i)
        hits.push_back({PressButton(i % 2 ? ButtonL : ButtonB)});
    Run(hits);
    EXPECT_LE(LiveChunks(), 9); // one per channel, and the one in the slot
    // Every channel must fall silent first, so that the next hit finds all the old chunks finished
    // and leaves only its own alive.
    while (Mix_Playing(-1))
        SDL_Delay(10);
    Run({{PressButton(ButtonL)}});
    EXPECT_EQ(LiveChunks(), 1);
    EXPECT_EQ(ChunksFreedWhilePlaying(), 0);
}

TEST_F(DrumPad, ShutdownReleasesEveryChunkBeforeClosingAudioAndExitsZero) {
    // The statement runs in a child process, so closing the audio there leaves this process's
    // mixer usable for later tests. Shutdown has to exit by itself, since returning from the
    // statement fails the test. The text is matched against the child's standard error.
    EXPECT_EXIT(
        {
            Run({std::vector<SDL_Event>(9, PressButton(ButtonA)), {PressButton(ButtonL)}});
            Shutdown();
        },
        ::testing::ExitedWithCode(0), "chunks left when the audio closed: 0\n");
}

TEST_F(DrumPad, ShutdownWithEmptySlotsExitsZero) {
    EXPECT_EXIT(Shutdown(), ::testing::ExitedWithCode(0), "chunks left when the audio closed: 0\n");
}

} // namespace
