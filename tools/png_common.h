// PNG output for the picture generators that link Debian's libpng. libpng writes the same bytes
// for the same pixels and settings, so the generators stay deterministic.

#pragma once

#include <png.h>

#include <cstddef>
#include <stdexcept>
#include <string>

#include "media_common.h"

// Encodes 8-bit rows packed with no padding: RGB (3 bytes a pixel) or, with alpha, RGBA
// (4 bytes a pixel, not premultiplied).
inline Bytes encode_png(const Bytes &pixels, int width, int height, bool alpha) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const png_int_32 row_bytes = width * (alpha ? 4 : 3);
    if (pixels.size() != static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(height))
        throw std::runtime_error("encode_png: pixel buffer does not match the size");
    Bytes out(PNG_IMAGE_PNG_SIZE_MAX(image));
    png_alloc_size_t size = out.size();
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), row_bytes, nullptr))
        throw std::runtime_error(std::string("libpng: ") + image.message);
    out.resize(size);
    return out;
}
