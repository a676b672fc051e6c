// Pictures are BMP, PNG, JPEG or GIF, told by their first bytes whatever the file's name, and
// handed to that format's reader in SDL_image and to no other. Its other readers (XPM, XCF, PCX,
// TGA, TIFF ...) hung or crashed on damaged files faster than guards could be written for them.
// Before a picture is decoded its size is read from its header and bounded: the handheld has
// 64 MB in all, and its screen is 320 x 240.
#include "byte_reader.h"
#include "media.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

using namespace media_bytes;

namespace {

// A picture at the bound takes 4 MB decoded at 32 bits a pixel, and 2 MB more when a screen
// converts it to its own format.
constexpr Sint64 kLongestSide = 4096;
constexpr Sint64 kMostPixels = 1024 * 1024;

// Empty when a picture of that size may be decoded, else why not.
std::string SizeRefusal(const char *format, Sint64 width, Sint64 height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width <= 0 || height <= 0)
        return std::string("a ") + format + " picture of " + size + ", none to show";
    if (width > kLongestSide || height > kLongestSide || width * height > kMostPixels)
        return std::string("a ") + format + " picture of " + size + ", over the bound of " +
               std::to_string(kLongestSide) + " a side and " + std::to_string(kMostPixels) +
               " in all";
    return {};
}

std::string Damaged(const char *format, const char *how) {
    return std::string("a damaged ") + format + " picture: " + how;
}

// SDL_image's PNG reader ignores short reads, so libpng, asked for a chunk that runs past the
// end of the file, goes on reading the same stale bytes and never returns: every chunk up to
// IEND must lie inside the file.
std::string PngRefusal(ByteReader &in) {
    in.Skip(8);
    const Uint32 headerLength = in.Be32();
    char type[4] = {};
    in.Read(type, 4);
    const Uint32 width = in.Be32(), height = in.Be32();
    if (!in.Ok() || headerLength != 13 || std::memcmp(type, "IHDR", 4) != 0)
        return Damaged("PNG", "its header chunk is not first, or is cut short");
    if (std::string size = SizeRefusal("PNG", width, height); !size.empty())
        return size;
    in.Skip(headerLength - 8 + 4); // the rest of the header chunk and its CRC
    for (;;) {
        const Uint32 length = in.Be32();
        in.Read(type, 4);
        if (!in.Skip(Sint64{length} + 4))
            return Damaged("PNG", "a chunk runs past the end of the file");
        if (std::memcmp(type, "IEND", 4) == 0)
            return {};
    }
}

// SDL_image's GIF reader skips an extension's sub-blocks until the empty one that ends them,
// and takes a failed read for one that is not empty: in an extension cut short, or one whose
// sub-block runs past the end, it reads on at the end of the file for ever. A graphic control
// extension's first sub-block it reads whatever its size, even none.
bool GifExtensionIsWhole(ByteReader &in) {
    const Uint8 label = in.Byte();
    if (!in.Ok())
        return true; // the reader gives up on a file cut here
    for (bool first = label == 0xF9;; first = false) {
        const Uint8 count = in.Byte();
        if (!in.Ok())
            return false;
        if (count == 0 && !first)
            return true;
        if (!in.Skip(count))
            return false;
    }
}

// The reader's LZW decoder takes codes of up to 12 bits: a picture whose first code (its minimum
// size plus one) is 13 bits crashed it, and a larger one in a picture cut short never returned
// (found by fuzzing; GIF itself allows 8). It does not check that it got the surface it makes for
// the picture, and wrote into none for a picture of no pixels. It reads nothing after the first
// picture, and gives up by itself on any other cut.
constexpr int kLargestGifCodeSize = 11;

std::string GifPictureRefusal(ByteReader &in) {
    in.Skip(4); // its place on the screen
    const Uint16 width = in.Le16(), height = in.Le16();
    const Uint8 flags = in.Byte();
    if (flags & 0x80)
        in.Skip(3 * (Sint64{2} << (flags & 7)));
    const Uint8 codeSize = in.Byte();
    if (!in.Ok())
        return {};
    if (std::string size = SizeRefusal("GIF", width, height); !size.empty())
        return size;
    if (codeSize > kLargestGifCodeSize)
        return Damaged("GIF", "its LZW codes start wider than 12 bits");
    return {};
}

std::string GifRefusal(ByteReader &in) {
    in.Skip(6);
    const Uint16 screenWidth = in.Le16(), screenHeight = in.Le16();
    const Uint8 flags = in.Byte();
    in.Skip(2);
    if (!in.Ok())
        return {};
    if (screenWidth > kLongestSide || screenHeight > kLongestSide ||
        Sint64{screenWidth} * screenHeight > kMostPixels)
        return SizeRefusal("GIF", screenWidth, screenHeight);
    if ((flags & 0x80) && !in.Skip(3 * (Sint64{2} << (flags & 7))))
        return {};
    for (;;) {
        const Uint8 introducer = in.Byte();
        if (!in.Ok() || introducer == ';')
            return {};
        if (introducer == ',')
            return GifPictureRefusal(in);
        if (introducer == '!' && !GifExtensionIsWhole(in))
            return Damaged("GIF", "an extension block runs past the end of the file");
        // The reader passes over stray bytes.
    }
}

// The Windows header, or the older OS/2 one of 16-bit sizes; a negative height stands for rows
// from the top. SDL's BMP reader puts as many colours in the palette as the file says, however
// few its depth holds, and reads runs of pixels of one depth whatever the depth is.
std::string BmpRefusal(ByteReader &in) {
    in.Skip(14);
    const Uint32 headerSize = in.Le32();
    Sint64 width = 0, height = 0;
    Uint32 compression = 0, colours = 0;
    Uint16 bits = 0;
    if (headerSize == 12) {
        width = in.Le16();
        height = in.Le16();
        in.Skip(2);
        bits = in.Le16();
    } else {
        width = static_cast<Sint32>(in.Le32());
        height = static_cast<Sint32>(in.Le32());
        in.Skip(2);
        bits = in.Le16();
        compression = in.Le32();
        in.Skip(12);
        colours = in.Le32();
    }
    if (!in.Ok())
        return Damaged("BMP", "cut in its header");
    if (std::string size = SizeRefusal("BMP", width, height < 0 ? -height : height); !size.empty())
        return size;
    // SDL's reader makes a surface of whatever depth the file says, which a blit then crashed
    // on (found by fuzzing: 2,049 bits a pixel).
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Damaged("BMP", "a depth no BMP has");
    if (compression > 3)
        return Damaged("BMP", "a compression SDL does not read");
    if (bits <= 8 && colours > Uint32{1} << bits)
        return Damaged("BMP", "more colours than its depth holds");
    if ((compression == 1 && bits != 8) || (compression == 2 && bits != 4))
        return Damaged("BMP", "its runs of pixels are not of its depth");
    return {};
}

// libjpeg allows fill bytes before a marker and passes over stray bytes between markers.
Uint8 NextJpegMarker(ByteReader &in) {
    Uint8 byte = 0;
    while (in.Ok() && (byte = in.Byte()) != 0xFF) {
    }
    while (in.Ok() && (byte = in.Byte()) == 0xFF) {
    }
    return byte;
}

// libjpeg decodes each scan of a progressive picture over the whole picture and sets no bound on
// their number, so a small file of many empty scans would keep it busy for seconds. Pictures use
// about ten. Counted as the scan markers in the rest of the file, where the coded pixels never
// hold one.
constexpr int kMostJpegScans = 100;

bool HasTooManyJpegScans(ByteReader &in) {
    Uint8 block[4096];
    int scans = 0;
    bool afterMarkerByte = false;
    while (in.Left() > 0) {
        const Sint64 count = std::min<Sint64>(in.Left(), sizeof block);
        if (!in.Read(block, count))
            return false;
        for (Sint64 i = 0; i < count; ++i) {
            if (afterMarkerByte && block[i] == 0xDA && ++scans > kMostJpegScans)
                return true;
            afterMarkerByte = block[i] == 0xFF;
        }
    }
    return false;
}

bool IsJpegFrameHeader(Uint8 marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The size is in the frame header, found by walking the markers before it.
std::string JpegRefusal(ByteReader &in) {
    in.Skip(2);
    for (;;) {
        const Uint8 marker = NextJpegMarker(in);
        if (!in.Ok() || marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
            return Damaged("JPEG", "no frame header before its pixels");
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x00)
            continue; // markers of no length, and a stray escaped byte
        const Uint16 length = in.Be16();
        if (IsJpegFrameHeader(marker)) {
            in.Skip(1); // the precision
            const Uint16 height = in.Be16(), width = in.Be16();
            if (!in.Ok())
                return Damaged("JPEG", "cut in its frame header");
            if (std::string size = SizeRefusal("JPEG", width, height); !size.empty())
                return size;
            if (HasTooManyJpegScans(in))
                return Damaged("JPEG",
                               ("more than " + std::to_string(kMostJpegScans) + " scans").c_str());
            return {};
        }
        if (length < 2 || !in.Skip(length - 2))
            return Damaged("JPEG", "a marker's segment runs past the end of the file");
    }
}

// The formats handed over, each told by its first bytes, with its check and its reader.
struct PictureFormat {
    std::string_view signature;
    std::string (*refusal)(ByteReader &in);
    SDL_Surface *(*decode)(SDL_RWops *source);
};

constexpr PictureFormat kPictureFormats[] = {
    {"\x89PNG\r\n\x1A\n", PngRefusal, IMG_LoadPNG_RW},
    {"GIF87a", GifRefusal, IMG_LoadGIF_RW},
    {"GIF89a", GifRefusal, IMG_LoadGIF_RW},
    {"\xFF\xD8\xFF", JpegRefusal, IMG_LoadJPG_RW},
    {"BM", BmpRefusal, IMG_LoadBMP_RW},
};

const PictureFormat *FormatOf(SDL_RWops *source) {
    char start[8] = {};
    const auto got = static_cast<std::size_t>(std::max(0, SDL_RWread(source, start, 1, 8)));
    for (const PictureFormat &format : kPictureFormats)
        if (std::string_view(start, got).starts_with(format.signature))
            return &format;
    return nullptr;
}

// Empty when the picture may be handed to its reader, else why not; `format` is its format.
std::string Refusal(SDL_RWops *source, const PictureFormat *&format) {
    const int start = SDL_RWtell(source);
    format = FormatOf(source);
    SDL_RWseek(source, start, RW_SEEK_SET);
    if (!format)
        return "not a BMP, PNG, JPEG or GIF picture";
    ByteReader in(source);
    return format->refusal(in);
}

} // namespace

bool IsPictureSafeToDecode(SDL_RWops *source) {
    if (!source)
        return false;
    const PictureFormat *format = nullptr;
    return CheckAndRewind(source, [&](SDL_RWops *s) { return Refusal(s, format); }).empty();
}

SDL_Surface *DecodePicture(SDL_RWops *source, std::string &whyNot) {
    if (!source) {
        whyNot = "cannot be opened";
        return nullptr;
    }
    const PictureFormat *format = nullptr;
    whyNot = CheckAndRewind(source, [&](SDL_RWops *s) { return Refusal(s, format); });
    if (!whyNot.empty())
        return nullptr;
    SDL_Surface *picture = format->decode(source);
    if (!picture)
        whyNot = std::string("SDL_image could not decode it (") + IMG_GetError() + ")";
    return picture;
}

SDL_Surface *LoadPicture(const char *path) {
    SDL_RWops *source = SDL_RWFromFile(path, "rb");
    std::string whyNot;
    SDL_Surface *picture = DecodePicture(source, whyNot);
    if (source)
        SDL_RWclose(source);
    if (!picture)
        ReportUnreadable(path, whyNot);
    return picture;
}
