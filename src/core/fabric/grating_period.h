// The periods of a fabric from where its diffraction orders land on a flat sensor, through the
// grating equation without the small-angle approximation. A ray of direction cosines
// (alpha, beta) from the fabric meets a sensor at distance D, square to the beam, at
// D (alpha, beta) / gamma, so the position (x, y) about the zero order gives the cosines
// (x, y) / sqrt(x^2 + y^2 + D^2). The orders of a lattice leave at cosines
// lambda (m g + n h), where g and h are the reciprocal vectors of the fabric's lattice: the
// cosines are fitted as linear in (m, n) by least squares, x and y apart. The threads whose
// orders run along m lie 1 / |g| apart, those along n 1 / |h|; the standard errors come from
// the scatter of the cosines about the fit, the set-up's lengths taken as exact.
#pragma once

#include "fabric/fit_common.h"
#include "photometry/lattice.h"

#include <optional>
#include <vector>

namespace fringel {

struct LatticePeriods {
    double alongMUm = 0; // the spacing of the threads whose orders run along m, micrometres
    double sigmaMUm = 0; // its standard error
    double alongNUm = 0;
    double sigmaNUm = 0;
};

inline constexpr const char* kNoPeriodsWarning =
    "the orders' positions give no period for this geometry";

// From the orders' positions in pixels about the zero order at `origin`; nullopt for fewer
// than three orders besides the zero order or indices that do not span the plane.
std::optional<LatticePeriods> periodsFromPositions(const std::vector<IndexedPoint>& points,
                                                   Vector2 origin, const SetupGeometry& g);

} // namespace fringel
