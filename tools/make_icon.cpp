// Draws Thumpa's 32x32 menu icon, thumpa.png (8-bit RGBA): four drum pads on a dark rounded tile,
// one of them lit by the stick that has just struck it.
//
// Every pixel is the average of 4 x 4 samples of the scene, so edges are smooth at this size; the
// tile's rounded corners fall off into transparency. Pixels with no coverage at all are written as
// transparent black, so a menu that ignores the alpha channel shows black corners, not noise.
// Everything is computed from fixed geometry: the same command always writes the same bytes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "media_common.h"
#include "paint_common.h"
#include "png_common.h"

namespace {

constexpr int kSize = 32;
constexpr int kSuper = 4;

// Paints `top` over `under` (neither premultiplied).
Rgba over(Rgba under, Rgb top, double alpha) {
    const double a = alpha + under.a * (1.0 - alpha);
    if (a <= 0.0)
        return {{0, 0, 0}, 0.0};
    const double k = under.a * (1.0 - alpha);
    return {{(top.r * alpha + under.c.r * k) / a, (top.g * alpha + under.c.g * k) / a,
             (top.b * alpha + under.c.b * k) / a},
            a};
}

// --- Palette -------------------------------------------------------------------------------

constexpr Rgb kTileTop = {0.25, 0.23, 0.34};
constexpr Rgb kTileBottom = {0.11, 0.10, 0.17};
constexpr Rgb kTileEdge = {0.05, 0.04, 0.08};
constexpr Rgb kTileRim = {0.42, 0.40, 0.54};
constexpr Rgb kPadEdge = {0.06, 0.05, 0.09};
constexpr Rgb kGlow = {1.0, 0.93, 0.62};
constexpr Rgb kWood = {0.93, 0.77, 0.52};
constexpr Rgb kWoodShade = {0.70, 0.50, 0.28};
constexpr Rgb kWoodEdge = {0.24, 0.14, 0.07};
constexpr Rgb kShadow = {0.0, 0.0, 0.0};

// The title picture's pad colours: red, amber, teal and blue.
constexpr std::array<Rgb, 4> kPadColours = {
    {{0.93, 0.33, 0.30}, {0.97, 0.77, 0.25}, {0.22, 0.70, 0.66}, {0.27, 0.56, 0.87}}};

// --- Shapes --------------------------------------------------------------------------------

struct Segment {
    double ax, ay, bx, by;
};

// Where the point's foot lies along the segment (0 at a, 1 at b) and how far it is from it.
struct Foot {
    double t, distance, side;
};

Foot foot_on(const Segment &s, double x, double y) {
    const double dx = s.bx - s.ax, dy = s.by - s.ay;
    const double len2 = dx * dx + dy * dy;
    const double t = clamp01(((x - s.ax) * dx + (y - s.ay) * dy) / len2);
    const double px = s.ax + dx * t - x, py = s.ay + dy * t - y;
    // Which side of the stick the point is on: positive towards the lower right.
    const double side = (-(dy) * (x - s.ax) + dx * (y - s.ay)) / std::sqrt(len2);
    return {t, std::hypot(px, py), side};
}

// --- The scene -----------------------------------------------------------------------------

constexpr Box kTile = {0.0, 0.0, 32.0, 32.0};
constexpr double kTileRadius = 6.0;

// Two by two pads with a cross-shaped gap; the lower-left one has just been struck.
constexpr std::array<Box, 4> kPads = {{{4.0, 4.0, 15.0, 15.0},
                                       {17.0, 4.0, 28.0, 15.0},
                                       {4.0, 17.0, 15.0, 28.0},
                                       {17.0, 17.0, 28.0, 28.0}}};
constexpr std::size_t kLitPad = 2;
constexpr double kPadRadius = 2.5;

// The stick comes in from the upper right along the diagonal gap; its bead rests on the lit pad.
constexpr Segment kStick = {28.6, 3.4, 10.6, 21.4};
constexpr double kStickRadius = 1.75;
constexpr double kBeadRadius = 2.5;
constexpr double kShadowOffset = 1.6;

Rgba tile(double x, double y) {
    const double d = round_rect_distance(x, y, kTile, kTileRadius);
    if (d > 0.0)
        return {{0, 0, 0}, 0.0};
    Rgb c = mix(kTileTop, kTileBottom, clamp01(y / kSize));
    if (d > -1.0)
        c = kTileEdge;
    else if (d > -2.0 && y < kSize / 2.0) // a thin highlight along the upper rim
        c = mix(c, kTileRim, clamp01(1.0 - y / (kSize / 2.0)));
    // The struck pad lights the tile around it.
    const Box &lit = kPads[kLitPad];
    const double glow = round_rect_distance(x, y, lit, kPadRadius);
    if (glow > 0.0 && d <= -1.0)
        c = mix(c, kGlow, 0.6 * std::exp(-glow * 0.8));
    return {c, 1.0};
}

Rgb pad_colour(std::size_t index, double x, double y) {
    const Box &b = kPads[index];
    const double d = round_rect_distance(x, y, b, kPadRadius);
    const double height = b.y1 - b.y0;
    const double v = (y - b.y0) / height; // 0 at the top edge
    Rgb base = kPadColours[index];
    if (index != kLitPad)
        base = mix(base, kTileBottom, 0.28); // the others rest, dimmed
    if (d > -0.9)
        return mix(base, kPadEdge, 0.75);
    // Soft rubber: lighter towards the top, a little darker at the bottom.
    Rgb c = mix(mix(base, {1, 1, 1}, 0.22), mix(base, {0, 0, 0}, 0.25), v);
    if (index == kLitPad) {
        const double cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
        const double r = std::hypot(x - cx, y - cy) / (height / 2);
        c = mix(c, kGlow, 0.95 * std::exp(-r * r * 1.3));
    }
    return c;
}

Rgba stick(double x, double y, double extra) {
    const Foot f = foot_on(kStick, x, y);
    // The shaft tapers a little towards the tip; the bead is a round end at the tip.
    const double shaft = kStickRadius * (1.0 - 0.2 * f.t) + extra;
    const double bead = kBeadRadius + extra;
    const double to_bead = std::hypot(x - kStick.bx, y - kStick.by);
    const bool in_shaft = f.distance <= shaft;
    const bool in_bead = to_bead <= bead;
    if (!in_shaft && !in_bead)
        return {{0, 0, 0}, 0.0};
    if (in_bead && (!in_shaft || to_bead < bead - 0.3)) {
        if (to_bead > bead - 0.7)
            return {kWoodEdge, 1.0};
        // Lit from the upper left, like the pads.
        const double lx = (x - kStick.bx + 0.8) / bead, ly = (y - kStick.by + 0.8) / bead;
        return {mix(mix(kWood, {1, 1, 1}, 0.35), kWoodShade, clamp01(std::hypot(lx, ly))), 1.0};
    }
    if (f.distance > shaft - 0.6)
        return {kWoodEdge, 1.0};
    const double across = f.side / shaft; // -1 upper-left edge .. +1 lower-right edge
    return {mix(mix(kWood, {1, 1, 1}, 0.25), kWoodShade, clamp01(0.5 + 0.6 * across)), 1.0};
}

Rgba scene(double x, double y) {
    Rgba out = tile(x, y);
    if (out.a <= 0.0)
        return out;
    for (std::size_t i = 0; i < kPads.size(); ++i) {
        if (round_rect_distance(x, y, kPads[i], kPadRadius) <= 0.0)
            out = over(out, pad_colour(i, x, y), 1.0);
    }
    // The stick's soft shadow falls down and to the right, onto the pads.
    const Rgba shadow = stick(x - kShadowOffset, y - kShadowOffset, 0.3);
    if (shadow.a > 0.0)
        out = over(out, kShadow, 0.35);
    const Rgba s = stick(x, y, 0.0);
    if (s.a > 0.0)
        out = over(out, s.c, s.a);
    return out;
}

// Averages the samples premultiplied, so a half-covered corner pixel keeps the tile's colour at
// half opacity instead of darkening towards the transparent black outside.
Bytes render() {
    Bytes rgba;
    rgba.reserve(kSize * kSize * 4);
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < kSuper; ++j) {
                for (int i = 0; i < kSuper; ++i) {
                    const Rgba s = scene(px + (i + 0.5) / kSuper, py + (j + 0.5) / kSuper);
                    r += s.c.r * s.a;
                    g += s.c.g * s.a;
                    b += s.c.b * s.a;
                    a += s.a;
                }
            }
            const auto byte = [](double v) {
                return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0));
            };
            if (a <= 0.0) {
                rgba.insert(rgba.end(), {0, 0, 0, 0});
                continue;
            }
            rgba.insert(rgba.end(),
                        {byte(r / a), byte(g / a), byte(b / a), byte(a / (kSuper * kSuper))});
        }
    }
    return rgba;
}

} // namespace

int main(int argc, char **argv) {
    return run_tool(argc, argv, "<thumpa.png>", [](const std::string &path) {
        write_file(path, encode_png(render(), kSize, kSize, true));
    });
}
