#include "byte_reader.h"
#include "media.h"

using namespace media_bytes;

namespace {

// SDL_mixer reads the first twelve bytes to tell the music formats apart.
constexpr int kMusicFormatBytes = 12;

bool HasMusicFormatBytes(SDL_RWops *source) {
    Uint8 start[kMusicFormatBytes];
    return ReadExactly(source, start, sizeof start);
}

} // namespace

// Mix_LoadMUS leaves the file open, and its SDL_RWops allocated, when it cannot read the bytes
// that name the format: a file shorter than those, or a folder, is not handed over.
Mix_Music *LoadMusic(const char *path) {
    SDL_RWops *source = SDL_RWFromFile(path, "rb");
    if (!source)
        return nullptr;
    const bool named = HasMusicFormatBytes(source);
    SDL_RWclose(source);
    return named ? Mix_LoadMUS(path) : nullptr;
}
