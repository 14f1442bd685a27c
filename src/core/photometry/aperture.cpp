#include "photometry/aperture.h"

#include <algorithm>
#include <cmath>

namespace fringel {

namespace {

// The primitive of sqrt(r^2 - u^2) over u in [-r, r].
double halfChordPrimitive(double r, double u) {
    const double c = std::clamp(u, -r, r);
    return 0.5 * (c * std::sqrt(std::max(r * r - c * c, 0.0)) + r * r * std::asin(c / r));
}

// The integral of sqrt(r^2 - u^2) from a to b, 0 unless a < b (both clamped to [-r, r]).
double halfChords(double r, double a, double b) {
    a = std::clamp(a, -r, r);
    b = std::clamp(b, -r, r);
    return a < b ? halfChordPrimitive(r, b) - halfChordPrimitive(r, a) : 0.0;
}

// The area of the part of the disc of radius r about (0, 0) with u <= x and v <= y. For a
// column u the disc covers v in [-s, s], s = sqrt(r^2 - u^2); below y that is a length of
// max(0, min(s, y) + s). Where |u| >= w = sqrt(r^2 - y^2) the chord lies wholly below y (for
// y >= 0) or wholly above it (for y < 0); in between it is cut at y.
double lowerLeftArea(double r, double x, double y) {
    if (x <= -r || y <= -r) return 0.0;
    const double right = std::min(x, r);
    if (y >= r) return 2.0 * halfChords(r, -r, right);
    const double w = std::sqrt(r * r - y * y);
    // Columns with |u| < w: the chord cut at y has length y + s.
    const double cutFrom = -w;
    const double cutTo = std::min(right, w);
    const double cut = cutFrom < cutTo ? y * (cutTo - cutFrom) + halfChords(r, cutFrom, cutTo) : 0;
    if (y < 0) return cut;
    // Columns with |u| >= w lie wholly below y.
    return cut + 2.0 * halfChords(r, -r, std::min(right, -w)) + 2.0 * halfChords(r, w, right);
}

} // namespace

double circleRectangleOverlap(double r, double x0, double x1, double y0, double y1) {
    if (!(r > 0) || !(x0 < x1) || !(y0 < y1)) return 0.0;
    const double area = lowerLeftArea(r, x1, y1) - lowerLeftArea(r, x0, y1) -
                        lowerLeftArea(r, x1, y0) + lowerLeftArea(r, x0, y0);
    // Rounding may leave a hair below 0 or above the rectangle's area.
    return std::clamp(area, 0.0, (x1 - x0) * (y1 - y0));
}

double pixelOverlap(double cx, double cy, double r, std::int32_t x, std::int32_t y) {
    // Pixels wholly inside or outside the circle need no integral: only those its rim crosses.
    const double ax = std::fabs(x - cx), ay = std::fabs(y - cy);
    const double nearX = std::max(ax - 0.5, 0.0), nearY = std::max(ay - 0.5, 0.0);
    if (nearX * nearX + nearY * nearY >= r * r) return 0.0;
    if ((ax + 0.5) * (ax + 0.5) + (ay + 0.5) * (ay + 0.5) <= r * r) return 1.0;
    const double left = x - 0.5 - cx;
    const double top = y - 0.5 - cy;
    return circleRectangleOverlap(r, left, left + 1, top, top + 1);
}

ApertureMask circleMask(double cx, double cy, double r, std::int32_t width, std::int32_t height) {
    ApertureMask mask;
    if (!(r > 0) || width <= 0 || height <= 0) return mask;
    const auto lowest = [](double v) { return static_cast<std::int64_t>(std::floor(v + 0.5)); };
    const std::int64_t x0 = lowest(cx - r), x1 = lowest(cx + r);
    const std::int64_t y0 = lowest(cy - r), y1 = lowest(cy + r);
    mask.clipped = x0 < 0 || y0 < 0 || x1 >= width || y1 >= height;
    const std::int64_t left = std::max<std::int64_t>(x0, 0);
    const std::int64_t right = std::min<std::int64_t>(x1, width - 1);
    for (std::int64_t y = std::max<std::int64_t>(y0, 0);
         y <= std::min<std::int64_t>(y1, height - 1); ++y) {
        if (left > right) break;
        ApertureRow row;
        row.y = static_cast<std::int32_t>(y);
        row.first = static_cast<std::int32_t>(left);
        for (std::int64_t x = left; x <= right; ++x) {
            const double w = pixelOverlap(cx, cy, r, static_cast<std::int32_t>(x), row.y);
            row.weights.push_back(w);
            mask.area += w;
        }
        mask.rows.push_back(std::move(row));
    }
    return mask;
}

ApertureSum apertureSum(const Plane& plane, double cx, double cy, double r) {
    const ApertureMask mask = circleMask(cx, cy, r, plane.width(), plane.height());
    ApertureSum result;
    result.area = mask.area;
    result.clipped = mask.clipped;
    for (const ApertureRow& row : mask.rows) {
        const float* values = plane.row(row.y) + row.first;
        for (std::size_t i = 0; i < row.weights.size(); ++i)
            result.sum += row.weights[i] * values[i];
    }
    return result;
}

} // namespace fringel
