/*
 * Renders a MeshFit two ways: one JSON object built by hand, and the lines a person reads. The
 * JSON writes every double through exactNumber and each warning as a JSON string literal through
 * nlohmann. The lines choose their significant digits from each 95 % interval's width through
 * digitsFor, so a value, its interval and any bootstrap interval share one precision. The helpers
 * in the anonymous namespace serve only these two functions.
 */
#include "fabric/mesh_fit_text.h"

#include "base/number_text.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace fringel {

namespace {

// Writes `"name": [low, high]` with no separator before it; the caller adds the comma between
// entries.
void appendInterval(std::string& out, const char* name, Interval interval) {
    out += '"';
    out += name;
    out += "\": [";
    out += exactNumber(interval.low);
    out += ", ";
    out += exactNumber(interval.high);
    out += ']';
}

std::string intervalText(Interval interval, int digits, char decimal) {
    return formatGeneral(interval.low, digits, decimal) + " to " +
           formatGeneral(interval.high, digits, decimal);
}

// As many significant digits as show the interval's width to two digits (three to eight).
int digitsFor(double value, Interval interval) {
    const double width = interval.high - interval.low;
    // The negated comparisons also send a NaN width or value to the default of 4 digits, as they
    // do a zero or reversed width and a zero value.
    if (!(width > 0) || !std::isfinite(width) || !(std::fabs(value) > 0)) return 4;
    // The decades between the value's leading digit and the width's leading digit. For 0.3018 with
    // width 0.0034: floor(-0.52) - floor(-2.47) = -1 - (-3) = 2, so 4 digits give "0.3018".
    const double places = std::floor(std::log10(std::fabs(value))) - std::floor(std::log10(width));
    return std::clamp(static_cast<int>(places) + 2, 3, 8);
}

std::string parameterLine(const std::string& name, double value, Interval ci,
                          const Interval* bootstrap, const char* unit, char decimal) {
    const int digits = digitsFor(value, ci);
    std::string line = name + " " + formatGeneral(value, digits, decimal) + unit +
                       " (95 %: " + intervalText(ci, digits, decimal);
    // Null for the zero order energy and the period, which have no bootstrap interval.
    if (bootstrap) line += ", bootstrap " + intervalText(*bootstrap, digits, decimal);
    line += ")";
    return line;
}

} // namespace

std::string meshFitJson(const MeshFit& fit) {
    std::string out = "{\"diameterToPeriod\": ";
    out += exactNumber(fit.diameterToPeriod);
    out += ", \"angle\": ";
    out += exactNumber(fit.angleDegrees);
    out += ", \"zeroOrderEnergy\": ";
    out += exactNumber(fit.zeroOrderEnergy);
    // The period and its interval are tested on their own, so either may appear in the JSON
    // without the other.
    if (fit.periodUm) {
        out += ", \"period\": ";
        out += exactNumber(*fit.periodUm);
    }
    out += ", \"ci95\": {";
    appendInterval(out, "diameterToPeriod", fit.diameterToPeriodCi);
    out += ", ";
    appendInterval(out, "angle", fit.angleCi);
    out += ", ";
    appendInterval(out, "zeroOrderEnergy", fit.zeroOrderEnergyCi);
    if (fit.periodCi) {
        out += ", ";
        appendInterval(out, "period", *fit.periodCi);
    }
    out += "}, \"ci95Bootstrap\": {";
    appendInterval(out, "diameterToPeriod", fit.diameterToPeriodBootstrap);
    out += ", ";
    appendInterval(out, "angle", fit.angleBootstrap);
    out += "}, \"chi2PerDof\": ";
    out += exactNumber(fit.chi2PerDof);
    out += ", \"ordersUsed\": ";
    // ordersUsed is the count of residuals.
    out += std::to_string(fit.residuals.size());
    out += ", \"latticeAngle\": ";
    out += exactNumber(fit.latticeAngleDegrees);
    out += ", \"latticeSkew\": ";
    out += exactNumber(fit.latticeSkewDegrees);
    out += ", \"residuals\": [";
    for (std::size_t k = 0; k < fit.residuals.size(); ++k) {
        const OrderResidual& r = fit.residuals[k];
        // Only the first residual goes without a leading comma.
        out += k ? ", {\"m\": " : "{\"m\": ";
        out += exactNumber(r.m);
        out += ", \"n\": ";
        out += exactNumber(r.n);
        out += ", \"sigmas\": ";
        out += exactNumber(r.sigmas);
        out += '}';
    }
    out += "], \"warnings\": [";
    for (std::size_t k = 0; k < fit.warnings.size(); ++k) {
        if (k) out += ", ";
        // dump() quotes and escapes the warning text.
        out += nlohmann::json(fit.warnings[k]).dump();
    }
    out += "]}\n";
    return out;
}

std::vector<std::string> meshFitLines(const MeshFit& fit, char decimal) {
    std::vector<std::string> lines;
    lines.push_back(parameterLine("diameter to period", fit.diameterToPeriod,
                                  fit.diameterToPeriodCi, &fit.diameterToPeriodBootstrap, "",
                                  decimal));
    lines.push_back(parameterLine("inclination", fit.angleDegrees, fit.angleCi, &fit.angleBootstrap,
                                  " degrees", decimal));
    lines.push_back(parameterLine("zero order energy", fit.zeroOrderEnergy, fit.zeroOrderEnergyCi,
                                  nullptr, "", decimal) +
                    ", fitted with the mesh");
    // Unlike the JSON, the period line needs both the value and its interval.
    if (fit.periodUm && fit.periodCi)
        lines.push_back(
            parameterLine("period", *fit.periodUm, *fit.periodCi, nullptr, " um", decimal) +
            ", from the orders' positions, the set-up's lengths taken as exact");
    // chi^2 per degree of freedom always shows 3 significant digits, whatever its spread.
    lines.push_back("chi^2 per degree of freedom " + formatGeneral(fit.chi2PerDof, 3, decimal) +
                    " over " + std::to_string(fit.residuals.size()) + " orders");
    lines.push_back("inclination from the lattice " +
                    formatGeneral(fit.latticeAngleDegrees, 4, decimal) + " degrees, its axes at " +
                    formatGeneral(90 + fit.latticeSkewDegrees, 4, decimal) + " degrees");
    return lines;
}

} // namespace fringel
