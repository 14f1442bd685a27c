/*
 * Renders a FabricFit as one JSON text and as readable lines, both built around the chosen model's
 * score. JsonObject appends members by hand, with numbers through exactNumber and strings through
 * nlohmann::json's dump so that they are escaped. fabricFitJson fills one object with the
 * estimates and a second with their 95 % intervals, then nests the second as "ci95".
 * fabricFitLines gives each parameter a line whose significant digits digitsFor takes from its
 * interval's width, using the caller's decimal character and micrometre sign.
 */
#include "fabric/fabric_fit_text.h"

#include "base/number_text.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace fringel {

namespace {

// A JSON object written member by member, as "name": value with a comma and a space between.
class JsonObject {
public:
    JsonObject& raw(const char* name, const std::string& value) {
        // The text is still just "{" before the first member, so only later members get the
        // leading comma.
        text_ += text_.size() > 1 ? ", \"" : "\"";
        text_ += name;
        text_ += "\": ";
        // The value goes in verbatim, so strings must arrive already quoted as JSON text.
        text_ += value;
        return *this;
    }
    JsonObject& number(const char* name, double value) { return raw(name, exactNumber(value)); }
    JsonObject& interval(const char* name, Interval interval) {
        // Appended piece by piece: GCC 12 at -O3 warns of a false overlap in "[" + text.
        std::string pair = "[";
        pair += exactNumber(interval.low);
        pair += ", ";
        pair += exactNumber(interval.high);
        pair += "]";
        return raw(name, pair);
    }
    // Const: it closes a copy, leaving the object open for more members.
    std::string done() const { return text_ + "}"; }

private:
    std::string text_ = "{";
};

// "low to high", with the same digits at both ends.
std::string intervalText(Interval interval, int digits, char decimal) {
    return formatGeneral(interval.low, digits, decimal) + " to " +
           formatGeneral(interval.high, digits, decimal);
}

// As many significant digits as show the interval's width to two digits (three to eight).
int digitsFor(double value, Interval interval) {
    const double width = interval.high - interval.low;
    // A width that is zero, negative, infinite or NaN, or a value that is zero or NaN, falls back
    // to 4 digits.
    if (!(width > 0) || !std::isfinite(width) || !(std::fabs(value) > 0)) return 4;
    // For the value 12.34 in [12.0, 12.6]: floor(log10 12.34) = 1 and floor(log10 0.6) = -1, so 2
    // places and 4 digits, which show the width to its first two digits.
    const double places = std::floor(std::log10(std::fabs(value))) - std::floor(std::log10(width));
    return std::clamp(static_cast<int>(places) + 2, 3, 8);
}

std::string parameterLine(const std::string& name, double value, Interval ci,
                          const Interval* bootstrap, const char* unit, char decimal) {
    // The value and both intervals share one digit count, so they line up.
    const int digits = digitsFor(value, ci);
    // For example "open area 41.2 % (95 %: 40.1 to 42.3)" with '.'; an empty name leaves a leading
    // space, which callers strip.
    std::string line = name + " " + formatGeneral(value, digits, decimal) + unit +
                       " (95 %: " + intervalText(ci, digits, decimal);
    if (bootstrap) line += ", bootstrap " + intervalText(*bootstrap, digits, decimal);
    line += ")";
    return line;
}

// A share of 0.4 to 0.45 becomes 40 to 45.
Interval percent(Interval share) {
    return {100 * share.low, 100 * share.high};
}

std::string boolean(bool value) {
    return value ? "true" : "false";
}

std::string modelsText(const FabricFit& fit) {
    std::string out = "[";
    for (const ModelScore& score : fit.models) {
        // A size above 1 means the array already holds an element, so a separator is due.
        if (out.size() > 1) out += ", ";
        out += JsonObject()
                   .raw("model", nlohmann::json(fabricModelName(score.model)).dump())
                   .number("chi2PerDof", score.chi2PerDof)
                   .number("bic", score.bic)
                   .number("diameterToPeriodX", score.shape.diameterX)
                   .number("diameterToPeriodY", score.shape.diameterY)
                   .number("slope", score.shape.slope)
                   .raw("alternating", boolean(score.shape.alternating))
                   .done();
    }
    return out + "]";
}

// Each residual becomes an object holding its m, its n and its size in sigmas.
std::string residualsText(const std::vector<OrderResidual>& residuals) {
    std::string out = "[";
    for (const OrderResidual& r : residuals) {
        if (out.size() > 1) out += ", ";
        out += JsonObject().number("m", r.m).number("n", r.n).number("sigmas", r.sigmas).done();
    }
    return out + "]";
}

std::string warningsText(const std::vector<std::string>& warnings) {
    std::string out = "[";
    for (const std::string& w : warnings) {
        if (out.size() > 1) out += ", ";
        out += nlohmann::json(w).dump();
    }
    return out + "]";
}

} // namespace

std::string fabricFitJson(const FabricFit& fit) {
    // Throws FringelError when the chosen model has no score.
    const ModelScore& chosen = fit.chosen();
    const FabricShape& c = chosen.shape;
    // The mesh-only members below are guarded by this pointer; it dereferences fit.mesh, so a Mesh
    // fit must hold its mesh.
    const MeshFit* mesh = fit.model == FabricModel::Mesh ? &*fit.mesh : nullptr;
    const std::optional<ThreadDensities>& d = fit.densities;
    // out and ci are filled in step: each estimate goes into out, and its interval goes into ci
    // under the same name.
    JsonObject out, ci;
    out.raw("model", nlohmann::json(fabricModelName(fit.model)).dump())
        .raw("models", modelsText(fit));
    out.number("diameterToPeriodX", c.diameterX).number("diameterToPeriodY", c.diameterY);
    ci.interval("diameterToPeriodX", c.diameterXCi).interval("diameterToPeriodY", c.diameterYCi);
    out.number("slope", c.slope)
        .number("inclination", c.inclinationDegrees)
        .raw("slopeAcross", c.slopeAcrossX ? "\"x\"" : "\"y\"")
        .raw("alternating", boolean(c.alternating));
    ci.interval("slope", c.slopeCi).interval("inclination", c.inclinationCi);
    // For a regular fabric the irregularity keys are left out altogether, not written as zero.
    if (c.irregular) {
        out.number("irregularityX", c.irregularityX).number("irregularityY", c.irregularityY);
        ci.interval("irregularityX", c.irregularityXCi)
            .interval("irregularityY", c.irregularityYCi);
    }
    out.number("openArea", c.openArea).number("zeroOrderEnergy", c.zeroOrderEnergy);
    ci.interval("openArea", c.openAreaCi).interval("zeroOrderEnergy", c.zeroOrderEnergyCi);
    if (d) {
        out.number("periodX", d->periodXUm)
            .number("periodY", d->periodYUm)
            .number("threadsPerCmX", d->threadsPerCmX)
            .number("threadsPerCmY", d->threadsPerCmY);
        ci.interval("periodX", d->periodXCi)
            .interval("periodY", d->periodYCi)
            .interval("threadsPerCmX", d->threadsPerCmXCi)
            .interval("threadsPerCmY", d->threadsPerCmYCi);
    }
    if (mesh) {
        out.number("diameterToPeriod", mesh->diameterToPeriod).number("angle", mesh->angleDegrees);
        ci.interval("diameterToPeriod", mesh->diameterToPeriodCi).interval("angle", mesh->angleCi);
        if (mesh->irregular) {
            out.number("irregularity", mesh->irregularity);
            ci.interval("irregularity", mesh->irregularityCi);
        }
        // The period needs both the value and its interval.
        if (mesh->periodUm && mesh->periodCi) {
            out.number("period", *mesh->periodUm);
            ci.interval("period", *mesh->periodCi);
        }
    }
    // Every interval must be in ci before this point, because done copies its text here.
    out.raw("ci95", ci.done());
    // Only the mesh has bootstrap intervals, and they go in an object of their own.
    if (mesh)
        out.raw("ci95Bootstrap", JsonObject()
                                     .interval("diameterToPeriod", mesh->diameterToPeriodBootstrap)
                                     .interval("angle", mesh->angleBootstrap)
                                     .done());
    out.number("chi2PerDof", chosen.chi2PerDof).number("bic", chosen.bic);
    // An integer count, written without exactNumber.
    out.raw("ordersUsed", std::to_string(chosen.ordersUsed));
    if (mesh)
        out.number("latticeAngle", mesh->latticeAngleDegrees)
            .number("latticeSkew", mesh->latticeSkewDegrees);
    out.raw("residuals", residualsText(fit.residuals()))
        .raw("warnings", warningsText(fit.warnings));
    // The text is ended by one newline.
    return out.done() + "\n";
}

std::vector<std::string> fabricFitLines(const FabricFit& fit, char decimal,
                                        const char* micrometre) {
    const ModelScore& chosen = fit.chosen();
    const FabricShape& c = chosen.shape;
    std::vector<std::string> lines;
    std::string first = std::string("model ") + fabricModelName(fit.model);
    // The runner-up appears only when there is more than one score; fitFabric gives each model at
    // most one score, so next is then set.
    if (fit.models.size() > 1) {
        first += " (the lowest BIC, " + formatGeneral(chosen.bic, 5, decimal);
        const ModelScore* next = nullptr;
        for (const ModelScore& score : fit.models)
            if (score.model != fit.model && (!next || score.bic < next->bic)) next = &score;
        first += std::string("; runner-up ") + fabricModelName(next->model) +
                 ": chi^2 per degree of freedom " + formatGeneral(next->chi2PerDof, 3, decimal) +
                 ", BIC " + formatGeneral(next->bic, 5, decimal) + "; " +
                 std::to_string(fit.models.size()) + " models tried)";
    }
    lines.push_back(first);
    // The mesh's own parameters come first, with their bootstrap intervals.
    if (fit.model == FabricModel::Mesh) {
        const MeshFit& m = *fit.mesh;
        lines.push_back(parameterLine("diameter to period", m.diameterToPeriod,
                                      m.diameterToPeriodCi, &m.diameterToPeriodBootstrap, "",
                                      decimal));
        lines.push_back(parameterLine("inclination", m.angleDegrees, m.angleCi, &m.angleBootstrap,
                                      " degrees", decimal));
        // A mesh has one irregularity for both directions, and it is printed here; the
        // per-direction lines below skip the mesh.
        if (m.irregular)
            lines.push_back(parameterLine("irregularity of the threads", m.irregularity,
                                          m.irregularityCi, nullptr, "", decimal) +
                            " of their period");
    }
    lines.push_back(
        parameterLine("diameter to period X", c.diameterX, c.diameterXCi, nullptr, "", decimal));
    lines.push_back(
        parameterLine("diameter to period Y", c.diameterY, c.diameterYCi, nullptr, "", decimal));
    // The weave's openings are rectangular, so a note replaces the slope line.
    if (fit.model == FabricModel::Weave) {
        lines.push_back("rectangular openings: the weave's sides have no slope");
    } else {
        lines.push_back(parameterLine("slope of the openings' sides", c.slope, c.slopeCi, nullptr,
                                      "", decimal) +
                        ", their width across the " + (c.slopeAcrossX ? "X" : "Y") +
                        " threads changing, " +
                        (c.alternating ? "alternating from cell to cell as in a plain weave"
                                       : "all leaning the same way"));
        // The mesh printed its fitted inclination above; the other models give the inclination
        // derived from their slope.
        if (fit.model != FabricModel::Mesh)
            lines.push_back(parameterLine("inclination", c.inclinationDegrees, c.inclinationCi,
                                          nullptr, " degrees", decimal) +
                            ", as a mesh's: tan = slope (1 - d) / d, d the diameter to period "
                            "of the threads the openings span between");
    }
    if (c.irregular && fit.model != FabricModel::Mesh) {
        lines.push_back(parameterLine("irregularity X", c.irregularityX, c.irregularityXCi, nullptr,
                                      "", decimal) +
                        " of the period");
        lines.push_back(parameterLine("irregularity Y", c.irregularityY, c.irregularityYCi, nullptr,
                                      "", decimal) +
                        " of the period");
    }
    // The open area is scaled to percent together with its interval, so the digit count is chosen
    // on the same scale.
    lines.push_back(parameterLine("open area", 100 * c.openArea, percent(c.openAreaCi), nullptr,
                                  " %", decimal));
    lines.push_back(parameterLine("zero order energy", c.zeroOrderEnergy, c.zeroOrderEnergyCi,
                                  nullptr, "", decimal) +
                    ", fitted with the " + fabricModelName(fit.model));
    if (fit.model == FabricModel::Mesh && fit.mesh->periodUm && fit.mesh->periodCi)
        lines.push_back(parameterLine("period", *fit.mesh->periodUm, *fit.mesh->periodCi, nullptr,
                                      micrometre, decimal) +
                        ", from the orders' positions, the set-up's lengths taken as exact");
    if (const std::optional<ThreadDensities>& d = fit.densities) {
        // Period and density share one line; the density's empty name leaves a leading space,
        // which substr(1) drops before it is joined after ", ".
        lines.push_back(
            parameterLine("period X", d->periodXUm, d->periodXCi, nullptr, micrometre, decimal) +
            ", " +
            parameterLine("", d->threadsPerCmX, d->threadsPerCmXCi, nullptr, " threads per cm",
                          decimal)
                .substr(1));
        lines.push_back(
            parameterLine("period Y", d->periodYUm, d->periodYCi, nullptr, micrometre, decimal) +
            ", " +
            parameterLine("", d->threadsPerCmY, d->threadsPerCmYCi, nullptr, " threads per cm",
                          decimal)
                .substr(1));
    }
    lines.push_back("chi^2 per degree of freedom " + formatGeneral(chosen.chi2PerDof, 3, decimal) +
                    " over " + std::to_string(chosen.ordersUsed) + " orders");
    // The lattice axes are reported as 90 degrees plus the skew; a skew of 1.5 gives 91.5.
    if (fit.model == FabricModel::Mesh)
        lines.push_back("inclination from the lattice " +
                        formatGeneral(fit.mesh->latticeAngleDegrees, 4, decimal) +
                        " degrees, its axes at " +
                        formatGeneral(90 + fit.mesh->latticeSkewDegrees, 4, decimal) + " degrees");
    // The last line says which table index the X label refers to.
    lines.push_back(std::string("X: the threads whose orders run along ") + (fit.xIsM ? "m" : "n") +
                    ", the lattice vector nearest the picture's x axis");
    return lines;
}

} // namespace fringel
