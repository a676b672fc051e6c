#include "target.h"

#include <SDL.h>

#include <cstdlib>

const int targetAudioChunkSize = 4096;

void LeaveProgram() {
    SDL_Quit();
    std::exit(EXIT_SUCCESS);
}
