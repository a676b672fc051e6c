// What the painted pictures share (the title picture, the icon): colours in 0..1, boxes, and
// the rounded rectangle's signed distance. Painting is in doubles, supersampled by each tool.
#pragma once

#include <algorithm>
#include <cmath>

struct Rgb {
    double r, g, b;
};

struct Rgba {
    Rgb c;
    double a;
};

struct Box {
    double x0, y0, x1, y1;
};

inline double clamp01(double v) {
    return std::min(1.0, std::max(0.0, v));
}

inline Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Negative inside the rounded rectangle, positive outside, in pixels.
inline double round_rect_distance(double x, double y, Box b, double radius) {
    const double cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
    const double hx = (b.x1 - b.x0) / 2 - radius, hy = (b.y1 - b.y0) / 2 - radius;
    const double qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}
