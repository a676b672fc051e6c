// Draws Thumpa's title picture: a row of drum pads, a drum kit, and pale panels where the program
// prints its text. Writes a 320x240 16-bit 5-6-5 BMP (BI_BITFIELDS), the handheld's native
// framebuffer format, so the picture is blitted without any conversion.
//
// Shapes are rendered at four times the size into a float RGB canvas and box-filtered down, which
// gives anti-aliased edges without any library. The 5-6-5 conversion uses a fixed ordered dither,
// so the output is byte-identical on every run.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "media_common.h"
#include "paint_common.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kSuper = 4;

struct Canvas {
    int w, h;
    std::vector<Rgb> px;
};

Rgb scaled(Rgb c, double k) {
    return {c.r * k, c.g * k, c.b * k};
}

Rgb plus(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

double smoothstep(double e0, double e1, double x) {
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

double bump(double x, double centre, double width) {
    const double d = (x - centre) / width;
    return std::exp(-d * d);
}

// --- Palette -------------------------------------------------------------------------------

constexpr Rgb kSkyTop = {0.995, 0.975, 0.935};
constexpr Rgb kSkyBottom = {0.925, 0.935, 0.965};
constexpr Rgb kFloorColour = {0.88, 0.84, 0.82};
constexpr Rgb kShell = {0.60, 0.09, 0.15};
constexpr Rgb kHead = {0.965, 0.950, 0.905};
constexpr Rgb kBronze = {0.86, 0.66, 0.30};
constexpr Rgb kPanel = {1.0, 1.0, 1.0};
constexpr Rgb kPanelEdge = {0.80, 0.72, 0.66};
constexpr Rgb kShadow = {0.20, 0.16, 0.22};

constexpr std::array<Rgb, 8> kPadColours = {{{0.93, 0.33, 0.30},
                                             {0.96, 0.55, 0.22},
                                             {0.97, 0.77, 0.25},
                                             {0.55, 0.78, 0.33},
                                             {0.22, 0.70, 0.66},
                                             {0.27, 0.56, 0.87},
                                             {0.47, 0.40, 0.84},
                                             {0.80, 0.35, 0.68}}};

// --- Rasteriser ----------------------------------------------------------------------------

// Blends `paint` over every sub-pixel whose centre lies inside the shape. Coordinates are in
// final-picture pixels; the canvas itself is kSuper times larger.
template <class Inside, class Paint> void fill(Canvas &cv, Box box, Inside inside, Paint paint) {
    const int i0 = std::max(0, static_cast<int>(std::floor(box.x0 * kSuper)));
    const int j0 = std::max(0, static_cast<int>(std::floor(box.y0 * kSuper)));
    const int i1 = std::min(cv.w, static_cast<int>(std::ceil(box.x1 * kSuper)) + 1);
    const int j1 = std::min(cv.h, static_cast<int>(std::ceil(box.y1 * kSuper)) + 1);
    for (int j = j0; j < j1; ++j) {
        const double y = (j + 0.5) / kSuper;
        for (int i = i0; i < i1; ++i) {
            const double x = (i + 0.5) / kSuper;
            if (!inside(x, y))
                continue;
            const Rgba p = paint(x, y);
            Rgb &dst = cv.px[static_cast<std::size_t>(j) * cv.w + i];
            dst = mix(dst, p.c, clamp01(p.a));
        }
    }
}

auto everywhere() {
    return [](double, double) { return true; };
}

// --- Shapes --------------------------------------------------------------------------------

auto in_ellipse(double cx, double cy, double rx, double ry) {
    return [=](double x, double y) {
        const double u = (x - cx) / rx, v = (y - cy) / ry;
        return u * u + v * v <= 1.0;
    };
}

Box ellipse_box(double cx, double cy, double rx, double ry) {
    return {cx - rx, cy - ry, cx + rx, cy + ry};
}

// Position in an ellipse's own frame, rotated by `angle`; used for tilted cymbals.
struct Local {
    double u, v;
};

Local to_local(double x, double y, double cx, double cy, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double dx = x - cx, dy = y - cy;
    return {dx * c + dy * s, -dx * s + dy * c};
}

auto in_round_rect(Box b, double radius) {
    return [=](double x, double y) { return round_rect_distance(x, y, b, radius) <= 0.0; };
}

Box grown(Box b, double by) {
    return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by};
}

double segment_param(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    return clamp01(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy));
}

// Signed offset across a segment, -1 at one edge of the rod and +1 at the other.
double across_segment(double x, double y, double ax, double ay, double bx, double by, double r) {
    const double t = segment_param(x, y, ax, ay, bx, by);
    const double px = ax + (bx - ax) * t, py = ay + (by - ay) * t;
    const double len = std::hypot(bx - ax, by - ay);
    const double nx = -(by - ay) / len, ny = (bx - ax) / len;
    return ((x - px) * nx + (y - py) * ny) / r;
}

// --- Materials -----------------------------------------------------------------------------

// Polished metal: dark edges, a bright streak just left of centre and a cool tint.
Rgb chrome(double t) {
    const double base = 0.42 + 0.30 * std::sqrt(clamp01(1.0 - t * t));
    const double streak = 0.45 * bump(t, -0.35, 0.25);
    return {base + streak, base + streak + 0.01, base + streak + 0.04};
}

// Lacquered shell: rounded shading across the cylinder plus a sharp specular streak.
Rgb lacquer(Rgb base, double t) {
    const double body = 0.45 + 0.55 * std::sqrt(clamp01(1.0 - t * t));
    const double spec = 0.55 * bump(t, -0.5, 0.09) + 0.12 * bump(t, 0.62, 0.12);
    return plus(scaled(base, body), {spec, spec, spec});
}

// --- Scene elements ------------------------------------------------------------------------

void draw_background(Canvas &cv) {
    fill(cv, {0, 0, kWidth, kHeight}, everywhere(), [](double x, double y) {
        Rgb c = mix(kSkyTop, kSkyBottom, smoothstep(0, kHeight, y));
        // A warm halo behind the kit so it does not float on a flat colour.
        const double d = std::hypot((x - 190) / 190.0, (y - 185) / 90.0);
        c = mix(c, {1.0, 0.93, 0.86}, 0.35 * (1.0 - smoothstep(0.0, 1.0, d)));
        // A soft horizon: the kit stands on a slightly darker, warmer floor.
        c = mix(c, kFloorColour, smoothstep(196, 214, y) * (0.6 + 0.4 * smoothstep(214, 240, y)));
        return Rgba{c, 1.0};
    });
}

void draw_soft_ellipse_shadow(Canvas &cv, double cx, double cy, double rx, double ry,
                              double strength) {
    fill(cv, ellipse_box(cx, cy, rx, ry), in_ellipse(cx, cy, rx, ry), [=](double x, double y) {
        const double d = std::hypot((x - cx) / rx, (y - cy) / ry);
        return Rgba{kShadow, strength * (1.0 - smoothstep(0.2, 1.0, d))};
    });
}

void draw_soft_rect_shadow(Canvas &cv, Box b, double radius, double blur, double strength) {
    fill(cv, grown(b, blur), everywhere(), [=](double x, double y) {
        const double d = round_rect_distance(x, y, b, radius);
        return Rgba{kShadow, strength * (1.0 - smoothstep(-blur, blur, d))};
    });
}

void draw_rod(Canvas &cv, double ax, double ay, double bx, double by, double r) {
    const Box box = {std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r,
                     std::max(ay, by) + r};
    fill(
        cv, box,
        [=](double x, double y) {
            const double t = segment_param(x, y, ax, ay, bx, by);
            return std::hypot(x - (ax + (bx - ax) * t), y - (ay + (by - ay) * t)) <= r;
        },
        [=](double x, double y) {
            return Rgba{chrome(across_segment(x, y, ax, ay, bx, by, r)), 1.0};
        });
}

// Three splayed legs under a stand's central pole.
void draw_tripod(Canvas &cv, double x, double hub_y, double floor_y, double spread) {
    draw_soft_ellipse_shadow(cv, x, floor_y, spread * 1.2, 2.5, 0.25);
    draw_rod(cv, x, hub_y, x - spread, floor_y, 0.9);
    draw_rod(cv, x, hub_y, x + spread, floor_y, 0.9);
    draw_rod(cv, x, hub_y, x + spread * 0.25, floor_y - 1.5, 0.8);
    draw_rod(cv, x - 1.6, hub_y - 1.0, x + 1.6, hub_y + 2.0, 1.4);
}

// A cymbal seen from slightly above: a thin tilted ellipse of lathed bronze with a raised bell.
void draw_cymbal(Canvas &cv, double cx, double cy, double rx, double angle) {
    const double ry = rx * 0.17;
    const double reach = rx + 1;
    const Box box = {cx - reach, cy - reach, cx + reach, cy + reach};
    auto inside = [=](double x, double y) {
        const Local p = to_local(x, y, cx, cy, angle);
        return (p.u / rx) * (p.u / rx) + (p.v / ry) * (p.v / ry) <= 1.0;
    };
    fill(cv, box, inside, [=](double x, double y) {
        const Local p = to_local(x, y, cx, cy, angle);
        const double radial = std::hypot(p.u / rx, p.v / ry);
        const double lathe = 0.92 + 0.08 * std::sin(radial * 55.0);
        const double sheen =
            0.70 + 0.30 * (1.0 - p.v / ry) * 0.5 + 0.35 * bump(p.u / rx, -0.4, 0.3);
        Rgb c = scaled(kBronze, lathe * sheen);
        // The rim is seen nearly edge-on and catches less light.
        c = mix(c, scaled(kBronze, 0.55), smoothstep(0.88, 1.0, radial));
        return Rgba{c, 1.0};
    });
    const double bell_rx = rx * 0.22, bell_ry = ry * 1.3;
    const double lift = ry * 0.55;
    auto in_bell = [=](double x, double y) {
        const Local p = to_local(x, y, cx, cy, angle);
        const double u = p.u / bell_rx, v = (p.v + lift) / bell_ry;
        return u * u + v * v <= 1.0 && p.v <= 0.2 * ry;
    };
    fill(cv, box, in_bell, [=](double x, double y) {
        const Local p = to_local(x, y, cx, cy, angle);
        const double shine = 0.80 + 0.45 * bump(p.u / bell_rx, -0.35, 0.35);
        return Rgba{scaled(kBronze, shine), 1.0};
    });
}

// Height of the lower rim of an ellipse above its centre line, at horizontal offset dx.
double lower_arc(double dx, double rx, double ry) {
    return ry * std::sqrt(clamp01(1.0 - (dx / rx) * (dx / rx)));
}

// A drum seen from the front and slightly above: lacquered shell, chrome lugs and hoops, and a
// coated batter head on top.
void draw_drum(Canvas &cv, double cx, double top_y, double rx, double height, Rgb shell) {
    const double ry = rx * 0.30;
    const double bottom_y = top_y + height;
    const Box box = {cx - rx, top_y - ry, cx + rx, bottom_y + ry};
    auto front_band = [=](double y0, double y1) {
        return [=](double x, double y) {
            const double dx = x - cx;
            if (std::fabs(dx) > rx)
                return false;
            const double arc = lower_arc(dx, rx, ry);
            return y >= y0 + arc && y <= y1 + arc;
        };
    };
    auto chrome_across = [=](double x, double) { return Rgba{chrome((x - cx) / rx), 1.0}; };

    fill(cv, box, front_band(top_y - ry, bottom_y), [=](double x, double) {
        return Rgba{lacquer(shell, (x - cx) / rx), 1.0};
    });
    constexpr int kLugs = 6;
    for (int k = 0; k < kLugs; ++k) {
        const double theta = -kPi / 2 + kPi * (k + 0.5) / kLugs;
        const double lx = cx + rx * 0.93 * std::sin(theta);
        const double arc = lower_arc(lx - cx, rx, ry);
        const double half_w = 0.55 * std::cos(theta) + 0.2;
        const Box lug = {lx - half_w, top_y + height * 0.28 + arc, lx + half_w,
                         top_y + height * 0.62 + arc};
        fill(cv, lug, in_round_rect(lug, half_w), [=](double x, double) {
            return Rgba{scaled(chrome((x - lx) / half_w), 0.85), 1.0};
        });
    }
    fill(cv, box, front_band(bottom_y - 2.2, bottom_y), chrome_across);
    fill(cv, box, front_band(top_y - 0.3, top_y + 2.0), chrome_across);
    fill(cv, ellipse_box(cx, top_y, rx, ry), in_ellipse(cx, top_y, rx, ry), [=](double x, double) {
        return Rgba{chrome((x - cx) / rx * 0.8), 1.0};
    });
    fill(cv, ellipse_box(cx, top_y, rx - 1.3, ry - 0.9), in_ellipse(cx, top_y, rx - 1.3, ry - 0.9),
         [=](double x, double y) {
             const double d = std::hypot((x - cx) / (rx - 1.3), (y - top_y) / (ry - 0.9));
             const double light = 1.0 - 0.10 * d + 0.03 * (cx - x) / rx;
             return Rgba{scaled(kHead, light), 1.0};
         });
}

// The bass drum faces the viewer: painted hoop, chrome claws and a cream resonant head.
void draw_bass_drum(Canvas &cv, double cx, double cy, double r) {
    draw_soft_ellipse_shadow(cv, cx, cy + r, r * 1.25, 5.0, 0.35);
    // Spurs keep the drum from rolling; drawn first so the hoop overlaps them.
    draw_rod(cv, cx - r * 0.70, cy + r * 0.55, cx - r * 1.08, cy + r + 0.5, 1.1);
    draw_rod(cv, cx + r * 0.70, cy + r * 0.55, cx + r * 1.08, cy + r + 0.5, 1.1);
    fill(cv, ellipse_box(cx, cy, r, r), in_ellipse(cx, cy, r, r), [=](double x, double y) {
        const double lit = 0.75 + 0.35 * (-(x - cx) - (y - cy)) / (r * 1.414);
        const double d = std::hypot(x - cx, y - cy) / r;
        const double gloss = 0.35 * bump(d, 0.955, 0.02) * clamp01(-(x - cx + y - cy) / r);
        return Rgba{plus(scaled(kShell, lit), {gloss, gloss, gloss}), 1.0};
    });
    const double head_r = r * 0.88;
    fill(cv, ellipse_box(cx, cy, head_r + 1.2, head_r + 1.2),
         in_ellipse(cx, cy, head_r + 1.2, head_r + 1.2), [=](double x, double y) {
             return Rgba{chrome(((x - cx) + (y - cy)) / (head_r * 1.6)), 1.0};
         });
    fill(cv, ellipse_box(cx, cy, head_r, head_r), in_ellipse(cx, cy, head_r, head_r),
         [=](double x, double y) {
             const double d = std::hypot(x - cx, y - cy) / head_r;
             Rgb c = scaled(kHead, 1.02 - 0.10 * d * d);
             // An inner shadow from the hoop, and a painted ring as the kit's emblem.
             c = mix(c, scaled(kHead, 0.72), smoothstep(0.9, 1.0, d));
             c = mix(c, kShell, 0.85 * bump(d, 0.66, 0.018));
             return Rgba{c, 1.0};
         });
    constexpr int kClaws = 12;
    for (int k = 0; k < kClaws; ++k) {
        const double a = 2.0 * kPi * (k + 0.5) / kClaws;
        const double s = std::sin(a), c = std::cos(a);
        draw_rod(cv, cx + c * (head_r + 0.5), cy + s * (head_r + 0.5), cx + c * (r - 1.0),
                 cy + s * (r - 1.0), 1.0);
    }
}

// A pad in the controller row: rounded, glossy, with a soft drop shadow.
void draw_pad(Canvas &cv, Box b, Rgb colour, bool lit) {
    constexpr double kRadius = 6.0;
    if (lit)
        fill(cv, grown(b, 7), everywhere(), [=](double x, double y) {
            const double d = round_rect_distance(x, y, b, kRadius);
            return Rgba{colour, 0.55 * (1.0 - smoothstep(0.0, 7.0, d))};
        });
    draw_soft_rect_shadow(cv, {b.x0 + 0.5, b.y0 + 2.0, b.x1 + 0.5, b.y1 + 2.0}, kRadius, 2.5, 0.35);
    const double h = b.y1 - b.y0;
    fill(cv, b, in_round_rect(b, kRadius), [=](double, double y) {
        const double t = (y - b.y0) / h;
        Rgb c = mix(mix(colour, {1, 1, 1}, lit ? 0.45 : 0.22), scaled(colour, 0.78), t);
        return Rgba{c, 1.0};
    });
    // Inner bevel: a darker rim just inside the edge.
    fill(cv, b, in_round_rect(b, kRadius), [=](double x, double y) {
        const double d = -round_rect_distance(x, y, b, kRadius);
        return Rgba{scaled(colour, 0.55), 0.6 * (1.0 - smoothstep(0.0, 1.4, d))};
    });
    const Box gloss = {b.x0 + 3, b.y0 + 2.5, b.x1 - 3, b.y0 + h * 0.45};
    fill(cv, gloss, in_round_rect(gloss, kRadius - 2), [=](double, double y) {
        return Rgba{{1, 1, 1}, 0.40 * (1.0 - smoothstep(gloss.y0, gloss.y1, y))};
    });
}

void draw_pad_row(Canvas &cv) {
    constexpr double kSize = 29.0, kGap = 8.0, kTop = 11.0;
    constexpr double kRowWidth = kPadColours.size() * kSize + (kPadColours.size() - 1) * kGap;
    const double left = (kWidth - kRowWidth) / 2.0;
    for (std::size_t k = 0; k < kPadColours.size(); ++k) {
        const double x = left + k * (kSize + kGap);
        draw_pad(cv, {x, kTop, x + kSize, kTop + kSize}, kPadColours[k], k == 2);
    }
}

// A pale panel under one of the program's text lines: it keeps black text readable even where
// the kit passes behind.
void draw_panel(Canvas &cv, Box b, double opacity) {
    constexpr double kRadius = 6.0;
    draw_soft_rect_shadow(cv, {b.x0, b.y0 + 1.5, b.x1, b.y1 + 1.5}, kRadius, 3.0, 0.22);
    fill(cv, b, in_round_rect(b, kRadius), [=](double x, double y) {
        const double d = -round_rect_distance(x, y, b, kRadius);
        const Rgb c = mix(kPanelEdge, kPanel, smoothstep(0.3, 1.3, d));
        return Rgba{c, d < 1.3 ? 1.0 : opacity};
    });
}

struct CymbalStand {
    double base_x, pole_top_y, cymbal_x, cymbal_y, radius, tilt;
};

void draw_cymbal_on_stand(Canvas &cv, const CymbalStand &s, double floor_y) {
    draw_tripod(cv, s.base_x, floor_y - 14, floor_y, 10);
    draw_rod(cv, s.base_x, floor_y - 14, s.base_x, s.pole_top_y, 1.1);
    draw_rod(cv, s.base_x, s.pole_top_y, s.cymbal_x, s.cymbal_y + 2, 0.9);
    draw_cymbal(cv, s.cymbal_x, s.cymbal_y, s.radius, s.tilt);
    draw_rod(cv, s.cymbal_x, s.cymbal_y - 3.5, s.cymbal_x, s.cymbal_y - 0.5, 0.9);
}

void draw_hihat(Canvas &cv, double x, double y, double floor_y) {
    draw_tripod(cv, x, floor_y - 14, floor_y, 11);
    draw_rod(cv, x, floor_y - 14, x, y + 2, 1.2);
    draw_rod(cv, x + 3, floor_y - 1, x + 12, floor_y - 3, 1.6); // pedal
    draw_cymbal(cv, x, y + 3.0, 22, 0.0);
    draw_cymbal(cv, x, y, 22, 0.0);
    draw_rod(cv, x, y - 9, x, y - 1, 0.8);
}

void draw_snare(Canvas &cv, double x, double top_y, double floor_y) {
    draw_tripod(cv, x, top_y + 28, floor_y, 13);
    draw_rod(cv, x, top_y + 28, x, top_y + 16, 1.2);
    draw_drum(cv, x, top_y, 21, 11, {0.86, 0.84, 0.80});
}

void draw_floor_tom(Canvas &cv, double x, double top_y, double floor_y) {
    draw_soft_ellipse_shadow(cv, x, floor_y, 30, 3.5, 0.3);
    draw_rod(cv, x - 18, top_y + 14, x - 22, floor_y, 1.0);
    draw_rod(cv, x + 18, top_y + 14, x + 22, floor_y, 1.0);
    draw_drum(cv, x, top_y, 22, 30, kShell);
}

void draw_kit(Canvas &cv) {
    constexpr double kFloor = 237.0;
    constexpr double kBassX = 200.0, kBassY = 187.0, kBassR = 50.0;
    draw_cymbal_on_stand(cv, {300, 150, 280, 129, 31, 0.16}, kFloor);
    draw_cymbal_on_stand(cv, {68, 146, 96, 124, 30, -0.14}, kFloor);
    draw_hihat(cv, 34, 134, kFloor);
    // Tom mount: a post out of the bass drum shell forking into two arms.
    draw_rod(cv, kBassX, kBassY - kBassR + 4, kBassX, kBassY - kBassR - 8, 1.6);
    draw_rod(cv, kBassX, kBassY - kBassR - 8, 181, 130, 1.2);
    draw_rod(cv, kBassX, kBassY - kBassR - 8, 219, 129, 1.2);
    draw_drum(cv, 178, 119, 19, 18, kShell);
    draw_drum(cv, 222, 118, 17, 16, kShell);
    draw_floor_tom(cv, 277, 181, kFloor);
    draw_bass_drum(cv, kBassX, kBassY, kBassR);
    draw_snare(cv, 120, 179, kFloor);
}

// The pad colours blended into one thin stripe, tying the title card to the pad row.
void draw_palette_stripe(Canvas &cv, Box b) {
    const double h = b.y1 - b.y0;
    fill(cv, b, in_round_rect(b, h / 2), [=](double x, double) {
        const double t = clamp01((x - b.x0) / (b.x1 - b.x0)) * (kPadColours.size() - 1);
        const std::size_t k = std::min(static_cast<std::size_t>(t), kPadColours.size() - 2);
        return Rgba{mix(kPadColours[k], kPadColours[k + 1], t - k), 1.0};
    });
}

void draw_text_panels(Canvas &cv) {
    draw_panel(cv, {34, 53, 306, 111}, 0.94); // version line and title
    draw_palette_stripe(cv, {44, 54.5, 296, 56.5});
    draw_panel(cv, {125, 146, 275, 176}, 0.90); // name of the last pad hit
    draw_panel(cv, {80, 208, 245, 239}, 0.90);  // exit hint
}

Canvas render_title() {
    Canvas cv{kWidth * kSuper, kHeight * kSuper,
              std::vector<Rgb>(static_cast<std::size_t>(kWidth * kSuper) * kHeight * kSuper)};
    draw_background(cv);
    draw_pad_row(cv);
    draw_kit(cv);
    draw_text_panels(cv);
    return cv;
}

// --- Output --------------------------------------------------------------------------------

Rgb box_filtered(const Canvas &cv, int x, int y) {
    Rgb sum = {0, 0, 0};
    for (int j = 0; j < kSuper; ++j)
        for (int i = 0; i < kSuper; ++i)
            sum =
                plus(sum, cv.px[static_cast<std::size_t>(y * kSuper + j) * cv.w + x * kSuper + i]);
    return scaled(sum, 1.0 / (kSuper * kSuper));
}

// 4x4 Bayer thresholds centred on 0.5, so the dither rounds on average and breaks up the
// banding that 5 and 6 bits per channel would show on the gradients.
constexpr std::array<std::array<int, 4>, 4> kBayer = {
    {{{0, 8, 2, 10}}, {{12, 4, 14, 6}}, {{3, 11, 1, 9}}, {{15, 7, 13, 5}}}};

unsigned quantise(double v, int levels, int x, int y) {
    const double threshold = (kBayer[y & 3][x & 3] + 0.5) / 16.0;
    const int q = static_cast<int>(std::floor(clamp01(v) * levels + threshold));
    return static_cast<unsigned>(std::min(levels, std::max(0, q)));
}

std::uint16_t to_rgb565(Rgb c, int x, int y) {
    return static_cast<std::uint16_t>(quantise(c.r, 31, x, y) << 11 | quantise(c.g, 63, x, y) << 5 |
                                      quantise(c.b, 31, x, y));
}

Bytes encode_bmp565(const Canvas &cv) {
    constexpr std::uint32_t kRowBytes = (kWidth * 2 + 3) / 4 * 4;
    constexpr std::uint32_t kPixelBytes = kRowBytes * kHeight;
    Bytes out;
    put_bmp_header(out, kWidth, kHeight, 16, kPixelBytes, {0xF800, 0x07E0, 0x001F});
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x)
            put_u16(out, to_rgb565(box_filtered(cv, x, y), x, y));
        for (std::uint32_t pad = kWidth * 2; pad < kRowBytes; ++pad)
            out.push_back(0);
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    return run_tool(argc, argv, "<out.bmp>", [](const std::string &path) {
        write_file(path, encode_bmp565(render_title()));
    });
}
