// The screens' picture path: the input as a file's bytes, DecodePicture as LoadPicture calls it
// (the check, then the reader of the format the content names), and the conversion to the
// screen's format every screen makes.
#include "media/media.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdlib>
#include <string>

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
    std::string whyNot;
    if (SDL_Surface *picture = DecodePicture(source, whyNot)) {
        SDL_FreeSurface(SDL_ConvertSurface(picture, screen->format, SDL_HWSURFACE));
        SDL_FreeSurface(picture);
    }
    if (source)
        SDL_RWclose(source);
    return 0;
}
