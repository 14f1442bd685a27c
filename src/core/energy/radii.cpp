#include "energy/radii.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fringel {

namespace {

void quickRadii(MeasurementRecord& record, const Plane& plane, double q, Host& host) {
    const std::int32_t x = record.peakX;
    const std::int32_t y = record.peakY;
    std::int64_t plusX = 0, minusX = 0, plusY = 0, minusY = 0;
    for (std::int64_t n = 0; fitsInImage(plane, x, y, n); ++n) {
        if (plane.at(x + n, y) >= q) plusX = n;
        if (plane.at(x - n, y) >= q) minusX = n;
        if (plane.at(x, y + n) >= q) plusY = n;
        // Only the -y direction ends the scan.
        if (plane.at(x, y - n) >= q)
            minusY = n;
        else
            break;
    }
    const auto r = static_cast<std::int32_t>(
        std::trunc(static_cast<double>(plusX + minusX + plusY + minusY) * 0.25 + 0.5));
    record.innerRadius = r;
    record.outerRadius = outerRadiusFor(r);
    if (!fitsInImage(plane, x, y, record.outerRadius)) host.showMessage(kRadiusTooLargeMessage);
}

void fineRadii(MeasurementRecord& record, const Plane& plane, double q, Host& host) {
    const std::int32_t x = record.peakX;
    const std::int32_t y = record.peakY;
    std::int32_t rad = record.range / 2;
    float previousMean = 100000000.0f;
    // The previous sample point carries over from ring to ring.
    std::int32_t lastX = 0;
    std::int32_t lastY = 0;
    while (true) {
        if (!fitsInImage(plane, x, y, rad)) {
            host.log(kRingsLeftImageLine);
            return;
        }
        float sum = 0;
        std::int32_t count = 0;
        for (int k = 0; k < 900; ++k) {
            const auto theta = static_cast<float>(k * std::numbers::pi / 1800.0);
            const auto cx = static_cast<float>(rad * std::cos(static_cast<double>(theta)));
            const auto cy = static_cast<float>(std::sqrt(
                std::max(0.0, static_cast<double>(rad) * rad - static_cast<double>(cx) * cx)));
            const auto ix = static_cast<std::int32_t>(std::trunc(cx + 0.5));
            const auto iy = static_cast<std::int32_t>(std::trunc(cy + 0.5));
            if (ix == lastX && iy == lastY) continue;
            lastX = ix;
            lastY = iy;
            sum += plane.at(x + ix, y + iy);
            sum += plane.at(x + ix, y - iy);
            sum += plane.at(x - ix, y + iy);
            sum += plane.at(x - ix, y - iy);
            count += 4;
        }
        const double mean =
            count > 0 ? static_cast<double>(sum / static_cast<float>(count)) : q + 1.0;
        // The ring has fallen to the level, or the rings passed a minimum and climb into the
        // next bright structure.
        if (mean <= q || mean > previousMean) {
            record.innerRadius = rad;
            record.outerRadius = outerRadiusFor(rad);
            return;
        }
        previousMean = static_cast<float>(mean);
        ++rad;
    }
}

} // namespace

void findRadii(MeasurementRecord& record, const Plane& plane, PeakMethod method, float level,
               Host& host) {
    const double q = 0.001 * level * record.peakValue;
    if (method == kQuickMethod) {
        quickRadii(record, plane, q, host);
    } else if (method == kFineMethod) {
        fineRadii(record, plane, q, host);
    } else if (method == kGaussMethod && record.gaussWidth > 0 && q > 0 && q < record.peakValue) {
        // Where peakValue x exp(-d^2 / 2 sigma^2) falls to q, rounded. Like the other methods'
        // radii it stays within the search range: a wider fit (a weak order in noise) would
        // take the neighbouring orders into its ring.
        const double d = record.gaussWidth * std::sqrt(2 * std::log(record.peakValue / q));
        const bool tooLarge = !(d <= record.range);
        record.innerRadius = tooLarge ? record.range : static_cast<std::int32_t>(std::lround(d));
        record.outerRadius = outerRadiusFor(record.innerRadius);
        if (tooLarge || !fitsInImage(plane, record.peakX, record.peakY, record.outerRadius))
            host.showMessage(kRadiusTooLargeMessage);
    }
}

} // namespace fringel
