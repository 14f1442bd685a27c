// The bright spots of a layer: its local maxima that stand out from their surroundings.
//
// A peak is the highest pixel of the square window about it, standing more than a threshold
// above the median of the window's border (its prominence). Its sub-pixel centre comes from a
// Gaussian through the pixel and its neighbours (a parabola through their logarithms, row and
// column apart).
//
// No diffraction spot is one pixel wide (even a sharp one lights its neighbours to a third of
// its height), so a pixel that stands alone above its eight neighbours (more above the brightest
// of them than the threshold and than three times their span) is a hot pixel, not a peak.
// Pixels without a finite value (defective pixels a merge masked, or another tool's) are never
// peaks either.
#pragma once

#include "document/planes.h"

#include <optional>
#include <vector>

namespace fringel {

struct Peak {
    double x = 0; // sub-pixel centre
    double y = 0;
    double height = 0;     // the peak's value
    double prominence = 0; // above the border's median
};

struct PeakSettings {
    int window = 3;           // a maximum of the (2 window + 1)^2 square about it
    double minProminence = 0; // absolute; 0: five times the layer's noise (MAD of differences)
    int maxPeaks = 2000;      // the most prominent kept
};

// The vertex of the parabola through the logarithms of three samples one pixel apart (a
// Gaussian through them), as an offset from the middle one; nullopt when they are not all
// positive or do not bend downwards.
std::optional<double> gaussianVertex(double left, double middle, double right);

// The local maxima of the plane, most prominent first (equal ones in reading order). Rows are
// spread over the cores.
std::vector<Peak> findBrightSpots(const Plane& plane, const PeakSettings& settings);

} // namespace fringel
