#include "fabric/fit_common.h"

#include "base/number_text.h"
#include "image/bitmap.h"
#include "photometry/order_overlay.h"

#include <algorithm>
#include <cmath>

namespace fringel {

namespace {

constexpr double kLargestWeighedResidual = 1e100;

std::string text(double v) {
    return formatGeneral(v, 6, '.');
}

} // namespace

std::string orderNumbersProblem(const OrderRow& row, bool position) {
    const auto index = [](double v) {
        return std::fabs(v) <= kMaxOrderIndex && std::round(2 * v) == 2 * v;
    };
    if (!index(row.m) || !index(row.n))
        return "the order (" + text(row.m) + "," + text(row.n) +
               ") has an index that is not whole or half within " + std::to_string(kMaxOrderIndex) +
               " of 0";
    if (position && !(std::fabs(row.x) <= kMaxBitmapSide && std::fabs(row.y) <= kMaxBitmapSide))
        return "the order " + orderLabel(row.m, row.n) + " lies at " + text(row.x) + "," +
               text(row.y) + ", outside any picture";
    return {};
}

bool tableHasEnergies(const std::vector<OrderRow>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const OrderRow& r) {
        return r.energy.sigma > 0 && std::isfinite(r.energy.sigma);
    });
}

Weighed weighedOf(const OrderRow& row, bool energies) {
    return energies ? Weighed{row.energy.energy, row.energy.sigma}
                    : Weighed{row.ratio, row.ratioSigma};
}

std::string zeroOrderWarning(const std::vector<OrderRow>& rows, bool energies, double fitted,
                             double fittedSigma) {
    if (!energies) return {};
    for (const OrderRow& row : rows)
        if (row.m == 0 && row.n == 0 && std::isfinite(row.energy.energy) && row.energy.sigma >= 0 &&
            std::fabs(row.energy.energy - fitted) > 3 * std::hypot(row.energy.sigma, fittedSigma))
            return "the zero order measures " + text(row.energy.energy) +
                   ", but the other orders call for " + text(fitted) +
                   (row.flags & kFlagSaturated ? " (it is saturated)"
                                               : " (is it saturated, or otherwise flagged?)");
    return {};
}

std::string poorFitWarning(double chi2PerDof, const std::vector<OrderResidual>& residuals) {
    if (!(chi2PerDof > 3)) return {};
    std::vector<const OrderResidual*> worst;
    for (const OrderResidual& r : residuals)
        worst.push_back(&r);
    std::sort(worst.begin(), worst.end(), [](const OrderResidual* a, const OrderResidual* b) {
        return std::fabs(a->sigmas) > std::fabs(b->sigmas);
    });
    std::string warning = "poor fit: chi^2 per degree of freedom is " +
                          formatGeneral(chi2PerDof, 3, '.') + "; the orders that disagree most:";
    for (std::size_t k = 0; k < std::min<std::size_t>(3, worst.size()); ++k)
        warning += (k ? ", " : " ") + orderLabel(worst[k]->m, worst[k]->n) + " " +
                   formatGeneral(worst[k]->sigmas, 3, '.') + " sigma";
    return warning;
}

std::string weighedValueProblem(const OrderRow& row, const char* what, double value, double sigma,
                                double scale) {
    if (const std::string problem = orderNumbersProblem(row, false); !problem.empty())
        return problem;
    // (Each term apart: their sum may overflow where the quotients do not.)
    if (!(std::fabs(scale) / sigma + std::fabs(value) / sigma <= kLargestWeighedResidual))
        return "the order " + orderLabel(row.m, row.n) + " has the " + what + " " + text(value) +
               " with the sigma " + text(sigma) + ", beyond the range the fit can weigh (" + what +
               " / sigma up to " + text(kLargestWeighedResidual) + ")";
    return {};
}

} // namespace fringel
