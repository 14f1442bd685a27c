#include "fabric/fit_common.h"

#include "base/number_text.h"
#include "image/bitmap.h"
#include "photometry/order_overlay.h"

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
