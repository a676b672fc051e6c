// Benchmarks of the drum pad, driven as the tests drive it: the program's own objects run the
// real loop (StartUp, RunDrumPad) against real SDL with its dummy drivers, and the wrapped SDL
// calls below time the frames and the hits, queue the presses between frames and end each run
// with START. Under callgrind the same wraps switch instruction counting on and off, so only the
// measured frames or hits are counted. Every result is one line "figure <name> <value>";
// scripts/bench.sh gathers them into a table.
//
//   thumpa-bench frames <count>                   idle frames, back to back
//   thumpa-bench hits <count> <gap ms> [button]   one press at a time, at least <gap> apart
//   thumpa-bench latency <count> <seed>           presses from another thread at random moments
//   thumpa-bench memory <count>                   one press after every frame
//   thumpa-bench startup <runs>                   process start to the first frame, fresh runs
#include "app/app.h"
#include "events.h"
#include "pad/pad.h"

#if THUMPA_BENCH_CALLGRIND
#include <valgrind/callgrind.h>
#else
// Without valgrind (the ARM build, counted under the emulator): its plugin
// (bench/qemu_marked_insns.c) switches counting on and off where this function is called.
extern "C" __attribute__((noinline)) void ThumpaBenchToggleCounting() {
    asm volatile("");
}
#define CALLGRIND_TOGGLE_COLLECT ThumpaBenchToggleCounting()
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUpFrames = 50;
constexpr int kWarmUpHits = 10;
// The 128 sample frames the handheld's mixer plays per buffer, at 22050 Hz.
constexpr double kHandheldBufferUs = 128.0 * 1e6 / 22050.0;

enum class Mode { Frames, Hits, Latency, Memory, StartupChild };

Mode mode = Mode::Frames;
int wanted = 0;            // frames or hits to measure
int pressButton = ButtonL; // the hi-hat: the shortest sample
double hitGapMs = 0;
int startupResultFd = -1;
Clock::time_point startupMainEntry;

int framesFlipped = 0;
std::vector<Clock::time_point> flipTimes;
bool quitPushed = false;

// One hit: from its press leaving the queue to the mixer having been asked to play it.
bool hitOpen = false;
Clock::time_point hitStart, hitLoaded, hitPlayCalled;
std::vector<double> hitUs;
// Its parts: up to the sample loaded (row lookup, opening and reading the file), from there to
// the mixer being called (storing the chunk, freeing replaced ones), and the mixer call itself.
std::vector<double> hitLoadUs, hitStoreUs, hitPlayUs;
Clock::time_point lastPressAt;
bool pressQueued = false;
int hitsStarted = 0;
int hitsPlayed = 0;
int hitsDropped = 0;

// Presses from the helper thread: when each was pushed, left the queue and reached the mixer.
std::atomic<bool> pusherMayStart{false};
std::atomic<int> pressesHandled{0};
std::vector<Clock::time_point> pushedAt, polledAt, playedAt;

std::vector<std::pair<int, long>> rssAfterHits; // (hits, VmRSS in kB)

double Microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

void Figure(const char *name, double value) {
    std::printf("figure %s %.6g\n", name, value);
}

void PrintSpread(const std::string &name, const std::vector<double> &values) {
    Figure((name + "_median").c_str(), Percentile(values, 0.5));
    Figure((name + "_p99").c_str(), Percentile(values, 0.99));
    Figure((name + "_max").c_str(), Percentile(values, 1.0));
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void Push(SDL_Event event) {
    SDL_PushEvent(&event);
}

void PushQuitOnce() {
    if (!quitPushed)
        Push(harness::PressButton(ButtonStart));
    quitPushed = true;
}

bool IsMeasuredPress(const SDL_Event &event) {
    return event.type == SDL_JOYBUTTONDOWN && event.jbutton.button == pressButton;
}

// What each mode does once a frame has been handed over, before the loop polls its events.
void AfterFlip() {
    const int frame = framesFlipped++;
    switch (mode) {
    case Mode::Frames:
        if (frame >= kWarmUpFrames + wanted)
            PushQuitOnce();
        return;
    case Mode::Hits: {
        if (hitsStarted >= kWarmUpHits + wanted) {
            PushQuitOnce();
            return;
        }
        const bool gapPassed = Microseconds(Clock::now() - lastPressAt) >= hitGapMs * 1000;
        if (frame >= kWarmUpFrames && !pressQueued && gapPassed) {
            Push(harness::PressButton(pressButton));
            pressQueued = true;
            lastPressAt = Clock::now();
        }
        return;
    }
    case Mode::Latency:
        if (frame == kWarmUpFrames)
            pusherMayStart = true;
        if (pressesHandled.load() >= wanted)
            PushQuitOnce();
        return;
    case Mode::Memory:
        if (hitsStarted >= wanted)
            PushQuitOnce();
        else if (frame >= kWarmUpFrames)
            Push(harness::PressButton(pressButton));
        return;
    case Mode::StartupChild:
        return;
    }
}

} // namespace

extern "C" {

int __real_SDL_Flip(SDL_Surface *surface);
int __wrap_SDL_Flip(SDL_Surface *surface) {
    if (mode == Mode::Frames) {
        // Counting covers exactly the measured frames, each from one flip to the next.
        if (framesFlipped == kWarmUpFrames || framesFlipped == kWarmUpFrames + wanted)
            CALLGRIND_TOGGLE_COLLECT;
        if (framesFlipped >= kWarmUpFrames && framesFlipped <= kWarmUpFrames + wanted)
            flipTimes.push_back(Clock::now());
    }
    const int result = __real_SDL_Flip(surface);
    if (mode == Mode::StartupChild) {
        const Clock::time_point firstFrame = Clock::now();
        char line[64];
        const int length =
            std::snprintf(line, sizeof line, "%lld %lld\n",
                          static_cast<long long>(startupMainEntry.time_since_epoch().count()),
                          static_cast<long long>(firstFrame.time_since_epoch().count()));
        if (write(startupResultFd, line, static_cast<size_t>(length)) != length)
            _exit(EXIT_FAILURE);
        _exit(EXIT_SUCCESS);
    }
    AfterFlip();
    return result;
}

int __real_SDL_PollEvent(SDL_Event *event);
int __wrap_SDL_PollEvent(SDL_Event *event) {
    const int polled = __real_SDL_PollEvent(event);
    if (polled && IsMeasuredPress(*event)) {
        ++hitsStarted;
        if (mode == Mode::Latency)
            polledAt.push_back(Clock::now());
        if (mode == Mode::Hits && hitsStarted > kWarmUpHits) {
            hitOpen = true;
            hitStart = Clock::now();
            CALLGRIND_TOGGLE_COLLECT;
        }
    }
    return polled;
}

Mix_Chunk *__real_Mix_LoadWAV_RW(SDL_RWops *source, int freeSource);
Mix_Chunk *__wrap_Mix_LoadWAV_RW(SDL_RWops *source, int freeSource) {
    Mix_Chunk *chunk = __real_Mix_LoadWAV_RW(source, freeSource);
    if (hitOpen) {
        CALLGRIND_TOGGLE_COLLECT;
        hitLoaded = Clock::now();
        CALLGRIND_TOGGLE_COLLECT;
    }
    return chunk;
}

int __real_Mix_PlayChannelTimed(int channel, Mix_Chunk *chunk, int loops, int ticks);
int __wrap_Mix_PlayChannelTimed(int channel, Mix_Chunk *chunk, int loops, int ticks) {
    if (hitOpen) {
        CALLGRIND_TOGGLE_COLLECT;
        hitPlayCalled = Clock::now();
        CALLGRIND_TOGGLE_COLLECT;
    }
    const int played = __real_Mix_PlayChannelTimed(channel, chunk, loops, ticks);
    if (hitOpen) {
        CALLGRIND_TOGGLE_COLLECT;
        const Clock::time_point end = Clock::now();
        hitUs.push_back(Microseconds(end - hitStart));
        hitLoadUs.push_back(Microseconds(hitLoaded - hitStart));
        hitStoreUs.push_back(Microseconds(hitPlayCalled - hitLoaded));
        hitPlayUs.push_back(Microseconds(end - hitPlayCalled));
        hitOpen = false;
    }
    if (mode == Mode::Latency) {
        playedAt.push_back(Clock::now());
        ++pressesHandled;
        pressesHandled.notify_one();
    }
    pressQueued = false;
    ++(played >= 0 ? hitsPlayed : hitsDropped);
    if (mode == Mode::Memory)
        for (int mark : {1000, 10000, 100000})
            if (hitsPlayed + hitsDropped == mark)
                rssAfterHits.emplace_back(mark, ResidentKb());
    return played;
}
}

namespace {

void RunPad() {
    StartUp();
    if (!screen || !font) {
        std::fprintf(stderr, "the drum pad did not start: no screen or no font\n");
        std::exit(EXIT_FAILURE);
    }
    RunDrumPad();
}

void PrintPlayed() {
    Figure("hits_played", hitsPlayed);
    Figure("hits_dropped", hitsDropped);
}

void BenchFrames() {
    RunPad();
    std::vector<double> frameUs;
    for (size_t i = 1; i < flipTimes.size(); ++i)
        frameUs.push_back(Microseconds(flipTimes[i] - flipTimes[i - 1]));
    Figure("frames", static_cast<double>(frameUs.size()));
    PrintSpread("frame_us", frameUs);
}

void BenchHits() {
    RunPad();
    Figure("hits", static_cast<double>(hitUs.size()));
    PrintSpread("hit_us", hitUs);
    PrintSpread("hit_load_us", hitLoadUs);
    PrintSpread("hit_store_us", hitStoreUs);
    PrintSpread("hit_play_us", hitPlayUs);
    PrintPlayed();
}

// A helper thread presses at random moments of the running loop, one press at a time: each
// follows the one before by a random pause (once that one has reached the mixer), which puts it
// at a uniformly random moment of a frame.
void BenchLatency(unsigned seed) {
    std::thread pusher([seed] {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> pauseUs(10000, 40000);
        while (!pusherMayStart)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int press = 0; press < wanted; ++press) {
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
            pushedAt.push_back(Clock::now());
            Push(harness::PressButton(pressButton));
            for (int handled = pressesHandled.load(); handled <= press;
                 handled = pressesHandled.load())
                pressesHandled.wait(handled);
        }
    });
    RunPad();
    pusher.join();
    std::vector<double> totalUs, waitUs, handleUs, bufferPercent;
    for (size_t i = 0; i < playedAt.size(); ++i) {
        totalUs.push_back(Microseconds(playedAt[i] - pushedAt[i]));
        waitUs.push_back(Microseconds(polledAt[i] - pushedAt[i]));
        handleUs.push_back(Microseconds(playedAt[i] - polledAt[i]));
        bufferPercent.push_back(100 * totalUs.back() / kHandheldBufferUs);
    }
    Figure("presses", static_cast<double>(totalUs.size()));
    PrintSpread("latency_us", totalUs);
    PrintSpread("latency_wait_us", waitUs);
    PrintSpread("latency_hit_us", handleUs);
    Figure("latency_buffer_percent_median", Percentile(bufferPercent, 0.5));
    Figure("latency_buffer_percent_p99", Percentile(bufferPercent, 0.99));
    PrintPlayed();
}

void BenchMemory() {
    RunPad();
    for (const auto &[hits, kb] : rssAfterHits)
        Figure(("rss_kb_after_" + std::to_string(hits)).c_str(), static_cast<double>(kb));
    PrintPlayed();
}

// Each run is a fresh process (this program again, exec'd): from just before the fork to its
// main, and to the first frame handed over, on the clock every process shares.
void BenchStartup(int runs) {
    std::vector<double> toMainUs, toFrameUs;
    for (int run = 0; run < runs; ++run) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            std::exit(EXIT_FAILURE);
        const Clock::time_point started = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            const std::string fd = std::to_string(pipeFds[1]);
            execl("/proc/self/exe", "thumpa-bench", "startup-child", fd.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        char line[64] = {};
        const ssize_t length = read(pipeFds[0], line, sizeof line - 1);
        close(pipeFds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        long long mainEntry = 0, firstFrame = 0;
        if (length <= 0 || std::sscanf(line, "%lld %lld", &mainEntry, &firstFrame) != 2) {
            std::fprintf(stderr, "start-up run %d reported nothing\n", run);
            std::exit(EXIT_FAILURE);
        }
        const auto since = [&](long long ticks) {
            return Microseconds(Clock::time_point(Clock::duration(ticks)) - started);
        };
        toMainUs.push_back(since(mainEntry));
        toFrameUs.push_back(since(firstFrame));
    }
    Figure("startup_runs", runs);
    PrintSpread("startup_to_main_us", toMainUs);
    PrintSpread("startup_to_first_frame_us", toFrameUs);
}

[[noreturn]] void Usage() {
    std::fprintf(stderr, "usage: thumpa-bench frames N | hits N GAP_MS [BUTTON] | latency N SEED"
                         " | memory N | startup RUNS\n");
    std::exit(2);
}

// The program's folder: THUMPA_DIST, or the one this build lays out.
void EnterDist() {
    const char *dist = std::getenv("THUMPA_DIST");
    if (chdir(dist ? dist : THUMPA_BENCH_DIST) != 0) {
        std::perror("the program folder");
        std::exit(EXIT_FAILURE);
    }
}

} // namespace

int main(int argc, char *argv[]) {
    startupMainEntry = Clock::now();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    EnterDist();
    if (argc < 3)
        Usage();
    const std::string name = argv[1];
    const int count = std::atoi(argv[2]);
    wanted = count;
    if (name == "startup-child") {
        mode = Mode::StartupChild;
        startupResultFd = count;
        RunPad();
        return EXIT_FAILURE; // the first frame ends the run
    }
    if (name == "frames") {
        mode = Mode::Frames;
        BenchFrames();
    } else if (name == "hits" && argc >= 4) {
        mode = Mode::Hits;
        hitGapMs = std::atof(argv[3]);
        if (argc >= 5)
            pressButton = std::atoi(argv[4]);
        BenchHits();
    } else if (name == "latency" && argc >= 4) {
        mode = Mode::Latency;
        BenchLatency(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    } else if (name == "memory") {
        mode = Mode::Memory;
        BenchMemory();
    } else if (name == "startup") {
        BenchStartup(count);
        return EXIT_SUCCESS;
    } else {
        Usage();
    }
    std::fflush(stdout);
    ReleaseSampleChunks();
    Mix_CloseAudio();
    TTF_Quit();
    SDL_Quit();
    return EXIT_SUCCESS;
}
