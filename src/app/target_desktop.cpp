#include "target.h"

#include <SDL.h>

#include <cstdlib>

const int targetAudioChunkSize = 4096;

void LeaveProgram(int status) {
    SDL_Quit();
    std::exit(status);
}
