// The period of a mesh from where its diffraction orders land on a flat sensor, through the
// grating equation without the small-angle approximation: an order (i, j) leaves the mesh at
// direction cosines (i lambda / b0, j lambda / a0), a0 = b0 cos(inclination), and meets the
// sensor at distance D where that ray does, so sin^2 of its angle to the beam,
// r^2 / (r^2 + D^2), is lambda^2 (i^2 / b0^2 + j^2 / a0^2): linear in 1 / b0^2 and 1 / a0^2.
#pragma once

#include "fabric/mesh_fit.h"
#include "photometry/lattice.h"

#include <optional>
#include <vector>

namespace fringel {

struct PeriodFromLattice {
    double periodUm = 0; // b0
    double sigmaUm = 0;  // its standard error, from the scatter of the positions
    double angle = 0;    // the inclination, radians
};

// From the orders' positions in pixels (m counting along b0, n along a0) about the zero order
// at `origin`; nullopt for fewer than three orders besides the zero order or positions that
// give no positive solution.
std::optional<PeriodFromLattice> periodFromPositions(const std::vector<IndexedPoint>& points,
                                                     Vector2 origin, const SetupGeometry& g);

} // namespace fringel
