// The built programs, run as a user runs them: child processes in the dist folder, ended by
// signals, or shown on a virtual X server (Xvfb) and played with real key presses (xdotool).
#include "child_process.h"
#include "disk_audio.h"
#include "drum_patterns.h"
#include "pictures.h"
#include "processes.h"
#include "x_server.h"

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char *kSerialLine = "If you can read this then your Serial Cable is working!\n";
constexpr const char *kWindowTitle = "Tessaly";
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;

// Deadlines only keep a broken program from hanging the suite; they are generous because CI
// machines are small and shared.
constexpr Clock::duration kStartDeadline = 30s;
constexpr Clock::duration kReactionDeadline = 15s;
constexpr Clock::duration kExitDeadline = 10s;

constexpr const char *kLauncherDirectory = "/usr/gp2x";

struct Program {
    const char *name;
    const char *path;
};
void PrintTo(const Program &program, std::ostream *out) {
    *out << program.name;
}
const Program kDesktop{"desktop", THUMPA_DESKTOP_PROGRAM};
const Program kHandheld{"handheld", THUMPA_HANDHELD_PROGRAM};
const Program kSelfTest{"selftest", THUMPA_SELFTEST_PROGRAM};

// The program's folder the cases run in: the build's, or the copy THUMPA_E2E_DIST names (one
// with a kit being tried out, say).
const fs::path kDist =
    std::getenv("THUMPA_E2E_DIST") ? std::getenv("THUMPA_E2E_DIST") : THUMPA_DIST_FOLDER;

// ---------------------------------------------------------------------------------------------
// Child processes, files, sound, pictures and the X server (tests/support/)

using disk_audio::kAudiblePeak;
using disk_audio::kFrameBytes;
using disk_audio::kSilentPeak;
using disk_audio::Peak;
using disk_audio::WavData;
using pictures::Box;
using pictures::ChangedInside;
using pictures::Compare;
using pictures::IsUniform;
using pictures::LoadPicture;
using pictures::Picture;
using pictures::PictureChange;
using processes::Child;
using processes::Environment;
using processes::FileSize;
using processes::Lines;
using processes::PipeReader;
using processes::ReadFile;
using processes::RunTool;
using processes::SpawnOptions;
using processes::TempDir;
using processes::ToolRun;
using x_server::SendCloseRequest;
using x_server::TakesCloseRequests;
using x_server::VirtualDisplay;

constexpr size_t kMixBufferBytes = 4096 * kFrameBytes; // one mixing buffer of the desktop program

// Where the pad draws the name of the last control pressed, with room for the longest name.
constexpr Box kLabelArea{140, 154, 270, 172};

// ---------------------------------------------------------------------------------------------
// Fixtures

// A test with a fresh X server of its own, and the steps of playing a program on it.
class UnderX : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(display_.Start(kStartDeadline)) << display_.Error(); }

    // Starts `argv` in the dist folder as the program under test, on this display.
    void StartProgram(std::vector<std::string> argv, Environment audio) {
        audio["DISPLAY"] = display_.Name();
        audio["SDL_VIDEODRIVER"] = "x11";
        program_ = std::make_unique<Child>(SpawnOptions{.argv = std::move(argv),
                                                        .workingDirectory = kDist,
                                                        .environment = std::move(audio),
                                                        .captureStdout = true});
    }

    ToolRun RunXClient(std::vector<std::string> argv) {
        return RunTool(std::move(argv), display_.ClientEnvironment(), kReactionDeadline);
    }

    static Environment DummyAudio() { return {{"SDL_AUDIODRIVER", "dummy"}}; }

    // Waits for the program's window to be shown and gives it the keyboard: without a window
    // manager nothing else would.
    void FindAndFocusWindow(std::string *window) {
        const ToolRun search = RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                                        std::string("^") + kWindowTitle + "$"},
                                       display_.ClientEnvironment(), kStartDeadline);
        ASSERT_TRUE(search.Succeeded()) << search.Describe();
        const std::vector<std::string> ids = Lines(search.output);
        ASSERT_FALSE(ids.empty()) << search.Describe();
        *window = ids.front();
        const ToolRun focus = RunXClient({"xdotool", "windowfocus", "--sync", *window});
        ASSERT_TRUE(focus.Succeeded()) << focus.Describe();
    }

    // A real key press and release through the XTEST extension, to the focused window.
    void PressKey(const std::string &key) {
        const ToolRun press = RunXClient({"xdotool", "key", key});
        ASSERT_TRUE(press.Succeeded()) << press.Describe();
    }

    // A window that is gone leaves import waiting until its deadline: a program that has ended
    // is reported at once instead.
    void ExpectProgramRunning() {
        const std::optional<int> status = program_->WaitForExit(0s);
        ASSERT_FALSE(status) << "the program has ended: " << DescribeStatus(*status);
    }

    void TakeScreenshot(const std::string &window, Picture *picture) {
        ASSERT_NO_FATAL_FAILURE(ExpectProgramRunning());
        const fs::path file = temp_.Path() / ("shot-" + std::to_string(shots_++) + ".png");
        const ToolRun import = RunXClient({"import", "-window", window, "png:" + file.string()});
        ASSERT_TRUE(import.Succeeded()) << import.Describe();
        const std::optional<Picture> loaded = LoadPicture(file);
        ASSERT_TRUE(loaded) << "cannot read " << file << ": " << IMG_GetError();
        ASSERT_EQ(loaded->width, kWindowWidth);
        ASSERT_EQ(loaded->height, kWindowHeight);
        *picture = *loaded;
    }

    // The program draws continuously: once two screenshots in a row agree and show more than
    // one colour, its first frames are on the screen.
    void WaitForSteadyPicture(const std::string &window, Picture *picture) {
        const Clock::time_point deadline = Clock::now() + kStartDeadline;
        Picture previous;
        ASSERT_NO_FATAL_FAILURE(TakeScreenshot(window, &previous));
        for (;;) {
            ASSERT_NO_FATAL_FAILURE(TakeScreenshot(window, picture));
            if (*picture == previous && !IsUniform(*picture))
                return;
            ASSERT_LT(Clock::now(), deadline) << "the window's picture never settled";
            previous = *picture;
        }
    }

    void WaitForChange(const std::string &window, const Picture &before, const Box &area,
                       Picture *after) {
        const Clock::time_point deadline = Clock::now() + kReactionDeadline;
        for (;;) {
            ASSERT_NO_FATAL_FAILURE(TakeScreenshot(window, after));
            if (ChangedInside(before, *after, area))
                return;
            ASSERT_LT(Clock::now(), deadline) << "the picture never changed there";
        }
    }

    void WaitForLabelChange(const std::string &window, const Picture &before, Picture *after) {
        WaitForChange(window, before, kLabelArea, after);
    }

    void ExpectOutput(const std::string &line) {
        EXPECT_TRUE(program_->WaitForOutput(line, kReactionDeadline))
            << "no \"" << line << "\" on stdout; got: \"" << program_->Output() << "\"";
    }

    void ExpectExitStatusZero() {
        const std::optional<int> status = program_->WaitForExit(kExitDeadline);
        ASSERT_TRUE(status)
            << "still running "
            << std::chrono::duration_cast<std::chrono::seconds>(kExitDeadline).count()
            << " s after the key press; killed";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
    }

    // Starts the desktop program with its sound written to `audio` by the disk driver, resting
    // `delayMs` after each buffer; waits until its window shows its first frames (`shown`) and
    // the driver has written a whole mixing buffer.
    void StartDesktopWithDiskAudio(const fs::path &audio, const char *delayMs, std::string *window,
                                   Picture *shown) {
        StartProgram({kDesktop.path}, {{"SDL_AUDIODRIVER", "disk"},
                                       {"SDL_DISKAUDIOFILE", audio.string()},
                                       {"SDL_DISKAUDIODELAY", delayMs}});
        ASSERT_NO_FATAL_FAILURE(FindAndFocusWindow(window));
        ASSERT_NO_FATAL_FAILURE(WaitForSteadyPicture(*window, shown));
        const Clock::time_point deadline = Clock::now() + kStartDeadline;
        while (FileSize(audio) < kMixBufferBytes && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_GE(FileSize(audio), kMixBufferBytes) << "the disk audio driver wrote nothing";
    }

    bool PrintedSerialLine() const {
        return program_->Output().find(kSerialLine) != std::string::npos;
    }

    // Declared in this order so that the program is killed before its X server goes.
    TempDir temp_{"thumpa-e2e"};
    VirtualDisplay display_;
    std::unique_ptr<Child> program_;
    int shots_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Ctrl-C and SIGTERM

struct SignalCase {
    Program program;
    int signal;
};

void PrintTo(const SignalCase &row, std::ostream *out) {
    *out << row.program.name << " SIG" << sigabbrev_np(row.signal);
}

class SignalEndsProgram : public ::testing::TestWithParam<SignalCase> {};

// The handheld program ends so only where there is no launcher to hand the process to
// (HandheldLauncherOnSignal has one).
TEST_P(SignalEndsProgram, OnceItHasStarted) {
    const SignalCase &row = GetParam();
    if (std::string(row.program.name) == kHandheld.name && fs::exists(kLauncherDirectory))
        GTEST_SKIP() << kLauncherDirectory << " exists on this machine";
    Child program({.argv = {row.program.path},
                   .workingDirectory = kDist,
                   .environment = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
                   .captureStdout = true});
    // The line comes after SDL_Init, which is when SDL takes over these signals.
    ASSERT_TRUE(program.WaitForOutput(kSerialLine, kStartDeadline))
        << "no serial-cable line on stdout (a pipe); got: \"" << program.Output() << "\"";

    ASSERT_EQ(kill(program.Pid(), row.signal), 0);
    const std::optional<int> status = program.WaitForExit(kExitDeadline);
    ASSERT_TRUE(status) << "still running after SIG" << sigabbrev_np(row.signal) << "; killed";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == row.signal) << DescribeStatus(*status);
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, SignalEndsProgram,
    ::testing::Values(SignalCase{kDesktop, SIGINT}, SignalCase{kDesktop, SIGTERM},
                      SignalCase{kHandheld, SIGINT}, SignalCase{kHandheld, SIGTERM}),
    [](const ::testing::TestParamInfo<SignalCase> &info) {
        return std::string(info.param.program.name) + "_SIG" + sigabbrev_np(info.param.signal);
    });

// ---------------------------------------------------------------------------------------------
// The desktop program played on a real X server

using DesktopUnderX = UnderX;

TEST_F(DesktopUnderX, KickKeyShowsItsLabelAndSoundsTheKickThenXQuits) {
    const fs::path audio = temp_.Path() / "audio.raw";
    // A short delay makes the disk driver write well ahead of real time, so the sound of the
    // press lands in the file soon after it.
    std::string window;
    Picture before;
    ASSERT_NO_FATAL_FAILURE(StartDesktopWithDiskAudio(audio, "10", &window, &before));
    const std::uintmax_t bytesBeforePress = FileSize(audio) / kFrameBytes * kFrameBytes;
    EXPECT_LE(Peak(ReadFile(audio).substr(0, bytesBeforePress)), kSilentPeak)
        << "sound before any key was pressed";

    ASSERT_NO_FATAL_FAILURE(PressKey("s"));

    Picture after;
    ASSERT_NO_FATAL_FAILURE(WaitForLabelChange(window, before, &after));
    const PictureChange change = Compare(before, after, kLabelArea);
    EXPECT_EQ(change.changedOutside, 0) << "pixels outside the label area changed";
    // Black text on the picture: some pixels darken, none lightens.
    EXPECT_GE(change.darkerInside, 50);
    EXPECT_EQ(change.brighterInside, 0);
    EXPECT_LT(change.lumaAfterInside, change.lumaBeforeInside);

    // Nothing else plays and the mixer is at full volume, so the stream carries the kick's
    // samples unchanged.
    const std::string kick = WavData(kDist / "data/kck1.wav");
    ASSERT_GT(Peak(kick), kAudiblePeak) << "the kick sample itself is silent";
    const Clock::time_point soundDeadline = Clock::now() + kReactionDeadline;
    std::string afterPress;
    do {
        std::this_thread::sleep_for(20ms);
        afterPress = ReadFile(audio).substr(bytesBeforePress);
    } while (afterPress.find(kick) == std::string::npos && Clock::now() < soundDeadline);
    EXPECT_GT(Peak(afterPress), kAudiblePeak) << "no sound after the key press";
    EXPECT_NE(afterPress.find(kick), std::string::npos)
        << "the whole kick sample is not in the sound after the key press";

    ASSERT_NO_FATAL_FAILURE(PressKey("x"));
    ASSERT_NO_FATAL_FAILURE(ExpectExitStatusZero());
    EXPECT_TRUE(PrintedSerialLine()) << program_->Output();
}

// A groove and a fill as a drummer plays them, in 16th notes at 120 beats a minute: kick and
// hi-hat, snare on the backbeat, then snare and toms alternating, ending on kick and crash
// together. Each key is a press and release.
constexpr const char *kFill[] = {"s", "q", "q", "w", "q", "s", "q", "w", "q", "w",
                                 "v", "w", "c", "v", "c", "s", "a", "s", "q", "w"};
constexpr int kSixteenthMs = 125;

// The number of sample frames in which either channel sits at the end of the 16-bit range, where
// the mixer clips its sum.
int ClippedFrames(std::string_view stream) {
    int clipped = 0;
    for (size_t at = 0; at + kFrameBytes <= stream.size(); at += kFrameBytes) {
        std::int16_t left, right;
        std::memcpy(&left, stream.data() + at, sizeof left);
        std::memcpy(&right, stream.data() + at + 2, sizeof right);
        clipped += left == 32767 || left == -32768 || right == 32767 || right == -32768;
    }
    return clipped;
}

TEST_F(DesktopUnderX, FastFillComesOutOfTheMixerWithoutAClippedSample) {
    const fs::path audio = temp_.Path() / "audio.raw";
    // Written in real time (one 4096-frame buffer each 186 ms), so the drums overlap in the
    // stream as they do in the room: every hit pressed during one buffer starts at the next.
    std::string window;
    Picture before;
    ASSERT_NO_FATAL_FAILURE(StartDesktopWithDiskAudio(audio, "186", &window, &before));

    std::vector<std::string> play = {"xdotool", "key", "--delay", std::to_string(kSixteenthMs)};
    play.insert(play.end(), std::begin(kFill), std::end(kFill));
    const ToolRun fill = RunXClient(play);
    ASSERT_TRUE(fill.Succeeded()) << fill.Describe();
    // The crash rings on after the last note; let its tail reach the stream.
    std::this_thread::sleep_for(3s);
    ASSERT_NO_FATAL_FAILURE(PressKey("x"));
    ASSERT_NO_FATAL_FAILURE(ExpectExitStatusZero());

    const std::string stream = ReadFile(audio);
    int loudestDrum = 0;
    for (const char *drum : {"kck1", "snr1", "hih1", "crs1", "tom1", "tom2"})
        loudestDrum =
            std::max(loudestDrum, Peak(WavData(kDist / "data" / (drum + std::string(".wav")))));
    RecordProperty("fill_frames", static_cast<int>(stream.size() / kFrameBytes));
    RecordProperty("fill_peak", Peak(stream));
    RecordProperty("fill_clipped_frames", ClippedFrames(stream));
    // The drums must really have sounded together: their sum outgrows the loudest one alone.
    EXPECT_GT(Peak(stream), loudestDrum) << "the hits of the fill did not overlap";
    EXPECT_EQ(ClippedFrames(stream), 0)
        << "frames at full scale in " << stream.size() / kFrameBytes << " frames of the fill";
}

// Patterns as a drummer plays them (drum_patterns.h), key by key in time, each struck when its
// 16th note comes: every hit must sound, however many drums still ring. The pad has eight mixing
// channels and drops a hit when all are busy, so drums that ring too long for the patterns they
// are played in lose hits here.
class DesktopPattern : public UnderX,
                       public ::testing::WithParamInterface<drum_patterns::Pattern> {};

// A hit starts on the first mixing buffer made after the pad has seen its key: not before the
// sound file's end when the key went down, and within two buffers of its end once the key is up
// (the one being made then, and the next, made while the pad draws its frame), with 0.3 s more
// for a busy machine.
constexpr long kMixFrames = static_cast<long>(kMixBufferBytes / kFrameBytes);
constexpr long kLateFrames = 22050 * 3 / 10;

TEST_P(DesktopPattern, EveryHitSounds) {
    using namespace drum_patterns;
    const Pattern &pattern = GetParam();
    std::vector<drum_hits::Samples> kit;
    ASSERT_NO_FATAL_FAILURE(LoadKit(kDist / "data", &kit));
    long longestDrum = 0;
    for (const drum_hits::Samples &sample : kit)
        longestDrum = std::max(longestDrum, drum_hits::FrameCount(sample));

    const fs::path audio = temp_.Path() / "audio.raw";
    // Written in real time, one buffer each 186 ms, as FastFill's is.
    std::string window;
    Picture before;
    ASSERT_NO_FATAL_FAILURE(StartDesktopWithDiskAudio(audio, "186", &window, &before));
    const auto framesWritten = [&] { return static_cast<long>(FileSize(audio) / kFrameBytes); };

    // One xdotool run a step, each started on its 16th note however long the one before took;
    // the sound file's length before and after it bounds where the step's drums start.
    std::vector<Played> played;
    const Clock::time_point downbeat = Clock::now() + 100ms;
    for (size_t index = 0; index < pattern.steps.size(); ++index) {
        const Step &step = pattern.steps[index];
        std::string chord;
        for (Drum drum : step.drums)
            chord += (chord.empty() ? "" : "+") + std::string(kControls[drum].key);
        std::this_thread::sleep_until(downbeat + step.sixteenth * kSixteenth);
        const long struck = framesWritten();
        ASSERT_NO_FATAL_FAILURE(PressKey(chord));
        const long seen = framesWritten();
        for (Drum drum : step.drums)
            played.push_back({index, drum, struck, seen + 2 * kMixFrames + kLateFrames});
    }
    // Every drum rings out in full before the program ends.
    const long end = played.back().latest + longestDrum;
    const Clock::time_point tailDeadline = Clock::now() + kReactionDeadline;
    while (framesWritten() < end && Clock::now() < tailDeadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_NO_FATAL_FAILURE(PressKey("x"));
    ASSERT_NO_FATAL_FAILURE(ExpectExitStatusZero());

    ExpectEveryHitHeard(pattern, played, kit, ReadFile(audio));
}

INSTANTIATE_TEST_SUITE_P(Patterns, DesktopPattern, ::testing::ValuesIn(drum_patterns::Patterns()),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The handheld program's way out

// Run by sh with the layers folder, the fake launcher and a command: mounts a tmpfs on the
// folder, lays the launcher out as /usr/gp2x/gp2xmenu in an overlay on /usr, runs the command.
constexpr const char *kMountLauncher = R"(layers=$1 launcher=$2; shift 2
mount -t tmpfs thumpa-layers "$layers" &&
mkdir -p "$layers/upper/gp2x" "$layers/work" &&
cp "$launcher" "$layers/upper/gp2x/gp2xmenu" &&
mount -t overlay overlay -o "lowerdir=/usr,upperdir=$layers/upper,workdir=$layers/work" /usr &&
exec "$@")";

// SDL finds no video driver of that name, so the programs get no video mode.
const Environment kNoVideoDriver = {{"SDL_VIDEODRIVER", "no-such-driver"},
                                    {"SDL_AUDIODRIVER", "dummy"}};

// Runs the handheld program in a private mount namespace where an overlay on /usr adds a fake
// launcher, so its exec can be watched without touching the machine's /usr.
class HandheldLauncher : public UnderX {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "mounting an overlay on /usr needs root";
        if (fs::exists(kLauncherDirectory))
            GTEST_SKIP() << kLauncherDirectory << " exists on this machine";
        WriteFakeLauncher();
        const ToolRun probe = RunTool(WithLauncher({"true"}), {}, kStartDeadline);
        if (!probe.Succeeded())
            GTEST_SKIP() << "no overlay on /usr in a private mount namespace: " << probe.Describe();
        UnderX::SetUp();
    }

    // The layers live on a tmpfs mounted inside the namespace: an overlay's upper layer cannot
    // be on every file system /tmp may be on, and nothing outlives the namespace.
    std::vector<std::string> WithLauncher(std::vector<std::string> command) const {
        std::vector<std::string> argv = {"unshare", "-m", "--propagation", "private", "sh", "-c"};
        argv.push_back(kMountLauncher);
        argv.insert(argv.end(), {"sh", Layers().string(), Launcher().string()}); // $0, $1, $2
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    }

    fs::path Record() const { return temp_.Path() / "launcher-record"; }

    // What the fake launcher writes down when the program hands it the process as it should:
    // its working directory, $0, its argument count and its blocked signals. It inherits the
    // mask, and a launcher with Ctrl-C or SIGTERM blocked could not be stopped by them.
    const std::vector<std::string> kHandedOver = {"/usr/gp2x", "/usr/gp2x/gp2xmenu", "0",
                                                  "blocked 0000000000000000"};

  private:
    fs::path Layers() const { return temp_.Path() / "layers"; }
    fs::path Launcher() const { return temp_.Path() / "gp2xmenu"; }

    // In Perl, which leaves the signal mask it inherits as it is (dash clears it).
    void WriteFakeLauncher() const {
        fs::create_directory(Layers());
        std::ofstream(Launcher())
            << "#!/usr/bin/perl\n"
            << "use Cwd;\n"
            << "open(my $record, '>', '" << Record().string() << "') or die;\n"
            << "print $record getcwd(), \"\\n\", $0, \"\\n\", scalar(@ARGV), \"\\n\";\n"
            << "open(my $status, '<', '/proc/self/status') or die;\n"
            << "while (<$status>) { print $record \"blocked $1\\n\" if /^SigBlk:\\s*(\\S+)/ }\n"
            << "exit 0;\n";
        fs::permissions(Launcher(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    }
};

TEST_F(HandheldLauncher, StartKeyHandsTheProcessToTheLauncherInItsFolder) {
    StartProgram(WithLauncher({kHandheld.path}), DummyAudio());
    std::string window;
    ASSERT_NO_FATAL_FAILURE(FindAndFocusWindow(&window));
    ASSERT_NO_FATAL_FAILURE(PressKey("x"));
    ASSERT_NO_FATAL_FAILURE(ExpectExitStatusZero());

    EXPECT_EQ(Lines(ReadFile(Record())), kHandedOver)
        << "working directory, $0, argument count and blocked signals of the launcher";
    // The exec replaces the process image: lines still in the stdio buffer would be lost.
    EXPECT_TRUE(PrintedSerialLine()) << program_->Output();
    EXPECT_FALSE(fs::exists(kLauncherDirectory)) << "the fake launcher leaked onto the machine";
}

// Without a video mode there is nothing to show, but the console must not be left without a
// program: the handheld one says why and starts the launcher all the same.
TEST_F(HandheldLauncher, WithoutAVideoModeSaysSoAndStillHandsTheProcessToTheLauncher) {
    const ToolRun run = RunTool(WithLauncher({kHandheld.path}), kNoVideoDriver, kStartDeadline);
    ASSERT_TRUE(run.Succeeded()) << run.Describe();
    EXPECT_NE(run.output.find("SDL_SetVideoMode screen not initialised.\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(Lines(ReadFile(Record())), kHandedOver);
}

// Ctrl-C, SIGTERM and a hang-up stop the console's program as START does: its launcher takes
// over.
class HandheldLauncherOnSignal : public HandheldLauncher,
                                 public ::testing::WithParamInterface<int> {};

TEST_P(HandheldLauncherOnSignal, HandsTheProcessToTheLauncherInItsFolder) {
    StartProgram(WithLauncher({kHandheld.path}), DummyAudio());
    // The line comes after SDL_Init, which is when SDL takes over these signals.
    ASSERT_TRUE(program_->WaitForOutput(kSerialLine, kStartDeadline))
        << "no serial-cable line; got: \"" << program_->Output() << "\"";
    ASSERT_EQ(kill(program_->Pid(), GetParam()), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectExitStatusZero());
    EXPECT_EQ(Lines(ReadFile(Record())), kHandedOver)
        << "working directory, $0, argument count and blocked signals of the launcher";
}

INSTANTIATE_TEST_SUITE_P(Signals, HandheldLauncherOnSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string("SIG") + sigabbrev_np(info.param);
                         });

using HandheldUnderX = UnderX;

// Where there is no launcher to start, both programs end with a failure status after the line.
TEST_F(HandheldUnderX, WithoutAVideoModeOrLauncherEndsWithFailure) {
    if (fs::exists(kLauncherDirectory))
        GTEST_SKIP() << kLauncherDirectory << " exists on this machine";
    for (const Program &program : {kDesktop, kHandheld}) {
        const ToolRun run = RunTool({program.path}, kNoVideoDriver, kStartDeadline);
        ASSERT_TRUE(run.status) << run.Describe();
        EXPECT_TRUE(WIFEXITED(*run.status) && WEXITSTATUS(*run.status) == EXIT_FAILURE)
            << run.Describe();
        EXPECT_EQ(run.output, "SDL_SetVideoMode screen not initialised.\n") << program.name;
    }
}

TEST_F(HandheldUnderX, StartKeyWithoutLauncherEndsWithStatusZero) {
    if (fs::exists(kLauncherDirectory))
        GTEST_SKIP() << kLauncherDirectory << " exists on this machine";
    StartProgram({kHandheld.path}, DummyAudio());
    std::string window;
    ASSERT_NO_FATAL_FAILURE(FindAndFocusWindow(&window));
    ASSERT_NO_FATAL_FAILURE(PressKey("x"));
    ASSERT_NO_FATAL_FAILURE(ExpectExitStatusZero());
    EXPECT_TRUE(PrintedSerialLine()) << program_->Output();
}

// ---------------------------------------------------------------------------------------------
// The window's close request

class CloseRequest : public UnderX, public ::testing::WithParamInterface<Program> {};

TEST_P(CloseRequest, IsIgnored) {
    StartProgram({GetParam().path}, DummyAudio());
    std::string window;
    ASSERT_NO_FATAL_FAILURE(FindAndFocusWindow(&window));
    Picture before;
    ASSERT_NO_FATAL_FAILURE(WaitForSteadyPicture(window, &before));
    const unsigned long windowId = std::stoul(window);
    // Otherwise a window manager would not ask but kill the connection.
    ASSERT_TRUE(TakesCloseRequests(display_.Name(), windowId));

    ASSERT_TRUE(SendCloseRequest(display_.Name(), windowId));
    // The key press is queued behind the request: once its label shows, the request has been
    // handled and the program still runs.
    ASSERT_NO_FATAL_FAILURE(PressKey("s"));
    Picture after;
    ASSERT_NO_FATAL_FAILURE(WaitForLabelChange(window, before, &after));
    ASSERT_NO_FATAL_FAILURE(ExpectProgramRunning()) << "on the close request";

    ASSERT_NO_FATAL_FAILURE(PressKey("x"));
    ASSERT_NO_FATAL_FAILURE(ExpectExitStatusZero());
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, CloseRequest, ::testing::Values(kDesktop, kHandheld),
                         [](const ::testing::TestParamInfo<Program> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// The self-test program

struct SelfTestArguments {
    const char *name;
    std::vector<std::string> arguments;
    int status;
    const char *says; // on stdout or stderr
};

void PrintTo(const SelfTestArguments &row, std::ostream *out) {
    *out << row.name;
}

class SelfTestCommandLine : public ::testing::TestWithParam<SelfTestArguments> {};

// Wrong names are refused before anything starts: no serial-cable line, no screen.
TEST_P(SelfTestCommandLine, IsCheckedBeforeAnythingStarts) {
    const SelfTestArguments &row = GetParam();
    std::vector<std::string> argv = {kSelfTest.path};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    Child program({.argv = argv,
                   .workingDirectory = kDist,
                   .environment = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
                   .captureStdout = true,
                   .mergeStderr = true});
    const std::optional<int> status = program.WaitForExit(kExitDeadline);
    ASSERT_TRUE(status) << "still running; killed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == row.status)
        << DescribeStatus(*status);
    EXPECT_NE(program.Output().find(row.says), std::string::npos) << program.Output();
    EXPECT_EQ(program.Output().find("Serial Cable"), std::string::npos) << program.Output();
    EXPECT_EQ(program.Output().find("function started"), std::string::npos) << program.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SelfTestCommandLine,
    ::testing::Values(SelfTestArguments{"unknown", {"TestNothing"}, 2, "\"TestNothing\""},
                      SelfTestArguments{
                          "unknown_after_known", {"TestInput", "testinput"}, 2, "\"testinput\""},
                      SelfTestArguments{"help", {"--help"}, 0, "TestNewJoystick"}),
    [](const auto &info) { return std::string(info.param.name); });

using SelfTestUnderX = UnderX;

// The text line of the input screen, and the volume and state lines of the music player.
constexpr Box kInputMessage{0, 30, 200, 46};
constexpr Box kPlayerStatus{0, 72, 200, 100};

TEST_F(SelfTestUnderX, InputScreenNamesAKeyThenStartLeavesAndTheProgramEnds) {
    StartProgram({kSelfTest.path, "TestInput"}, DummyAudio());
    std::string window;
    ASSERT_NO_FATAL_FAILURE(FindAndFocusWindow(&window));
    ExpectOutput("TestInput function started.\n");
    Picture before, after;
    ASSERT_NO_FATAL_FAILURE(WaitForSteadyPicture(window, &before));

    ASSERT_NO_FATAL_FAILURE(PressKey("a"));
    ASSERT_NO_FATAL_FAILURE(WaitForChange(window, before, kInputMessage, &after));
    const PictureChange change = Compare(before, after, kInputMessage);
    EXPECT_EQ(change.changedOutside, 0);
    EXPECT_GE(change.darkerInside, 50) << "no text appeared";

    ASSERT_NO_FATAL_FAILURE(PressKey("x"));
    ExpectOutput("TestInput function ended.\n");
    ASSERT_NO_FATAL_FAILURE(ExpectExitStatusZero());
}

TEST_F(SelfTestUnderX, MusicPlayerPausesAndResumesTheMusicAndEscapeLeaves) {
    const fs::path audio = temp_.Path() / "audio.raw";
    // Close to real time (a 4096-frame buffer is 186 ms), or the music would be over before
    // the test had paused it.
    StartProgram({kSelfTest.path, "TestSDLMixerOGG"}, {{"SDL_AUDIODRIVER", "disk"},
                                                       {"SDL_DISKAUDIOFILE", audio.string()},
                                                       {"SDL_DISKAUDIODELAY", "150"}});
    std::string window;
    ASSERT_NO_FATAL_FAILURE(FindAndFocusWindow(&window));
    ExpectOutput("TestSDLMixerOGG function started.\n");
    Picture playing, paused, resumed;
    ASSERT_NO_FATAL_FAILURE(WaitForSteadyPicture(window, &playing));

    // The disk driver writes ahead of real time; what it writes from some point on is what
    // the mixer is making now.
    const auto soundFrom = [&](std::uintmax_t offset) {
        const Clock::time_point deadline = Clock::now() + kReactionDeadline;
        while (FileSize(audio) < offset + 4 * kMixBufferBytes && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return ReadFile(audio).substr(offset);
    };
    // Audio mixed before a press can still be on its way to the file: over SDL 2 the
    // compatibility layer's rate converter holds a buffer or two of it, more when the machine
    // is busy. So the newest sound is read again until it shows the press, or the deadline.
    const auto newestPeakOnceIt = [&](auto shows) {
        const Clock::time_point deadline = Clock::now() + kReactionDeadline;
        int peak = Peak(soundFrom(FileSize(audio) / kFrameBytes * kFrameBytes));
        while (!shows(peak) && Clock::now() < deadline)
            peak = Peak(soundFrom(FileSize(audio) / kFrameBytes * kFrameBytes));
        return peak;
    };
    EXPECT_GT(Peak(soundFrom(0)), kAudiblePeak) << "the music is not playing";

    ASSERT_NO_FATAL_FAILURE(PressKey("s"));
    ASSERT_NO_FATAL_FAILURE(WaitForChange(window, playing, kPlayerStatus, &paused));
    EXPECT_LE(newestPeakOnceIt([](int peak) { return peak <= kSilentPeak; }), kSilentPeak)
        << "sound while paused";

    ASSERT_NO_FATAL_FAILURE(PressKey("s"));
    ASSERT_NO_FATAL_FAILURE(WaitForChange(window, paused, kPlayerStatus, &resumed));
    EXPECT_EQ(Compare(playing, resumed, kPlayerStatus).changedOutside, 0);
    EXPECT_GT(newestPeakOnceIt([](int peak) { return peak > kAudiblePeak; }), kAudiblePeak)
        << "no sound after resuming";

    ASSERT_NO_FATAL_FAILURE(PressKey("Escape"));
    ExpectOutput("TestSDLMixerOGG function ended.\n");
    ASSERT_NO_FATAL_FAILURE(ExpectExitStatusZero());
}

} // namespace
