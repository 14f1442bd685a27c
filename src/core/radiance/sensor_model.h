// How a camera turns light into numbers, as far as the merge needs it: a linear response above
// a black level, clipping at a saturation level, shot noise from the gain and a read noise.
//
// Every level is in the frame's own units (digital numbers, after the channel was chosen and a
// 12-bit packing undone). A sample v is saturated when v >= saturation; below that its expected
// value is black + L t for a radiance L and exposure time t, with the variance
//     max(v - black, 0) / gain + readNoise^2 + 1/12
// (shot noise for `gain` electrons per unit, read noise, and the rounding to whole units).
#pragma once

#include <cmath>

namespace fringel {

struct SensorModel {
    double black = 0;
    double saturation = 65535;
    double gain = 1;      // electrons per unit
    double readNoise = 1; // units

    // The variance of a sample whose expected level above black is `signal`.
    double variance(double signal) const {
        return (signal > 0 ? signal / gain : 0.0) + readNoise * readNoise + 1.0 / 12.0;
    }
    // A sample counts as light when it lies this far above black: three standard deviations of
    // a dark sample, and at least one unit.
    double noiseFloor() const { return std::fmax(1.0, 3.0 * std::sqrt(variance(0))); }
};

} // namespace fringel
