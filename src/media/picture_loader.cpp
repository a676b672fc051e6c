#include "media.h"
#include "byte_reader.h"

#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

using namespace media_bytes;

namespace {

constexpr Uint32 kLongestPngChunk = 0x7FFFFFFF; // the PNG format's own limit

// SDL_image's PNG reader ignores short reads, so libpng, asked for a chunk that runs past the
// end of the file, goes on reading the same stale bytes and never returns.
bool PngChunksAreComplete(SDL_RWops *source) {
    Sint64 left = BytesLeft(source);
    for (;;) {
        Uint8 header[8]; // length and type; the chunk's data and its CRC follow
        if (left < 8 || !ReadExactly(source, header, sizeof header))
            return false;
        left -= 8;
        const Uint32 length = ReadBe32(header);
        if (length > kLongestPngChunk || Sint64{length} + 4 > left)
            return false;
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            return true;
        if (!Skip(source, Sint64{length} + 4))
            return false;
        left -= Sint64{length} + 4;
    }
}

// SDL_image's GIF reader skips an extension block's sub-blocks until the empty one that ends
// them, and takes a failed read for one that is not empty: in an extension cut short, or one
// whose sub-block runs past the end, it reads on at the end of the file for ever. Its LZW
// decoder takes codes of up to 12 bits: a picture whose first code size (its minimum plus one)
// is 13 bits crashed it, and a larger one, in a picture cut short, never returned (found by
// fuzzing; GIF itself allows at most 8). It does not check that it got the surface it makes for
// the picture, and writes into none (found by fuzzing): with no width or no height, 16384 pixels
// wide or more (SDL 1.2 makes no surface so wide), or with more pixels than the memory holds; a
// picture over 16 million pixels (one byte each, a quarter of the handheld's 64 MB) is refused. It
// reads nothing after the first picture, and gives up by itself on any other cut (a cut picture it
// shows as far as it got), so only the blocks up to the first picture's code size are walked.
constexpr int kLargestGifCodeSize = 11;
constexpr Sint64 kMostGifPixels = 16 * 1024 * 1024;
constexpr Uint16 kWidestSurface = 16383;

bool GifIsSafe(SDL_RWops *source) {
    Uint8 screen[7]; // the logical screen descriptor after the signature
    if (!ReadExactly(source, screen, sizeof screen))
        return true;
    if ((screen[4] & 0x80) && !Skip(source, 3 * (Sint64{2} << (screen[4] & 7))))
        return true;
    Sint64 left = BytesLeft(source);
    for (;;) {
        Uint8 introducer = 0;
        if (left < 1 || !ReadExactly(source, &introducer, 1) || introducer == ';')
            return true;
        --left;
        if (introducer == ',') {
            Uint8 descriptor[10]; // place, size and flags, then the code size or local colours
            if (left < 10 || !ReadExactly(source, descriptor, sizeof descriptor))
                return true;
            Uint8 codeSize = descriptor[9];
            if (descriptor[8] & 0x80) {
                const Sint64 colours = 3 * (Sint64{2} << (descriptor[8] & 7));
                if (left < 10 + colours || !Skip(source, colours - 1) ||
                    !ReadExactly(source, &codeSize, 1))
                    return true;
            }
            const Uint16 width = ReadLe16(descriptor + 4), height = ReadLe16(descriptor + 6);
            const Sint64 pixels = Sint64{width} * height;
            return pixels > 0 && width <= kWidestSurface && pixels <= kMostGifPixels &&
                   codeSize <= kLargestGifCodeSize;
        }
        if (introducer != '!')
            continue; // the reader passes over stray bytes
        Uint8 label = 0;
        if (left < 1 || !ReadExactly(source, &label, 1))
            return true;
        --left;
        // A graphic control extension's first sub-block it reads whatever its size, even none.
        for (bool first = label == 0xF9;; first = false) {
            Uint8 count = 0;
            if (left < 1 || !ReadExactly(source, &count, 1))
                return false;
            --left;
            if (count == 0 && !first)
                break;
            if (left < count || !Skip(source, count))
                return false;
            left -= count;
        }
    }
}

// SDL_image's XPM reader takes each row of pixels as the width times the characters a pixel
// past the row's opening quote, and three more, without looking for its end; where the file
// ends before that, it goes on with no row and crashed. It also crashed on a pixel whose
// characters name none of the colours (found by fuzzing and by the fault campaign). So every row
// must be there, found as the reader finds it (the first quote after the last row read, the
// header and the colours, each a whole quoted string, before them), and its pixels all name a
// colour. A file cut before the rows it refuses by itself.
bool XpmRowsAreComplete(SDL_RWops *source) {
    std::string text;
    char buffer[4096];
    for (int got; (got = static_cast<int>(SDL_RWread(source, buffer, 1, sizeof buffer))) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    std::size_t at = 0;
    auto nextString = [&](std::string &into) {
        const std::size_t open = text.find('"', at);
        const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos)
            return false;
        into = text.substr(open + 1, close - open - 1);
        at = close + 1;
        return true;
    };
    std::string line;
    int width = 0, height = 0, colours = 0, perPixel = 0;
    if (!nextString(line) ||
        std::sscanf(line.c_str(), "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 ||
        width <= 0 || height <= 0 || colours <= 0 || perPixel <= 0)
        return true;
    std::set<std::string> keys;
    for (int colour = 0; colour < colours; ++colour) {
        if (!nextString(line))
            return true;
        if (line.size() < static_cast<std::size_t>(perPixel))
            return false;
        keys.insert(line.substr(0, static_cast<std::size_t>(perPixel)));
    }
    const Sint64 rowBytes = Sint64{width} * perPixel + 3;
    for (int row = 0; row < height; ++row) {
        at = text.find('"', at);
        if (at == std::string::npos || Sint64(text.size() - at - 1) < rowBytes)
            return false;
        for (int x = 0; x < width; ++x)
            if (!keys.count(text.substr(at + 1 + static_cast<std::size_t>(x * perPixel),
                                        static_cast<std::size_t>(perPixel))))
                return false;
        at += 1 + static_cast<std::size_t>(rowBytes);
    }
    return true;
}

// SDL_image's XCF (GIMP) reader reads the file's properties until the one that ends them, and
// then the offsets of its layers and of its channels until a zero one, taking whatever a read
// past the end leaves for a number: in a file cut short there, or in its header, it never
// returned (found by fuzzing). Those lists must end inside the file. (What lies at the offsets is
// not walked.)
bool XcfHeaderIsComplete(SDL_RWops *source) {
    Sint64 left = BytesLeft(source);
    Uint8 bytes[8];
    // The rest of the 14-byte signature, then width, height and kind of picture.
    if (left < 5 + 12 || !Skip(source, 5 + 12))
        return false;
    left -= 5 + 12;
    for (;;) {
        if (left < 8 || !ReadExactly(source, bytes, 8))
            return false;
        left -= 8;
        if (ReadBe32(bytes) == 0)
            break;
        const Uint32 length = ReadBe32(bytes + 4);
        if (length > left || !Skip(source, length))
            return false;
        left -= length;
    }
    for (int list = 0; list < 2; ++list) { // the layers', then the channels' offsets
        do {
            if (left < 4 || !ReadExactly(source, bytes, 4))
                return false;
            left -= 4;
        } while (ReadBe32(bytes) != 0);
    }
    return true;
}

// The part of a path SDL_image's IMG_Load takes as the format's name: after the last dot.
std::string Extension(const char *path) {
    const char *dot = std::strrchr(path, '.');
    const char *slash = std::strrchr(path, '/');
    return dot && (!slash || dot > slash) ? std::string(dot + 1) : std::string();
}

} // namespace

// SDL_image reads every format it knows by its first bytes, Targa alone by the file's name;
// everything is handed over but the damaged PNG, GIF, XPM and XCF files its readers cannot finish
// with.
bool IsPictureSafeToDecode(SDL_RWops *source) {
    return CheckAndRewind(source, [](SDL_RWops *s) {
        static constexpr Uint8 kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        Uint8 start[8] = {};
        const int got = static_cast<int>(SDL_RWread(s, start, 1, sizeof start));
        if (got == sizeof start && std::memcmp(start, kPngSignature, sizeof start) == 0)
            return PngChunksAreComplete(s);
        if (got >= 6 &&
            (std::memcmp(start, "GIF87a", 6) == 0 || std::memcmp(start, "GIF89a", 6) == 0))
            return SDL_RWseek(s, 6 - got, RW_SEEK_CUR) >= 0 && GifIsSafe(s);
        if (got == sizeof start && std::memcmp(start, "gimp xcf", 8) == 0)
            return SDL_RWseek(s, 9 - got, RW_SEEK_CUR) >= 0 && XcfHeaderIsComplete(s);
        Uint8 ninth = 0;
        if (got == sizeof start && std::memcmp(start, "/* XPM *", 8) == 0 &&
            ReadExactly(s, &ninth, 1) && ninth == '/')
            return XpmRowsAreComplete(s);
        return true;
    });
}

// As IMG_Load reads it, the path's extension naming the format SDL_image cannot tell by the
// content.
SDL_Surface *LoadPicture(const char *path) {
    SDL_RWops *source = SDL_RWFromFile(path, "rb");
    if (!IsPictureSafeToDecode(source)) {
        if (source)
            SDL_RWclose(source);
        return nullptr;
    }
    std::string type = Extension(path);
    return IMG_LoadTyped_RW(source, 1, type.data());
}
