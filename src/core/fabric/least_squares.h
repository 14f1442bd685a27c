// Weighted least squares for the fabric models: Eigen's Levenberg-Marquardt on residuals
// (model - measured) / sigma, with the Jacobian by central differences, and the covariance of
// the parameters at the minimum.
#pragma once

#include "fabric/interval.h"

#include <Eigen/Dense>
#include <functional>

namespace fringel {

// Fills `residuals` (as many as the problem has values) for the parameters `x`.
using ResidualFunction = std::function<void(const Eigen::VectorXd& x, Eigen::VectorXd& residuals)>;

struct LeastSquaresProblem {
    ResidualFunction residuals;
    int values = 0; // the number of residuals
};

struct LeastSquaresMinimum {
    Eigen::VectorXd x;
    double chi2 = 0; // the sum of the squared residuals at x
};

// The minimum reached from `start`, in at most `maxEvaluations` evaluations of the residuals.
LeastSquaresMinimum minimizeLeastSquares(const LeastSquaresProblem& problem,
                                         const Eigen::VectorXd& start, int maxEvaluations = 400);

// The covariance of the parameters at `x`: (J^T J)^-1 times `scale` (chi^2 per degree of
// freedom where the scatter exceeds the sigmas, else 1). A parameter the residuals do not
// change with to first order (a column of J of nothing but zeros, as an angle at a minimum
// its sign does not matter to) has an infinite variance and no covariance with the others,
// whose covariance then holds with it where it is.
Eigen::MatrixXd covarianceAt(const LeastSquaresProblem& problem, const Eigen::VectorXd& x,
                             double scale);

// The values of parameter `k` about its value in `x` (a minimum of chi^2 `chi2`) at which chi^2,
// the other parameters fitted again, stays within `rise` of it: outwards from x[k] in steps
// that start at `firstStep` and grow by half each time to the first value outside, then halved
// down to `tolerance`; never beyond `limits`.
Interval profileInterval(const LeastSquaresProblem& problem, const Eigen::VectorXd& x,
                         Eigen::Index k, double chi2, double rise, double firstStep,
                         Interval limits, double tolerance);

} // namespace fringel
