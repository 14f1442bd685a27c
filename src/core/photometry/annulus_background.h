// The background under a diffraction order, from the ring of pixels around its aperture.
//
// The default is the sigma-clipped median of the ring's pixels (those at least half inside it):
// values more than three standard deviations from the median are dropped until none is, so a
// neighbouring order's flank or a hot pixel reaching into the ring does not lift the level. The
// mean, as "Find" takes it, weighs every pixel by the share of it inside the ring.
#pragma once

#include "document/planes.h"

#include <cstdint>

namespace fringel {

enum class BackgroundMethod { ClippedMedian, Mean };

struct RingBackground {
    double level = 0;  // per pixel
    double spread = 0; // standard deviation of the pixels kept
    double sigma = 0;  // standard error of the level
    std::int64_t pixels = 0;
    bool clipped = false; // the ring reaches over the picture's edge
};

// The background of the ring rInner <= distance <= rOuter about (cx, cy). A ring without
// pixels in the picture gives level 0 with pixels 0.
RingBackground ringBackground(const Plane& plane, double cx, double cy, double rInner,
                              double rOuter, BackgroundMethod method);

} // namespace fringel
