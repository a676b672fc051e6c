// Draws the picture the self-test screen loads three times: a 32x32 snare drum with crossed sticks
// on a pure magenta (255,0,255) background, written as sdltest.png (8-bit RGB), sdltest.bmp
// (24-bit) and sdltest.jpg (quality 90).
//
// The screen shows each picture once opaque and once with magenta as the colour key, so the
// drawing uses hard edges only: every pixel is either exact magenta or a palette colour far from
// it. An anti-aliased edge would leave a pink fringe around the keyed copy. JPEG blurs the
// magenta anyway; the screen shows that one opaque only.
//
// Everything is computed from fixed geometry, so the same command always writes the same bytes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

// jpeglib.h relies on size_t and FILE being declared before it.
#include <jpeglib.h>

#include "media_common.h"
#include "png_common.h"

namespace {

constexpr int kSize = 32;

struct Rgb {
    std::uint8_t r, g, b;
};

// --- Palette: magenta plus colours whose green channel keeps them well away from it ---------

constexpr Rgb kKey = {255, 0, 255};
constexpr Rgb kOutline = {44, 28, 40};
constexpr Rgb kShellLight = {214, 58, 52};
constexpr Rgb kShellDark = {150, 30, 38};
constexpr Rgb kHead = {246, 238, 214};
constexpr Rgb kHeadShade = {214, 204, 178};
constexpr Rgb kHoop = {222, 176, 72};
constexpr Rgb kHoopShade = {170, 126, 44};
constexpr Rgb kCord = {250, 248, 240};
constexpr Rgb kWood = {226, 190, 132};
constexpr Rgb kWoodTip = {150, 104, 58};

using Picture = std::array<Rgb, kSize * kSize>;

Rgb &at(Picture &p, int x, int y) {
    return p[static_cast<std::size_t>(y * kSize + x)];
}

// Shapes are tested at pixel centres.
double centre(int i) {
    return i + 0.5;
}

bool in_ellipse(double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx;
    const double dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// --- The drum ------------------------------------------------------------------------------

constexpr double kDrumCx = 16.0;
constexpr double kDrumRx = 12.0;
constexpr double kHeadCy = 13.0;
constexpr double kHeadRy = 4.0;
constexpr double kBottomCy = 25.0;
constexpr double kBottomRy = 4.0;

bool in_drum(double x, double y) {
    const bool in_shell = std::fabs(x - kDrumCx) <= kDrumRx && y >= kHeadCy && y <= kBottomCy;
    return in_shell || in_ellipse(x, y, kDrumCx, kHeadCy, kDrumRx, kHeadRy) ||
           in_ellipse(x, y, kDrumCx, kBottomCy, kDrumRx, kBottomRy);
}

bool on_head(double x, double y) {
    return in_ellipse(x, y, kDrumCx, kHeadCy, kDrumRx - 1.5, kHeadRy - 1.2);
}

// The hoops are bands that follow the lower curve of the head and of the bottom.
bool on_hoop(double x, double y) {
    for (double cy : {kHeadCy, kBottomCy - 2.0}) {
        const double dx = (x - kDrumCx) / kDrumRx;
        const double curve = cy + kHeadRy * std::sqrt(std::max(0.0, 1.0 - dx * dx));
        if (y >= curve - 1.0 && y < curve + 1.0)
            return true;
    }
    return false;
}

// The tension cords zigzag between the hoops.
bool on_cord(double x, double y) {
    const double dx = (x - kDrumCx) / kDrumRx;
    const double top = kHeadCy + kHeadRy * std::sqrt(std::max(0.0, 1.0 - dx * dx)) + 1.0;
    const double height = kBottomCy - 2.0 - kHeadCy - 1.0;
    if (y < top || y > top + height)
        return false;
    constexpr double kZigWidth = 8.0;
    const double phase = std::fmod(x + 64.0, kZigWidth) / kZigWidth; // 0..1 across one zig
    const double zig = phase < 0.5 ? phase * 2.0 : 2.0 - phase * 2.0;
    const double slope = 2.0 * height / kZigWidth;
    const double distance = std::fabs(top + zig * height - y) / std::sqrt(1.0 + slope * slope);
    return distance < 0.5;
}

// Light falls from the upper left, so the right-hand part of the head lies in shade.
bool in_head_shade(double x, double y) {
    return (x - kDrumCx) / kDrumRx + 0.5 * (y - kHeadCy) / kHeadRy > 0.45;
}

Rgb drum_colour(double x, double y) {
    if (on_head(x, y))
        return in_head_shade(x, y) ? kHeadShade : kHead;
    if (on_hoop(x, y))
        return x < kDrumCx + 5.0 ? kHoop : kHoopShade;
    if (y < kHeadCy) // the head's rim, above its lower curve
        return kHoop;
    if (on_cord(x, y))
        return kCord;
    return x < kDrumCx + 4.0 ? kShellLight : kShellDark;
}

// A drum pixel that touches the background becomes outline, so the sprite reads on any colour.
bool touches_background(int x, int y) {
    constexpr std::array<std::array<int, 2>, 4> kNeighbours = {{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
    for (const auto &d : kNeighbours) {
        const int nx = x + d[0], ny = y + d[1];
        if (nx < 0 || ny < 0 || nx >= kSize || ny >= kSize || !in_drum(centre(nx), centre(ny)))
            return true;
    }
    return false;
}

// --- The sticks ----------------------------------------------------------------------------

struct Stick {
    double x0, y0, x1, y1; // butt to tip
};

constexpr std::array<Stick, 2> kSticks = {{{3.0, 1.5, 19.0, 10.5}, {29.0, 1.5, 13.0, 10.5}}};

// Distance along the stick (0 at the butt, 1 at the tip) when the point lies on it, else -1.
double position_on_stick(const Stick &s, double x, double y) {
    const double vx = s.x1 - s.x0, vy = s.y1 - s.y0;
    const double len2 = vx * vx + vy * vy;
    const double t = ((x - s.x0) * vx + (y - s.y0) * vy) / len2;
    if (t < 0.0 || t > 1.0)
        return -1.0;
    const double px = s.x0 + t * vx - x, py = s.y0 + t * vy - y;
    return px * px + py * py <= 0.8 * 0.8 ? t : -1.0;
}

void draw_sticks(Picture &p) {
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            for (const Stick &s : kSticks) {
                const double t = position_on_stick(s, centre(x), centre(y));
                if (t >= 0.0)
                    at(p, x, y) = t > 0.85 ? kWoodTip : kWood;
            }
        }
    }
}

Picture draw_picture() {
    Picture p;
    p.fill(kKey);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (!in_drum(centre(x), centre(y)))
                continue;
            at(p, x, y) = touches_background(x, y) ? kOutline : drum_colour(centre(x), centre(y));
        }
    }
    draw_sticks(p);
    return p;
}

// --- Writers -------------------------------------------------------------------------------

Bytes rgb_rows(const Picture &p) {
    Bytes out;
    out.reserve(p.size() * 3);
    for (const Rgb &c : p)
        out.insert(out.end(), {c.r, c.g, c.b});
    return out;
}

Bytes encode_png(const Picture &p) {
    return ::encode_png(rgb_rows(p), kSize, kSize, false);
}

// A plain Windows 3 BMP: 24 bits per pixel, rows bottom-up in B, G, R order. 32 pixels of three
// bytes fill a row to a multiple of four, so no padding is needed.
Bytes encode_bmp(const Picture &p) {
    constexpr std::uint32_t kRowBytes = kSize * 3;
    static_assert(kRowBytes % 4 == 0, "BMP rows would need padding");
    Bytes out;
    put_bmp_header(out, kSize, kSize, 24, kRowBytes * kSize, {});
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; ++x) {
            const Rgb &c = p[static_cast<std::size_t>(y * kSize + x)];
            out.insert(out.end(), {c.b, c.g, c.r});
        }
    }
    return out;
}

// libjpeg's default error handler prints the message and exits, which suits a build tool.
Bytes encode_jpeg(const Picture &p) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kSize;
    cinfo.image_height = kSize;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    // Full-resolution chroma: on a 32-pixel sprite, halved colour would smear every edge.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    Bytes rows = rgb_rows(p);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rows[cinfo.next_scanline * kSize * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const Bytes out(buffer, buffer + size);
    std::free(buffer); // libjpeg leaves its output buffer to the caller
    return out;
}

} // namespace

int main(int argc, char **argv) {
    return run_tool(argc, argv, "<outdir>", [](const std::string &dir) {
        const Picture picture = draw_picture();
        write_file(dir + "/sdltest.png", encode_png(picture));
        write_file(dir + "/sdltest.bmp", encode_bmp(picture));
        write_file(dir + "/sdltest.jpg", encode_jpeg(picture));
    });
}
