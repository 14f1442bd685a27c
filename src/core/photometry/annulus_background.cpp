#include "photometry/annulus_background.h"

#include "photometry/aperture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace fringel {

namespace {

// The share of every pixel inside the ring, row by row as the outer circle's mask has them.
struct RingPixel {
    float value;
    double weight;
};

std::vector<RingPixel> ringPixels(const Plane& plane, double cx, double cy, double rInner,
                                  double rOuter, bool& clipped) {
    const ApertureMask outer = circleMask(cx, cy, rOuter, plane.width(), plane.height());
    clipped = outer.clipped;
    std::vector<RingPixel> pixels;
    for (const ApertureRow& row : outer.rows) {
        const float* values = plane.row(row.y);
        for (std::size_t i = 0; i < row.weights.size(); ++i) {
            const auto x = static_cast<std::int32_t>(row.first + static_cast<std::int32_t>(i));
            const double w = row.weights[i] - pixelOverlap(cx, cy, rInner, x, row.y);
            if (w > 0) pixels.push_back({values[x], w});
        }
    }
    return pixels;
}

double median(std::vector<double>& values) {
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + half, values.end());
    const double upper = values[half];
    if (values.size() % 2) return upper;
    return 0.5 * (upper + *std::max_element(values.begin(), values.begin() + half));
}

} // namespace

RingBackground ringBackground(const Plane& plane, double cx, double cy, double rInner,
                              double rOuter, BackgroundMethod method) {
    RingBackground result;
    const std::vector<RingPixel> ring = ringPixels(plane, cx, cy, rInner, rOuter, result.clipped);
    if (method == BackgroundMethod::Mean) {
        double sum = 0, weights = 0, squares = 0;
        for (const RingPixel& p : ring) {
            sum += p.weight * p.value;
            weights += p.weight;
        }
        if (weights <= 0) return result;
        result.level = sum / weights;
        for (const RingPixel& p : ring)
            squares += p.weight * (p.value - result.level) * (p.value - result.level);
        result.spread = std::sqrt(squares / weights);
        result.pixels = static_cast<std::int64_t>(ring.size());
        result.sigma = result.spread / std::sqrt(std::max(weights, 1.0));
        return result;
    }
    // The pixels mostly inside the ring, clipped at 3 sigma about their median until stable.
    std::vector<double> kept;
    for (const RingPixel& p : ring)
        if (p.weight >= 0.5) kept.push_back(p.value);
    if (kept.empty()) return result;
    std::vector<double> scratch;
    double centre = 0, spread = 0;
    for (int round = 0; round < 20; ++round) {
        scratch = kept;
        centre = median(scratch);
        double squares = 0;
        for (const double v : kept)
            squares += (v - centre) * (v - centre);
        spread = std::sqrt(squares / static_cast<double>(kept.size()));
        const std::size_t before = kept.size();
        std::erase_if(kept, [&](double v) { return std::fabs(v - centre) > 3 * spread; });
        if (kept.size() == before || kept.empty()) break;
    }
    if (kept.empty()) return result;
    scratch = kept;
    result.level = median(scratch);
    result.spread = spread;
    result.pixels = static_cast<std::int64_t>(kept.size());
    // The median of n normal values scatters sqrt(pi / 2) times as much as their mean.
    result.sigma =
        std::sqrt(std::numbers::pi / 2) * spread / std::sqrt(static_cast<double>(kept.size()));
    return result;
}

} // namespace fringel
