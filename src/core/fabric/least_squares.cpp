/*
 * Fits parameters by Levenberg-Marquardt with a central-difference Jacobian, gives their
 * covariance at a minimum, and profiles one parameter's interval. Each function wraps the problem
 * in Functor for Eigen's NumericalDiff. Functor holds the problem by pointer, so the problem must
 * outlive each call. profileInterval calls minimizeLeastSquares once for each pinned value it
 * tries, so one interval costs many full fits.
 */
#include "fabric/least_squares.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>
#include <vector>

namespace fringel {

namespace {

// The problem in the form Eigen's solver and numerical differentiation take.
struct Functor {
    using Scalar = double;
    using InputType = Eigen::VectorXd;
    using ValueType = Eigen::VectorXd;
    using JacobianType = Eigen::MatrixXd;
    // Dynamic sizes: Eigen takes the counts from inputs() and values() at run time.
    enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };

    const LeastSquaresProblem* problem = nullptr;
    int parameters = 0;

    int inputs() const { return parameters; }
    int values() const { return problem->values; }
    int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& out) const {
        problem->residuals(x, out);
        return 0;
    }
};

} // namespace

LeastSquaresMinimum minimizeLeastSquares(const LeastSquaresProblem& problem,
                                         const Eigen::VectorXd& start, int maxEvaluations) {
    Eigen::NumericalDiff<Functor, Eigen::Central> functor(
        Functor{&problem, static_cast<int>(start.size())});
    Eigen::LevenbergMarquardt<Eigen::NumericalDiff<Functor, Eigen::Central>> solver(functor);
    solver.parameters.maxfev = maxEvaluations;
    Eigen::VectorXd x = start;
    // The solver's status is not read; the residuals are evaluated again at the final x, so chi2
    // belongs exactly to the x returned.
    solver.minimize(x);
    Eigen::VectorXd r(problem.values);
    problem.residuals(x, r);
    return {x, r.squaredNorm()};
}

Eigen::MatrixXd covarianceAt(const LeastSquaresProblem& problem, const Eigen::VectorXd& x,
                             double scale) {
    Eigen::NumericalDiff<Functor, Eigen::Central> functor(
        Functor{&problem, static_cast<int>(x.size())});
    Eigen::MatrixXd jacobian(problem.values, x.size());
    functor.df(x, jacobian);
    // The parameters the residuals move with, and the largest such movement, for a scale.
    const Eigen::VectorXd reach = jacobian.colwise().norm();
    const double largest = reach.maxCoeff();
    std::vector<Eigen::Index> moving;
    for (Eigen::Index k = 0; k < reach.size(); ++k)
        if (reach[k] > 1e-12 * largest) moving.push_back(k);
    const auto count = static_cast<Eigen::Index>(moving.size());
    Eigen::MatrixXd reduced(problem.values, count);
    for (Eigen::Index k = 0; k < count; ++k)
        reduced.col(k) = jacobian.col(moving[static_cast<std::size_t>(k)]);
    // J^T J is inverted only over the kept columns, so a dropped column cannot make it singular.
    const Eigen::MatrixXd inverse = (reduced.transpose() * reduced).inverse() * scale;
    Eigen::MatrixXd covariance = Eigen::MatrixXd::Zero(x.size(), x.size());
    for (Eigen::Index k = 0; k < x.size(); ++k)
        covariance(k, k) = std::numeric_limits<double>::infinity();
    for (Eigen::Index i = 0; i < count; ++i)
        for (Eigen::Index j = 0; j < count; ++j)
            covariance(moving[static_cast<std::size_t>(i)], moving[static_cast<std::size_t>(j)]) =
                inverse(i, j);
    return covariance;
}

Interval profileInterval(const LeastSquaresProblem& problem, const Eigen::VectorXd& x,
                         Eigen::Index k, double chi2, double rise, double firstStep,
                         Interval limits, double tolerance) {
    const double target = chi2 + rise;
    const Eigen::Index parameters = x.size();
    // Puts `pinned` back at index k: with 3 parameters, k = 1 and others (a, c), it gives (a,
    // pinned, c).
    const auto full = [&](const Eigen::VectorXd& others, double pinned) {
        Eigen::VectorXd all(parameters);
        for (Eigen::Index i = 0, j = 0; i < parameters; ++i)
            all[i] = i == k ? pinned : others[j++];
        return all;
    };
    Eigen::VectorXd start(parameters - 1);
    for (Eigen::Index i = 0, j = 0; i < parameters; ++i)
        if (i != k) start[j++] = x[i];
    const auto chi2At = [&](double pinned) {
        // With a single parameter nothing is left to refit, so chi^2 is read directly.
        if (parameters == 1) {
            Eigen::VectorXd r(problem.values);
            problem.residuals(full(start, pinned), r);
            return r.squaredNorm();
        }
        const LeastSquaresProblem rest{[&](const Eigen::VectorXd& others, Eigen::VectorXd& out) {
                                           problem.residuals(full(others, pinned), out);
                                       },
                                       problem.values};
        // Each pinned value refits the others from the best fit's values, not from the previous
        // pinned point.
        return minimizeLeastSquares(rest, start).chi2;
    };
    const auto edge = [&](double direction) {
        double inside = x[k], step = firstStep;
        for (;;) {
            // Steps grow by 1.5: firstStep, 1.5, 2.25 times it, and so on, clamped to the limits.
            const double outside = std::clamp(inside + direction * step, limits.low, limits.high);
            if (chi2At(outside) > target) {
                double in = inside, out = outside;
                // Bisection keeps `in` at or below the target and `out` above it, with at most 40
                // halvings.
                for (int i = 0; i < 40 && std::fabs(out - in) > tolerance; ++i) {
                    const double middle = (in + out) / 2;
                    (chi2At(middle) > target ? out : in) = middle;
                }
                return (in + out) / 2;
            }
            // If a limit is reached while chi^2 is still within the target, the limit itself is
            // the edge.
            if (outside == limits.low || outside == limits.high) return outside;
            inside = outside;
            step *= 1.5;
        }
    };
    return {edge(-1), edge(1)};
}

} // namespace fringel
