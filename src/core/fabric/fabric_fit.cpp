/*
 * Fits every fabric model asked for to one order table and keeps the one with the lowest BIC.
 * fitFabric first throws on bad mesh settings and derives the measured lattice once, to learn
 * whether the X threads run along m. It then tries the mesh, the weave and the two opening
 * variants in that order, keeping each successful fit in its optional slot with a ModelScore told
 * in FabricShape terms, and each refusal as a reason. chosen, residuals and ofChosenFit read the
 * stored fit that fit.model names.
 */
#include "fabric/fabric_fit.h"

#include "base/errors.h"
#include "fabric/grating_period.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fringel {

namespace {

// 10^4 micrometres in a centimetre.
constexpr double kUmPerCm = 1e4;

// Thread periods and densities per picture direction, or nothing when the table gives no lattice
// or no periods; kNoPeriodsWarning is then added only if the list does not already hold it.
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
    // The lattice's m and n periods are swapped into X and Y when the X threads run along n.
    const bool xIsM = xThreadsRunAlongM(measured->lattice);
    ThreadDensities d;
    const auto interval = [](double value, double sigma) {
        return Interval{value - kZ95 * sigma, value + kZ95 * sigma};
    };
    // Threads per centimetre, 10^4 / period: the interval's ends map to the other's ends.
    const auto density = [](Interval period) {
        // A period interval of [90, 110] um becomes [10^4/110, 10^4/90], about [90.9, 111.1]
        // threads per cm; a low end of 0 or below makes the upper density infinite instead of
        // dividing by it.
        return Interval{kUmPerCm / period.high, period.low > 0 ? kUmPerCm / period.low : INFINITY};
    };
    d.periodXUm = xIsM ? periods->alongMUm : periods->alongNUm;
    d.periodYUm = xIsM ? periods->alongNUm : periods->alongMUm;
    d.periodXCi = interval(d.periodXUm, xIsM ? periods->sigmaMUm : periods->sigmaNUm);
    d.periodYCi = interval(d.periodYUm, xIsM ? periods->sigmaNUm : periods->sigmaMUm);
    // A period of 100 um gives 100 threads per cm.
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
    case FabricModel::Alternating:
        return "trapezium-alternating";
    case FabricModel::Aligned:
        return "trapezium-aligned";
    }
    // Reached only for a value outside the enumerators, which is then named as Auto.
    return "auto";
}

std::optional<FabricModel> fabricModelNamed(std::string_view name) {
    // An exact, case-sensitive match on the names above; any other text gives nothing.
    for (const FabricModel m : {FabricModel::Auto, FabricModel::Mesh, FabricModel::Weave,
                                FabricModel::Alternating, FabricModel::Aligned})
        if (name == fabricModelName(m)) return m;
    return std::nullopt;
}

FabricShape meshShape(const MeshFit& mesh, bool xIsM) {
    constexpr double kDegree = std::numbers::pi / 180;
    // The angle is converted to radians before it reaches meshAsOpening.
    const double d = mesh.diameterToPeriod, angle = mesh.angleDegrees * kDegree;
    const OpeningShape opening = meshAsOpening(d, angle);
    // The mesh's b0 (its first index) runs across the threads its openings span between; the
    // others, a0 = b0 cos(angle) apart, have the diameter d / cos(angle) of their period.
    // Their intervals and the slope's, which grow with both d and the angle, span the corners
    // of those two.
    const Interval dCi = mesh.diameterToPeriodCi;
    const Interval angleCi = {mesh.angleCi.low * kDegree, mesh.angleCi.high * kDegree};
    const Interval widthCi = {meshAsOpening(dCi.low, angleCi.low).widthDiameter,
                              meshAsOpening(dCi.high, angleCi.high).widthDiameter};
    // The width goes to X when firstIndexIsN and xIsM agree (both true or both false), otherwise
    // to Y, and the mesh's plain diameter goes to the other direction.
    const bool widthIsX = mesh.firstIndexIsN == xIsM;
    FabricShape shape;
    shape.diameterX = widthIsX ? opening.widthDiameter : d;
    shape.diameterY = widthIsX ? d : opening.widthDiameter;
    shape.diameterXCi = widthIsX ? widthCi : dCi;
    shape.diameterYCi = widthIsX ? dCi : widthCi;
    shape.slope = opening.slope;
    // The slope interval uses the same low and high corners as the width's.
    shape.slopeCi = {meshAsOpening(dCi.low, angleCi.low).slope,
                     meshAsOpening(dCi.high, angleCi.high).slope};
    shape.inclinationDegrees = mesh.angleDegrees;
    shape.inclinationCi = mesh.angleCi;
    shape.slopeAcrossX = widthIsX;
    // The mesh is recorded as alternating, and its single irregularity and interval are given to
    // both directions.
    shape.alternating = true;
    shape.irregular = mesh.irregular;
    shape.irregularityX = shape.irregularityY = mesh.irregularity;
    shape.irregularityXCi = shape.irregularityYCi = mesh.irregularityCi;
    shape.openArea = mesh.openArea;
    shape.openAreaCi = mesh.openAreaCi;
    shape.zeroOrderEnergy = mesh.zeroOrderEnergy;
    shape.zeroOrderEnergyCi = mesh.zeroOrderEnergyCi;
    return shape;
}

// Copies the weave's diameters, irregularities, open area and zero order energy; slope,
// inclination, slopeAcrossX and alternating are not set, so they keep FabricShape's defaults.
FabricShape weaveShape(const WeaveFit& weave) {
    FabricShape shape;
    shape.diameterX = weave.shape.diameterX;
    shape.diameterY = weave.shape.diameterY;
    shape.diameterXCi = weave.diameterXCi;
    shape.diameterYCi = weave.diameterYCi;
    shape.irregular = weave.irregular;
    shape.irregularityX = weave.shape.irregularityX;
    shape.irregularityY = weave.shape.irregularityY;
    shape.irregularityXCi = weave.irregularityXCi;
    shape.irregularityYCi = weave.irregularityYCi;
    shape.openArea = weave.openArea;
    shape.openAreaCi = weave.openAreaCi;
    shape.zeroOrderEnergy = weave.zeroOrderEnergy;
    shape.zeroOrderEnergyCi = weave.zeroOrderEnergyCi;
    return shape;
}

const ModelScore& FabricFit::chosen() const {
    // A linear search of the scores; a fit whose model has no score, such as a default-constructed
    // one, throws FringelError.
    for (const ModelScore& score : models)
        if (score.model == model) return score;
    throw FringelError("The fabric fit holds no score of its chosen model");
}

namespace {

// `read` of the chosen model's own fit: every fit holds its residuals and warnings alike.
template <typename Read> decltype(auto) ofChosenFit(const FabricFit& fit, Read&& read) {
    // Each case dereferences its optional without a check, and default sends Auto to the aligned
    // fit too, so fit.model must name a model whose fit is stored.
    switch (fit.model) {
    case FabricModel::Mesh:
        return read(*fit.mesh);
    case FabricModel::Weave:
        return read(*fit.weave);
    case FabricModel::Alternating:
        return read(*fit.alternating);
    default:
        return read(*fit.aligned);
    }
}

} // namespace

const std::vector<OrderResidual>& FabricFit::residuals() const {
    // The explicit reference return type keeps the lambda from returning a copy, which would leave
    // the returned reference dangling.
    return ofChosenFit(
        *this, [](const auto& f) -> const std::vector<OrderResidual>& { return f.residuals; });
}

Refusable<FabricFit> fitFabric(const std::vector<OrderRow>& rows,
                               const FabricFitSettings& settings) {
    // Checked before any fit runs, so bad settings throw instead of becoming a refusal.
    if (const std::string refusal = meshFitSettingsRefusal(settings.mesh); !refusal.empty())
        throw FringelError("Cannot fit the fabric: " + refusal);
    FabricFit fit;
    const bool all = settings.model == FabricModel::Auto;
    const auto asked = [&](FabricModel model) { return all || settings.model == model; };
    std::vector<std::string> notFitted; // "mesh: why", "weave: why"
    const auto refused = [&](FabricModel model, const Refusal& refusal) {
        notFitted.push_back(std::string(fabricModelName(model)) + ": " + refusal.message);
    };
    // Which table index the X threads' orders run along, for the mesh's shape; every model
    // refuses a table whose positions give no lattice.
    const Refusable<MeasuredLattice> measured =
        measuredLattice(rows, tableHasEnergies(rows), settings.mesh.orders.minSignificance);
    const bool xIsM = measured && xThreadsRunAlongM(measured->lattice);
    fit.xIsM = xIsM;
    if (asked(FabricModel::Mesh)) {
        Refusable<MeshFit> mesh = fitMesh(rows, settings.mesh);
        if (mesh) {
            // The fit is moved into its slot first, so the score's shape is read from the stored
            // copy.
            fit.mesh = std::move(*mesh);
            fit.models.push_back({FabricModel::Mesh, fit.mesh->chi2PerDof, fit.mesh->bic,
                                  fit.mesh->ordersUsed, meshShape(*fit.mesh, xIsM)});
        } else {
            refused(FabricModel::Mesh, mesh.refusal());
        }
    }
    if (asked(FabricModel::Weave)) {
        Refusable<WeaveFit> weave = fitWeave(rows, settings.mesh.orders);
        if (weave) {
            fit.weave = std::move(*weave);
            fit.models.push_back({FabricModel::Weave, fit.weave->chi2PerDof, fit.weave->bic,
                                  fit.weave->ordersUsed, weaveShape(*fit.weave)});
        } else {
            refused(FabricModel::Weave, weave.refusal());
        }
    }
    for (const FabricModel model : {FabricModel::Alternating, FabricModel::Aligned}) {
        if (!asked(model)) continue;
        Refusable<OpeningFit> openings =
            fitOpenings(rows, settings.mesh.orders, model == FabricModel::Alternating);
        if (!openings) {
            refused(model, openings.refusal());
            continue;
        }
        std::optional<OpeningFit>& slot =
            model == FabricModel::Alternating ? fit.alternating : fit.aligned;
        slot = std::move(*openings);
        fit.models.push_back({model, slot->chi2PerDof, slot->bic, slot->ordersUsed, slot->shape});
    }
    // When no model fitted, the reasons, each prefixed with its model's name, are joined with "; "
    // into one refusal.
    if (fit.models.empty()) {
        std::string why;
        for (const std::string& sentence : notFitted)
            why += (why.empty() ? "" : "; ") + sentence;
        return Refusal{why};
    }
    // Every fit weighs the same orders, so their BICs compare.
    const ModelScore* best = &fit.models.front();
    // Strict < keeps the earlier score on a tie, so ties go in the order mesh, weave, alternating,
    // aligned.
    for (const ModelScore& score : fit.models)
        if (score.bic < best->bic) best = &score;
    fit.model = best->model;
    // The chosen fit's warnings are copied first; the reasons of refused models and any period
    // warning are appended after them.
    fit.warnings = ofChosenFit(fit, [](const auto& f) { return f.warnings; });
    for (const std::string& sentence : notFitted)
        fit.warnings.push_back("not fitted, " + sentence);
    // Densities need the set-up's geometry; densitiesOf may add its warning to the list just
    // built.
    if (settings.mesh.geometry) fit.densities = densitiesOf(rows, settings.mesh, fit.warnings);
    return fit;
}

} // namespace fringel
