// The lattice of a diffraction pattern's orders: where the orders are found as local maxima,
// which two vectors step from one order to the next, and where the zero order lies.
//
// Orders are the local maxima of the layer that stand out by their prominence (the peak above
// the median of a ring around it) and are refined to sub-pixel centres by a Gaussian fitted
// through the 3 x 3 pixels about them (a parabola through the logarithms, row and column apart).
// The zero order is the brightest one (a lone hot pixel is no peak, so it never poses as the
// zero order), or the one next to a point the user gives. The basis is
// the coarsest lattice through the zero order and its nearest neighbours that indexes nearly
// as many of the brightest peaks as any, reduced to the two shortest independent vectors, so
// hot pixels and maxima of the noise do not pose as orders. Every peak is then indexed by the
// nearest whole (m, n), and origin and basis are fitted to the indexed peaks by least squares,
// with a tolerance that narrows from round to round.
#pragma once

#include "base/refusal.h"
#include "photometry/spot_search.h"

#include <optional>
#include <string>
#include <vector>

namespace fringel {

struct Vector2 {
    double x = 0;
    double y = 0;
};

struct Lattice {
    Vector2 origin; // the zero order
    Vector2 a;
    Vector2 b;
    int peaksUsed = 0;      // indexed points the fit used: peaks, or orders' centres
    double rmsResidual = 0; // of their positions, pixels

    Vector2 at(double m, double n) const {
        return {origin.x + m * a.x + n * b.x, origin.y + m * a.y + n * b.y};
    }
    // The distance from an order to its nearest neighbour: the shortest of a, b, a + b, a - b.
    double nearestSpacing() const;
};

// A point whose order (m, n) is known.
struct IndexedPoint {
    double m = 0;
    double n = 0;
    double x = 0;
    double y = 0;
};

// Origin and basis fitted to the points by least squares, with the points used and the rms
// residual of their positions; nullopt for fewer than three points or points whose indices do
// not span the plane.
std::optional<Lattice> latticeThrough(const std::vector<IndexedPoint>& points);

// The lattice through the peaks, the zero order the brightest peak (or the peak nearest to
// `zero`). Refused when fewer than three peaks are found or they lie on a line.
Refusable<Lattice> fitLattice(const std::vector<Peak>& peaks, const std::optional<Vector2>& zero);

// The lattice of a layer's bright spots (findBrightSpots with its defaults, then fitLattice).
Refusable<Lattice> latticeOfLayer(const Plane& values, const std::optional<Vector2>& zero);

} // namespace fringel
