/*
 * Three self-test screens, each run between WriteScreenStarted and WriteScreenEnded: one plays a
 * sample, one plays a module, one times five seconds. The sample and timer screens loop until the
 * sound or the span is over, and only then draw the result and wait for a press. The module screen
 * draws its hint first and waits for the press while the music plays.
 */
#include "selftest.h"

#include "app/app.h"
#include "media/media.h"
#include "draw/draw.h"

namespace {

constexpr Uint32 kTimerSpan = 5000; // milliseconds

void DrawResultAndWait(const char *result) {
    ClearScreen();
    DrawText(screen, result, 0, 0, 0, 0, 0);
    DrawText(screen, "Press any key to continue", 0, 215, 0, 0, 0);
    SDL_Flip(screen);
    WaitForAnyPress();
}

} // namespace

void TestSDLMixerWAV() {
    WriteScreenStarted("TestSDLMixerWAV");
    ClearScreen();
    DrawText(screen, "Playing a WAV", 0, 0, 0, 0, 0);
    SDL_Flip(screen);
    StoreSampleChunk(LoadSample("sdltest/sound.wav"));
    // With no sound the channel is -1, and the mixer then answers for all channels.
    const int channel = Mix_PlayChannelTimed(-1, sampleChunk, 0, -1);
    while (Mix_Playing(channel)) {
    }
    DrawResultAndWait("Finished playing WAV");
    WriteScreenEnded("TestSDLMixerWAV");
}

void TestSDLMixerMOD() {
    WriteScreenStarted("TestSDLMixerMOD");
    ClearScreen();
    DrawText(screen, "Playing a .MOD file", 0, 0, 0, 0, 0);
    DrawText(screen, "Press any key to stop playing", 0, 215, 0, 0, 0);
    music = LoadMusic("sdltest/music.mod");
    Mix_PlayMusic(music, 0);
    SDL_Flip(screen);
    WaitForAnyPress();
    // Playback stops before the music is freed, and the pointer is cleared so the freed module
    // isn't reached through it later.
    Mix_HaltMusic();
    if (music)
        Mix_FreeMusic(music);
    music = nullptr;
    WriteScreenEnded("TestSDLMixerMOD");
}

void TestSDLTimer() {
    WriteScreenStarted("TestSDLTimer");
    const Uint32 start = SDL_GetTicks();
    ClearScreen();
    DrawText(screen, "Counting 5 seconds", 0, 0, 0, 0, 0);
    SDL_Flip(screen);
    // Unsigned differences stay right when the tick counter wraps after 49.7 days.
    while (SDL_GetTicks() - start < kTimerSpan) {
    }
    DrawResultAndWait("Counted 5 seconds");
    WriteScreenEnded("TestSDLTimer");
}
