// The handheld programs as a console runs them. The ARM programs of the SD-card folder start
// from a bare copy of it under the emulator with the console's kernel and CPU (the Wiz's Linux
// 2.6.24, the F100/F200's Linux 2.4.26), with nothing of this machine's libraries and only SDL's
// driver choices in their environment. Their buttons are pressed through a stand-in for the
// Wiz's /dev/GPIO or for the F100/F200's GPIO registers in /dev/mem, in a private mount
// namespace (tests/handheld/console-buttons.sh), their screen is SDL's dummy one and their
// sound goes to a file through SDL's disk driver.
//
// In the cross build this test is itself an ARM program run under the emulator; the programs
// it starts (bash, the emulator) are the build machine's and run natively.
#include "disk_audio.h"
#include "drum_patterns.h"
#include "processes.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;
using disk_audio::kAudiblePeak;
using disk_audio::kFrameBytes;
using disk_audio::kSilentPeak;
using disk_audio::Peak;
using processes::Child;
using processes::Clock;
using processes::Environment;
using processes::FileSize;
using processes::RunTool;
using processes::TempDir;
using processes::ToolRun;
namespace fs = std::filesystem;

// The SD-card folder the cross build lays out, or the copy THUMPA_E2E_CARD names (one with a kit
// being tried out, say).
const fs::path kCard =
    std::getenv("THUMPA_E2E_CARD") ? std::getenv("THUMPA_E2E_CARD") : THUMPA_CONSOLE_CARD;
const fs::path kEmulator = THUMPA_CONSOLE_EMULATOR;
const fs::path kButtonsScript = THUMPA_CONSOLE_BUTTONS;

constexpr const char *kSerialLine = "If you can read this then your Serial Cable is working!\n";
constexpr const char *kLauncherDirectory = "/usr/gp2x";

// Deadlines only keep a broken program from hanging the suite: emulation is slow, and CI
// machines are small and shared.
constexpr Clock::duration kStartDeadline = 120s;
constexpr Clock::duration kReactionDeadline = 60s;
constexpr Clock::duration kExitDeadline = 30s;
// The driver reports a button when a poll finds it otherwise than the poll before. A press made
// again before any poll has seen its release goes unseen: one not acted on within this is let
// go and made once more.
constexpr Clock::duration kPressRetry = 3s;
// A screen that ends on a press must still be there this long after it started, unpressed.
constexpr Clock::duration kUnpressedWait = 300ms;

// The console's mixing buffer of 128 frames lasts 5.8 ms at 22050 Hz: with the disk driver
// resting 5 ms after each, sound comes out close to real time, as the screens that wait for a
// sound to end expect, and the files stay small.
constexpr const char *kDiskAudioDelay = "5";
constexpr std::uintmax_t kBytesPerSecond = 22050 * kFrameBytes;

// The buttons as the console's SDL port numbers them (src/app/app.h).
constexpr int kUp = 0;
constexpr int kStart = 8;
constexpr int kA = 12;
constexpr int kY = 14;
constexpr int kX = 15;

// A console of the family as the tests play it: its programs, its kernel, and the verbs of
// tests/handheld/console-buttons.sh that stand in for its buttons.
struct ConsoleKind {
    const char *name;
    const char *kernel;
    const char *drumPad;
    const char *selfTest;
    const char *newButtons;
    const char *setButtons;
    const char *runWithButtons;
};
constexpr ConsoleKind kWiz{"wiz", "2.6.24", "thumpa", "thumpa-selftest", "new", "set", "run"};
constexpr ConsoleKind kF100{"f100",     "2.4.26",   "thumpa-f100", "thumpa-selftest-f100",
                            "new_f100", "set_f100", "run_f100"};

// A console and the emulated CPU its program runs on.
struct Board {
    const ConsoleKind *console;
    const char *cpu;
};
// The Wiz's programs on an ARMv5TE without VFP and on the Wiz's own ARM926; the F100/F200's on
// an ARMv4T, as its ARM920T is.
const Board kBoards[] = {{&kWiz, "pxa255"}, {&kWiz, "arm926"}, {&kF100, "ti925t"}};

std::string BoardName(const Board &board) {
    return std::string(board.console->name) + "_" + board.cpu;
}
void PrintTo(const Board &board, std::ostream *out) {
    *out << BoardName(board);
}

std::string Started(const std::string &screen) {
    return screen + " function started.\n";
}
std::string Ended(const std::string &screen) {
    return screen + " function ended.\n";
}

// The file from `offset` on.
std::string ReadFrom(const fs::path &file, std::uintmax_t offset) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in)
        return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uintmax_t WholeFrames(std::uintmax_t bytes) {
    return bytes / kFrameBytes * kFrameBytes;
}

// Lines of `output` that tell of a self-test screen starting or ending, in order.
std::vector<std::string> ScreenLines(const std::string &output) {
    std::vector<std::string> lines;
    for (const std::string &line : processes::Lines(output))
        if (line.find(" function ") != std::string::npos)
            lines.push_back(line);
    return lines;
}

// A bare copy of the SD card's folder, a stand-in button device and a sound file for one run of
// a program, and the ways to play it.
class Console : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "the stand-in button device is mounted in a private mount "
                            "namespace, which needs root";
        if (fs::exists(kLauncherDirectory))
            GTEST_SKIP() << kLauncherDirectory << " exists on this machine: the programs would "
                         << "end in its launcher";
        ASSERT_TRUE(fs::is_regular_file(kEmulator)) << kEmulator << " is missing";
        // By the machine's own cp: copied by the emulated test it would take far longer.
        const ToolRun copy =
            RunTool({"cp", "-R", "--", kCard.string(), Card().string()}, {}, kStartDeadline);
        ASSERT_TRUE(copy.Succeeded()) << copy.Describe();
    }

    fs::path Card() const { return temp_.Path() / "thumpa"; }
    fs::path State() const { return temp_.Path() / "buttons"; }
    fs::path Audio() const { return temp_.Path() / "audio.raw"; }

    // Starts ./`program` in the card's folder on the `board`, all its buttons up, in its own
    // mount namespace with the stand-in for its button device, and waits for its serial-cable
    // line.
    void Start(const Board &board, const std::string &program,
               const std::vector<std::string> &arguments) {
        console_ = board.console;
        ASSERT_TRUE(fs::is_regular_file(Card() / program)) << Card() / program << " is missing";
        ASSERT_NO_FATAL_FAILURE(Buttons({console_->newButtons, State().string()}));
        std::vector<std::string> argv = {"bash", kButtonsScript.string(), console_->runWithButtons,
                                         State().string()};
        // The program goes when the script does, however the test ends.
        argv.insert(argv.end(), {"setpriv", "--pdeathsig", "KILL"});
        // SDL's driver choices and nothing else.
        argv.insert(argv.end(), {"env", "-i", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk",
                                 "SDL_DISKAUDIOFILE=" + Audio().string(),
                                 std::string("SDL_DISKAUDIODELAY=") + kDiskAudioDelay});
        argv.insert(argv.end(), {kEmulator.string(), "-r", console_->kernel, "-cpu", board.cpu,
                                 "./" + program});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        program_ = std::make_unique<Child>(processes::SpawnOptions{.argv = std::move(argv),
                                                                   .workingDirectory = Card(),
                                                                   .environment = ScriptTemp(),
                                                                   .captureStdout = true,
                                                                   .mergeStderr = true,
                                                                   .ownProcessGroup = true});
        ASSERT_NO_FATAL_FAILURE(ExpectOutput(kSerialLine, kStartDeadline));
    }

    // Exactly `buttons` held down, all others up.
    void Hold(const std::vector<int> &buttons) {
        std::vector<std::string> arguments = {console_->setButtons, State().string()};
        for (int button : buttons)
            arguments.push_back(std::to_string(button));
        ASSERT_NO_FATAL_FAILURE(Buttons(arguments));
    }

    // Holds `button` down, with `alsoHeld`, until the program prints `reaction`, then lets go
    // of everything.
    void PressUntil(int button, const std::string &reaction, std::vector<int> alsoHeld = {}) {
        const Clock::time_point deadline = Clock::now() + kReactionDeadline;
        std::vector<int> held = alsoHeld;
        held.push_back(button);
        ASSERT_NO_FATAL_FAILURE(Hold(alsoHeld));
        for (;;) {
            ASSERT_NO_FATAL_FAILURE(Hold(held));
            if (program_->WaitForOutput(reaction, kPressRetry))
                break;
            ASSERT_NO_FATAL_FAILURE(ExpectRunning()) << "while button " << button << " was held";
            if (Clock::now() >= deadline)
                FAIL() << "no \"" << reaction << "\" after pressing button " << button
                       << "; output: " << program_->Output();
            ASSERT_NO_FATAL_FAILURE(Hold(alsoHeld));
            std::this_thread::sleep_for(kPressRetry / 10);
        }
        ASSERT_NO_FATAL_FAILURE(Hold({}));
    }

    void ExpectOutput(const std::string &text, Clock::duration timeout) {
        ASSERT_TRUE(program_->WaitForOutput(text, timeout))
            << "no \"" << text << "\"; got: \"" << program_->Output() << "\""
            << (program_->WaitForExit(0s) ? ", and the program has ended" : "");
    }

    void ExpectRunning() {
        const std::optional<int> status = program_->WaitForExit(0s);
        ASSERT_FALSE(status) << "the program " << DescribeStatus(*status)
                             << "; output: " << program_->Output();
    }

    void ExpectExitStatusZero() {
        const std::optional<int> status = program_->WaitForExit(kExitDeadline);
        ASSERT_TRUE(status) << "still running; killed. Output: " << program_->Output();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << DescribeStatus(*status) << "; output: " << program_->Output();
    }

    // Waits until the sound file holds `bytes` more than `offset`, then gives all it holds from
    // `offset` on.
    std::string SoundAfter(std::uintmax_t offset, std::uintmax_t bytes) {
        const Clock::time_point deadline = Clock::now() + kReactionDeadline;
        while (FileSize(Audio()) < offset + bytes && Clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return ReadFrom(Audio(), offset);
    }

    // Declared in this order so that the program is killed before its folder goes.
    TempDir temp_{"thumpa-console"};
    std::unique_ptr<Child> program_;
    const ConsoleKind *console_ = &kWiz;

  private:
    // The script's scratch folder (where the namespace's layers are mounted) goes with ours,
    // even when the test kills the script.
    Environment ScriptTemp() const { return {{"TMPDIR", temp_.Path().string()}}; }

    void Buttons(const std::vector<std::string> &arguments) {
        std::vector<std::string> argv = {"bash", kButtonsScript.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const ToolRun run = RunTool(std::move(argv), ScriptTemp(), kReactionDeadline);
        ASSERT_TRUE(run.Succeeded()) << run.Describe();
    }
};

// ---------------------------------------------------------------------------------------------
// The drum pad

class ConsoleCpu : public Console, public ::testing::WithParamInterface<Board> {};

TEST_P(ConsoleCpu, DrumPadSoundsTheKickOnXAndEndsOnStart) {
    const fs::path kickFile = Card() / "data/kck1.wav";
    // The stream carries the samples unchanged only if the mixer needs no conversion.
    const std::optional<disk_audio::WavFormat> format = disk_audio::ReadWavFormat(kickFile);
    ASSERT_TRUE(format) << kickFile << " has no format chunk";
    EXPECT_EQ(*format, (disk_audio::WavFormat{1, 2, 22050, 16}))
        << "encoding " << format->encoding << ", " << format->channels << " channels, "
        << format->rate << " Hz, " << format->bits << " bits: not the mixer's format";
    const std::string kick = disk_audio::WavData(kickFile);
    ASSERT_GT(Peak(kick), kAudiblePeak) << "the kick sample itself is silent";

    ASSERT_NO_FATAL_FAILURE(Start(GetParam(), GetParam().console->drumPad, {}));
    const std::string beforePress = SoundAfter(0, kBytesPerSecond / 10);
    const std::uintmax_t pressedAt = WholeFrames(beforePress.size());
    ASSERT_GT(pressedAt, 0u) << "the disk audio driver wrote nothing";
    EXPECT_LE(Peak(beforePress), kSilentPeak) << "sound before any button was pressed";

    // Held until the sound starts, then let go: only the press plays.
    ASSERT_NO_FATAL_FAILURE(Hold({kX}));
    const Clock::time_point soundDeadline = Clock::now() + kReactionDeadline;
    while (Peak(ReadFrom(Audio(), pressedAt)) <= kSilentPeak && Clock::now() < soundDeadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_NO_FATAL_FAILURE(Hold({}));
    ASSERT_NO_FATAL_FAILURE(ExpectRunning());
    const std::uintmax_t soundSeenBy = FileSize(Audio());
    ASSERT_GT(Peak(ReadFrom(Audio(), pressedAt)), kSilentPeak) << "no sound after the press";

    // Nothing else plays and the mixer is at full volume, so the stream carries the kick's
    // samples unchanged, with silence on either side. The kick began before the sound was
    // seen: what follows then holds all of it and a quarter of a second more.
    const std::uintmax_t margin = kBytesPerSecond / 4;
    const std::string afterPress =
        SoundAfter(pressedAt, soundSeenBy - pressedAt + kick.size() + margin);
    const size_t kickAt = afterPress.find(kick);
    ASSERT_NE(kickAt, std::string::npos)
        << "the whole kick sample is not in the sound after the press (peak " << Peak(afterPress)
        << " in " << afterPress.size() << " bytes)";
    EXPECT_LE(Peak(afterPress.substr(0, kickAt)), kSilentPeak) << "sound before the kick";
    const std::string afterKick = afterPress.substr(kickAt + kick.size());
    EXPECT_GE(afterKick.size(), margin);
    EXPECT_LE(Peak(afterKick), kSilentPeak) << "sound after the kick: the release played too?";

    ASSERT_NO_FATAL_FAILURE(Hold({kStart}));
    ASSERT_NO_FATAL_FAILURE(ExpectExitStatusZero());
}

// ---------------------------------------------------------------------------------------------
// Patterns as a drummer plays them (drum_patterns.h)

// A hit starts on the first mixing buffer made after a poll has seen its buttons down: not
// before the sound file's end when they went down, and within this of its end once they are
// (the program's frame, a buffer or two of the file's stdio buffer, and a busy machine).
constexpr long kPatternLateFrames = 22050 * 3 / 10;

class ConsolePattern
    : public Console,
      public ::testing::WithParamInterface<std::tuple<Board, drum_patterns::Pattern>> {};

// Each step's buttons are held for the first half of its 16th note and let go for the second, so
// that a poll sees each press and each release even when the same drum is struck again next.
TEST_P(ConsolePattern, EveryHitSounds) {
    using namespace drum_patterns;
    const auto &[board, pattern] = GetParam();
    std::vector<drum_hits::Samples> kit;
    ASSERT_NO_FATAL_FAILURE(LoadKit(Card() / "data", &kit));
    long longestDrum = 0;
    for (const drum_hits::Samples &sample : kit)
        longestDrum = std::max(longestDrum, drum_hits::FrameCount(sample));

    ASSERT_NO_FATAL_FAILURE(Start(board, board.console->drumPad, {}));
    ASSERT_GT(SoundAfter(0, kBytesPerSecond / 10).size(), 0u)
        << "the disk audio driver wrote nothing";
    const auto framesWritten = [&] { return static_cast<long>(FileSize(Audio()) / kFrameBytes); };

    std::vector<Played> played;
    const Clock::time_point downbeat = Clock::now() + 100ms;
    for (size_t index = 0; index < pattern.steps.size(); ++index) {
        const Step &step = pattern.steps[index];
        std::vector<int> buttons;
        for (Drum drum : step.drums)
            buttons.push_back(kControls[drum].button);
        const Clock::time_point due = downbeat + step.sixteenth * kSixteenth;
        std::this_thread::sleep_until(due);
        const long struck = framesWritten();
        ASSERT_NO_FATAL_FAILURE(Hold(buttons));
        const long seen = framesWritten();
        for (Drum drum : step.drums)
            played.push_back({index, drum, struck, seen + kPatternLateFrames});
        std::this_thread::sleep_until(due + kSixteenth / 2);
        ASSERT_NO_FATAL_FAILURE(Hold({}));
    }
    // Every drum rings out in full before the program ends.
    const auto end = static_cast<std::uintmax_t>(played.back().latest + longestDrum) * kFrameBytes;
    SoundAfter(0, end);
    ASSERT_NO_FATAL_FAILURE(ExpectRunning());
    ASSERT_NO_FATAL_FAILURE(Hold({kStart}));
    ASSERT_NO_FATAL_FAILURE(ExpectExitStatusZero());

    ExpectEveryHitHeard(pattern, played, kit, ReadFrom(Audio(), 0));
}

INSTANTIATE_TEST_SUITE_P(Patterns, ConsolePattern,
                         ::testing::Combine(::testing::ValuesIn(kBoards),
                                            ::testing::ValuesIn(drum_patterns::Patterns())),
                         [](const auto &info) {
                             return BoardName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------------------------
// The self-test program, every screen in turn

struct ScreenPress {
    const char *screen;
    int button;                 // what ends the screen
    std::vector<int> held = {}; // pressed first and held with it
};

// In the program's order. Most screens end on any press: neighbours get different buttons, so
// each press is a change the driver reports even when no poll came between them. The input
// screen and the music players end on START, the menu on X with the cursor on its last item
// ("Quit"), where UP takes it from the first.
const ScreenPress kEveryScreen[] = {
    {"TestSDLTTF", kA},          {"TestSDLImage", kY},        {"TestInput", kStart},
    {"TestSDLMixerWAV", kA},     {"TestSDLMixerMOD", kY},     {"TestSDLTimer", kA},
    {"TestSDLMixerOGG", kStart}, {"TestSDLMixerMP3", kStart}, {"TestNewJoystick", kX, {kUp}},
};

constexpr Clock::duration kTimerSpan = 5s;

TEST_P(ConsoleCpu, SelfTestRunsEveryScreenToItsEndOnPresses) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam(), GetParam().console->selfTest, {}));
    std::vector<std::string> expected;
    for (const ScreenPress &step : kEveryScreen) {
        SCOPED_TRACE(step.screen);
        ASSERT_NO_FATAL_FAILURE(ExpectOutput(Started(step.screen), kReactionDeadline));
        const Clock::time_point started = Clock::now();
        EXPECT_FALSE(program_->WaitForOutput(Ended(step.screen), kUnpressedWait))
            << "the screen ended before any press";
        ASSERT_NO_FATAL_FAILURE(PressUntil(step.button, Ended(step.screen), step.held));
        if (std::string(step.screen) == "TestSDLTimer") {
            // Seen here a little after the program printed them; 5 s apart there.
            EXPECT_GE(Clock::now() - started, kTimerSpan - 500ms)
                << "the timer screen did not count its 5 seconds";
        }
        expected.push_back(Started(step.screen));
        expected.push_back(Ended(step.screen));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectExitStatusZero());
    for (std::string &line : expected)
        line.pop_back(); // the newline
    EXPECT_EQ(ScreenLines(program_->Output()), expected);
}

INSTANTIATE_TEST_SUITE_P(Boards, ConsoleCpu, ::testing::ValuesIn(kBoards),
                         [](const auto &info) { return BoardName(info.param); });

// ---------------------------------------------------------------------------------------------
// The sound screens, each on its own

struct SoundScreen {
    const char *screen;
    int button; // what ends it
};

void PrintTo(const SoundScreen &row, std::ostream *out) {
    *out << row.screen;
}

const SoundScreen kSoundScreens[] = {
    {"TestSDLMixerWAV", kA},
    {"TestSDLMixerMOD", kA},
    {"TestSDLMixerOGG", kStart},
    {"TestSDLMixerMP3", kStart},
};

class ConsoleSound : public Console,
                     public ::testing::WithParamInterface<std::tuple<Board, SoundScreen>> {};

TEST_P(ConsoleSound, ScreenIsAudibleWhileItPlays) {
    const auto &[board, row] = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(board, board.console->selfTest, {row.screen}));
    ASSERT_NO_FATAL_FAILURE(ExpectOutput(Started(row.screen), kReactionDeadline));
    const std::uintmax_t startedAt = WholeFrames(FileSize(Audio()));
    EXPECT_LE(Peak(ReadFrom(Audio(), 0).substr(0, startedAt)), kSilentPeak)
        << "sound before the screen started";

    // Read on until it sounds, for as long as the screen may take to start playing.
    const Clock::time_point deadline = Clock::now() + kReactionDeadline;
    std::string playing;
    do {
        std::this_thread::sleep_for(100ms);
        playing = ReadFrom(Audio(), startedAt);
    } while (Peak(playing) <= kAudiblePeak && Clock::now() < deadline);
    EXPECT_GT(Peak(playing), kAudiblePeak)
        << "silence in the " << playing.size() << " bytes written while the screen played";

    ASSERT_NO_FATAL_FAILURE(PressUntil(row.button, Ended(row.screen)));
    ASSERT_NO_FATAL_FAILURE(ExpectExitStatusZero());
}

INSTANTIATE_TEST_SUITE_P(Screens, ConsoleSound,
                         ::testing::Combine(::testing::ValuesIn(kBoards),
                                            ::testing::ValuesIn(kSoundScreens)),
                         [](const auto &info) {
                             return BoardName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).screen;
                         });

} // namespace
