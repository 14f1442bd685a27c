/*
 * Links the order photometry to the shared measurement record. measureByAperture runs
 * measureOrderNear from the record's peak pixel. On success it keeps the sub-pixel reading as an
 * ApertureReading and rounds it into the whole-pixel fields that the other methods fill too. The
 * two helpers format an energy with its sigma and turn a sigma into a percentage.
 */
#include "energy/aperture_method.h"

#include "base/uncertain_text.h"
#include "photometry/order_near.h"

#include <cmath>
#include <limits>

namespace fringel {

std::optional<Refusal> measureByAperture(MeasurementRecord& record, const Plane& plane,
                                         const PixelErrors* errors,
                                         std::optional<double> frozenRadius) {
    OrderTableSettings settings;
    settings.radius = frozenRadius;
    Refusable<NearOrder> near = measureOrderNear(
        plane, errors, {static_cast<double>(record.peakX), static_cast<double>(record.peakY)},
        record.range, settings);
    if (!near) return near.refusal();
    ApertureReading reading;
    reading.x = near->row.x;
    reading.y = near->row.y;
    reading.radius = near->shape.radius;
    reading.ringInner = near->shape.ringInner;
    reading.ringOuter = near->shape.ringOuter;
    reading.energy = near->row.energy.energy;
    reading.sigma = near->row.energy.sigma;
    reading.flags = near->row.flags;
    reading.indexed = near->indexed;
    reading.m = near->row.m;
    reading.n = near->row.n;
    reading.unit = errors ? "adu/s" : "";
    record.peakX = static_cast<std::int32_t>(std::lround(reading.x));
    record.peakY = static_cast<std::int32_t>(std::lround(reading.y));
    record.innerRadius = static_cast<std::int32_t>(std::lround(reading.radius));
    record.outerRadius = static_cast<std::int32_t>(std::lround(reading.ringOuter));
    record.energy = static_cast<float>(reading.energy);
    // The background level times the aperture area, which is the background taken away inside the
    // aperture, not a ring sum.
    record.energyNoise =
        static_cast<float>(near->row.energy.background.level * near->row.energy.apertureArea);
    // Read after the rounding, so the value comes from the rounded pixel: a centre of (12.5, 7.4)
    // reads pixel (13, 7).
    record.peakValue = plane.at(record.peakX, record.peakY);
    record.aperture = std::move(reading);
    return std::nullopt;
}

std::string energyWithSigmaText(double energy, double sigma, const std::string& unit,
                                char separator) {
    std::string text = formatPlusMinus(energy, sigma, separator);
    if (!unit.empty()) text += " " + unit;
    return text;
}

double noisePercentOf(double energy, double sigma) {
    if (energy == 0) return std::numeric_limits<double>::quiet_NaN();
    return 100 * sigma / std::fabs(energy);
}

} // namespace fringel
