// The self-test screens driven through SDL's event queue, frame by frame, with the real mixer
// and the shipped media behind them.
#include "harness.h"
#include "selftest/selftest.h"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace harness;

namespace {

// Registered by a static initializer, so the environment is in place before main runs the tests.
// GoogleTest takes ownership of the object and deletes it, so nothing here may.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

constexpr SDL_Color kBlack{0, 0, 0, 0};

// Shared base of the fixtures below. Parameterized fixtures derive from it together with
// WithParamInterface, so SetUp and the helpers are the same for plain and parameterized tests.
class SelfTest : public ::testing::Test {
  protected:
    // Sound left over from one test must not reach the next, since several tests check whether
    // something is playing. Channel -1 means every mixing channel; music is separate from the
    // channels and needs its own halt.
    void SetUp() override {
        EnterDist();
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        Reset();
    }

    // Runs `screen` with each batch pushed after a frame; `quit` ends a screen that overruns.
    template <typename Screen>
    static const std::vector<Frame> &RunScreen(Screen screen,
                                               std::vector<std::vector<SDL_Event>> batches,
                                               SDL_Event quit = PressKey(SDLK_x)) {
        // The script has to be in place before the screen is called, because a screen runs its own
        // loop and returns only once an event makes it leave. The result is a reference to what
        // Frames() holds, not a copy.
        Script(std::move(batches), quit);
        screen();
        return Frames();
    }

    // The music player's controls as the mixer was asked to carry them out, in order.
    static std::vector<std::string> MusicControlCalls() {
        // Recorded calls carry their arguments, as in "Mix_VolumeMusic 110", so each name is
        // matched as a prefix: rfind with position 0 can match only at the start. None of the four
        // names is a prefix of another, so a call is added once, and walking the calls in the
        // outer loop keeps their order.
        std::vector<std::string> controls;
        for (const std::string &call : Calls())
            for (const char *control :
                 {"Mix_PauseMusic", "Mix_ResumeMusic", "Mix_RewindMusic", "Mix_VolumeMusic"})
                if (call.rfind(control, 0) == 0)
                    controls.push_back(call);
        return controls;
    }

    // The comparison covers every recorded puts line, so an extra line fails as surely as an
    // absent one. For "TestInput" the first must be "puts: TestInput function started." A test
    // that runs several screens therefore calls Reset before each run.
    static void ExpectScreenLines(const char *name) {
        const std::string prefix = std::string("puts: ") + name;
        EXPECT_EQ(
            CallsStartingWith("puts: "),
            (std::vector<std::string>{prefix + " function started.", prefix + " function ended."}));
    }
};

// Presses the given event into the queue from another thread after a delay, unless the test
// is done first; tells whether it did.
class DelayedPress {
  public:
    // The lambda keeps a pointer to this object, which must stay where it is while the thread
    // runs. The atomic and thread members rule out copying it.
    DelayedPress(SDL_Event event, std::chrono::milliseconds delay)
        : thread_([this, event, delay] {
              const auto until = std::chrono::steady_clock::now() + delay;
              // Sleeping in steps of a millisecond lets the destructor stop the thread almost at
              // once instead of sitting out the whole delay.
              while (!done_ && std::chrono::steady_clock::now() < until)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              // The loop ends either because the time is up or because the test is done; in the
              // second case a press would land in the queue of whatever runs next.
              if (done_)
                  return;
              // Captured values are const inside the lambda, while SDL_PushEvent takes a pointer
              // to a modifiable event.
              SDL_Event copy = event;
              // Set before the push, because the waiting thread can wake and ask Pressed() as soon
              // as the event is in the queue. Set afterwards, it could still read false for a
              // press that did end the wait.
              pressed_ = true;
              SDL_PushEvent(&copy);
          }) {}
    // The flag has to be raised before the join, or the join would last until the delay ran out
    // and the press was made. The join itself is required: destroying a std::thread that is still
    // joinable terminates the program.
    ~DelayedPress() {
        done_ = true;
        thread_.join();
    }
    // Read after a wait returns: false means the wait ended by itself, true that this press was
    // already on its way.
    bool Pressed() const { return pressed_; }

  private:
    // Members are initialized in the order they are declared, so both flags must stay above
    // thread_. The thread starts running in its constructor and reads done_ straight away.
    std::atomic<bool> done_{false}, pressed_{false};
    std::thread thread_;
};

// ---- WaitForAnyPress ----

TEST_F(SelfTest, WaitForAnyPressEndsOnAnyKeyOrButtonAlreadyQueued) {
    // Buttons 1 and 200 have no entry in kNamedControls below: the wait accepts a button by its
    // kind of event, whatever its number.
    const SDL_Event presses[] = {PressKey(SDLK_a), PressKey(SDLK_x), PressKey(SDLK_F1),
                                 PressButton(1),   PressButton(8),   PressButton(18),
                                 PressButton(200)};
    for (const SDL_Event &press : presses) {
        // The press sits in the middle on purpose: the wait has to pass over the release and the
        // mouse event before it, and still take the close request behind it before returning.
        SDL_Event queued[] = {ReleaseKey(SDLK_a), MouseDown(), press, QuitRequest()};
        for (SDL_Event &event : queued)
            SDL_PushEvent(&event);
        // Without this a wait that overlooks the press would hang the whole run. After three
        // seconds the space key ends it, and Pressed() turns the hang into a failed expectation. A
        // new watchdog is made for each press and stopped at the end of the round.
        const DelayedPress watchdog(PressKey(SDLK_SPACE), std::chrono::seconds(3));
        WaitForAnyPress();
        EXPECT_FALSE(watchdog.Pressed()) << "the queued press did not end the wait";
        SDL_Event left;
        // SDL_PollEvent returns 1 and removes an event if there is one, so 0 means that nothing
        // was left.
        EXPECT_EQ(SDL_PollEvent(&left), 0) << "the wait returned before the queue was empty";
    }
}

TEST_F(SelfTest, WaitForAnyPressIgnoresReleasesMouseAndCloseRequests) {
    SDL_Event queued[] = {ReleaseKey(SDLK_a), ReleaseButton(3), MouseDown(), QuitRequest()};
    for (SDL_Event &event : queued)
        SDL_PushEvent(&event);
    // This is the only event here that may end the wait. If the wait returns while Pressed() is
    // still false, one of the four queued events was taken for a press.
    const DelayedPress later(PressButton(ButtonA), std::chrono::milliseconds(200));
    WaitForAnyPress();
    EXPECT_TRUE(later.Pressed()) << "the wait ended without a press";
}

class WaitForAnyPressLeaving : public SelfTest, public ::testing::WithParamInterface<SDLKey> {};

TEST_P(WaitForAnyPressLeaving, EndsTheProgramThroughShutdown) {
    // EXPECT_EXIT runs the block in a child process, so the exit does not end the test program.
    // Code 3 marks a wait that returned; passing needs code 0 and the chunk line in the child's
    // error output, so a bare exit without closing the audio would fail too.
    EXPECT_EXIT(
        {
            SDL_Event press = PressKey(GetParam());
            SDL_PushEvent(&press);
            WaitForAnyPress();
            std::fprintf(stderr, "the wait returned\n");
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "chunks left when the audio closed: 0\n");
}

INSTANTIATE_TEST_SUITE_P(ClearOrEscape, WaitForAnyPressLeaving,
                         ::testing::Values(SDLK_CLEAR, SDLK_ESCAPE));

// With the module playing, the screen's wait ends the program as any wait does: the module is
// released by Shutdown, before the audio device closes, and the screen never says it ended.
class ModuleScreenLeaving : public SelfTest, public ::testing::WithParamInterface<SDLKey> {};

TEST_P(ModuleScreenLeaving, EndsTheProgramThroughShutdownWhichFreesTheModule) {
    // The expected text is one unbroken run of lines from the header to "end of calls", so an
    // extra, absent or reordered call breaks the match. It is a regular expression, hence the
    // escaped dots in the puts line.
    EXPECT_EXIT(
        {
            ReportReleasesAtExit();
            RunScreen(TestSDLMixerMOD, {{PressKey(GetParam())}});
            std::fprintf(stderr, "the screen returned\n");
            std::exit(3);
        },
        ::testing::ExitedWithCode(0),
        "calls until exit:\n"
        "puts: TestSDLMixerMOD function started\\.\n"
        "Mix_PlayMusic 0\n"
        "Mix_FreeMusic music\n"
        "Mix_CloseAudio\n"
        "TTF_CloseFont font\n"
        "TTF_Quit\n"
        "SDL_Quit\n"
        "end of calls\n");
}

INSTANTIATE_TEST_SUITE_P(ClearOrEscape, ModuleScreenLeaving,
                         ::testing::Values(SDLK_CLEAR, SDLK_ESCAPE));

// ---- TestSDLTTF ----

TEST_F(SelfTest, FontScreenWritesItsLinesInFourColoursAndWaits) {
    const auto &frames = RunScreen(TestSDLTTF, {{PressButton(5)}});
    // ASSERT leaves the test on failure, where EXPECT would carry on and index a frame that does
    // not exist. The tests below guard their indexing in the same way.
    ASSERT_EQ(frames.size(), 1u);
    // The first three lines are red, green and blue, 12 rows apart; the last names no colour and
    // takes the default. Comparing whole frames also catches anything drawn elsewhere.
    const Frame expected = WithTexts(WhiteFrame(), {{"SDL_TTF Test", 0, 20, {255, 0, 0, 0}},
                                                    {"SDL_TTF Test", 0, 32, {0, 255, 0, 0}},
                                                    {"SDL_TTF Test", 0, 44, {0, 0, 255, 0}},
                                                    {"Press any key to continue", 0, 215}});
    EXPECT_EQ(frames[0].pixels, expected.pixels);
    ExpectScreenLines("TestSDLTTF");
}

// ---- TestSDLImage ----

// The picture in the screen's format, as the screen converts it.
SDL_Surface *Converted(const char *path) {
    // Returns null when the picture cannot be loaded or converted. Otherwise the caller owns the
    // result and frees it with SDL_FreeSurface; the decoded original is freed here because the
    // conversion makes a new surface.
    SDL_Surface *decoded = IMG_Load(path);
    if (!decoded)
        return nullptr;
    SDL_Surface *converted = SDL_ConvertSurface(decoded, screen->format, SDL_SWSURFACE);
    SDL_FreeSurface(decoded);
    return converted;
}

Uint16 PixelOf(SDL_Surface *surface, int x, int y) {
    // The pitch is in bytes and may include padding, so it is halved to step over rows of two-byte
    // pixels. With a pitch of 68, the pixel at (3, 2) has index 2 * 68 / 2 + 3 = 71. This holds
    // for 16-bit surfaces only, and the coordinates are not checked.
    return static_cast<const Uint16 *>(surface->pixels)[y * surface->pitch / 2 + x];
}

// Counts where the frame at (x, y) differs from `picture`; keyed, magenta must show white.
int DifferencesFromPicture(const Frame &frame, SDL_Surface *picture, int x, int y, bool keyed,
                           int *seeThrough = nullptr) {
    // Both colours are mapped through the screen's format, the one Converted uses, so they can be
    // compared with raw pixel values.
    const Uint16 magenta = static_cast<Uint16>(SDL_MapRGB(screen->format, 255, 0, 255));
    const Uint16 white = static_cast<Uint16>(SDL_MapRGB(screen->format, 255, 255, 255));
    int differing = 0;
    for (int row = 0; row < picture->h; ++row)
        for (int column = 0; column < picture->w; ++column) {
            const Uint16 source = PixelOf(picture, column, row);
            // A magenta pixel counts as a hole only when the picture was drawn keyed; drawn
            // opaque, it must appear in the frame as magenta.
            const bool hidden = keyed && source == magenta;
            if (hidden && seeThrough)
                ++*seeThrough;
            // The comparison yields 0 or 1, so the sum is the number of wrong pixels. Holes are
            // added to the caller's counter, which has to start at zero.
            differing += frame.At(x + column, y + row) != (hidden ? white : source);
        }
    return differing;
}

TEST_F(SelfTest, PictureScreenShowsEachFormatOpaqueAndKeyedAndARotatedCopy) {
    const auto &frames = RunScreen(TestSDLImage, {{PressKey(SDLK_a)}});
    ASSERT_EQ(frames.size(), 1u);
    // Loaded afresh from the files, so that the frame is compared with the pictures themselves and
    // not with surfaces the screen prepared.
    SDL_Surface *png = Converted("sdltest/sdltest.png");
    SDL_Surface *bmp = Converted("sdltest/sdltest.bmp");
    SDL_Surface *jpg = Converted("sdltest/sdltest.jpg");
    ASSERT_TRUE(png && bmp && jpg);
    int pngHoles = 0, bmpHoles = 0;
    EXPECT_EQ(DifferencesFromPicture(frames[0], png, 4, 5, false), 0);
    EXPECT_EQ(DifferencesFromPicture(frames[0], png, 39, 5, true, &pngHoles), 0);
    EXPECT_EQ(DifferencesFromPicture(frames[0], bmp, 4, 40, false), 0);
    EXPECT_EQ(DifferencesFromPicture(frames[0], bmp, 40, 40, true, &bmpHoles), 0);
    EXPECT_EQ(DifferencesFromPicture(frames[0], jpg, 5, 75, false), 0);
    // A picture without magenta would make the keyed comparison the same as the opaque one and
    // prove nothing about transparency, so both must have holes.
    EXPECT_GT(pngHoles, 0);
    EXPECT_GT(bmpHoles, 0);

    // The screen leaves its rotated copy in this global after it returns, and the size of the area
    // examined below comes from it.
    ASSERT_NE(rotatedSurface, nullptr);
    EXPECT_EQ(rotatedSurface->w, 2 * bmp->h); // turned a quarter and doubled
    EXPECT_EQ(rotatedSurface->h, 2 * bmp->w);
    const Uint16 magenta = static_cast<Uint16>(SDL_MapRGB(screen->format, 255, 0, 255));
    const Uint16 white = static_cast<Uint16>(SDL_MapRGB(screen->format, 255, 255, 255));
    // The rotated copy is checked by its colours and not pixel by pixel. No magenta may show, and
    // white must show where the background comes through.
    int magentaShown = 0, whiteShown = 0;
    for (int y = 110; y < 110 + rotatedSurface->h; ++y)
        for (int x = 5; x < 5 + rotatedSurface->w; ++x) {
            magentaShown += frames[0].At(x, y) == magenta;
            whiteShown += frames[0].At(x, y) == white;
        }
    EXPECT_EQ(magentaShown, 0);
    // Doubling both sides gives about four times the area: 100 holes in the bitmap become about
    // 400 white pixels, and the test asks only for more than 100.
    EXPECT_GT(whiteShown, bmpHoles); // the keyed areas, twice as large

    // Everywhere right of the pictures, and below them, the frame is its captions on white.
    const Frame captions = WithTexts(WhiteFrame(), {{"PNG Image: Normal/Transparent", 85, 16},
                                                    {"BMP Image: Normal/Transparent", 85, 50},
                                                    {"JPG Image: Normal", 85, 86},
                                                    {"BMP Image: RotoZoom", 85, 135},
                                                    {"Press any key to continue", 0, 215}});
    // Mismatches are counted so that a misplaced caption gives one failure instead of one for each
    // pixel. The area with the pictures is left out because the expected frame contains none.
    int captionDifferences = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (x >= 80 || y >= 180)
                captionDifferences += frames[0].At(x, y) != captions.At(x, y);
    EXPECT_EQ(captionDifferences, 0) << "a caption is missing or misplaced";
    for (SDL_Surface *surface : {png, bmp, jpg})
        SDL_FreeSurface(surface);
    ExpectScreenLines("TestSDLImage");
}

TEST_F(SelfTest, PictureScreenSkipsAPictureThatCannotBeRead) {
    EnterDistCopyWithout({"sdltest/sdltest.png"});
    const auto &frames = RunScreen(TestSDLImage, {{PressKey(SDLK_a)}});
    ASSERT_EQ(frames.size(), 1u);
    const Frame white = WhiteFrame();
    // The area covers both places where the PNG is normally drawn, opaque from x = 4 and keyed
    // from x = 39. It must stay background, and the first wrong pixel ends the test.
    for (int y = 5; y < 37; ++y)
        for (int x = 4; x < 71; ++x)
            ASSERT_EQ(frames[0].At(x, y), white.At(x, y)) << "at " << x << "," << y;
    SDL_Surface *bmp = Converted("sdltest/sdltest.bmp");
    ASSERT_NE(bmp, nullptr);
    // The bitmap in its usual place shows that the screen carried on past the unreadable file and
    // did not move the other pictures up.
    EXPECT_EQ(DifferencesFromPicture(frames[0], bmp, 4, 40, false), 0);
    SDL_FreeSurface(bmp);
}

// ---- TestInput ----

struct NamedControl {
    SDL_Event event;
    const char *name;
};

// GoogleTest finds this overload through the parameter's type and uses it in its messages; without
// it the struct would be printed as raw bytes. The other PrintTo functions below serve the same
// purpose.
void PrintTo(const NamedControl &control, std::ostream *os) {
    *os << control.name;
}

// The fourteen buttons come first, then the fourteen keys that stand in for them, in the same
// order of names. START and its key x are absent because they leave the screen instead of being
// named.
const NamedControl kNamedControls[] = {
    {PressButton(0), "Joystick UP"},        {PressButton(2), "Joystick LEFT"},
    {PressButton(4), "Joystick DOWN"},      {PressButton(6), "Joystick RIGHT"},
    {PressButton(9), "Button SELECT"},      {PressButton(10), "Button R"},
    {PressButton(11), "Button L"},          {PressButton(12), "Button A"},
    {PressButton(13), "Button B"},          {PressButton(14), "Button Y"},
    {PressButton(15), "Button X"},          {PressButton(16), "Volume UP"},
    {PressButton(17), "Volume DOWN"},       {PressButton(18), "Joystick BUTTON"},
    {PressKey(SDLK_UP), "Joystick UP"},     {PressKey(SDLK_LEFT), "Joystick LEFT"},
    {PressKey(SDLK_DOWN), "Joystick DOWN"}, {PressKey(SDLK_RIGHT), "Joystick RIGHT"},
    {PressKey(SDLK_z), "Button SELECT"},    {PressKey(SDLK_e), "Button R"},
    {PressKey(SDLK_q), "Button L"},         {PressKey(SDLK_a), "Button A"},
    {PressKey(SDLK_d), "Button B"},         {PressKey(SDLK_w), "Button Y"},
    {PressKey(SDLK_s), "Button X"},         {PressKey(SDLK_v), "Volume UP"},
    {PressKey(SDLK_c), "Volume DOWN"},      {PressKey(SDLK_f), "Joystick BUTTON"},
};

class InputScreen : public SelfTest, public ::testing::WithParamInterface<NamedControl> {};

TEST_P(InputScreen, NamesTheButtonPressedOrStoodInFor) {
    // The first frame is drawn before any event and serves as the plain background; the control's
    // name must appear in the second. The START in the second batch then ends the screen.
    const auto &frames = RunScreen(TestInput, {{GetParam().event}, {PressButton(ButtonStart)}});
    ASSERT_EQ(frames.size(), 2u);
    ExpectTextAt(frames[0], frames[1], GetParam().name, 0, 30);
}

INSTANTIATE_TEST_SUITE_P(EveryControl, InputScreen, ::testing::ValuesIn(kNamedControls));

TEST_F(SelfTest, InputScreenIgnoresUnnamedButtonsEscapeAndForeignEvents) {
    // PressButton(SDLK_a) is a button whose number equals the symbol of a key that has a name.
    // Button numbers and key symbols are separate ranges, and a screen that mixed them up would
    // name it.
    std::vector<SDL_Event> ignored = {
        PressButton(1),     PressButton(3),         PressButton(5),        PressButton(7),
        PressButton(19),    PressButton(SDLK_a),    PressKey(SDLK_ESCAPE), PressKey(SDLK_CLEAR),
        ReleaseKey(SDLK_a), ReleaseButton(ButtonA), MouseDown(),           QuitRequest()};
    // The reverse mix-up: button 12 is named "Button A", but a key with symbol 12 must not be.
    for (int symbol : {0, 2, 4, 8, 12, 15, 18}) // numbers of buttons, as key symbols
        ignored.push_back(PressKey(static_cast<SDLKey>(symbol)));
    const auto &frames = RunScreen(TestInput, {ignored, {PressKey(SDLK_x)}});
    ASSERT_EQ(frames.size(), 2u);
    // This alone would pass if both frames were wrong in the same way, so the first frame is also
    // compared with the plain screen.
    EXPECT_EQ(frames[1].pixels, frames[0].pixels);
    EXPECT_EQ(
        frames[0].pixels,
        WithTexts(WhiteFrame(), {{"Input Test", 0, 0}, {"Press START to exit", 0, 215}}).pixels);
}

TEST_F(SelfTest, InputScreenLeavesOnStartOrItsKeyWithoutAnotherFrame) {
    for (const SDL_Event &start : {PressButton(ButtonStart), PressKey(SDLK_x)}) {
        // Clears the previous round's frames and calls; otherwise the second round would count two
        // frames and four lines.
        Reset();
        const auto &frames = RunScreen(TestInput, {{start}});
        EXPECT_EQ(frames.size(), 1u);
        ExpectScreenLines("TestInput");
    }
}

// ---- TestSDLMixerWAV, TestSDLMixerMOD, TestSDLTimer ----

TEST_F(SelfTest, SoundScreenWaitsForTheSoundsEndAndAPressMadeMeanwhileCounts) {
    // The press is queued after the first frame, while the sound is still playing. It must not cut
    // the sound short, yet it has to be there for the wait after the second frame, as the script
    // holds no other press.
    const auto &frames = RunScreen(TestSDLMixerWAV, {{PressKey(SDLK_a)}});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].pixels, WithTexts(WhiteFrame(), {{"Playing a WAV", 0, 0}}).pixels);
    EXPECT_EQ(frames[1].pixels, WithTexts(WhiteFrame(), {{"Finished playing WAV", 0, 0},
                                                         {"Press any key to continue", 0, 215}})
                                    .pixels);
    EXPECT_TRUE(frames[1].playing.empty());
    ASSERT_NE(sampleChunk, nullptr);
    // Four bytes make one stereo sample of 16 bits, and 22050 of those make a second: 88200 bytes
    // give 22050 samples and so 1000 ms. Multiplying before the last division keeps the fraction
    // of a second.
    const Uint32 soundMs = sampleChunk->alen / 4 * 1000 / 22050;
    // The 50 ms are tolerance for the clock and the mixer's buffering. The arithmetic is unsigned,
    // so the sound must last at least that long.
    EXPECT_GE(frames[1].ticks - frames[0].ticks, soundMs - 50) << "finished before the sound";
    ExpectScreenLines("TestSDLMixerWAV");
}

TEST_F(SelfTest, SoundScreenWithoutItsSoundGoesStraightOn) {
    // With no sound to wait for, both frames are still drawn and the final wait still takes the
    // press.
    EnterDistCopyWithout({"sdltest/sound.wav"});
    const auto &frames = RunScreen(TestSDLMixerWAV, {{PressKey(SDLK_a)}});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(sampleChunk, nullptr);
}

TEST_F(SelfTest, ModuleScreenPlaysUntilAPressThenStopsAndEmptiesTheSlot) {
    const auto &frames = RunScreen(TestSDLMixerMOD, {{PressButton(ButtonB)}});
    ASSERT_EQ(frames.size(), 1u);
    // Read from the frame because the music has already stopped when the screen returns; the two
    // checks after it look at that later state.
    EXPECT_TRUE(frames[0].musicPlaying);
    EXPECT_EQ(music, nullptr);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_EQ(frames[0].pixels, WithTexts(WhiteFrame(), {{"Playing a .MOD file", 0, 0},
                                                         {"Press any key to stop playing", 0, 215}})
                                    .pixels);
    ExpectScreenLines("TestSDLMixerMOD");
}

TEST_F(SelfTest, TimerScreenCountsFiveSecondsAcrossTheTickCounterWrapping) {
    constexpr Uint32 start = 0xFFFFF000; // wraps 4096 ms in
    UseFakeTicks(start, 1);
    // The first batch is empty so that nothing is queued during the count; the press comes after
    // the second frame and ends the final wait.
    const auto &frames = RunScreen(TestSDLTimer, {{}, {PressKey(SDLK_a)}});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].pixels, WithTexts(WhiteFrame(), {{"Counting 5 seconds", 0, 0}}).pixels);
    EXPECT_EQ(frames[1].pixels, WithTexts(WhiteFrame(), {{"Counted 5 seconds", 0, 0},
                                                         {"Press any key to continue", 0, 215}})
                                    .pixels);
    // Unsigned subtraction gives the right span across the wrap: a final tick count of 904 minus
    // 0xFFFFF000 is 904 + 4096 = 5000. Comparing the tick values directly would put the end before
    // the start.
    const Uint32 elapsed = frames[1].ticks - start;
    EXPECT_GE(elapsed, 5000u);
    EXPECT_LE(elapsed, 5002u) << "the text changed late";
    ExpectScreenLines("TestSDLTimer");
}

// Events are left in the queue while the screen counts: a press made then is there for the
// final wait, which it ends at once.
TEST_F(SelfTest, TimerScreenReadsNoEventsWhileItCounts) {
    UseFakeTicks(1000, 1);
    // The watchdog runs on real time and the screen on fake ticks, so the five counted seconds
    // must pass in well under three real ones. It fires only if the final wait finds no press.
    const DelayedPress watchdog(PressKey(SDLK_SPACE), std::chrono::seconds(3));
    const auto &frames = RunScreen(TestSDLTimer, {{PressKey(SDLK_a)}});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(watchdog.Pressed()) << "the press made while counting was lost";
    const auto isEventRead = [](const std::string &call) {
        return call == "SDL_PollEvent" || call == "SDL_WaitEvent";
    };
    const auto &calls = Calls();
    // The first flip shows the counting text and the second the finished text, so the calls
    // between them are those made during the count.
    const auto counting = std::find(calls.begin(), calls.end(), "SDL_Flip");
    ASSERT_NE(counting, calls.end());
    // The search starts one past the first flip, or it would find the same one again. That step is
    // valid only because the assertion before it ruled out the end of the list.
    const auto counted = std::find(counting + 1, calls.end(), "SDL_Flip");
    ASSERT_NE(counted, calls.end());
    EXPECT_EQ(std::count_if(counting, counted, isEventRead), 0) << "events read while counting";
    // Shows that event reads do appear in the record; without this, the zero above could simply
    // mean that they were never recorded.
    EXPECT_GT(std::count_if(counted, calls.end(), isEventRead), 0) << "the final wait read none";
}

// ---- Music: the module once through, the players with a loop count of 1 ----

struct MusicStart {
    const char *name;
    void (*run)();
    SDL_Event leave;
    const char *playCall;
};

void PrintTo(const MusicStart &start, std::ostream *os) {
    *os << start.name;
}

const MusicStart kMusicStarts[] = {
    {"module", TestSDLMixerMOD, PressKey(SDLK_a), "Mix_PlayMusic 0"},
    {"ogg_player", TestSDLMixerOGG, PressKey(SDLK_x), "Mix_PlayMusic 1"},
    {"mp3_player", TestSDLMixerMP3, PressButton(ButtonStart), "Mix_PlayMusic 1"},
};

class MusicStarting : public SelfTest, public ::testing::WithParamInterface<MusicStart> {};

TEST_P(MusicStarting, PlaysWithItsLoopCount) {
    const auto &frames = RunScreen(GetParam().run, {{GetParam().leave}});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].musicPlaying);
    // The expected list has a single entry, so starting the music a second time fails as well as a
    // wrong loop count.
    EXPECT_EQ(CallsStartingWith("Mix_PlayMusic"), std::vector<std::string>{GetParam().playCall});
}

// The last argument builds the test names from the table. GoogleTest accepts only letters, digits
// and underscores there, and no duplicates, which limits what the `name` fields may hold.
INSTANTIATE_TEST_SUITE_P(EveryMusicScreen, MusicStarting, ::testing::ValuesIn(kMusicStarts),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Events queued after a quit control, on the screens that loop ----

struct AfterQuit {
    const char *name;
    void (*run)();
    const char *screenName;
    std::vector<SDL_Event> events;          // the quit control, then what follows it in the queue
    std::vector<std::string> musicControls; // what the mixer is asked to do meanwhile
    SDL_Event overrun;                      // ends the screen should it go on
};

void PrintTo(const AfterQuit &afterQuit, std::ostream *os) {
    *os << afterQuit.name;
}

// In the quit-chosen case, up wraps from item 1 to Quit, X chooses it, down wraps to item 1 and s
// does nothing there, so the choice must outlive the cursor's move. In the player cases the volume
// starts at 120: c lowers it to 110 even after START, and v is held at the limit but still sets
// 120.
const AfterQuit kAfterQuitCases[] = {
    {"input_start_then_a",
     TestInput,
     "TestInput",
     {PressButton(ButtonStart), PressButton(ButtonA), PressKey(SDLK_s)},
     {},
     PressKey(SDLK_x)},
    {"input_x_then_release_and_up",
     TestInput,
     "TestInput",
     {PressKey(SDLK_x), ReleaseKey(SDLK_x), PressKey(SDLK_UP)},
     {},
     PressKey(SDLK_x)},
    {"menu_escape_then_down_and_x",
     TestNewJoystick,
     "TestNewJoystick",
     {PressKey(SDLK_ESCAPE), PressKey(SDLK_DOWN), PressButton(ButtonX)},
     {},
     PressKey(SDLK_ESCAPE)},
    {"menu_quit_chosen_then_first_item_chosen",
     TestNewJoystick,
     "TestNewJoystick",
     {PressButton(ButtonUp), PressButton(ButtonX), PressKey(SDLK_DOWN), PressKey(SDLK_s)},
     {},
     PressKey(SDLK_ESCAPE)},
    {"ogg_start_then_volume_and_pause",
     TestSDLMixerOGG,
     "TestSDLMixerOGG",
     {PressButton(ButtonStart), PressKey(SDLK_c), PressButton(ButtonX)},
     {"Mix_VolumeMusic 110", "Mix_PauseMusic"},
     PressKey(SDLK_x)},
    {"mp3_escape_then_rewind_and_volume",
     TestSDLMixerMP3,
     "TestSDLMixerMP3",
     {PressKey(SDLK_ESCAPE), PressButton(ButtonB), PressKey(SDLK_v)},
     {"Mix_RewindMusic", "Mix_VolumeMusic 120"},
     PressKey(SDLK_x)},
};

class EventsAfterQuit : public SelfTest, public ::testing::WithParamInterface<AfterQuit> {};

// The quit flag is acted on only once the queue is empty: what follows the quit control is
// taken and handled like any event, it cannot undo the quit, and no frame is drawn after it.
TEST_P(EventsAfterQuit, AreTakenAndHandledAndTheScreenStillLeaves) {
    const AfterQuit &afterQuit = GetParam();
    // Everything goes into one batch, so the later events are already queued when the quit control
    // is handled. The overrun event differs by screen because x leaves the input screen and the
    // players but does nothing in the menu.
    const auto &frames = RunScreen(afterQuit.run, {afterQuit.events}, afterQuit.overrun);
    // A second frame would mean that the loop went round again after the quit control.
    EXPECT_EQ(frames.size(), 1u);
    SDL_Event left;
    EXPECT_EQ(SDL_PollEvent(&left), 0) << "the screen left events in the queue";
    EXPECT_EQ(MusicControlCalls(), afterQuit.musicControls);
    ExpectScreenLines(afterQuit.screenName);
}

INSTANTIATE_TEST_SUITE_P(LoopingScreens, EventsAfterQuit, ::testing::ValuesIn(kAfterQuitCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- TestSDLMixerOGG, TestSDLMixerMP3 ----

struct PlayerScreen {
    void (*run)();
    const char *name;
    const char *file;
    const char *heading;
};

void PrintTo(const PlayerScreen &player, std::ostream *os) {
    *os << player.name;
}

class MusicPlayer : public SelfTest, public ::testing::WithParamInterface<PlayerScreen> {
  protected:
    // Adds the START that ends the player, so callers pass only the presses they care about. One
    // frame is drawn before each batch, START's included: n batches give n + 1 frames, and frame n
    // shows the effect of batch n.
    const std::vector<Frame> &Play(std::vector<std::vector<SDL_Event>> batches) {
        batches.push_back({PressButton(ButtonStart)});
        return RunScreen(GetParam().run, std::move(batches));
    }
    // The whole frame, showing this volume and play state.
    static void ExpectStatus(const Frame &frame, const char *volume, const char *state) {
        // The whole frame is compared, so an old value left showing under a new one fails. Volume
        // and state are separate texts at x = 60, beside their labels.
        const Frame expected =
            WithTexts(WhiteFrame(), {{GetParam().heading, 0, 0},
                                     {"X Button = Pause/Resume music", 0, 12},
                                     {"B Button = Rewind music to beginning", 0, 24},
                                     {"VOLUME UP/DOWN = Increase/Decrease Volume", 0, 36},
                                     {"START BUTTON = Quit Test", 0, 48},
                                     {"Volume: ", 0, 72},
                                     {volume, 60, 72},
                                     {"Music:", 0, 84},
                                     {state, 60, 84}});
        EXPECT_EQ(frame.pixels, expected.pixels)
            << "not showing volume " << volume << ", " << state;
    }
};

TEST_P(MusicPlayer, StartsPlayingAtVolume120WithItsHeadingAndHelp) {
    // With no batches of its own this leaves after one frame, which shows the state the player
    // starts in.
    const auto &frames = Play({});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].musicPlaying);
    EXPECT_FALSE(frames[0].musicPaused);
    ExpectStatus(frames[0], "120", "Playing");
    EXPECT_EQ(music, nullptr);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    ExpectScreenLines(GetParam().name);
}

TEST_P(MusicPlayer, VolumeClampsAtItsBoundsAndIsSetOnEveryPress) {
    // Volume starts at 120, so the first press is already at the upper bound. Twelve of the
    // thirteen presses of c bring it to 0 in steps of 10, the thirteenth stays there, and v raises
    // it to 10. Fifteen presses and START make sixteen frames.
    std::vector<std::vector<SDL_Event>> presses = {{PressButton(ButtonVolumeUp)}};
    for (int i = 0; i < 13; ++i)
        presses.push_back({PressKey(SDLK_c)});
    presses.push_back({PressKey(SDLK_v)});
    const auto &frames = Play(presses);
    ASSERT_EQ(frames.size(), 16u);
    // One call for each of the fifteen presses, including the two that change nothing: 120 again,
    // then 110 down to 0, 0 again, and 10. Starting the player adds no volume call of its own.
    std::vector<std::string> expected = {"Mix_VolumeMusic 120"};
    for (int volume = 110; volume >= 0; volume -= 10)
        expected.push_back("Mix_VolumeMusic " + std::to_string(volume));
    expected.push_back("Mix_VolumeMusic 0");
    expected.push_back("Mix_VolumeMusic 10");
    EXPECT_EQ(CallsStartingWith("Mix_VolumeMusic"), expected);
    ExpectStatus(frames[1], "120", "Playing");
    ExpectStatus(frames[13], "0", "Playing");
    ExpectStatus(frames[14], "0", "Playing");
    ExpectStatus(frames[15], "10", "Playing");
}

TEST_P(MusicPlayer, PauseThenResumeAndRewindWhilePaused) {
    // X and its key s are the same toggle: the first use pauses and the second resumes. The rewind
    // between them must not resume the music by itself, which frame 2 checks in both the text and
    // the mixer's state.
    const auto &frames = Play({{PressButton(ButtonX)}, {PressButton(ButtonB)}, {PressKey(SDLK_s)}});
    ASSERT_EQ(frames.size(), 4u);
    ExpectStatus(frames[1], "120", "Stopped");
    EXPECT_TRUE(frames[1].musicPaused);
    ExpectStatus(frames[2], "120", "Stopped"); // rewound, still paused
    EXPECT_TRUE(frames[2].musicPaused);
    ExpectStatus(frames[3], "120", "Playing");
    EXPECT_FALSE(frames[3].musicPaused);
    // Paused music still counts as playing for the mixer, so this is checked along with the paused
    // flag and cannot replace it.
    EXPECT_TRUE(frames[3].musicPlaying);
    EXPECT_EQ(MusicControlCalls(),
              (std::vector<std::string>{"Mix_PauseMusic", "Mix_RewindMusic", "Mix_ResumeMusic"}));
}

TEST_P(MusicPlayer, QuitControlsLeaveTheScreenAndStopTheMusic) {
    for (const SDL_Event &quit : {PressKey(SDLK_ESCAPE), PressKey(SDLK_CLEAR), PressKey(SDLK_x),
                                  PressButton(ButtonStart)}) {
        // Each quit control gets a clean record, since the checks expect exactly one frame and one
        // pair of start and end lines.
        Reset();
        const auto &frames = RunScreen(GetParam().run, {{quit}});
        EXPECT_EQ(frames.size(), 1u);
        EXPECT_EQ(music, nullptr);
        EXPECT_EQ(Mix_PlayingMusic(), 0);
        ExpectScreenLines(GetParam().name);
    }
}

TEST_P(MusicPlayer, RunsAndLeavesWithoutItsFile) {
    EnterDistCopyWithout({GetParam().file});
    // The controls must keep working with no music loaded: X leaves the state at "Stopped", and c
    // still lowers the volume from 120 to 110.
    const auto &frames = Play({{PressButton(ButtonX)}, {PressKey(SDLK_c)}});
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FALSE(frames[0].musicPlaying);
    ExpectStatus(frames[2], "110", "Stopped");
    EXPECT_EQ(music, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    BothFormats, MusicPlayer,
    ::testing::Values(PlayerScreen{TestSDLMixerOGG, "TestSDLMixerOGG", "sdltest/music.ogg",
                                   "Playing an .OGG file"},
                      PlayerScreen{TestSDLMixerMP3, "TestSDLMixerMP3", "sdltest/music.mp3",
                                   "Playing a .MP3 file"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- TestNewJoystick ----

struct MenuCase {
    const char *name;
    std::vector<SDL_Event> presses;
    int selection; // where the cursor ends, 0 when the screen has left
};

void PrintTo(const MenuCase &menu, std::ostream *os) {
    *os << menu.name;
}

// Items count from 1 and wrap at both ends: up from 1 gives 3, and three steps down give 2, 3 and
// 1. Besides choosing Quit, Escape and Clear leave from wherever the cursor is; START and its key
// x do nothing in the menu.
const MenuCase kMenuCases[] = {
    {"starts_on_the_first_item", {}, 1},
    {"up_wraps_to_quit", {PressButton(ButtonUp)}, 3},
    {"up_twice", {PressKey(SDLK_UP), PressKey(SDLK_UP)}, 2},
    {"down", {PressKey(SDLK_DOWN)}, 2},
    {"down_wraps_to_first",
     {PressButton(ButtonDown), PressButton(ButtonDown), PressButton(ButtonDown)},
     1},
    {"x_on_first_item_does_nothing", {PressButton(ButtonX)}, 1},
    {"x_on_second_item_does_nothing", {PressButton(ButtonDown), PressKey(SDLK_s)}, 2},
    {"start_does_nothing", {PressButton(ButtonStart), PressKey(SDLK_x)}, 1},
    {"left_and_right_do_nothing", {PressButton(ButtonLeft), PressKey(SDLK_RIGHT)}, 1},
    {"x_on_quit_leaves", {PressButton(ButtonUp), PressButton(ButtonX)}, 0},
    {"s_on_quit_leaves", {PressKey(SDLK_DOWN), PressKey(SDLK_DOWN), PressKey(SDLK_s)}, 0},
    {"escape_leaves", {PressKey(SDLK_ESCAPE)}, 0},
    {"clear_leaves_from_second_item", {PressKey(SDLK_DOWN), PressKey(SDLK_CLEAR)}, 0},
};

class Menu : public SelfTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(Menu, MovesTheCursorAndLeavesOnlyFromQuit) {
    const MenuCase &menu = GetParam();
    const auto &frames = RunScreen(TestNewJoystick, {menu.presses, {PressKey(SDLK_ESCAPE)}});
    // These presses already end the screen, so the Escape batch is not reached and there is no
    // second frame to compare.
    if (menu.selection == 0) {
        EXPECT_EQ(frames.size(), 1u);
        ExpectScreenLines("TestNewJoystick");
        return;
    }
    ASSERT_EQ(frames.size(), 2u);
    // Rows of the three items, indexed by selection - 1: a selection of 3 puts the cursor at y =
    // 54, beside "Quit". The subtraction is valid only because 0 has been dealt with above.
    const Sint16 itemY[] = {30, 42, 54};
    const Frame expected = WithTexts(WhiteFrame(), {{"New joystick stuff", 0, 0},
                                                    {"Backlight switch off for 3 seconds.", 20, 30},
                                                    {"Battery LED flash 3 times", 20, 42},
                                                    {"Quit", 20, 54},
                                                    {">", 10, itemY[menu.selection - 1]}});
    EXPECT_EQ(frames[1].pixels, expected.pixels);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Menu, ::testing::ValuesIn(kMenuCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct HeldControl {
    const char *name;
    SDL_Event press, release;
    int selection; // where one step from the first item puts the cursor
};

void PrintTo(const HeldControl &held, std::ostream *os) {
    *os << held.name;
}

// Both directions start from the first item, so one step down ends on 2 and one step up wraps to
// 3. A second step would show as 3 or 2 instead.
const HeldControl kHeldMenuControls[] = {
    {"key_down", PressKey(SDLK_DOWN), ReleaseKey(SDLK_DOWN), 2},
    {"button_down", PressButton(ButtonDown), ReleaseButton(ButtonDown), 2},
    {"key_up", PressKey(SDLK_UP), ReleaseKey(SDLK_UP), 3},
    {"button_up", PressButton(ButtonUp), ReleaseButton(ButtonUp), 3},
};

class MenuHeld : public SelfTest, public ::testing::WithParamInterface<HeldControl> {};

// A control held over several frames moves the cursor one step, and its release none: the
// keyboard does not repeat keys held down.
TEST_P(MenuHeld, MovesTheCursorOneStep) {
    const HeldControl &held = GetParam();
    // The empty batches let frames pass while the control is down and again after its release.
    // Escape is also given as the overrun event, because the default x does not leave the menu.
    const auto &frames = RunScreen(
        TestNewJoystick, {{held.press}, {}, {}, {}, {held.release}, {}, {PressKey(SDLK_ESCAPE)}},
        PressKey(SDLK_ESCAPE));
    ASSERT_EQ(frames.size(), 7u);
    const Sint16 itemY[] = {30, 42, 54};
    const Frame expected = WithTexts(WhiteFrame(), {{"New joystick stuff", 0, 0},
                                                    {"Backlight switch off for 3 seconds.", 20, 30},
                                                    {"Battery LED flash 3 times", 20, 42},
                                                    {"Quit", 20, 54},
                                                    {">", 10, itemY[held.selection - 1]}});
    // Frame 0 was drawn before the press, with the cursor still on the first item. From frame 1
    // on, the picture must not change through the hold, the release and the frame after it.
    for (size_t frame = 1; frame < frames.size(); ++frame)
        EXPECT_EQ(frames[frame].pixels, expected.pixels) << "frame " << frame;
    // The starting value of -1 makes the check fail if SDL_GetKeyRepeat writes nothing; a delay of
    // 0 is how SDL reports that repeat is off.
    int delay = -1, interval = -1;
    SDL_GetKeyRepeat(&delay, &interval);
    EXPECT_EQ(delay, 0) << "key repeat is on";
}

INSTANTIATE_TEST_SUITE_P(UpAndDown, MenuHeld, ::testing::ValuesIn(kHeldMenuControls),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
