#include "app.h"
#include "target.h"

#include <cstdlib>

namespace {

void ReleaseSurface(SDL_Surface *&slot) {
    if (slot)
        SDL_FreeSurface(slot);
    slot = nullptr;
}

} // namespace

// The chunks and the music go before the audio device closes, the font before its engine.
void Shutdown() {
    ReleaseSurface(imageSurface);
    ReleaseSurface(rotatedSurface);
    ReleaseSampleChunks();
    if (music)
        Mix_FreeMusic(music);
    music = nullptr;
    Mix_CloseAudio();
    if (font)
        TTF_CloseFont(font);
    font = nullptr;
    TTF_Quit();
    LeaveProgram(EXIT_SUCCESS);
}
