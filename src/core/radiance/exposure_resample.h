// An exposure moved by camera shake put back onto the reference exposure's grid, so the merge
// compares samples of the same point of the scene (the shift as exposure_shift.h measures it).
#pragma once

#include "radiance/exposure_shift.h"

#include <cstdint>

namespace fringel {

// `moving` resampled onto the reference grid: out(x, y) = moving(x + dx, y + dy) by a
// Catmull-Rom cubic, rounded to the nearest integer. Its weights sum to one, so the sum over a
// region away from the edges is kept, and it reproduces quadratics, so a spot keeps its width
// (bilinear weights would blur it, and an aperture would then hold another share of it). A
// pixel whose interpolation touches (with a weight that is not zero) a saturated sample
// (>= saturation) or a point outside the frame, or whose value overshoots to saturation, is
// written as `saturation`, which the merge takes as no usable sample; a whole-pixel shift thus
// copies samples exactly. `out` holds width x height samples and must not overlap `moving`.
// Rows are split across the cores. Raises FringelError, writing nothing, for frames of no
// samples or a shift that is not finite.
void resampleShifted(const ShiftView& moving, double dx, double dy, std::uint16_t saturation,
                     std::uint16_t* out);

// How much the resampling at this sub-pixel shift scales the variance of independent pixel
// noise: the sum of the squared weights across times that down (1 at whole pixels, 0.41 at
// half a pixel in both directions).
double interpolationVarianceFactor(double dx, double dy);

} // namespace fringel
