// What every media generator needs: seeded noise, little-endian byte writers, the BMP header, file
// output and the command line. The generators must write the same bytes on every run and
// platform, so nothing here depends on the standard library's random numbers or on the host's
// byte order.

#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

constexpr double kPi = 3.14159265358979323846;

using Bytes = std::vector<std::uint8_t>;

// splitmix64: tiny, well mixed and fully specified, unlike std:: distributions.
struct Rng {
    std::uint64_t state;
};

inline std::uint64_t next_u64(Rng &rng) {
    std::uint64_t z = (rng.state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Uniform in [-1, 1), built from the top 53 bits so the result is exact on every platform.
inline double white_noise(Rng &rng) {
    const double unit = static_cast<double>(next_u64(rng) >> 11) * (1.0 / 9007199254740992.0);
    return unit * 2.0 - 1.0;
}

inline void put_u16(Bytes &out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline void put_u32(Bytes &out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

inline void put_tag(Bytes &out, const char *tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// The file header and BITMAPINFOHEADER of a bottom-up BMP at 72 dpi without a palette. Colour
// masks, when given, select BI_BITFIELDS and follow the header; the caller then adds the pixels.
inline void put_bmp_header(Bytes &out, std::uint32_t width, std::uint32_t height,
                           unsigned bits_per_pixel, std::uint32_t pixel_bytes,
                           std::initializer_list<std::uint32_t> masks) {
    const auto header_bytes = static_cast<std::uint32_t>(14 + 40 + 4 * masks.size());
    out.insert(out.end(), {'B', 'M'});
    put_u32(out, header_bytes + pixel_bytes);
    put_u32(out, 0); // reserved
    put_u32(out, header_bytes);
    put_u32(out, 40);
    put_u32(out, width);
    put_u32(out, height); // positive: rows stored bottom-up
    put_u16(out, 1);      // planes
    put_u16(out, bits_per_pixel);
    put_u32(out, masks.size() == 0 ? 0 : 3); // BI_RGB or BI_BITFIELDS
    put_u32(out, pixel_bytes);
    put_u32(out, 2835); // 72 dpi
    put_u32(out, 2835);
    put_u32(out, 0); // no palette
    put_u32(out, 0);
    for (std::uint32_t mask : masks)
        put_u32(out, mask);
}

// Failures are thrown rather than returned so that run_tool reports every one the same way.
inline void write_file(const std::string &path, const Bytes &bytes) {
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose(f) == 0 && written)
            return;
    }
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

// Every generator takes one argument, the file or folder it writes. A usage error exits with 2,
// anything that cannot be made with 1, so a build stops on either.
template <class Generate>
int run_tool(int argc, char **argv, const char *argument, Generate generate) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], argument);
        return 2;
    }
    try {
        generate(std::string(argv[1]));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
