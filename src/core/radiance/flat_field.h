// The flat field: a picture of evenly lit white through the same lens, which tells how much of
// the light reaching each pixel the lens and sensor keep (vignetting, dust, the pixels' own
// sensitivity).
//
// Its signal above black is normalised to its mean over the picture's central tenth (a
// rectangle of the picture's proportions and a tenth of its area), so a pixel there responds
// with 1 on average. Every exposure is divided by it: the merge takes f t in place of t. The
// flat's own noise (its shot and read noise under the sensor model) is a relative error of
// every merged value of the pixel, added to its variance after the merge. A pixel that keeps
// less than 5 % of the centre's light carries no measurement and is flagged defective.
#pragma once

#include "document/planes.h"
#include "radiance/exposure_frame.h"
#include "radiance/sensor_model.h"

#include <cstdint>
#include <vector>

namespace fringel {

inline constexpr double kDeadResponse = 0.05;

struct FlatField {
    Plane response;                 // 1 on average over the central tenth; >= kDeadResponse
    Plane signal;                   // the flat's signal above black, for its noise
    double centreMean = 0;          // of the signal, in units
    std::vector<std::int64_t> dead; // sample indices below kDeadResponse, row after row
};

// Raises FileError naming the flat when it is of another size or depth than `reference`,
// saturated, or holds no light (its centre's mean is not 20 noise floors above black).
// `bias` is each pixel's dark signal, or null for the single black level.
FlatField flatFieldOf(const ExposureFrame& flat, const ExposureFrame& reference,
                      const SensorModel& model, const Plane* bias);

// The flat's relative variance for every pixel under the model: variance(signal) / signal^2.
Plane flatRelativeVariance(const FlatField& flat, const SensorModel& model);

} // namespace fringel
