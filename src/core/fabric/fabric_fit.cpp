#include "fabric/fabric_fit.h"

#include "base/errors.h"
#include "fabric/grating_period.h"

#include <algorithm>
#include <cmath>

namespace fringel {

namespace {

// 10^4 micrometres in a centimetre.
constexpr double kUmPerCm = 1e4;

std::optional<ThreadDensities> densitiesOf(const std::vector<OrderRow>& rows,
                                           const MeshFitSettings& settings,
                                           std::vector<std::string>& warnings) {
    const Refusable<MeasuredLattice> measured =
        measuredLattice(rows, tableHasEnergies(rows), settings.orders.minSignificance);
    const std::optional<LatticePeriods> periods =
        measured ? periodsFromPositions(measured->positions, measured->lattice.origin,
                                        *settings.geometry)
                 : std::nullopt;
    if (!periods) {
        if (std::find(warnings.begin(), warnings.end(), kNoPeriodsWarning) == warnings.end())
            warnings.push_back(kNoPeriodsWarning);
        return std::nullopt;
    }
    const bool xIsM = xThreadsRunAlongM(measured->lattice);
    ThreadDensities d;
    const auto interval = [](double value, double sigma) {
        return Interval{value - kZ95 * sigma, value + kZ95 * sigma};
    };
    // Threads per centimetre, 10^4 / period: the interval's ends map to the other's ends.
    const auto density = [](Interval period) {
        return Interval{kUmPerCm / period.high, period.low > 0 ? kUmPerCm / period.low : INFINITY};
    };
    d.periodXUm = xIsM ? periods->alongMUm : periods->alongNUm;
    d.periodYUm = xIsM ? periods->alongNUm : periods->alongMUm;
    d.periodXCi = interval(d.periodXUm, xIsM ? periods->sigmaMUm : periods->sigmaNUm);
    d.periodYCi = interval(d.periodYUm, xIsM ? periods->sigmaNUm : periods->sigmaMUm);
    d.threadsPerCmX = kUmPerCm / d.periodXUm;
    d.threadsPerCmY = kUmPerCm / d.periodYUm;
    d.threadsPerCmXCi = density(d.periodXCi);
    d.threadsPerCmYCi = density(d.periodYCi);
    return d;
}

} // namespace

const char* fabricModelName(FabricModel model) {
    switch (model) {
    case FabricModel::Auto:
        return "auto";
    case FabricModel::Mesh:
        return "mesh";
    case FabricModel::Weave:
        return "weave";
    }
    return "auto";
}

std::optional<FabricModel> fabricModelNamed(std::string_view name) {
    for (const FabricModel m : {FabricModel::Auto, FabricModel::Mesh, FabricModel::Weave})
        if (name == fabricModelName(m)) return m;
    return std::nullopt;
}

Refusable<FabricFit> fitFabric(const std::vector<OrderRow>& rows,
                               const FabricFitSettings& settings) {
    if (const std::string refusal = meshFitSettingsRefusal(settings.mesh); !refusal.empty())
        throw FringelError("Cannot fit the fabric: " + refusal);
    FabricFit fit;
    const bool all = settings.model == FabricModel::Auto;
    std::vector<std::string> notFitted; // "mesh: why", "weave: why"
    if (all || settings.model == FabricModel::Mesh) {
        Refusable<MeshFit> mesh = fitMesh(rows, settings.mesh);
        if (mesh) {
            fit.mesh = std::move(*mesh);
            fit.models.push_back({FabricModel::Mesh, fit.mesh->chi2PerDof, fit.mesh->bic});
        } else {
            notFitted.push_back("mesh: " + mesh.refusal().message);
        }
    }
    if (all || settings.model == FabricModel::Weave) {
        Refusable<WeaveFit> weave = fitWeave(rows, settings.mesh.orders);
        if (weave) {
            fit.weave = std::move(*weave);
            fit.models.push_back({FabricModel::Weave, fit.weave->chi2PerDof, fit.weave->bic});
        } else {
            notFitted.push_back("weave: " + weave.refusal().message);
        }
    }
    if (fit.models.empty()) {
        std::string why;
        for (const std::string& sentence : notFitted)
            why += (why.empty() ? "" : "; ") + sentence;
        return Refusal{why};
    }
    // Both fits weigh the same orders, so their BICs compare.
    const ModelScore* best = &fit.models.front();
    for (const ModelScore& score : fit.models)
        if (score.bic < best->bic) best = &score;
    fit.model = best->model;
    fit.warnings = fit.model == FabricModel::Mesh ? fit.mesh->warnings : fit.weave->warnings;
    for (const std::string& sentence : notFitted)
        fit.warnings.push_back("not fitted, " + sentence);
    if (settings.mesh.geometry) fit.densities = densitiesOf(rows, settings.mesh, fit.warnings);
    return fit;
}

} // namespace fringel
