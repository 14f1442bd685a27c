#include "photometry/aperture.h"

#include "photometry/lane_sum.h"

#include <algorithm>
#include <cmath>

namespace fringel {

namespace {

// The primitive of sqrt(r^2 - u^2) over u in [-r, r].
double halfChordPrimitive(double r, double u) {
    const double c = std::clamp(u, -r, r);
    return 0.5 * (c * std::sqrt(std::max(r * r - c * c, 0.0)) + r * r * std::asin(c / r));
}

} // namespace

double circleRectangleOverlap(double r, double x0, double x1, double y0, double y1) {
    if (!(r > 0) || !(x0 < x1) || !(y0 < y1)) return 0.0;
    const double full = (x1 - x0) * (y1 - y0);
    const double left = std::max(x0, -r), right = std::min(x1, r);
    if (!(left < right) || y0 >= r || y1 <= -r) return 0.0;
    // The area is the integral over u of the part of the chord [-s, s], s = sqrt(r^2 - u^2),
    // that lies in [y0, y1]. Its form (0, the rectangle's height, or cut by the circle above,
    // below or both) changes only where s = |y0| or |y1|: the pieces between those points are
    // integrated in closed form, with the half-chord primitive at their ends.
    double cuts[6];
    int count = 0;
    cuts[count++] = left;
    for (const double y : {y0, y1})
        if (std::fabs(y) < r) {
            const double w = std::sqrt(r * r - y * y);
            if (-w > left && -w < right) cuts[count++] = -w;
            if (w > left && w < right) cuts[count++] = w;
        }
    cuts[count++] = right;
    // At most six points: an insertion sort (std::sort here draws a false -Warray-bounds).
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j)
            std::swap(cuts[j], cuts[j - 1]);
    double area = 0;
    double primitiveAt = halfChordPrimitive(r, cuts[0]);
    for (int i = 0; i + 1 < count; ++i) {
        const double a = cuts[i], b = cuts[i + 1];
        const double primitiveNext = halfChordPrimitive(r, b);
        if (!(a < b)) continue;
        const double mid = 0.5 * (a + b);
        const double s = std::sqrt(std::max(r * r - mid * mid, 0.0));
        const double chords = primitiveNext - primitiveAt; // the integral of s over [a, b]
        primitiveAt = primitiveNext;
        if (!(std::min(y1, s) > std::max(y0, -s))) continue;
        // At a piece's middle s equals y0 or y1 only where the circle touches that line
        // there without crossing it: the circle bounds the whole piece.
        const double top = s <= y1 ? chords : y1 * (b - a);
        const double bottom = -s >= y0 ? -chords : y0 * (b - a);
        area += top - bottom;
    }
    // Rounding may leave a hair below 0 or above the rectangle's area.
    return std::clamp(area, 0.0, full);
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
    if (!(r > 0) || !std::isfinite(r) || !std::isfinite(cx) || !std::isfinite(cy) || width <= 0 ||
        height <= 0)
        return mask;
    // The circle's box, clipped to the picture in floating point: a circle far larger than the
    // picture costs no more than the picture, and its edges need not fit an integer.
    const auto lowest = [](double v) { return std::floor(v + 0.5); };
    const double x0 = lowest(cx - r), x1 = lowest(cx + r);
    const double y0 = lowest(cy - r), y1 = lowest(cy + r);
    mask.clipped = x0 < 0 || y0 < 0 || x1 >= width || y1 >= height;
    if (x1 < 0 || y1 < 0 || x0 > width - 1 || y0 > height - 1) return mask;
    const auto left = static_cast<std::int64_t>(std::max(x0, 0.0));
    const auto right = static_cast<std::int64_t>(std::min(x1, width - 1.0));
    const auto top = static_cast<std::int64_t>(std::max(y0, 0.0));
    const auto bottom = static_cast<std::int64_t>(std::min(y1, height - 1.0));
    double rimArea = 0;
    std::int64_t wholePixels = 0;
    // The circle's pixels within the picture, a few rows' worth more than its area: one
    // allocation.
    const double box =
        static_cast<double>(right - left + 1) * static_cast<double>(bottom - top + 1);
    mask.weights.reserve(static_cast<std::size_t>(std::min(3.2 * r * r + 16 * r + 16, box)));
    mask.rows.reserve(static_cast<std::size_t>(bottom - top + 1));
    for (std::int64_t y = top; y <= bottom; ++y) {
        const double far = std::fabs(static_cast<double>(y) - cy) + 0.5;
        const double near = std::max(far - 1, 0.0);
        if (near >= r) continue;
        // The pixels the circle touches: |x - cx| - 1/2 < sqrt(r^2 - near^2), one more each side.
        const double touch = std::sqrt(r * r - near * near) + 0.5;
        // (Clamped before the conversion: the reach may be beyond any integer.)
        const auto from = static_cast<std::int64_t>(
            std::max(static_cast<double>(left), std::ceil(cx - touch) - 1));
        const auto to = static_cast<std::int64_t>(
            std::min(static_cast<double>(right), std::floor(cx + touch) + 1));
        if (from > to) continue;
        // Only the pixels the rim crosses need the integral. Those wholly inside, whose far
        // corner is within r, weigh 1: |x - cx| <= sqrt(r^2 - (|y - cy| + 1/2)^2) - 1/2. The
        // run is taken one pixel narrower on each side, so rounding never counts a rim pixel
        // as whole; pixelOverlap finds the exact 1 for those anyway.
        std::int64_t wholeFrom = from, wholeTo = from;
        if (far < r) {
            const double reach = std::sqrt(r * r - far * far) - 0.5;
            const auto within = [](double v, std::int64_t low, std::int64_t high) {
                return static_cast<std::int64_t>(
                    std::clamp(v, static_cast<double>(low), static_cast<double>(high)));
            };
            wholeFrom = within(std::ceil(cx - reach) + 1, from, to + 1);
            wholeTo = within(std::floor(cx + reach), wholeFrom, to + 1);
        }
        ApertureRow row;
        row.y = static_cast<std::int32_t>(y);
        row.first = static_cast<std::int32_t>(from);
        row.end = static_cast<std::int32_t>(to + 1);
        row.wholeFirst = static_cast<std::int32_t>(wholeFrom);
        row.wholeEnd = static_cast<std::int32_t>(wholeTo);
        row.offset = mask.weights.size();
        const auto rim = [&](std::int64_t x) {
            const double w = pixelOverlap(cx, cy, r, static_cast<std::int32_t>(x), row.y);
            mask.weights.push_back(w);
            rimArea += w;
        };
        for (std::int64_t x = from; x < wholeFrom; ++x)
            rim(x);
        mask.weights.insert(mask.weights.end(), static_cast<std::size_t>(wholeTo - wholeFrom), 1.0);
        wholePixels += wholeTo - wholeFrom;
        for (std::int64_t x = wholeTo; x <= to; ++x)
            rim(x);
        mask.rows.push_back(row);
    }
    mask.area = static_cast<double>(wholePixels) + rimArea;
    return mask;
}

ApertureSum apertureSum(const Plane& plane, double cx, double cy, double r) {
    const ApertureMask mask = circleMask(cx, cy, r, plane.width(), plane.height());
    ApertureSum result;
    result.area = mask.area;
    result.clipped = mask.clipped;
    for (const ApertureRow& row : mask.rows) {
        const float* values = plane.row(row.y) + row.first;
        const double* weights = mask.weightsOf(row);
        result.sum += laneSum(static_cast<std::size_t>(row.end - row.first),
                              [&](std::size_t i) { return weights[i] * values[i]; });
    }
    return result;
}

} // namespace fringel
