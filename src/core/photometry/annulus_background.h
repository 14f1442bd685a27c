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
    // The slope of a plane fitted to the ring, per pixel, where it stands 3 standard errors
    // above 0, else 0 (see addRingSlope).
    double slope = 0;
    // The diffuse light along the lattice's lines through the order, in the directions of a
    // and of b, per pixel of their length, with its standard error (see addRingStreaks).
    double streak[2] = {0, 0};
    double streakSigma[2] = {0, 0};
};

// The background of the ring rInner <= distance <= rOuter about (cx, cy). A ring without
// pixels in the picture gives level 0 with pixels 0.
RingBackground ringBackground(const Plane& plane, double cx, double cy, double rInner,
                              double rOuter, BackgroundMethod method);

// Adds to `background` what its ring shows of the background's shape: a plane fitted to every
// pixel of the ring, its slope where it stands 3 standard errors above 0, and the scatter of the
// pixels about it beyond their noise (from `sigma`, the layer's sigma plane) where that excess
// is significant at 3 sigma. The diffuse halo of irregular threads runs along the rows and
// columns of orders, under each order and through its ring; the clipped median does not see
// it, and the pixels' own noise does not hold it.
// Adds to `background` the diffuse light that runs along the lattice vectors `a` and `b`
// through the order, as the ring shows it: the excess of the ring's pixels within `halfWidth` of
// each line through the centre over the ring's light at the same distance off the lines, per
// pixel of the line's length, with its standard error from the ring's spread. The diffuse halo of irregular
// threads runs so, under each order and through its ring; the clipped median leaves it out.
void addRingStreaks(const Plane& plane, double cx, double cy, double rInner, double rOuter,
                    const double (&a)[2], const double (&b)[2], double halfWidth,
                    RingBackground& background);

// Adds to `background` the slope of a plane fitted to every pixel mostly in the ring, where it
// stands 3 standard errors above 0.
void addRingSlope(const Plane& plane, double cx, double cy, double rInner, double rOuter,
                  RingBackground& background);

} // namespace fringel
