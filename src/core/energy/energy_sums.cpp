/*
 * Computes the disc energy sums and the diode mean for a record. sumEnergy sums discs of radius r
 * and R around the peak and keeps their difference in the record. readDiode averages over the
 * edge-clipped square that forEachDiodePixel visits.
 */
#include "energy/energy_sums.h"

#include <algorithm>

namespace fringel {

namespace {

float discSum(const Plane& plane, std::int32_t x, std::int32_t y, std::int32_t r) {
    float sum = 0;
    // x + r and y + r are skipped because any pixel there lies at distance r or more, which
    // insideDisc rejects.
    for (std::int64_t i = std::int64_t{x} - r; i < std::int64_t{x} + r; ++i)
        for (std::int64_t j = std::int64_t{y} - r; j < std::int64_t{y} + r; ++j)
            if (insideDisc(i, j, r, x, y)) sum += plane.at(i, j);
    return sum;
}

} // namespace

EnergySums sumEnergy(MeasurementRecord& record, const Plane& plane, Host& host) {
    EnergySums result;
    float inner = 0;
    if (fitsInImage(plane, record.peakX, record.peakY, record.outerRadius)) {
        inner = discSum(plane, record.peakX, record.peakY, record.innerRadius);
        const float outer = discSum(plane, record.peakX, record.peakY, record.outerRadius);
        // For example, Er = 900 and ER = 1000 give a ring of 100, an energy of 800 and a noise of
        // about 11.1 %.
        record.energyNoise = outer - inner;
        if (inner != 0) result.noisePercent = 100.0 * record.energyNoise / inner;
        result.fitted = true;
    } else {
        host.showMessage(kRadiusTooLargeMessage);
    }
    result.energy = inner - record.energyNoise;
    return result;
}

void forEachDiodePixel(const MeasurementRecord& record, const Plane& plane,
                       const std::function<void(std::int32_t, std::int32_t)>& visit) {
    const std::int64_t h = record.diodeSize / 2;
    // The square cut to the plane: near an edge the reading is the mean of the pixels that
    // exist, and the caller says so.
    const std::int64_t left = std::max<std::int64_t>(record.peakX - h, 0);
    const std::int64_t right = std::min<std::int64_t>(record.peakX + h, plane.width() - 1);
    const std::int64_t top = std::max<std::int64_t>(record.peakY - h, 0);
    const std::int64_t bottom = std::min<std::int64_t>(record.peakY + h, plane.height() - 1);
    for (std::int64_t i = left; i <= right; ++i)
        for (std::int64_t j = top; j <= bottom; ++j)
            visit(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
}

bool readDiode(MeasurementRecord& record, const Plane& plane) {
    float sum = 0;
    std::int64_t count = 0;
    forEachDiodePixel(record, plane, [&](std::int32_t i, std::int32_t j) {
        sum += plane.at(i, j);
        ++count;
    });
    record.diodeReading = count > 0 ? sum / static_cast<float>(count) : 0.0f;
    const std::int64_t h = record.diodeSize / 2;
    // A whole square holds (2h + 1)^2 pixels: diodeSize 5 or 4 gives h = 2 and 25 pixels, so any
    // clipping returns false.
    return count == (2 * h + 1) * (2 * h + 1);
}

} // namespace fringel
