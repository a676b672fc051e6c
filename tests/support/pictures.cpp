/*
 * Turns picture files into plain 0xRRGGBB pixels and measures how two pictures differ. LoadPicture
 * brings what SDL_image decodes to one 32-bit layout, so the comparisons work on bare numbers.
 * Compare and ChangedInside read both pictures through At, which checks no bounds: the pictures
 * must share a size, and ChangedInside's box must lie within them.
 */
#include "pictures.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <memory>

namespace pictures {

int Luma(std::uint32_t rgb) {
    const int r = static_cast<int>(rgb >> 16 & 0xFF);
    const int g = static_cast<int>(rgb >> 8 & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    // The weights add up to 1000, so the result stays within 0 to 255. The division truncates:
    // pure red gives 76245 / 1000 = 76.
    return (299 * r + 587 * g + 114 * b) / 1000;
}

std::optional<Picture> LoadPicture(const std::filesystem::path &file) {
    const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> loaded(IMG_Load(file.c_str()),
                                                                          SDL_FreeSurface);
    if (!loaded)
        return std::nullopt;
    const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> rgb(
        SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0xFF0000, 0xFF00, 0xFF, 0),
        SDL_FreeSurface);
    if (!rgb)
        return std::nullopt;
    SDL_SetAlpha(loaded.get(), 0, SDL_ALPHA_OPAQUE); // copy the colours, ignore any alpha
    SDL_BlitSurface(loaded.get(), nullptr, rgb.get(), nullptr);
    Picture picture{rgb->w, rgb->h, {}};
    for (int y = 0; y < rgb->h; ++y) {
        // The pitch counts bytes and may exceed four times the width, so the row is found on a
        // byte pointer before the cast.
        const auto *row = reinterpret_cast<const std::uint32_t *>(
            static_cast<const Uint8 *>(rgb->pixels) + y * rgb->pitch);
        for (int x = 0; x < rgb->w; ++x)
            picture.rgb.push_back(row[x] & 0xFFFFFF);
    }
    return picture;
}

PictureChange Compare(const Picture &before, const Picture &after, const Box &area) {
    PictureChange change;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x) {
            const std::uint32_t was = before.At(x, y);
            const std::uint32_t is = after.At(x, y);
            if (!area.Contains(x, y)) {
                change.changedOutside += was != is;
                continue;
            }
            change.lumaBeforeInside += Luma(was);
            change.lumaAfterInside += Luma(is);
            // A colour change that leaves Luma equal counts as neither darker nor brighter:
            // 0x000000 and 0x000001 both give 0.
            change.darkerInside += Luma(is) < Luma(was);
            change.brighterInside += Luma(is) > Luma(was);
        }
    return change;
}

bool ChangedInside(const Picture &before, const Picture &after, const Box &area) {
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (before.At(x, y) != after.At(x, y))
                return true;
    return false;
}

bool IsUniform(const Picture &picture) {
    // A picture without pixels counts as uniform, since front() is then not reached.
    return std::all_of(picture.rgb.begin(), picture.rgb.end(),
                       [&](std::uint32_t rgb) { return rgb == picture.rgb.front(); });
}

} // namespace pictures
