// What a fabric is, from its measured orders: every model asked for fitted to the same orders
// (the trapezium mesh with one wire diameter and the inclination, the weave with a diameter and
// an irregularity per thread direction), the one with the lowest Bayesian information
// criterion chosen, and with the set-up's geometry the period and the density of the threads
// of each direction from the orders' positions.
#pragma once

#include "base/refusal.h"
#include "fabric/mesh_fit.h"
#include "fabric/weave_fit.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fringel {

enum class FabricModel { Auto, Mesh, Weave };

// "auto", "mesh", "weave"
const char* fabricModelName(FabricModel model);
std::optional<FabricModel> fabricModelNamed(std::string_view name);

struct FabricFitSettings {
    FabricModel model = FabricModel::Auto; // Auto: every model, the lowest BIC kept
    MeshFitSettings mesh;                  // its geometry and order selection serve every model
};

// How well a model fitted.
struct ModelScore {
    FabricModel model = FabricModel::Mesh;
    double chi2PerDof = 0;
    double bic = 0;
};

// The threads of each direction, X across the picture's x axis, Y the others.
struct ThreadDensities {
    double periodXUm = 0;
    double periodYUm = 0;
    Interval periodXCi; // 95 %, the set-up's lengths taken as exact
    Interval periodYCi;
    double threadsPerCmX = 0;
    double threadsPerCmY = 0;
    Interval threadsPerCmXCi;
    Interval threadsPerCmYCi;
};

struct FabricFit {
    FabricModel model = FabricModel::Mesh; // the one chosen: Mesh or Weave
    std::optional<MeshFit> mesh;           // every model fitted
    std::optional<WeaveFit> weave;
    std::vector<ModelScore> models;           // of every model fitted, in the order above
    std::optional<ThreadDensities> densities; // with the geometry
    std::vector<std::string> warnings;        // the chosen model's, then the fit's own
};

// Refused when no model asked for can be fitted ("mesh: only 3 orders are kept ...; weave:
// ..."). Under Auto a model that cannot be fitted is left out with a warning
// ("not fitted, weave: ...").
// Settings that meshFitSettingsRefusal refuses raise FringelError.
Refusable<FabricFit> fitFabric(const std::vector<OrderRow>& rows,
                               const FabricFitSettings& settings);

} // namespace fringel
