// The screens' picture path: the input as a file's bytes, the check LoadPicture makes, SDL_image
// when the check lets it through, and the conversion to the screen's format every screen makes.
// The input's first byte chooses the file name's extension LoadPicture passes on: SDL_image tells
// every format by its content but Targa, which it reads only under that name.
#include "media/media.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>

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
    static char kExtensions[][4] = {"bmp", "png", "jpg", "tga", "TGA", "gif"};
    if (size == 0)
        return 0;
    char *extension = kExtensions[data[0] % std::size(kExtensions)];
    SDL_RWops *source = SDL_RWFromConstMem(data + 1, static_cast<int>(size - 1));
    if (IsPictureSafeToDecode(source)) {
        if (SDL_Surface *picture = IMG_LoadTyped_RW(source, 0, extension)) {
            SDL_FreeSurface(SDL_ConvertSurface(picture, screen->format, SDL_HWSURFACE));
            SDL_FreeSurface(picture);
        }
    }
    SDL_RWclose(source);
    return 0;
}
