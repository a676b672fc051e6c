// Tiny, well-formed files in the picture and sound formats SDL_image and SDL_mixer read besides
// the ones the programs ship, written by our own code: the loaders' tests load them, the fault
// campaign puts them under the programs' file names, and the fuzzers start from them. Each
// picture is `width` x `height` pixels of a pattern; each sound `frames` frames of a ramp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace small_formats {

inline void PutLe(std::string &out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        out += static_cast<char>(value >> (8 * i));
}

inline void PutBe(std::string &out, std::uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i)
        out += static_cast<char>(value >> (8 * i));
}

// The pattern's colour index (0..3) at a pixel, and the four colours as RGB.
inline int PatternIndex(int x, int y) {
    return (x / 2 + y) % 4;
}
constexpr std::uint8_t kPalette[4][3] = {
    {255, 255, 255}, {200, 30, 30}, {30, 160, 40}, {20, 20, 180}};

// GIF89a with a global colour table, a graphic control and a comment extension before the image.
// The LZW data sends a clear code before every two pixels, so the code width stays at 3 bits.
inline std::string Gif(int width, int height) {
    std::string out = "GIF89a";
    PutLe(out, static_cast<std::uint32_t>(width), 2);
    PutLe(out, static_cast<std::uint32_t>(height), 2);
    out += '\xF1'; // a global table of 4 colours, 8-bit colour resolution
    out += '\0';
    out += '\0';
    for (const auto &colour : kPalette)
        out.append(reinterpret_cast<const char *>(colour), 3);
    out += std::string("\x21\xF9\x04\x00\x00\x00\x00\x00", 8); // graphic control, no transparency
    out += std::string("\x21\xFE\x05thump\x00", 9);            // a comment
    out += ',';
    PutLe(out, 0, 2);
    PutLe(out, 0, 2);
    PutLe(out, static_cast<std::uint32_t>(width), 2);
    PutLe(out, static_cast<std::uint32_t>(height), 2);
    out += '\0';
    constexpr int kMinimumCodeSize = 2, kClear = 4, kEnd = 5, kWidth = 3;
    out += static_cast<char>(kMinimumCodeSize);
    std::vector<std::uint8_t> packed;
    std::uint32_t bits = 0;
    int count = 0;
    auto code = [&](int value) {
        bits |= static_cast<std::uint32_t>(value) << count;
        count += kWidth;
        while (count >= 8) {
            packed.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    int sent = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (sent++ % 2 == 0)
                code(kClear);
            code(PatternIndex(x, y));
        }
    code(kEnd);
    if (count > 0)
        packed.push_back(static_cast<std::uint8_t>(bits));
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, packed.size() - at);
        out += static_cast<char>(length);
        out.append(reinterpret_cast<const char *>(packed.data() + at), length);
    }
    out += '\0';
    out += ';';
    return out;
}

// PCX version 5, one 8-bit plane, run-length coded, with the 256-colour palette at its end.
inline std::string Pcx(int width, int height) {
    std::string out;
    out += '\x0A';
    out += '\x05';
    out += '\x01'; // run-length coding
    out += '\x08';
    PutLe(out, 0, 2);
    PutLe(out, 0, 2);
    PutLe(out, static_cast<std::uint32_t>(width - 1), 2);
    PutLe(out, static_cast<std::uint32_t>(height - 1), 2);
    PutLe(out, 72, 2);
    PutLe(out, 72, 2);
    out += std::string(48, '\0');
    out += '\0';
    out += '\x01'; // planes
    const int lineBytes = (width + 1) / 2 * 2;
    PutLe(out, static_cast<std::uint32_t>(lineBytes), 2);
    PutLe(out, 1, 2);
    out += std::string(128 - out.size(), '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < lineBytes; ++x) {
            out += '\xC1'; // a run of one: every byte is sent as a run
            out += static_cast<char>(x < width ? PatternIndex(x, y) : 0);
        }
    out += '\x0C';
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            out += static_cast<char>(kPalette[i % 4][c]);
    return out;
}

// A binary portable pixmap (P6).
inline std::string Pnm(int width, int height) {
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.append(reinterpret_cast<const char *>(kPalette[PatternIndex(x, y)]), 3);
    return out;
}

// An uncompressed true-colour Targa, its rows from the top.
inline std::string Tga(int width, int height) {
    std::string out;
    out += '\0'; // no image id
    out += '\0'; // no colour map
    out += '\x02';
    out += std::string(5, '\0');
    PutLe(out, 0, 2);
    PutLe(out, 0, 2);
    PutLe(out, static_cast<std::uint32_t>(width), 2);
    PutLe(out, static_cast<std::uint32_t>(height), 2);
    out += '\x18';
    out += '\x20'; // top-left origin
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto &colour = kPalette[PatternIndex(x, y)];
            out += static_cast<char>(colour[2]);
            out += static_cast<char>(colour[1]);
            out += static_cast<char>(colour[0]);
        }
    return out;
}

// An X pixmap, one character a pixel.
inline std::string Xpm(int width, int height) {
    static const char kNames[] = ".rgb";
    std::string out = "/* XPM */\nstatic char *picture[] = {\n\"" + std::to_string(width) + " " +
                      std::to_string(height) + " 4 1\",\n";
    static const char *const kColours[] = {"#FFFFFF", "#C81E1E", "#1EA028", "#1414B4"};
    for (int i = 0; i < 4; ++i)
        out += std::string("\"") + kNames[i] + " c " + kColours[i] + "\",\n";
    for (int y = 0; y < height; ++y) {
        out += '"';
        for (int x = 0; x < width; ++x)
            out += kNames[PatternIndex(x, y)];
        out += y + 1 < height ? "\",\n" : "\"\n";
    }
    return out + "};\n";
}

// An uncompressed RGB TIFF, little-endian, one strip.
inline std::string Tiff(int width, int height) {
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(width * height * 3);
    constexpr int kEntries = 10;
    const std::uint32_t ifdAt = 8, bitsAt = ifdAt + 2 + kEntries * 12 + 4, dataAt = bitsAt + 6;
    std::string out = "II";
    PutLe(out, 42, 2);
    PutLe(out, ifdAt, 4);
    PutLe(out, kEntries, 2);
    auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count,
                     std::uint32_t value) {
        PutLe(out, tag, 2);
        PutLe(out, type, 2);
        PutLe(out, count, 4);
        PutLe(out, value, type == 3 && count == 1 ? 2 : 4);
        if (type == 3 && count == 1)
            PutLe(out, 0, 2);
    };
    constexpr std::uint32_t kShort = 3, kLong = 4;
    entry(256, kLong, 1, static_cast<std::uint32_t>(width));
    entry(257, kLong, 1, static_cast<std::uint32_t>(height));
    entry(258, kShort, 3, bitsAt); // 8 bits for each of the three samples
    entry(259, kShort, 1, 1);      // no compression
    entry(262, kShort, 1, 2);      // RGB
    entry(273, kLong, 1, dataAt);
    entry(277, kShort, 1, 3);
    entry(278, kLong, 1, static_cast<std::uint32_t>(height));
    entry(279, kLong, 1, pixelBytes);
    entry(284, kShort, 1, 1); // samples together
    PutLe(out, 0, 4);         // no next directory
    for (int i = 0; i < 3; ++i)
        PutLe(out, 8, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.append(reinterpret_cast<const char *>(kPalette[PatternIndex(x, y)]), 3);
    return out;
}

// A Windows icon holding one 32-bit picture (a BMP without its file header, twice as high for
// the transparency mask that follows it).
inline std::string Ico(int width, int height) {
    const std::uint32_t maskRow = static_cast<std::uint32_t>((width + 31) / 32 * 4);
    const std::uint32_t imageBytes = 40 + static_cast<std::uint32_t>(width * height * 4) +
                                     maskRow * static_cast<std::uint32_t>(height);
    std::string out;
    PutLe(out, 0, 2);
    PutLe(out, 1, 2); // an icon
    PutLe(out, 1, 2); // one picture
    out += static_cast<char>(width);
    out += static_cast<char>(height);
    out += '\0';
    out += '\0';
    PutLe(out, 1, 2);
    PutLe(out, 32, 2);
    PutLe(out, imageBytes, 4);
    PutLe(out, 22, 4);
    PutLe(out, 40, 4);
    PutLe(out, static_cast<std::uint32_t>(width), 4);
    PutLe(out, static_cast<std::uint32_t>(height * 2), 4);
    PutLe(out, 1, 2);
    PutLe(out, 32, 2);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const auto &colour = kPalette[PatternIndex(x, y)];
            out += static_cast<char>(colour[2]);
            out += static_cast<char>(colour[1]);
            out += static_cast<char>(colour[0]);
            out += '\xFF';
        }
    out += std::string(maskRow * static_cast<std::uint32_t>(height), '\0');
    return out;
}

// An 8-bit BMP of the four colours. The Windows header holds its palette's size; the older OS/2
// header of 16-bit sizes has none, so its palette of 3-byte entries is the whole 256. Rows run
// from the bottom up, or from the top down where the Windows header's height is negative.
enum class BmpHeader { Windows, WindowsTopDown, Os2 };

inline std::string BmpWith(int width, int height, BmpHeader header) {
    const bool os2 = header == BmpHeader::Os2;
    const std::uint32_t headerBytes = os2 ? 12 : 40, colours = os2 ? 256 : 4;
    const std::uint32_t paletteBytes = colours * (os2 ? 3 : 4);
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(width + 3) / 4 * 4;
    const std::uint32_t pixelsAt = 14 + headerBytes + paletteBytes;
    std::string out = "BM";
    PutLe(out, pixelsAt + rowBytes * static_cast<std::uint32_t>(height), 4);
    PutLe(out, 0, 4);
    PutLe(out, pixelsAt, 4);
    PutLe(out, headerBytes, 4);
    const bool topDown = header == BmpHeader::WindowsTopDown;
    PutLe(out, static_cast<std::uint32_t>(width), os2 ? 2 : 4);
    PutLe(out, static_cast<std::uint32_t>(topDown ? -height : height), os2 ? 2 : 4);
    PutLe(out, 1, 2); // planes
    PutLe(out, 8, 2);
    if (!os2) {
        for (std::uint32_t field :
             {0u, rowBytes * static_cast<std::uint32_t>(height), 2835u, 2835u, colours, colours})
            PutLe(out, field, 4);
    }
    for (std::uint32_t i = 0; i < colours; ++i) {
        for (int c = 2; c >= 0; --c)
            out += static_cast<char>(kPalette[i % 4][c]);
        if (!os2)
            out += '\0';
    }
    for (int row = 0; row < height; ++row) {
        const int y = topDown ? row : height - 1 - row;
        for (std::uint32_t x = 0; x < rowBytes; ++x)
            out += static_cast<char>(
                x < static_cast<std::uint32_t>(width) ? PatternIndex(static_cast<int>(x), y) : 0);
    }
    return out;
}

inline std::string Bmp(int width, int height) {
    return BmpWith(width, height, BmpHeader::Windows);
}
inline std::string TopDownBmp(int width, int height) {
    return BmpWith(width, height, BmpHeader::WindowsTopDown);
}
inline std::string Os2Bmp(int width, int height) {
    return BmpWith(width, height, BmpHeader::Os2);
}

// A sample's audio: `frames` frames of a ramp, each sample `bits` wide, in the given byte order.
inline std::string Ramp(int frames, int channels, int bits, bool bigEndian) {
    std::string out;
    for (int frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < channels; ++channel) {
            const int value = (frame * 97 + channel * 31) % 200 - 100;
            if (bits == 8) {
                out += static_cast<char>(value);
            } else if (bigEndian) {
                PutBe(out, static_cast<std::uint32_t>(value * 100), 2);
            } else {
                PutLe(out, static_cast<std::uint32_t>(value * 100), 2);
            }
        }
    return out;
}

// A rate as the 80-bit extended number the AIFF COMM chunk holds.
inline std::string Extended(std::uint32_t rate) {
    std::string out;
    if (rate == 0)
        return std::string(10, '\0');
    int exponent = 31;
    std::uint32_t mantissa = rate;
    while ((mantissa & 0x80000000u) == 0) {
        mantissa <<= 1;
        --exponent;
    }
    PutBe(out, static_cast<std::uint32_t>(16383 + exponent), 2);
    PutBe(out, mantissa, 4);
    PutBe(out, 0, 4);
    return out;
}

// An AIFF sample: FORM AIFF with its COMM and SSND chunks.
inline std::string Aiff(int frames, int channels, std::uint32_t rate, int bits) {
    std::string comm = "COMM";
    PutBe(comm, 18, 4);
    PutBe(comm, static_cast<std::uint32_t>(channels), 2);
    PutBe(comm, static_cast<std::uint32_t>(frames), 4);
    PutBe(comm, static_cast<std::uint32_t>(bits), 2);
    comm += Extended(rate);
    const std::string audio = Ramp(frames, channels, bits, true);
    std::string sound = "SSND";
    PutBe(sound, static_cast<std::uint32_t>(audio.size() + 8), 4);
    PutBe(sound, 0, 4); // offset
    PutBe(sound, 0, 4); // block size
    sound += audio;
    if (audio.size() % 2 != 0)
        sound += '\0';
    std::string out = "FORM";
    PutBe(out, static_cast<std::uint32_t>(4 + comm.size() + sound.size()), 4);
    return out + "AIFF" + comm + sound;
}

// An 8SVX sample (the Amiga's, which the mixer reads with AIFF): VHDR and BODY, 8-bit mono.
inline std::string Svx8(int frames, std::uint32_t rate) {
    std::string header = "VHDR";
    PutBe(header, 20, 4);
    PutBe(header, static_cast<std::uint32_t>(frames), 4);
    PutBe(header, 0, 4);
    PutBe(header, 0, 4);
    PutBe(header, rate, 2);
    header += '\x01';
    header += '\0';
    PutBe(header, 0x10000, 4);
    const std::string audio = Ramp(frames, 1, 8, true);
    std::string body = "BODY";
    PutBe(body, static_cast<std::uint32_t>(audio.size()), 4);
    body += audio;
    if (audio.size() % 2 != 0)
        body += '\0';
    std::string out = "FORM";
    PutBe(out, static_cast<std::uint32_t>(4 + header.size() + body.size()), 4);
    return out + "8SVX" + header + body;
}

// The header of a Creative Voice File, its first block right after it.
inline std::string VocHeader() {
    std::string out = "Creative Voice File\x1A";
    PutLe(out, 26, 2);
    PutLe(out, 0x010A, 2);
    PutLe(out, 0x1129, 2);
    return out;
}

inline void PutVocBlock(std::string &out, int type, const std::string &data) {
    out += static_cast<char>(type);
    PutLe(out, static_cast<std::uint32_t>(data.size()), 3);
    out += data;
}

// A VOC sample with one block of 8-bit mono audio (type 1), its rate as the time constant
// 256 - 1000000 / rate.
inline std::string VocByTimeConstant(int frames, int timeConstant) {
    std::string data;
    data += static_cast<char>(timeConstant);
    data += '\0'; // 8-bit unsigned
    for (int frame = 0; frame < frames; ++frame)
        data += static_cast<char>(128 + (frame * 97) % 200 - 100);
    std::string out = VocHeader();
    PutVocBlock(out, 1, data);
    out += '\0';
    return out;
}

// A VOC sample whose rate an extended block (type 8) gives, for the type 1 block after it:
// the time constant 65536 - 256000000 / (rate * channels).
inline std::string VocExtended(int frames, int timeConstant, bool stereo) {
    std::string extended;
    PutLe(extended, static_cast<std::uint32_t>(timeConstant), 2);
    extended += '\0';
    extended += stereo ? '\x01' : '\0';
    std::string data = "\x83"; // the rate byte, ignored after an extended block
    data += '\0';              // 8-bit
    for (int frame = 0; frame < frames * (stereo ? 2 : 1); ++frame)
        data += static_cast<char>(128 + (frame * 97) % 200 - 100);
    std::string out = VocHeader();
    PutVocBlock(out, 8, extended);
    PutVocBlock(out, 1, data);
    out += '\0';
    return out;
}

// A VOC sample with one block of 16-bit audio (type 9), its rate and channels given directly.
inline std::string VocWide(int frames, std::uint32_t rate, int channels) {
    std::string data;
    PutLe(data, rate, 4);
    data += '\x10';
    data += static_cast<char>(channels);
    PutLe(data, 4, 2); // 16-bit signed PCM
    PutLe(data, 0, 4);
    data += Ramp(frames, channels, 16, false);
    std::string out = VocHeader();
    PutVocBlock(out, 9, data);
    out += '\0';
    return out;
}

} // namespace small_formats
