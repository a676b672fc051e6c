#include "target.h"

#include <SDL.h>

#include <csignal>
#include <cstdlib>

const int targetAudioChunkSize = 4096;

// Left to SDL, they would only queue a quit event, and the program could be stopped with
// SIGKILL alone.
void TakeOverEndingSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

void LeaveProgram(int status) {
    SDL_Quit();
    std::exit(status);
}
