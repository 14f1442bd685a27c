// The fabric fit as text: the JSON object `fringel-cli fit --json` prints, and the lines a
// person reads (on the command line with a point, in the window with a comma).
#pragma once

#include "fabric/fabric_fit.h"

#include <string>
#include <vector>

namespace fringel {

// One object: "model" (the one chosen), "models" ([{"model", "chi2PerDof", "bic",
// "diameterToPeriodX", "diameterToPeriodY", "slope", "alternating"}] of every model fitted), and
// the chosen model in the terms of the trapezium openings: "diameterToPeriodX",
// "diameterToPeriodY", "slope", "inclination" (degrees, under the mesh's relation),
// "slopeAcross" ("x" or "y": the threads across the width that changes), "alternating",
// "irregularityX", "irregularityY" (where the threads' irregularity was fitted), "openArea",
// "zeroOrderEnergy", with the geometry "periodX", "periodY" (micrometres), "threadsPerCmX",
// "threadsPerCmY", "ci95" ({name: [low, high]} of each of these), "chi2PerDof", "bic",
// "ordersUsed", "residuals" ([{"m", "n", "sigmas"}]) and "warnings". The mesh adds
// "diameterToPeriod", "angle" (degrees), "period" (b0, with the geometry), "irregularity",
// "ci95Bootstrap", "latticeAngle" and "latticeSkew". Every number with the shortest digits that
// read back the same double.
std::string fabricFitJson(const FabricFit& fit);

// "diameter to period 0.3018 (95 %: 0.3001 to 0.3035, bootstrap 0.3002 to 0.3033)" and so on
// for the model chosen, after a line naming it and the runner-up: each value to the digits its
// interval supports, with `decimal` as the decimal separator and `micrometre` as the unit of
// lengths
// (" µm" on screen; the command line's plain-text " um" by default).
std::vector<std::string> fabricFitLines(const FabricFit& fit, char decimal,
                                        const char* micrometre = " um");

} // namespace fringel
