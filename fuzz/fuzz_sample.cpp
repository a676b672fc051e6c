// The drum pad's sample path: the input as a file's bytes, the check LoadSample makes, and the
// mixer's loader when the check lets it through, with the mixer open as StartUp opens it.
#include "media/media.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 4096) != 0)
        std::abort(); // without a mixer the loader refuses everything: nothing would be tested
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    SDL_RWops *source = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (IsSampleSafeToDecode(source))
        Mix_FreeChunk(Mix_LoadWAV_RW(source, 0));
    SDL_RWclose(source);
    return 0;
}
