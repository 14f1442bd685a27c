// "Aperture": the order next to the start point measured with the orders' photometry (the
// steepest way up to its peak, a sub-pixel centre, an exact aperture less the ring's clipped
// median, and a sigma), kept in the record beside the whole-pixel peak and radii that the
// marks, cross sections and report lines of every method share.
#pragma once

#include "base/refusal.h"
#include "document/pixel_errors.h"
#include "energy/measurement_record.h"

#include <optional>
#include <string>

namespace fringel {

// Measures the order next to (record.peakX, record.peakY), no farther than record.range, and
// fills the record: its aperture reading, the peak pixel (the centre rounded), r (the
// aperture's radius) and R (the ring's outer radius) rounded, the energy and the peak's
// value. `frozenRadius` fixes the aperture. `errors` (null on a connected layer) give the
// sigma from the merge's planes and the unit adu/s. Refused with a sentence at the picture's
// edge, on a hot or stuck pixel, or where no spot stands out.
std::optional<Refusal> measureByAperture(MeasurementRecord& record, const Plane& plane,
                                         const PixelErrors* errors,
                                         std::optional<double> frozenRadius);

// An energy as it is shown: "E ± sigma unit", rounded to the sigma.
std::string energyWithSigmaText(double energy, double sigma, const std::string& unit,
                                char separator = ',');

// 100 sigma / E, the noise of an energy with a sigma in percent; not finite when E is 0.
double noisePercentOf(double energy, double sigma);

} // namespace fringel
