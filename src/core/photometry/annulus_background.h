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
    // With RingLines, what the ring shows of the background's shape. The slope of a plane
    // fitted to its pixels, per pixel, where it stands 3 standard errors above 0, else 0.
    double slope = 0;
    // The diffuse light along the lattice's lines through the order, in the directions of a
    // and of b, per pixel of their length, with its standard error: the excess of the ring's
    // pixels within RingLines::halfWidth of each line over the ring's light at the same
    // distance off the lines. The diffuse halo of irregular threads runs so, under each order
    // and through its ring; the clipped median leaves it out.
    double streak[2] = {0, 0};
    double streakSigma[2] = {0, 0};
};

// The lattice's two directions through an order, and how far off them its lines reach.
struct RingLines {
    double a[2] = {0, 0};
    double b[2] = {0, 0};
    double halfWidth = 0;
};

// The background of the ring rInner <= distance <= rOuter about (cx, cy). A ring without
// pixels in the picture gives level 0 with pixels 0. With `lines` (and the clipped median),
// also what the ring shows of the background's shape.
RingBackground ringBackground(const Plane& plane, double cx, double cy, double rInner,
                              double rOuter, BackgroundMethod method,
                              const RingLines* lines = nullptr);

} // namespace fringel
