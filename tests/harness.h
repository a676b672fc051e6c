// Runs the real screens headless. The test binaries are linked with --wrap for the SDL calls
// below, so every SDL_Flip hands the finished frame to the test and queues the events scripted
// for after it, and the start-up and sample calls are recorded in the order they were made.
#pragma once

#include "files.h"

#include "app/app.h"
#include "events.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace harness {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A copy of the screen's 16-bit pixels as they were when SDL_Flip was called.
struct Frame {
    std::vector<Uint16> pixels;
    std::vector<const Mix_Chunk *> playing; // the chunk of each mixing channel that sounds
    bool musicPlaying = false;
    bool musicPaused = false;
    Uint32 ticks = 0; // SDL_GetTicks as the program would have read it
    Uint16 At(int x, int y) const { return pixels[static_cast<size_t>(y * kWidth + x)]; }
};

SDL_Event MouseDown();
SDL_Event QuitRequest();

// Batches of events: batch i is pushed right after frame i has been flipped. Once the script
// is spent, a screen that draws kSpareFrames more frames is told to quit with `quitEvent`
// and the overrun is reported as a test failure.
constexpr int kSpareFrames = 50;
void Script(std::vector<std::vector<SDL_Event>> batches, SDL_Event quitEvent);
const std::vector<Frame> &Frames();

// What the wrapped calls recorded since the last Reset, one entry a call ("puts: text"); a run
// of SDL_PollEvent (or SDL_WaitEvent) calls with nothing else between is one entry.
const std::vector<std::string> &Calls();
int CountCalls(const std::string &entry);
// Chunks the mixer loaded and not yet freed, and frees of chunks a channel was still playing.
int LiveChunks();
// Entries of Calls() that start with `prefix`, in order.
std::vector<std::string> CallsStartingWith(const std::string &prefix);
int ChunksFreedWhilePlaying();
void Reset();

// Until the next Reset, the release calls name the objects now in the slots by their slots,
// even once a slot has been emptied. Without it they name what a slot holds at the call.
void RememberSlots();
// When the process exits, writes to standard error, one a line between "calls until exit:" and
// "end of calls", the recorded progress lines, Mix_PlayMusic calls, releases of slot objects
// ("SDL_FreeSurface imageSurface", "Mix_FreeChunk sampleChunk" or "Mix_FreeChunk earlier",
// "Mix_FreeMusic music", "TTF_CloseFont font"; "other" or "null" for what no slot held) and
// Mix_CloseAudio, TTF_Quit and SDL_Quit, up to the first SDL_Quit.
void ReportReleasesAtExit();

// From now until the next Reset, SDL_GetTicks as the program sees it starts at `start` and
// moves on by `stepPerCall` at each call.
void UseFakeTicks(Uint32 start, Uint32 stepPerCall);

struct TextAt {
    const char *text;
    Sint16 x, y;
    SDL_Color colour = {0, 0, 0, 0};
};
// `base` with the texts written on it in order, as the program's text routine writes them.
Frame WithTexts(Frame base, const std::vector<TextAt> &texts);
SDL_Rect TextSize(const char *text);

// Expects `after` to be `before` with `text` written at (x, y) in `colour`, pixel for pixel,
// over the area the text covers, and the text to leave a visible mark.
void ExpectTextAt(const Frame &before, const Frame &after, const char *text, Sint16 x, Sint16 y,
                  SDL_Color colour = {0, 0, 0, 0});
// A frame of the cleared screen, to compare screens that draw on white.
Frame WhiteFrame();

// The program's folder (font, picture, samples): THUMPA_DIST, or the build's own dist folder.
std::filesystem::path DistFolder();
// A private copy of the program's folder without the named files, made the working directory.
std::filesystem::path EnterDistCopyWithout(const std::vector<std::string> &missing);
void EnterDist();

using files::ReadFile;
using files::WriteFile;

// The audio bytes of a WAV file's data chunk, as the mixer holds them when no conversion is
// needed.
std::vector<Uint8> WavAudio(const std::filesystem::path &file);

// Returns once the audio thread mixes in real time (at most a few seconds).
void WaitForAudioToSettle();

// Starts the program once for a whole test binary, in the program's folder, with the dummy
// drivers.
class ProgramEnvironment : public ::testing::Environment {
  public:
    void SetUp() override;
    // Takes SDL down before the process ends, as Shutdown does for the program.
    void TearDown() override;
};

} // namespace harness
