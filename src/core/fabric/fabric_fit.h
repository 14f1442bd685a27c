// What a fabric is, from its measured orders: every model asked for fitted to the same orders
// (the trapezium mesh with one wire diameter and the inclination, the weave with a diameter and
// an irregularity per thread direction, and the trapezium openings of both diameters, a slope
// and an irregularity per direction, alternating from cell to cell or all leaning one way), the
// one with the lowest Bayesian information criterion chosen, and with the set-up's geometry the
// period and the density of the threads of each direction from the orders' positions. Every
// model is also told in the terms of the trapezium openings, of which the others are special
// cases.
#pragma once

#include "base/refusal.h"
#include "fabric/mesh_fit.h"
#include "fabric/opening_fit.h"
#include "fabric/weave_fit.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fringel {

enum class FabricModel { Auto, Mesh, Weave, Alternating, Aligned };

// "auto", "mesh", "weave", "trapezium-alternating", "trapezium-aligned"
const char* fabricModelName(FabricModel model);
std::optional<FabricModel> fabricModelNamed(std::string_view name);

struct FabricFitSettings {
    FabricModel model = FabricModel::Auto; // Auto: every model, the lowest BIC kept
    MeshFitSettings mesh;                  // its geometry and order selection serve every model
};

// How well a model fitted, and what it says in the family's terms.
struct ModelScore {
    FabricModel model = FabricModel::Mesh;
    double chi2PerDof = 0;
    double bic = 0;
    int ordersUsed = 0;
    FabricShape shape;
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
    FabricModel model = FabricModel::Mesh; // the one chosen
    std::optional<MeshFit> mesh;           // every model fitted
    std::optional<WeaveFit> weave;
    std::optional<OpeningFit> alternating;
    std::optional<OpeningFit> aligned;
    std::vector<ModelScore> models;           // of every model fitted, in the order above
    std::optional<ThreadDensities> densities; // with the geometry
    std::vector<std::string> warnings;        // the chosen model's, then the fit's own
    bool xIsM = true;                         // the X threads' orders run along the table's m

    // The chosen model's score, and its residuals.
    const ModelScore& chosen() const;
    const std::vector<OrderResidual>& residuals() const;
};

// The mesh and the weave in the family's terms. `xIsM`: the X threads' orders run along the
// table's m.
FabricShape meshShape(const MeshFit& mesh, bool xIsM);
FabricShape weaveShape(const WeaveFit& weave);

// Refused when no model asked for can be fitted ("mesh: only 3 orders are kept ...; weave:
// ...", each model's reason). Under Auto a model that cannot be fitted is left out with a
// warning ("not fitted, weave: ...").
// Settings that meshFitSettingsRefusal refuses raise FringelError.
Refusable<FabricFit> fitFabric(const std::vector<OrderRow>& rows,
                               const FabricFitSettings& settings);

} // namespace fringel
