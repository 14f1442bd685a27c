#include "energy/peak_search.h"

#include "energy/energy_texts.h"

#include <algorithm>
#include <cmath>

namespace fringel {

std::int32_t clampRange(std::int32_t range, std::int32_t x, std::int32_t y, const Plane& plane) {
    std::int64_t r = range;
    const std::int64_t w = plane.width();
    const std::int64_t h = plane.height();
    if (w < r + x + 1) r = w - x - 1;
    if (r >= x) r = std::int64_t{x} - 1;
    if (h < r + y + 1) r = h - y - 1;
    if (r >= y) r = std::int64_t{y} - 1;
    return static_cast<std::int32_t>(r);
}

namespace {

// Quick: climbs along the axes in steps of 2, shortens the step when nothing brighter is found
// and widens it while nothing brighter than the start has been found. The last passes look at
// the direct neighbours, so the climb ends on the maximum itself; a start that is brighter
// than its surroundings is the peak.
bool quickSearch(MeasurementRecord& record, const Plane& plane, float start, Host& host) {
    std::int32_t px = record.peakX;
    std::int32_t py = record.peakY;
    float best = start;
    float candidate = 0;
    bool darkerNearStart = false;
    // One pass: the four points at distance n, all taken around the pass's starting point and
    // compared with the same best value; the last brighter one wins. Points beyond the plane's
    // edge are not examined.
    const auto pass = [&](std::int32_t n) {
        const std::int32_t cx = px;
        const std::int32_t cy = py;
        const std::int64_t points[4][2] = {{std::int64_t{cx} + n, cy},
                                           {cx, std::int64_t{cy} + n},
                                           {std::int64_t{cx} - n, cy},
                                           {cx, std::int64_t{cy} - n}};
        for (const auto& p : points) {
            if (!plane.contains(p[0], p[1])) continue;
            const float v = plane.at(p[0], p[1]);
            if (v < start) darkerNearStart = true;
            if (v > best) {
                candidate = v;
                px = static_cast<std::int32_t>(p[0]);
                py = static_cast<std::int32_t>(p[1]);
            }
        }
    };
    std::int32_t n = 2;
    do {
        pass(n);
        if (candidate > start) {
            if (candidate > best)
                best = candidate;
            else
                --n;
            continue;
        }
        if (n == 2) {
            // Nothing brighter two pixels away: the direct neighbours decide whether the start
            // is on the peak (all darker or equal, some darker), next to it (one brighter), or
            // on flat ground, from where the step widens.
            pass(1);
            if (candidate > start) {
                best = candidate;
                continue;
            }
            if (darkerNearStart) break;
        }
        if (fitsInImage(plane, px, py, std::int64_t{n} + 2)) {
            n += 2;
        } else {
            host.log(kOutOfImageLine);
            return false;
        }
    } while (n > 0);
    record.peakValue = best;
    record.peakX = px;
    record.peakY = py;
    return true;
}

struct DiscMaximum {
    bool found = false;
    float value = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The largest value of the search disc; among equal values the last in scan order. Values
// below 0 never count.
DiscMaximum discMaximum(const MeasurementRecord& record, const Plane& plane) {
    const std::int32_t x = record.peakX;
    const std::int32_t y = record.peakY;
    const std::int32_t r = record.range;
    DiscMaximum m;
    for (std::int32_t i = x - r; i < x + r; ++i)
        for (std::int32_t j = y - r; j < y + r; ++j) {
            if (!insideDisc(i, j, r, x, y)) continue;
            const float v = plane.at(i, j);
            if (v >= m.value) m = {true, v, i, j};
        }
    return m;
}

// Fine: the largest value of the disc, then the centroid of the pixels at or above
// fineTuning percent of it in the square around it.
bool fineSearch(MeasurementRecord& record, const Plane& plane, int fineTuning) {
    const std::int32_t r = record.range;
    const DiscMaximum peak = discMaximum(record, plane);
    if (!peak.found) return false;
    const float best = peak.value;
    const std::int32_t mx = peak.x;
    const std::int32_t my = peak.y;

    const double threshold = static_cast<double>(best) * (fineTuning * 0.01);
    float sumX = 0;
    float sumY = 0;
    std::int32_t count = 0;
    // The square around the maximum, cut to the plane (the maximum can lie up to r - 1 from
    // the start, whose range only kept r off the edges).
    const std::int32_t left = std::max(mx - r, 0);
    const std::int32_t right = std::min(mx + r, plane.width());
    const std::int32_t top = std::max(my - r, 0);
    const std::int32_t bottom = std::min(my + r, plane.height());
    for (std::int32_t i = left; i < right; ++i)
        for (std::int32_t j = top; j < bottom; ++j) {
            if (i == mx || j == my) continue;
            if (plane.at(i, j) >= threshold) {
                sumX += static_cast<float>(i);
                sumY += static_cast<float>(j);
                ++count;
            }
        }
    // No pixel at the threshold (possible only when the maximum is not above 0 and the level
    // is above 0): the maximum itself is the peak.
    record.peakX = count > 0 ? static_cast<std::int32_t>(std::trunc(sumX / count)) : mx;
    record.peakY = count > 0 ? static_cast<std::int32_t>(std::trunc(sumY / count)) : my;
    record.peakValue = best;
    return true;
}

// A Gaussian fitted to samples v(t) by weighted least squares on ln v (weights v^2, which
// keeps the noisy tails from dominating): centre and standard deviation, if the samples peak.
struct GaussFit {
    bool ok = false;
    double centre = 0;
    double width = 0;
};

template <typename Sample>
GaussFit fitGauss(std::int32_t from, std::int32_t to, double floor, Sample sample) {
    // Normal equations of ln v = a + b t + c t^2, t relative to the middle for conditioning.
    const double mid = (from + to) / 2.0;
    double m[3][4] = {};
    for (std::int32_t k = from; k <= to; ++k) {
        const double v = sample(k);
        if (!(v > floor)) continue;
        const double t = k - mid;
        const double w = v * v;
        const double basis[3] = {1, t, t * t};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                m[i][j] += w * basis[i] * basis[j];
            m[i][3] += w * basis[i] * std::log(v);
        }
    }
    // Gaussian elimination with partial pivoting on the 3 x 4 system.
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        if (std::abs(m[pivot][c]) < 1e-300) return {};
        std::swap(m[c], m[pivot]);
        for (int r = 0; r < 3; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 4; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    const double b = m[1][3] / m[1][1];
    const double c = m[2][3] / m[2][2];
    if (!(c < 0)) return {};
    const GaussFit fit{true, mid - b / (2 * c), std::sqrt(-1 / (2 * c))};
    if (!std::isfinite(fit.centre) || !std::isfinite(fit.width)) return {};
    return fit;
}

// Gauss: the largest value of the disc, then Gaussians fitted to the row and the column
// through it over the search range; the peak is the fitted centre (rounded), the width their
// mean standard deviation. Samples below 5 % of the maximum are left out of the fits.
bool gaussSearch(MeasurementRecord& record, const Plane& plane) {
    const DiscMaximum peak = discMaximum(record, plane);
    // Nothing above 0 (an empty or all-equal neighbourhood) holds no peak to fit.
    if (!peak.found || !(peak.value > 0) || !std::isfinite(peak.value)) return false;
    const std::int32_t r = record.range;
    const double floor = 0.05 * peak.value;
    const GaussFit fx = fitGauss(peak.x - r, peak.x + r, floor, [&](std::int32_t k) {
        return plane.contains(k, peak.y) ? double(plane.at(k, peak.y)) : 0.0;
    });
    const GaussFit fy = fitGauss(peak.y - r, peak.y + r, floor, [&](std::int32_t k) {
        return plane.contains(peak.x, k) ? double(plane.at(peak.x, k)) : 0.0;
    });
    // A fit whose centre leaves the range or the plane is no fit of this peak: keep the maximum
    // there. When
    // neither the row nor the column has the shape of a peak, there is none to find.
    const bool xFits = fx.ok && std::abs(fx.centre - peak.x) <= r && std::lround(fx.centre) >= 0 &&
                       std::lround(fx.centre) < plane.width();
    const bool yFits = fy.ok && std::abs(fy.centre - peak.y) <= r && std::lround(fy.centre) >= 0 &&
                       std::lround(fy.centre) < plane.height();
    if (!xFits && !yFits) return false;
    record.peakValue = peak.value;
    record.peakX = xFits ? static_cast<std::int32_t>(std::lround(fx.centre)) : peak.x;
    record.peakY = yFits ? static_cast<std::int32_t>(std::lround(fy.centre)) : peak.y;
    record.gaussWidth = xFits && yFits ? static_cast<float>((fx.width + fy.width) / 2) : 0.0f;
    return true;
}

} // namespace

std::optional<Refusal> findPeakNearStart(MeasurementRecord& record, const Plane& plane,
                                         PeakMethod method, int fineTuning, Host& host,
                                         const std::function<void(std::int32_t)>& rangeClamped) {
    if (!plane.contains(record.peakX, record.peakY)) return Refusal{kNothingFoundMessage};
    const float start = plane.at(record.peakX, record.peakY);
    record.range = clampRange(record.range, record.peakX, record.peakY, plane);
    if (rangeClamped) rangeClamped(record.range);
    bool found = true; // with no method chosen, the start point is the peak
    switch (method) {
    case kQuickMethod:
        found = quickSearch(record, plane, start, host);
        break;
    case kFineMethod:
        found = fineSearch(record, plane, fineTuning);
        break;
    case kGaussMethod:
        found = gaussSearch(record, plane);
        break;
    default:
        break;
    }
    // A search from a start on the edge (no room to search) or one that ends on nothing
    // brighter than 0 (a dark or all-zero layer) found no peak: the radii and the energy around
    // it would be 0 / 0.
    const bool searched = method == kQuickMethod || method == kFineMethod || method == kGaussMethod;
    if (!found || (searched && (record.range < 1 || !(record.peakValue > 0))))
        return Refusal{kNothingFoundMessage};
    return std::nullopt;
}

} // namespace fringel
