// The sums of a measurement: the energy inside r less the ring out to R, and the diode
// reading.
#pragma once

#include "base/host.h"
#include "energy/measurement_record.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace fringel {

// The result of the energy sums.
struct EnergySums {
    float energy = 0;                   // E = Er - (ER - Er)
    std::optional<double> noisePercent; // 100 x ring / Er; none when the disc sum Er is 0
    bool fitted = false;                // the outer disc lay inside the plane
};

// Er = sum inside r, ER = sum inside R (32-bit float sums), energyNoise = ER - Er, and the
// energy Er - energyNoise. When the disc of radius R does not fit, shows
// kRadiusTooLargeMessage and the sums stay 0.
EnergySums sumEnergy(MeasurementRecord& record, const Plane& plane, Host& host);

// The pixels of the diode square, diodeSize / 2 pixels on every side of the peak, cut to the
// plane, column by column.
void forEachDiodePixel(const MeasurementRecord& record, const Plane& plane,
                       const std::function<void(std::int32_t, std::int32_t)>& visit);

// The mean over the diode square. Near an edge only the pixels inside the plane count; returns
// false then.
bool readDiode(MeasurementRecord& record, const Plane& plane);

} // namespace fringel
