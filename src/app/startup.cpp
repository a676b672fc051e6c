#include "app.h"
#include "target.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
constexpr int kScreenBitsPerPixel = 16;
constexpr int kAudioRate = 22050;
constexpr int kAudioChannels = 2;
constexpr Uint8 kFontSize = 12;

// Every screen draws on `screen`; without it there is nothing the program can do but end as
// it always does (on the handheld, in the launcher), reporting the failure where it can.
[[noreturn]] void LeaveWithoutScreen() {
    WriteLine("SDL_SetVideoMode screen not initialised.");
    LeaveProgram(EXIT_FAILURE);
}

} // namespace

void WriteLine(const char *text) {
    std::puts(text);
    std::fflush(stdout);
}

void OpenFont(Uint8 size) {
    font = TTF_OpenFont("font.dat", size);
}

void StartUp() {
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    TakeOverEndingSignals();
    SDL_ShowCursor(SDL_DISABLE);
    screen = SDL_SetVideoMode(kScreenWidth, kScreenHeight, kScreenBitsPerPixel,
                              SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (!screen)
        LeaveWithoutScreen();
    SDL_ShowCursor(SDL_DISABLE); // again: some video drivers only honour it once a mode is set
    SDL_WM_SetCaption("Tessaly", nullptr);
    joystick = SDL_JoystickOpen(0);
    TTF_Init();
    Mix_OpenAudio(kAudioRate, AUDIO_S16SYS, kAudioChannels, targetAudioChunkSize);
    OpenFont(kFontSize);
    WriteLine("If you can read this then your Serial Cable is working!");
}
