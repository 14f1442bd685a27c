#include "fabric/weave_fit.h"

#include "base/errors.h"
#include "fabric/least_squares.h"
#include "photometry/lattice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace fringel {

namespace {

// The parameters: both diameters, the zero order's energy over the largest energy kept and,
// for threads that wander, both irregularities squared (the energies change to first order in
// the square, not in the irregularity, near straight threads; the square may pass below 0 on
// the way, and reads as 0 there).
enum Parameter { kDiameterX, kDiameterY, kZeroEnergy, kSquareX, kSquareY, kParameters };
constexpr int kStraightParameters = kSquareX;

double squareOf(const Eigen::VectorXd& p, int k) {
    return p.size() > k ? p[k] : 0;
}

// One order the fit uses: its indices along the X and the Y threads, and the measurement.
struct UsedOrder {
    double kx = 0;
    double ky = 0;
    double value = 0;
    double sigma = 0;
    std::size_t row = 0;
};

WeaveShape shapeOf(const Eigen::VectorXd& p) {
    return {p[kDiameterX], p[kDiameterY], std::sqrt(std::max(squareOf(p, kSquareX), 0.0)),
            std::sqrt(std::max(squareOf(p, kSquareY), 0.0))};
}

// Diameters outside (0, 1) describe no fabric: every residual is large there, so the solver
// steps back.
bool allowed(const Eigen::VectorXd& p) {
    const auto within = [](double d) { return d > 1e-4 && d < 1 - 1e-4; };
    return within(p[kDiameterX]) && within(p[kDiameterY]) && p[kZeroEnergy] > 0;
}

LeastSquaresProblem problemOf(const std::vector<UsedOrder>& orders, double scale) {
    return {[&orders, scale](const Eigen::VectorXd& p, Eigen::VectorXd& out) {
                const bool inside = allowed(p);
                for (std::size_t k = 0; k < orders.size(); ++k) {
                    const UsedOrder& o = orders[k];
                    const double model = p[kZeroEnergy] * scale *
                                         weaveOrderRatioBySquares(
                                             p[kDiameterX], p[kDiameterY], squareOf(p, kSquareX),
                                             squareOf(p, kSquareY), o.kx, o.ky);
                    out[static_cast<Eigen::Index>(k)] = inside ? (model - o.value) / o.sigma : 1e3;
                }
            },
            static_cast<int>(orders.size())};
}

// The zero order's energy that fits the orders best for a shape: linear in it.
double bestZeroEnergy(const std::vector<UsedOrder>& orders, const WeaveShape& shape) {
    double fy = 0, ff = 0;
    for (const UsedOrder& o : orders) {
        const double f = weaveOrderRatio(shape, o.kx, o.ky);
        fy += f * o.value / (o.sigma * o.sigma);
        ff += f * f / (o.sigma * o.sigma);
    }
    return ff > 0 ? fy / ff : 0;
}

// The fits from the most promising starts, best first: chi^2 on a grid of both diameters
// (steps of 0.05, straight threads, the best zero energy for each), then the solver from the
// grid's six lowest local minima.
std::vector<LeastSquaresMinimum> solveFromGrid(const std::vector<UsedOrder>& orders, double scale) {
    constexpr int kCells = 18; // 0.05 to 0.9
    const auto diameter = [](int k) { return 0.05 * (k + 1); };
    const LeastSquaresProblem problem = problemOf(orders, scale);
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<double> chi2(kCells * kCells, infinity);
    std::vector<double> energy(kCells * kCells, 0);
    Eigen::VectorXd p(kParameters), r(problem.values);
    for (int i = 0; i < kCells; ++i)
        for (int j = 0; j < kCells; ++j) {
            const auto cell = static_cast<std::size_t>(i * kCells + j);
            energy[cell] = bestZeroEnergy(orders, {diameter(i), diameter(j), 0, 0}) / scale;
            p << diameter(i), diameter(j), energy[cell], 0, 0;
            if (!allowed(p)) continue;
            problem.residuals(p, r);
            chi2[cell] = r.squaredNorm();
        }
    std::vector<std::pair<double, int>> minima;
    for (int i = 0; i < kCells; ++i)
        for (int j = 0; j < kCells; ++j) {
            const double here = chi2[static_cast<std::size_t>(i * kCells + j)];
            if (!std::isfinite(here)) continue;
            bool lowest = true;
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    const int ni = i + di, nj = j + dj;
                    if ((di || dj) && ni >= 0 && ni < kCells && nj >= 0 && nj < kCells &&
                        chi2[static_cast<std::size_t>(ni * kCells + nj)] < here)
                        lowest = false;
                }
            if (lowest) minima.emplace_back(here, i * kCells + j);
        }
    std::sort(minima.begin(), minima.end());
    minima.resize(std::min<std::size_t>(minima.size(), 6));
    std::vector<LeastSquaresMinimum> found;
    for (const auto& [value, cell] : minima) {
        Eigen::VectorXd start(kParameters);
        start << diameter(cell / kCells), diameter(cell % kCells),
            energy[static_cast<std::size_t>(cell)], 0, 0;
        found.push_back(minimizeLeastSquares(problem, start, 2000));
    }
    std::sort(
        found.begin(), found.end(),
        [](const LeastSquaresMinimum& a, const LeastSquaresMinimum& b) { return a.chi2 < b.chi2; });
    return found;
}

} // namespace

Refusable<WeaveFit> fitWeave(const std::vector<OrderRow>& rows, const OrderSelection& selection) {
    if (const std::string refusal = orderSelectionRefusal(selection); !refusal.empty())
        throw FringelError("Cannot fit the weave: " + refusal);
    const Refusable<OrdersToFit> ready = ordersToFit(rows, selection, "weave", kParameters);
    if (!ready) return ready.refusal();
    const auto& [energies, kept, scale, xIsM] = *ready;
    // Each order by its indices along the X and the Y threads.
    std::vector<UsedOrder> orders;
    for (const KeptOrder& k : kept) {
        const OrderRow& row = rows[k.row];
        orders.push_back({xIsM ? row.m : row.n, xIsM ? row.n : row.m, k.value, k.sigma, k.row});
    }

    const std::vector<LeastSquaresMinimum> solutions = solveFromGrid(orders, scale);
    if (solutions.empty() || !std::isfinite(solutions.front().chi2))
        return Refusal{"no shape of the weave gives a finite chi^2 for the " +
                       std::to_string(orders.size()) + " orders kept"};
    // Straight threads where they fit as well, for the parameters they save.
    const double logOrders = std::log(static_cast<double>(orders.size()));
    LeastSquaresMinimum best = solutions.front();
    const LeastSquaresMinimum straight =
        minimizeLeastSquares(problemOf(orders, scale), best.x.head(kStraightParameters), 2000);
    if (straight.chi2 + int{kStraightParameters} * logOrders <
        best.chi2 + int{kParameters} * logOrders)
        best = straight;
    const Eigen::VectorXd& p = best.x;
    const int parameters = static_cast<int>(p.size());
    WeaveFit fit;
    fit.shape = shapeOf(p);
    fit.irregular = parameters > kSquareX;
    fit.xIsM = xIsM;
    fit.ordersUsed = static_cast<int>(orders.size());
    fit.chi2 = best.chi2;
    fit.degreesOfFreedom = fit.ordersUsed - parameters;
    fit.chi2PerDof = fit.chi2 / fit.degreesOfFreedom;
    fit.bic = fit.chi2 + parameters * logOrders;
    fit.zeroOrderEnergy = p[kZeroEnergy] * scale;
    fit.openArea = weaveOpenArea(fit.shape);

    const Eigen::MatrixXd covariance =
        covarianceAt(problemOf(orders, scale), p, std::max(1.0, fit.chi2PerDof));
    const auto spread = [&](int k) { return kZ95 * std::sqrt(std::max(covariance(k, k), 0.0)); };
    const auto around = [&](double value, double half) {
        return Interval{value - half, value + half};
    };
    fit.diameterXCi = around(p[kDiameterX], spread(kDiameterX));
    fit.diameterYCi = around(p[kDiameterY], spread(kDiameterY));
    // The square's interval, taken back through the square root (0 where it reaches below).
    const auto root = [&](int k) {
        const double q = std::max(p[k], 0.0);
        return Interval{std::sqrt(std::max(q - spread(k), 0.0)), std::sqrt(q + spread(k))};
    };
    if (fit.irregular) {
        fit.irregularityXCi = root(kSquareX);
        fit.irregularityYCi = root(kSquareY);
    }
    fit.zeroOrderEnergyCi = around(fit.zeroOrderEnergy, spread(kZeroEnergy) * scale);
    // The open area's variance through its gradient in both diameters.
    const double gx = -(1 - p[kDiameterY]), gy = -(1 - p[kDiameterX]);
    const double openVariance = gx * gx * covariance(kDiameterX, kDiameterX) +
                                2 * gx * gy * covariance(kDiameterX, kDiameterY) +
                                gy * gy * covariance(kDiameterY, kDiameterY);
    fit.openAreaCi = around(fit.openArea, kZ95 * std::sqrt(std::max(openVariance, 0.0)));

    // Every order's residual, its measurement and the model as ratios to the fitted zero order.
    for (const UsedOrder& o : orders) {
        const OrderRow& row = rows[o.row];
        const double model = weaveOrderRatio(fit.shape, o.kx, o.ky);
        const double measured = o.value / fit.zeroOrderEnergy,
                     sigma = o.sigma / fit.zeroOrderEnergy;
        fit.residuals.push_back({row.m, row.n, measured, sigma, model, (measured - model) / sigma});
    }
    if (std::string poor = poorFitWarning(fit.chi2PerDof, fit.residuals); !poor.empty())
        fit.warnings.push_back(std::move(poor));
    // The zero order as measured against the one the other orders call for: a saturated zero
    // order measures less.
    const double fittedSigma = (fit.zeroOrderEnergyCi.high - fit.zeroOrderEnergyCi.low) / 2 / kZ95;
    if (std::string zero = zeroOrderWarning(rows, energies, fit.zeroOrderEnergy, fittedSigma);
        !zero.empty())
        fit.warnings.push_back(std::move(zero));
    return fit;
}

} // namespace fringel
