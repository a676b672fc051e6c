// The drum pad's sample path: the input as a file's bytes, decoded by libsndfile and resampled as
// LoadSample does, then made a chunk by the mixer, with the mixer open as StartUp opens it.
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
    std::string whyNot;
    if (Mix_Chunk *chunk = DecodeSample(source, whyNot))
        Mix_FreeChunk(chunk);
    SDL_RWclose(source);
    return 0;
}
