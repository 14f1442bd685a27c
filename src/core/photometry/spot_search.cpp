#include "photometry/spot_search.h"

#include "base/parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace fringel {

namespace {

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + half, values.end());
    return values[half];
}

// The noise of the layer, from the absolute differences of horizontal neighbours: their mean
// below their 90th percentile, which spots and edges do not reach, scaled to a standard
// deviation (for normal noise that mean is 0.6574 of the differences' deviation, which is
// sqrt 2 times the samples'). Unlike their median, it stays above 0 on quantised data whose
// neighbours are mostly equal. About a quarter of a million differences from rows spread over
// the layer are plenty.
double noiseLevel(const Plane& plane) {
    std::vector<float> differences;
    const std::int32_t rows = std::clamp<std::int32_t>((1 << 18) / std::max(plane.width(), 1), 1,
                                                       std::max(plane.height(), 1));
    const std::int32_t step = std::max<std::int32_t>(1, plane.height() / rows);
    for (std::int32_t y = step / 2; y < plane.height(); y += step) {
        const float* row = plane.row(y);
        for (std::int32_t x = 1; x < plane.width(); ++x) {
            const float d = std::fabs(row[x] - row[x - 1]);
            if (std::isfinite(d)) differences.push_back(d);
        }
    }
    const std::size_t kept = differences.size() * 9 / 10;
    if (kept == 0) return 0;
    std::nth_element(differences.begin(), differences.begin() + static_cast<std::ptrdiff_t>(kept),
                     differences.end());
    double sum = 0;
    for (std::size_t i = 0; i < kept; ++i)
        sum += differences[i];
    return sum / static_cast<double>(kept) / 0.6574 / std::sqrt(2.0);
}

// The peak at (x, y) when it is the highest pixel of the (2k + 1)^2 window about it and stands
// `threshold` above the median of the window's border.
std::optional<Peak> peakAt(const Plane& plane, std::int32_t x, std::int32_t y, std::int32_t k,
                           double threshold) {
    const float v = plane.at(x, y);
    for (std::int32_t dy = -k; dy <= k; ++dy) {
        const float* other = plane.row(y + dy);
        for (std::int32_t dx = -k; dx <= k; ++dx) {
            // Ties go to the first in reading order, so a flat top gives one peak.
            const float o = other[x + dx];
            if (o > v || (o == v && (dy < 0 || (dy == 0 && dx < 0)))) return std::nullopt;
        }
    }
    // The peak stands less above the border's median than above its lowest value: a maximum
    // of the noise usually fails this cheap test already.
    float lowest = v;
    for (std::int32_t d = -k; d <= k; ++d)
        lowest = std::min({lowest, plane.at(x + d, y - k), plane.at(x + d, y + k),
                           plane.at(x - k, y + d), plane.at(x + k, y + d)});
    if (!(v - lowest > threshold)) return std::nullopt;
    // A lone pixel is no spot.
    float highest = -std::numeric_limits<float>::infinity();
    float least = std::numeric_limits<float>::infinity();
    for (std::int32_t dy = -1; dy <= 1; ++dy)
        for (std::int32_t dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0) {
                highest = std::max(highest, plane.at(x + dx, y + dy));
                least = std::min(least, plane.at(x + dx, y + dy));
            }
    if (v - highest > threshold && v - highest > 3 * (highest - least)) return std::nullopt;
    // The ring at the window's border: its median is the peak's surroundings.
    std::vector<double> ring;
    ring.reserve(static_cast<std::size_t>(8 * k + 4));
    for (std::int32_t d = -k; d <= k; ++d) {
        ring.push_back(plane.at(x + d, y - k));
        ring.push_back(plane.at(x + d, y + k));
        ring.push_back(plane.at(x - k, y + d));
        ring.push_back(plane.at(x + k, y + d));
    }
    const double base = median(std::move(ring));
    const double prominence = v - base;
    if (!(prominence > threshold)) return std::nullopt;
    // A Gaussian through the pixel and its neighbours, its vertex kept within the pixel.
    const auto offset = [&](float before, float after) {
        return std::clamp(gaussianVertex(before - base, v - base, after - base).value_or(0.0), -0.5,
                          0.5);
    };
    const double ox = offset(plane.at(x - 1, y), plane.at(x + 1, y));
    const double oy = offset(plane.at(x, y - 1), plane.at(x, y + 1));
    return Peak{x + ox, y + oy, v, prominence};
}

// The maxima of a row over the 2k + 1 columns about each pixel: out[x] for x in [k, w - k).
// `scratch` (w values) first holds the maxima over runs of 2, 4, ... columns, the longest power
// of two p within the window; two overlapping runs of p then cover it.
void rowMaxima(const float* in, float* scratch, float* out, std::int32_t w, std::int32_t k) {
    const std::int32_t span = 2 * k + 1;
    std::int32_t p = 1;
    while (2 * p <= span)
        p *= 2;
    std::copy(in, in + w, scratch);
    for (std::int32_t s = 1; s < p; s *= 2)
        for (std::int32_t x = 0; x + s < w; ++x)
            scratch[x] = scratch[x + s] > scratch[x] ? scratch[x + s] : scratch[x];
    const float* last = scratch + (span - p);
    for (std::int32_t x = k; x < w - k; ++x)
        out[x] = last[x - k] > scratch[x - k] ? last[x - k] : scratch[x - k];
}

// out = max(a, b) over [from, to).
void pairMaxima(const float* a, const float* b, float* out, std::int32_t from, std::int32_t to) {
    for (std::int32_t x = from; x < to; ++x)
        out[x] = b[x] > a[x] ? b[x] : a[x];
}

} // namespace

std::optional<double> gaussianVertex(double left, double middle, double right) {
    if (!(left > 0 && middle > 0 && right > 0)) return std::nullopt;
    const double l = std::log(left), m = std::log(middle), r = std::log(right);
    const double curvature = l - 2 * m + r;
    if (!(curvature < 0)) return std::nullopt;
    return 0.5 * (l - r) / curvature;
}

std::vector<Peak> findBrightSpots(const Plane& plane, const PeakSettings& settings) {
    const std::int32_t w = plane.width(), h = plane.height(), k = std::max(settings.window, 1);
    if (w <= 2 * k || h <= 2 * k) return {};
    const double threshold =
        settings.minProminence > 0 ? settings.minProminence : 5 * noiseLevel(plane);
    const auto span = static_cast<std::int64_t>(2 * k + 1);
    const auto width = static_cast<std::size_t>(w);
    std::vector<Peak> peaks;
    std::mutex collect;
    parallelRows(k, h - k, 64, [&](std::int64_t begin, std::int64_t end) {
        // The maximum of every (2k + 1)^2 window, separably: each row's maxima across the
        // window, then their maximum down it. Row j's maxima and those of the pair (j, j + 1)
        // are kept for the last 2k + 1 rows, so a window is k pairs and its last row. A pixel
        // below its window's maximum is no peak; the few others get the exact test.
        std::vector<float> across(static_cast<std::size_t>(span) * width);
        std::vector<float> pairs(static_cast<std::size_t>(span) * width);
        std::vector<float> scratch(width), window(width);
        const auto slot = [&](std::vector<float>& rows, std::int64_t j) {
            return &rows[static_cast<std::size_t>(j % span) * width];
        };
        const auto addRow = [&](std::int64_t j) {
            rowMaxima(plane.row(static_cast<std::int32_t>(j)), scratch.data(), slot(across, j), w,
                      k);
            if (j > begin - k)
                pairMaxima(slot(across, j - 1), slot(across, j), slot(pairs, j - 1), k, w - k);
        };
        for (std::int64_t j = begin - k; j < begin + k; ++j)
            addRow(j);
        std::vector<Peak> found;
        for (std::int64_t yy = begin; yy < end; ++yy) {
            addRow(yy + k);
            const std::int64_t top = yy - k;
            pairMaxima(slot(pairs, top), slot(across, yy + k), window.data(), k, w - k);
            for (std::int64_t j = top + 2; j < yy + k; j += 2)
                pairMaxima(window.data(), slot(pairs, j), window.data(), k, w - k);
            const auto y = static_cast<std::int32_t>(yy);
            const float* row = plane.row(y);
            for (std::int32_t x = k; x + k < w; ++x) {
                if (row[x] < window[static_cast<std::size_t>(x)]) continue;
                if (const std::optional<Peak> peak = peakAt(plane, x, y, k, threshold))
                    found.push_back(*peak);
            }
        }
        const std::lock_guard lock(collect);
        peaks.insert(peaks.end(), found.begin(), found.end());
    });
    // Most prominent first; equal ones in reading order, whichever core found them.
    std::sort(peaks.begin(), peaks.end(), [](const Peak& p, const Peak& q) {
        if (p.prominence != q.prominence) return p.prominence > q.prominence;
        return p.y != q.y ? p.y < q.y : p.x < q.x;
    });
    if (static_cast<int>(peaks.size()) > settings.maxPeaks)
        peaks.resize(static_cast<std::size_t>(settings.maxPeaks));
    return peaks;
}

} // namespace fringel
