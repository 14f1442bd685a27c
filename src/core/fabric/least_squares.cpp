#include "fabric/least_squares.h"

#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>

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
    const Eigen::MatrixXd normal = jacobian.transpose() * jacobian;
    return normal.inverse() * scale;
}

} // namespace fringel
