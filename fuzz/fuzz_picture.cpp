// The screens' picture path: the input as a file's bytes, the check LoadPicture makes, SDL_image
// when the check lets it through, and the conversion to the screen's format every screen makes.
#include "app/media.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdlib>

namespace {
SDL_Surface *screen = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        std::abort();
    screen = SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (!screen)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    SDL_RWops *source = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (IsPictureSafeToDecode(source)) {
        if (SDL_Surface *picture = IMG_Load_RW(source, 0)) {
            SDL_FreeSurface(SDL_ConvertSurface(picture, screen->format, SDL_HWSURFACE));
            SDL_FreeSurface(picture);
        }
    }
    SDL_RWclose(source);
    return 0;
}
