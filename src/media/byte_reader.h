// Reading the bytes of a media file as the loaders' checks do: a reader that knows how many bytes
// are left, so that no check reads or skips past the end of a file whatever its header claims.
#pragma once

#include <SDL.h>

#include <climits>

namespace media_bytes {

inline bool ReadExactly(SDL_RWops *source, void *into, int count) {
    return SDL_RWread(source, into, 1, count) == count;
}

// Reads from where the source stands. A read or skip that would pass the end fails, and so does
// every one after it: a check reads its fields and asks once, at the end, whether all were there.
class ByteReader {
  public:
    explicit ByteReader(SDL_RWops *source) : source_(source) {
        const int here = source ? SDL_RWtell(source) : -1;
        const int end = here < 0 ? -1 : SDL_RWseek(source, 0, RW_SEEK_END);
        if (here < 0 || end < here || SDL_RWseek(source, here, RW_SEEK_SET) < 0)
            failed_ = true;
        else
            left_ = Sint64{end} - here;
    }

    bool Ok() const { return !failed_; }
    Sint64 Left() const { return left_; }

    bool Read(void *into, Sint64 count) {
        if (!Take(count))
            return false;
        if (count == 0 || ReadExactly(source_, into, static_cast<int>(count)))
            return true;
        failed_ = true;
        return false;
    }
    bool Skip(Sint64 count) {
        if (!Take(count))
            return false;
        if (count == 0 || SDL_RWseek(source_, static_cast<int>(count), RW_SEEK_CUR) >= 0)
            return true;
        failed_ = true;
        return false;
    }

    Uint8 Byte() { return static_cast<Uint8>(Number(1, false)); }
    Uint16 Le16() { return static_cast<Uint16>(Number(2, false)); }
    Uint16 Be16() { return static_cast<Uint16>(Number(2, true)); }
    Uint32 Le32() { return Number(4, false); }
    Uint32 Be32() { return Number(4, true); }

  private:
    // Counts `count` bytes off what is left; false, for good, when there are not so many.
    bool Take(Sint64 count) {
        if (failed_ || count < 0 || count > left_ || count > INT_MAX) {
            failed_ = true;
            return false;
        }
        left_ -= count;
        return true;
    }
    // 0 when the bytes are not there.
    Uint32 Number(int width, bool bigEndian) {
        Uint8 bytes[4] = {};
        if (!Read(bytes, width))
            return 0;
        Uint32 value = 0;
        for (int i = 0; i < width; ++i)
            value |= Uint32{bytes[i]} << 8 * (bigEndian ? width - 1 - i : i);
        return value;
    }

    SDL_RWops *source_;
    Sint64 left_ = 0;
    bool failed_ = false;
};

// Runs a check that reads the source, then puts the source back where it was.
template <typename Check> auto CheckAndRewind(SDL_RWops *source, Check check) {
    const int start = SDL_RWtell(source);
    auto result = check(source);
    SDL_RWseek(source, start, RW_SEEK_SET);
    return result;
}

} // namespace media_bytes
