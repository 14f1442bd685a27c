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
    if (!((std::fabs(scale) + std::fabs(value)) / sigma <= kLargestWeighedResidual))
        return "the order " + orderLabel(row.m, row.n) + " has the " + what + " " + text(value) +
               " with the sigma " + text(sigma) + ", beyond the range the fit can weigh (" + what +
               " / sigma up to " + text(kLargestWeighedResidual) + ")";
    return {};
}

} // namespace fringel
