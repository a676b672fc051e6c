// Reading the bytes of a media file as the loaders' checks do: numbers of either byte order, and
// reads and seeks that say whether they went through. Shared by sample_loader.cpp and
// picture_loader.cpp.
#pragma once

#include <SDL.h>

#include <climits>

namespace media_bytes {

inline Uint16 ReadLe16(const Uint8 *bytes) {
    return static_cast<Uint16>(bytes[0] | bytes[1] << 8);
}

inline Uint16 ReadBe16(const Uint8 *bytes) {
    return static_cast<Uint16>(bytes[0] << 8 | bytes[1]);
}

inline Uint32 ReadLe32(const Uint8 *bytes) {
    return Uint32{bytes[0]} | Uint32{bytes[1]} << 8 | Uint32{bytes[2]} << 16 |
           Uint32{bytes[3]} << 24;
}

inline Uint32 ReadBe32(const Uint8 *bytes) {
    return Uint32{bytes[0]} << 24 | Uint32{bytes[1]} << 16 | Uint32{bytes[2]} << 8 |
           Uint32{bytes[3]};
}

inline bool ReadExactly(SDL_RWops *source, void *into, int count) {
    return SDL_RWread(source, into, 1, count) == count;
}

// Moves on `count` bytes; false when that is more than a seek can move at once.
inline bool Skip(SDL_RWops *source, Sint64 count) {
    if (count == 0)
        return true;
    return count <= INT_MAX && SDL_RWseek(source, static_cast<int>(count), RW_SEEK_CUR) >= 0;
}

// The bytes from where the source stands to its end; negative when it cannot tell.
inline Sint64 BytesLeft(SDL_RWops *source) {
    const int here = SDL_RWtell(source);
    const int end = SDL_RWseek(source, 0, RW_SEEK_END);
    if (here < 0 || SDL_RWseek(source, here, RW_SEEK_SET) < 0)
        return -1;
    return Sint64{end} - here;
}

// Runs a check that reads the source, then puts the source back where it was.
template <typename Check> bool CheckAndRewind(SDL_RWops *source, Check check) {
    if (!source)
        return false;
    const int start = SDL_RWtell(source);
    const bool passed = check(source);
    SDL_RWseek(source, start, RW_SEEK_SET);
    return passed;
}

} // namespace media_bytes
