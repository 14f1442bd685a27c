#include "fabric/least_squares.h"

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

} // namespace fringel
