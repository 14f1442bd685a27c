// The mesh fit as text: the JSON object `fringel-cli fit --json` prints, and the lines a person
// reads (on the command line with a point, in the window with a comma).
#pragma once

#include "fabric/mesh_fit.h"

#include <string>
#include <vector>

namespace fringel {

// {"diameterToPeriod": .., "angle": .., "period": .. (with the geometry), "ci95": {..},
// "ci95Bootstrap": {..}, "chi2PerDof": .., "ordersUsed": .., "latticeAngle": ..,
// "latticeSkew": .., "residuals": [{"m": .., "n": .., "sigmas": ..}, ...], "warnings": [..]},
// every number with the shortest digits that read back the same double. Angles in degrees,
// the period in micrometres.
std::string meshFitJson(const MeshFit& fit);

// "diameter to period 0.3018 (95 %: 0.3001 to 0.3035, bootstrap 0.3002 to 0.3033)" and so on:
// the value to the digits its interval supports, with `decimal` as the decimal separator.
std::vector<std::string> meshFitLines(const MeshFit& fit, char decimal);

} // namespace fringel
