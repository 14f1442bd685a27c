#include "photometry/annulus_background.h"

#include "photometry/aperture.h"
#include "photometry/lane_sum.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <numbers>
#include <vector>

namespace fringel {

namespace {

// Calls visit(x, y, value, weight) for every pixel with a share in the ring and a finite value: its
// share of the outer circle less that of the inner. Values that are not finite (bad pixels)
// are left out, so the median's ordering stays sound. The inner circle's rows are a run of the
// outer's; the pixels wholly inside the inner circle are skipped without a look.
template <typename Visit>
void forEachRingPixelAt(const Plane& plane, const ApertureMask& outer, const ApertureMask& inner,
                        Visit&& visit) {
    auto in = inner.rows.begin();
    for (const ApertureRow& row : outer.rows) {
        while (in != inner.rows.end() && in->y < row.y)
            ++in;
        const float* values = plane.row(row.y);
        const double* weights = outer.weightsOf(row) - row.first;
        const auto plain = [&](std::int32_t from, std::int32_t to) {
            for (std::int32_t x = from; x < to; ++x)
                if (weights[x] > 0 && std::isfinite(values[x]))
                    visit(x, row.y, values[x], weights[x]);
        };
        if (in == inner.rows.end() || in->y != row.y) {
            plain(row.first, row.end);
            continue;
        }
        const double* cut = inner.weightsOf(*in) - in->first;
        const auto less = [&](std::int32_t from, std::int32_t to) {
            for (std::int32_t x = from; x < to; ++x) {
                const double w = weights[x] - cut[x];
                if (w > 0 && std::isfinite(values[x])) visit(x, row.y, values[x], w);
            }
        };
        // The inner run lies within the outer one.
        plain(row.first, in->first);
        less(in->first, in->wholeFirst);
        less(in->wholeEnd, in->end);
        plain(in->end, row.end);
    }
}

template <typename Visit>
void forEachRingPixel(const Plane& plane, const ApertureMask& outer, const ApertureMask& inner,
                      Visit&& visit) {
    forEachRingPixelAt(plane, outer, inner,
                       [&](std::int32_t, std::int32_t, float v, double w) { visit(v, w); });
}

// The median of the values, which it reorders: values[half] then holds the upper middle value,
// with none greater before it and none smaller after it (half = size / 2). When the values are
// already split so at `split` (from an earlier call, since thinned out in order), only the side
// holding the new middle needs sorting out.
double median(std::vector<float>& values, std::size_t split = 0) {
    const std::size_t half = values.size() / 2;
    const auto at = [&](std::size_t i) { return values.begin() + static_cast<std::ptrdiff_t>(i); };
    if (split == 0 || split >= values.size())
        std::nth_element(values.begin(), at(half), values.end());
    else if (half > split)
        std::nth_element(at(split + 1), at(half), values.end());
    else if (half < split)
        std::nth_element(values.begin(), at(half), at(split));
    const double upper = values[half];
    if (values.size() % 2) return upper;
    return 0.5 * (upper + *std::max_element(values.begin(), at(half)));
}

} // namespace

RingBackground ringBackground(const Plane& plane, double cx, double cy, double rInner,
                              double rOuter, BackgroundMethod method) {
    RingBackground result;
    const ApertureMask outer = circleMask(cx, cy, rOuter, plane.width(), plane.height());
    const ApertureMask inner = circleMask(cx, cy, rInner, plane.width(), plane.height());
    result.clipped = outer.clipped;
    if (method == BackgroundMethod::Mean) {
        double sum = 0, weights = 0, squares = 0;
        std::int64_t pixels = 0;
        forEachRingPixel(plane, outer, inner, [&](float v, double w) {
            sum += w * v;
            weights += w;
            ++pixels;
        });
        if (weights <= 0) return result;
        result.level = sum / weights;
        forEachRingPixel(plane, outer, inner, [&](float v, double w) {
            squares += w * (v - result.level) * (v - result.level);
        });
        result.spread = std::sqrt(squares / weights);
        result.pixels = pixels;
        result.sigma = result.spread / std::sqrt(std::max(weights, 1.0));
        return result;
    }
    // The pixels mostly inside the ring, clipped at 3 sigma about their median until stable.
    // The clipping works in place: the median only reorders the values it looks at.
    std::vector<float> kept;
    kept.reserve(static_cast<std::size_t>(outer.area - inner.area) + outer.rows.size() * 4);
    forEachRingPixel(plane, outer, inner, [&](float v, double w) {
        if (w >= 0.5) kept.push_back(v);
    });
    if (kept.empty()) return result;
    double centre = 0, spread = 0;
    bool stable = false;
    std::size_t split = 0; // where the last median left the kept values split
    for (int round = 0; round < 20 && !stable; ++round) {
        centre = median(kept, split);
        const double squares = laneSum(kept.size(), [&](std::size_t i) {
            const double d = kept[i] - centre;
            return d * d;
        });
        spread = std::sqrt(squares / static_cast<double>(kept.size()));
        // Clipping keeps the order, so the values stay split about the middle one, which moves
        // down by the number clipped below it.
        const std::size_t before = kept.size();
        const auto middle = kept.begin() + static_cast<std::ptrdiff_t>(before / 2);
        const auto clipped = [&](float v) { return std::fabs(v - centre) > 3 * spread; };
        const auto below = std::count_if(kept.begin(), middle, clipped);
        std::erase_if(kept, clipped);
        if (kept.empty()) return result;
        split = before / 2 - static_cast<std::size_t>(below);
        stable = kept.size() == before;
    }
    // Once nothing more is clipped, the last median is that of the values kept.
    result.level = stable ? centre : median(kept, split);
    result.spread = spread;
    result.pixels = static_cast<std::int64_t>(kept.size());
    // The median of n normal values scatters sqrt(pi / 2) times as much as their mean.
    result.sigma =
        std::sqrt(std::numbers::pi / 2) * spread / std::sqrt(static_cast<double>(kept.size()));
    return result;
}

void addRingStreaks(const Plane& plane, double cx, double cy, double rInner, double rOuter,
                    const double (&a)[2], const double (&b)[2], double halfWidth,
                    RingBackground& background) {
    const ApertureMask outer = circleMask(cx, cy, rOuter, plane.width(), plane.height());
    const ApertureMask inner = circleMask(cx, cy, rInner, plane.width(), plane.height());
    const double length = 2 * (rOuter - rInner); // of a line within the ring, both sides
    // The lines' directions, and which of them a pixel lies on.
    double units[2][2] = {};
    int lines = 0;
    for (const double* u : {a, b}) {
        const double norm = std::hypot(u[0], u[1]);
        if (!(norm > 0)) continue;
        units[lines][0] = u[0] / norm;
        units[lines][1] = u[1] / norm;
        ++lines;
    }
    const auto lineOf = [&](std::int32_t x, std::int32_t y) {
        for (int k = 0; k < lines; ++k)
            if (std::fabs(-(x - cx) * units[k][1] + (y - cy) * units[k][0]) <= halfWidth) return k;
        return -1;
    };
    // The ring's light by distance, from the pixels off the lines, one-pixel steps: the order's
    // own flanks and a halo about the zero order fall off with distance alike in every direction,
    // and the pixel grid puts the lines' pixels at other distances than the rest.
    const auto bins = static_cast<std::size_t>(std::ceil(rOuter - rInner)) + 1;
    std::vector<std::vector<float>> byDistance(bins);
    const auto binOf = [&](std::int32_t x, std::int32_t y) {
        const double r = std::hypot(x - cx, y - cy) - rInner;
        return std::min(bins - 1, static_cast<std::size_t>(std::max(r, 0.0)));
    };
    forEachRingPixelAt(plane, outer, inner, [&](std::int32_t x, std::int32_t y, float v, double w) {
        if (w >= 0.5 && lineOf(x, y) < 0) byDistance[binOf(x, y)].push_back(v);
    });
    std::vector<double> profile(bins, background.level);
    for (std::size_t k = 0; k < bins; ++k)
        if (byDistance[k].size() >= 3) profile[k] = median(byDistance[k]);
    for (int line = 0; line < lines; ++line) {
        double excess = 0;
        std::vector<double> onLine(bins, 0);
        forEachRingPixelAt(plane, outer, inner,
                           [&](std::int32_t x, std::int32_t y, float v, double w) {
                               if (w < 0.5 || lineOf(x, y) != line) return;
                               excess += v - profile[binOf(x, y)];
                               ++onLine[binOf(x, y)];
                           });
        // Each pixel's own scatter, and each distance's median (sqrt(pi / 2) times the scatter
        // of a mean) shared by the line's pixels at that distance.
        double variance = 0;
        for (std::size_t k = 0; k < bins; ++k) {
            const double off = static_cast<double>(byDistance[k].size());
            const double medianVariance =
                off >= 3 ? std::numbers::pi / 2 * background.spread * background.spread / off
                         : background.sigma * background.sigma;
            variance += onLine[k] * background.spread * background.spread +
                        onLine[k] * onLine[k] * medianVariance;
        }
        background.streak[line] = excess / length;
        background.streakSigma[line] = std::sqrt(variance) / length;
    }
}

void addRingSlope(const Plane& plane, double cx, double cy, double rInner, double rOuter,
                  RingBackground& background) {
    const ApertureMask outer = circleMask(cx, cy, rOuter, plane.width(), plane.height());
    const ApertureMask inner = circleMask(cx, cy, rInner, plane.width(), plane.height());
    // The normal equations of v = c + gx dx + gy dy.
    Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
    Eigen::Vector3d right = Eigen::Vector3d::Zero();
    double squares = 0;
    std::int64_t pixels = 0;
    forEachRingPixelAt(plane, outer, inner, [&](std::int32_t x, std::int32_t y, float v, double w) {
        if (w < 0.5) return;
        const Eigen::Vector3d u(1, x - cx, y - cy);
        normal += u * u.transpose();
        right += u * v;
        squares += double{v} * v;
        ++pixels;
    });
    if (pixels < 12) return;
    const Eigen::Vector3d fit = normal.ldlt().solve(right);
    // The residuals' mean square: sum v^2 less the part the plane explains.
    const double residual =
        std::max(squares - fit.dot(right), 0.0) / static_cast<double>(pixels - 3);
    const Eigen::Matrix3d covariance = normal.inverse() * residual;
    const double slope = std::hypot(fit[1], fit[2]);
    const double slopeSigma = std::sqrt(std::max(covariance(1, 1) + covariance(2, 2), 0.0) / 2);
    if (slope > 3 * slopeSigma) background.slope = slope;
}

} // namespace fringel
