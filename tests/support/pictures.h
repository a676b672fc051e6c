// Pictures as the end-to-end tests see them: a screenshot read back with SDL_image as 0xRRGGBB
// pixels, and what changed between two of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace pictures {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB, row by row

    std::uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
    bool operator==(const Picture &) const = default;
};

int Luma(std::uint32_t rgb);

// Any picture SDL_image reads, its alpha ignored; nothing if it cannot be read.
std::optional<Picture> LoadPicture(const std::filesystem::path &file);

struct Box {
    int left, top, right, bottom; // right and bottom excluded
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct PictureChange {
    int darkerInside = 0;
    int brighterInside = 0;
    int changedOutside = 0;
    long lumaBeforeInside = 0;
    long lumaAfterInside = 0;
};

PictureChange Compare(const Picture &before, const Picture &after, const Box &area);
bool ChangedInside(const Picture &before, const Picture &after, const Box &area);
bool IsUniform(const Picture &picture);

} // namespace pictures
