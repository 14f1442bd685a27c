/*
 * Finds pixels of a merged layer that carry no light, and keeps kDefective off near the lattice's
 * orders. flagLonePixels judges every interior pixel against its eight neighbours in parallel row
 * blocks, collects indices under a mutex, and sets the flag only once every thread has finished.
 * clearLatticePoints removes the flag near every whole and half order, so its clearing lasts only
 * if it runs after flagLonePixels. countDefective tallies the result. Flags live in a float plane
 * and are read and written through pixelFlags as bit sets.
 */
#include "radiance/defective_pixels.h"

#include "base/parallel.h"
#include "document/pixel_errors.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace fringel {

namespace {

// pixelFlags turns the stored float into bits; the bit is set or cleared and the result is stored
// as a float again.
float withFlag(float flags, unsigned bit) {
    return static_cast<float>(pixelFlags(flags) | bit);
}

float withoutFlag(float flags, unsigned bit) {
    return static_cast<float>(pixelFlags(flags) & ~bit);
}

} // namespace

void flagLonePixels(RadianceLayer& layer) {
    const std::int32_t w = layer.value.width(), h = layer.value.height();
    // A picture narrower or shorter than three pixels has no pixel with eight neighbours, so
    // nothing is flagged.
    if (w < 3 || h < 3) return;
    // Every pixel is judged on the flags as the merge left them, and the few found are flagged
    // afterwards: no thread writes a row another reads, and no copy of the plane is needed.
    const Plane& before = layer.flags;
    // Each thread fills its own list and appends it under the mutex once. The order of found
    // varies between runs, which does not matter since it only sets flags.
    std::vector<std::int64_t> found;
    std::mutex collect;
    parallelRows(1, h - 1, 64, [&](std::int64_t begin, std::int64_t end) {
        std::vector<std::int64_t> lone;
        for (std::int64_t yy = begin; yy < end; ++yy) {
            const auto y = static_cast<std::int32_t>(yy);
            const float* above = layer.value.row(y - 1);
            const float* here = layer.value.row(y);
            const float* below = layer.value.row(y + 1);
            const float* sigma = layer.sigma.row(y);
            const float* sigmaAbove = layer.sigma.row(y - 1);
            const float* sigmaBelow = layer.sigma.row(y + 1);
            const float* was[3] = {before.row(y - 1), before.row(y), before.row(y + 1)};
            const std::int64_t rowStart = std::int64_t{y} * w;
            for (std::int32_t x = 1; x + 1 < w; ++x) {
                const float v = here[x];
                const float around[8] = {above[x - 1], above[x],     above[x + 1], here[x - 1],
                                         here[x + 1],  below[x - 1], below[x],     below[x + 1]};
                // Cheap first: most pixels have a neighbour at least as bright.
                const float highest = *std::max_element(around, around + 8);
                // Strictly above: a pixel that ties its brightest neighbour, as on a flat plateau,
                // is never lone.
                if (!(v > highest)) continue;
                const bool saturated = pixelFlags(was[1][x]) & kSaturatedEverywhere;
                bool neighbourSaturated = false;
                for (int r = 0; r < 3; ++r)
                    for (int dx = -1; dx <= 1; ++dx)
                        if ((r != 1 || dx != 0) &&
                            (pixelFlags(was[r][x + dx]) & kSaturatedEverywhere))
                            neighbourSaturated = true;
                // A saturated pixel is stuck only when none of its eight neighbours is saturated
                // everywhere; either way it skips the noise test.
                if (saturated) {
                    if (!neighbourSaturated) lone.push_back(rowStart + x);
                    continue;
                }
                const float lowest = *std::min_element(around, around + 8);
                // The brightest neighbour's sigma: found again, the neighbours are few.
                float highestSigma = 0;
                const float* sigmas[3] = {sigmaAbove, sigma, sigmaBelow};
                const float* values[3] = {above, here, below};
                // When several neighbours tie at the highest value, the largest of their sigmas is
                // used, which raises the bar.
                for (int r = 0; r < 3; ++r)
                    for (int dx = -1; dx <= 1; ++dx)
                        if ((r != 1 || dx != 0) && values[r][x + dx] == highest)
                            highestSigma = std::max(highestSigma, sigmas[r][x + dx]);
                // Example: v = 500, neighbours from 100 to 120, sigmas of 10. Then noise =
                // hypot(10, 10) = 14.1, and 500 - 120 = 380 beats both 5 x 14.1 = 70.7 and 3 x 20
                // = 60, so the pixel is flagged unless a neighbour is saturated.
                const double excess = double{v} - highest;
                const double noise = std::hypot(double{sigma[x]}, double{highestSigma});
                if (excess > kLoneSigmas * noise && excess > kLoneOverSpan * (highest - lowest) &&
                    !neighbourSaturated)
                    lone.push_back(rowStart + x);
            }
        }
        const std::lock_guard lock(collect);
        found.insert(found.end(), lone.begin(), lone.end());
    });
    // The flags are written only here, after every thread has finished reading `before`, which is
    // this same plane.
    float* flags = layer.flags.row(0);
    for (const std::int64_t i : found)
        flags[i] = withFlag(flags[i], kDefective);
}

void clearLatticePoints(Plane& flags, const Lattice& lattice) {
    const std::int32_t w = flags.width(), h = flags.height();
    const double det = lattice.a.x * lattice.b.y - lattice.a.y * lattice.b.x;
    // A zero, tiny or non-finite determinant means a and b span no plane, so no order can be
    // located and nothing is cleared.
    if (w <= 0 || h <= 0 || !(std::fabs(det) > 1e-9) || !std::isfinite(det)) return;
    // The half orders' lattice: steps of a / 2 and b / 2 from the zero order. Every point of it
    // inside the picture is found from the picture's corners in (m, n).
    const Vector2 a{lattice.a.x / 2, lattice.a.y / 2}, b{lattice.b.x / 2, lattice.b.y / 2};
    const double halfDet = det / 4;
    double mLow = 1e300, mHigh = -1e300, nLow = 1e300, nHigh = -1e300;
    // The map from pixels to (m, n) is affine, so its extremes over the picture lie at the
    // corners. Corners one pixel outside widen the range towards orders just beyond the border.
    for (const double cx : {-1.0, double(w)})
        for (const double cy : {-1.0, double(h)}) {
            const double dx = cx - lattice.origin.x, dy = cy - lattice.origin.y;
            // These are the coordinates of (dx, dy) in the basis a / 2, b / 2 by Cramer's rule;
            // that basis's determinant is det / 4.
            const double m = (dx * b.y - dy * b.x) / halfDet;
            const double n = (a.x * dy - a.y * dx) / halfDet;
            mLow = std::min(mLow, m);
            mHigh = std::max(mHigh, m);
            nLow = std::min(nLow, n);
            nHigh = std::max(nHigh, n);
        }
    // A lattice finer than a pixel or two has no lone pixels to speak of: nothing is flagged
    // defective near its points, which are then everywhere.
    const double points = (mHigh - mLow + 1) * (nHigh - nLow + 1);
    // Example: a 100 x 100 picture allows fewer than 40,000 candidate orders, about four per
    // pixel.
    if (!(points < 4.0 * w * h)) return;
    // The guard rounds up to 2, so a 5 x 5 square about the rounded point is scanned, and the
    // exact distance keeps only pixels within 1.5 px.
    const auto guard = static_cast<std::int32_t>(std::ceil(kLatticeGuard));
    for (auto m = static_cast<std::int64_t>(std::floor(mLow));
         m <= static_cast<std::int64_t>(std::ceil(mHigh)); ++m)
        for (auto n = static_cast<std::int64_t>(std::floor(nLow));
             n <= static_cast<std::int64_t>(std::ceil(nHigh)); ++n) {
            const double px = lattice.origin.x + m * a.x + n * b.x;
            const double py = lattice.origin.y + m * a.y + n * b.y;
            // Clamping before rounding keeps a far order from overflowing int32. The loop bounds
            // then skip or shrink its square, and the distance test still uses the unclamped
            // point.
            const auto cx = static_cast<std::int32_t>(std::lround(std::clamp(px, -2.0, w + 1.0)));
            const auto cy = static_cast<std::int32_t>(std::lround(std::clamp(py, -2.0, h + 1.0)));
            for (std::int32_t y = std::max(cy - guard, 0); y <= std::min(cy + guard, h - 1); ++y)
                for (std::int32_t x = std::max(cx - guard, 0); x <= std::min(cx + guard, w - 1);
                     ++x)
                    if (std::hypot(x - px, y - py) <= kLatticeGuard)
                        flags.at(x, y) = withoutFlag(flags.at(x, y), kDefective);
        }
}

std::int64_t countDefective(const Plane& flags) {
    // Each row block counts into a local integer and adds it to the atomic once.
    std::atomic<std::int64_t> total{0};
    parallelRows(0, flags.height(), 256, [&](std::int64_t begin, std::int64_t end) {
        std::int64_t found = 0;
        for (std::int64_t y = begin; y < end; ++y) {
            const float* f = flags.row(static_cast<std::int32_t>(y));
            for (std::int32_t x = 0; x < flags.width(); ++x)
                found += isDefective(f[x]);
        }
        total += found;
    });
    return total;
}

} // namespace fringel
