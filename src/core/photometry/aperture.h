// Circular apertures with exact pixel overlap, the way astronomers' aperture photometry weighs
// pixels: each pixel counts with the share of its area that lies inside the circle, so an
// aperture's weights add up to its area exactly (pi r^2 when it lies inside the picture) and a
// sub-pixel shift of the centre moves the sum smoothly.
//
// Pixel (x, y) is the unit square centred on (x, y): it covers [x - 1/2, x + 1/2] x
// [y - 1/2, y + 1/2]. Centres and radii are in those pixel units.
#pragma once

#include "document/planes.h"

#include <cstdint>
#include <vector>

namespace fringel {

// The area of the part of the rectangle [x0, x1] x [y0, y1] that lies inside the circle of
// radius r about (0, 0). Exact up to rounding; 0 for an empty rectangle or r <= 0.
double circleRectangleOverlap(double r, double x0, double x1, double y0, double y1);

// The share of pixel (x, y) inside the circle of radius r about (cx, cy).
double pixelOverlap(double cx, double cy, double r, std::int32_t x, std::int32_t y);

// The pixels a circle touches within a width x height picture, with their overlap shares: rows
// top to bottom, each a run of columns [first, end) whose weights follow one another in the
// mask's `weights`. Within the run, the columns [wholeFirst, wholeEnd) lie wholly inside the
// circle and weigh 1, so a caller may take them without their weights.
struct ApertureRow {
    std::int32_t y = 0;
    std::int32_t first = 0;
    std::int32_t end = 0;
    std::int32_t wholeFirst = 0;
    std::int32_t wholeEnd = 0;
    std::size_t offset = 0; // of the weight of column `first` in ApertureMask::weights
};
struct ApertureMask {
    std::vector<ApertureRow> rows;
    std::vector<double> weights;
    double area = 0;      // the sum of the weights: the part of the circle inside the picture
    bool clipped = false; // the circle reaches over the picture's edge

    // The weight of column x of the row, x in [row.first, row.end).
    const double* weightsOf(const ApertureRow& row) const { return weights.data() + row.offset; }
};
ApertureMask circleMask(double cx, double cy, double r, std::int32_t width, std::int32_t height);

// The weighted sum of the plane's values over the circle, and its area within the plane.
struct ApertureSum {
    double sum = 0;
    double area = 0;
    bool clipped = false;
};
ApertureSum apertureSum(const Plane& plane, double cx, double cy, double r);

} // namespace fringel
