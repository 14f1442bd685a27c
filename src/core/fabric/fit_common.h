// What the fabric fits share: intervals and residuals as they report them, and the check that
// an order's numbers are ones a fit's sums can take.
#pragma once

#include "photometry/order_table.h"

#include <string>
#include <vector>

namespace fringel {

inline constexpr double kZ95 = 1.959963984540054; // the two-sided 95 % point of the normal

struct Interval {
    double low = 0;
    double high = 0;
};

struct OrderResidual {
    double m = 0; // as the table indexes the order
    double n = 0;
    double measured = 0;
    double sigma = 0;
    double model = 0;
    double sigmas = 0; // (measured - model) / sigma
};

// Why a fit cannot use the numbers of `row`, or "". The indices must be whole or half within
// the table's range and, when `position` is set, the position within the largest picture.
// When `sigma` is given, the value weighed with it must keep its residual (model - value) /
// sigma far from overflowing when squared and summed, the model being at most `scale`: a
// hand-edited table may say 1e308 or a sigma of 1e-310. `what` names the value ("ratio").
std::string orderNumbersProblem(const OrderRow& row, bool position);

// "poor fit: chi^2 per degree of freedom is 55.2; the orders that disagree most: (1,0) 9.1
// sigma, ...", naming the three residuals furthest out; empty when chi^2 per degree of freedom
// is 3 or less.
std::string poorFitWarning(double chi2PerDof, const std::vector<OrderResidual>& residuals);
std::string weighedValueProblem(const OrderRow& row, const char* what, double value, double sigma,
                                double scale);

} // namespace fringel
