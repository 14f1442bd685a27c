#include "fabric/opening_fit.h"

#include "base/errors.h"
#include "base/parallel.h"
#include "fabric/least_squares.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace fringel {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDegree = std::numbers::pi / 180;

// The parameters: both diameters, the slope, the zero order's energy over the largest value
// kept and, for threads that wander, the irregularities squared (the energies change to first
// order in the square; it may pass below 0 on the way and reads as 0 there).
enum Parameter { kWidth, kHeight, kSlope, kZeroEnergy, kSquareW, kSquareH };
constexpr int kStraightParameters = 4, kWanderingParameters = 6;

// One order the fit uses: its indices across the W and the H threads, and the measurement.
struct UsedOrder {
    double p = 0;
    double q = 0;
    double value = 0;
    double sigma = 0;
    std::size_t row = 0;
};

double squareOf(const Eigen::VectorXd& x, int k) {
    return x.size() > k ? x[k] : 0;
}

OpeningShape shapeOf(const Eigen::VectorXd& x, bool alternating) {
    return {x[kWidth],
            x[kHeight],
            std::fabs(x[kSlope]),
            alternating,
            squareOf(x, kSquareW),
            squareOf(x, kSquareH)};
}

// The residuals (model - measured) / sigma; outside the shapes the family holds every residual
// is large, so the solver steps back.
LeastSquaresProblem problemOf(const std::vector<UsedOrder>& orders, double scale,
                              bool alternating) {
    return {[&orders, scale, alternating](const Eigen::VectorXd& x, Eigen::VectorXd& out) {
                const bool inside =
                    openingShapeAllowed(x[kWidth], x[kHeight], x[kSlope]) && x[kZeroEnergy] > 0;
                const OpeningShape shape = shapeOf(x, alternating);
                const double zero = x[kZeroEnergy] * scale;
                for (std::size_t k = 0; k < orders.size(); ++k) {
                    const UsedOrder& o = orders[k];
                    out[static_cast<Eigen::Index>(k)] =
                        inside ? (zero * openingOrderRatio(shape, o.p, o.q) - o.value) / o.sigma
                               : 1e3;
                }
            },
            static_cast<int>(orders.size())};
}

// A start for the solver: the parameters, on which way round, and the chi^2 there.
struct Start {
    double chi2 = 0;
    bool widthAlongM = true;
    Eigen::VectorXd x;
};

// The grid's local minima of chi^2, each with the best zero energy for its shape (linear in it).
// The diameters run in steps of 0.05 from 0.05 to 0.9, the slope in six steps to 95 % of the
// largest the diameters allow, the irregularity of both directions alike at 0, 2 and 4 %.
std::vector<Start> gridMinima(const std::vector<UsedOrder>& orders, double scale, bool alternating,
                              bool widthAlongM) {
    constexpr int kDs = 18;
    constexpr double kShares[] = {0, 0.2, 0.4, 0.6, 0.8, 0.95};
    constexpr int kSlopes = std::size(kShares);
    constexpr double kIrregularities[] = {0, 0.02, 0.04};
    constexpr int kSquares = std::size(kIrregularities);
    const auto diameter = [](int k) { return 0.05 * (k + 1); };
    const int cells = kDs * kDs * kSlopes;
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<double> chi2(static_cast<std::size_t>(cells * kSquares), infinity);
    std::vector<double> zeros(chi2.size(), 0);
    // Each order's damping at each irregularity of the grid.
    std::vector<double> damping(orders.size() * kSquares);
    for (std::size_t k = 0; k < orders.size(); ++k)
        for (int s = 0; s < kSquares; ++s) {
            const double ks = kTwoPi * kIrregularities[s];
            damping[k * kSquares + static_cast<std::size_t>(s)] =
                std::exp(-ks * ks * (orders[k].p * orders[k].p + orders[k].q * orders[k].q));
        }
    parallelRows(0, cells, 64, [&](std::int64_t begin, std::int64_t end) {
        std::vector<double> coherent(orders.size());
        for (std::int64_t cell = begin; cell < end; ++cell) {
            const int w = static_cast<int>(cell / (kDs * kSlopes)),
                      h = static_cast<int>(cell / kSlopes % kDs),
                      t = static_cast<int>(cell % kSlopes);
            const double dw = diameter(w), dh = diameter(h);
            const double slope = kShares[t] * largestOpeningSlope(dw, dh);
            const OpeningShape shape{dw, dh, slope, alternating, 0, 0};
            for (std::size_t k = 0; k < orders.size(); ++k)
                coherent[k] = openingOrderRatio(shape, orders[k].p, orders[k].q);
            for (int s = 0; s < kSquares; ++s) {
                double fy = 0, ff = 0;
                for (std::size_t k = 0; k < orders.size(); ++k) {
                    const double f =
                        coherent[k] * damping[k * kSquares + static_cast<std::size_t>(s)];
                    const double w2 = 1 / (orders[k].sigma * orders[k].sigma);
                    fy += f * orders[k].value * w2;
                    ff += f * f * w2;
                }
                if (!(ff > 0)) continue;
                const double zero = fy / ff;
                double sum = 0;
                for (std::size_t k = 0; k < orders.size(); ++k) {
                    const double f =
                        coherent[k] * damping[k * kSquares + static_cast<std::size_t>(s)];
                    const double r = (zero * f - orders[k].value) / orders[k].sigma;
                    sum += r * r;
                }
                const auto at = static_cast<std::size_t>(s * cells + cell);
                chi2[at] = zero > 0 ? sum : infinity;
                zeros[at] = zero / scale;
            }
        }
    });
    std::vector<Start> minima;
    for (int s = 0; s < kSquares; ++s)
        for (int cell = 0; cell < cells; ++cell) {
            const double here = chi2[static_cast<std::size_t>(s * cells + cell)];
            if (!std::isfinite(here)) continue;
            const int w = cell / (kDs * kSlopes), h = cell / kSlopes % kDs, t = cell % kSlopes;
            bool lowest = true;
            for (int dw = -1; dw <= 1 && lowest; ++dw)
                for (int dh = -1; dh <= 1 && lowest; ++dh)
                    for (int dt = -1; dt <= 1 && lowest; ++dt) {
                        const int nw = w + dw, nh = h + dh, nt = t + dt;
                        if ((dw || dh || dt) && nw >= 0 && nw < kDs && nh >= 0 && nh < kDs &&
                            nt >= 0 && nt < kSlopes &&
                            chi2[static_cast<std::size_t>(s * cells + (nw * kDs + nh) * kSlopes +
                                                          nt)] < here)
                            lowest = false;
                    }
            if (!lowest) continue;
            Start start{here, widthAlongM, Eigen::VectorXd(kWanderingParameters)};
            const double dw = diameter(w), dh = diameter(h);
            const double square = kIrregularities[s] * kIrregularities[s];
            start.x << dw, dh, kShares[t] * largestOpeningSlope(dw, dh),
                zeros[static_cast<std::size_t>(s * cells + cell)], square, square;
            minima.push_back(std::move(start));
        }
    return minima;
}

// The orders by their indices across the W and the H threads.
std::vector<UsedOrder> usedOrders(const std::vector<KeptOrder>& kept,
                                  const std::vector<OrderRow>& rows, bool widthAlongM) {
    std::vector<UsedOrder> orders;
    for (const KeptOrder& k : kept) {
        const OrderRow& row = rows[k.row];
        orders.push_back(
            {widthAlongM ? row.m : row.n, widthAlongM ? row.n : row.m, k.value, k.sigma, k.row});
    }
    return orders;
}

struct Solution {
    LeastSquaresMinimum minimum;
    bool widthAlongM = true;
};

// The best fit over both ways round, from the eight lowest minima of their grids.
Solution bestFit(const std::vector<UsedOrder> (&orders)[2], double scale, bool alternating) {
    std::vector<Start> starts;
    for (const bool widthAlongM : {true, false}) {
        std::vector<Start> found =
            gridMinima(orders[widthAlongM ? 0 : 1], scale, alternating, widthAlongM);
        starts.insert(starts.end(), found.begin(), found.end());
    }
    std::sort(starts.begin(), starts.end(),
              [](const Start& a, const Start& b) { return a.chi2 < b.chi2; });
    starts.resize(std::min<std::size_t>(starts.size(), 8));
    Solution best{{Eigen::VectorXd(), std::numeric_limits<double>::infinity()}, true};
    for (const Start& start : starts) {
        const LeastSquaresMinimum m = minimizeLeastSquares(
            problemOf(orders[start.widthAlongM ? 0 : 1], scale, alternating), start.x, 2000);
        if (m.chi2 < best.minimum.chi2) best = {m, start.widthAlongM};
    }
    return best;
}

Interval around(double value, double half) {
    return {value - half, value + half};
}

} // namespace

Refusable<OpeningFit> fitOpenings(const std::vector<OrderRow>& rows,
                                  const OrderSelection& selection, bool alternating) {
    if (const std::string refusal = orderSelectionRefusal(selection); !refusal.empty())
        throw FringelError("Cannot fit the trapezium openings: " + refusal);
    const char* name = alternating ? "alternating trapezium" : "aligned trapezium";
    const Refusable<OrdersToFit> ready = ordersToFit(rows, selection, name, kWanderingParameters);
    if (!ready) return ready.refusal();
    const auto& [energies, kept, scale, xIsM] = *ready;

    const std::vector<UsedOrder> orders[2] = {usedOrders(kept, rows, true),
                                              usedOrders(kept, rows, false)};
    Solution best = bestFit(orders, scale, alternating);
    // Outside the family every residual is 1e3: a finite chi^2 that describes no fabric.
    const auto describesAFabric = [](const Eigen::VectorXd& x) {
        return x.size() > 0 && openingShapeAllowed(x[kWidth], x[kHeight], x[kSlope]) &&
               x[kZeroEnergy] > 0 && std::isfinite(x[kZeroEnergy]);
    };
    if (!std::isfinite(best.minimum.chi2) || !describesAFabric(best.minimum.x))
        return Refusal{std::string("no shape of the ") + name + " gives a finite chi^2 for the " +
                       std::to_string(kept.size()) + " orders kept"};
    const std::vector<UsedOrder>& used = orders[best.widthAlongM ? 0 : 1];
    const double logOrders = std::log(static_cast<double>(kept.size()));
    // Straight threads where they fit as well, for the parameters they save.
    {
        const LeastSquaresMinimum straight = minimizeLeastSquares(
            problemOf(used, scale, alternating), best.minimum.x.head(kStraightParameters), 2000);
        if (describesAFabric(straight.x) &&
            straight.chi2 + kStraightParameters * logOrders <
                best.minimum.chi2 + kWanderingParameters * logOrders)
            best.minimum = straight;
    }
    Eigen::VectorXd x = best.minimum.x;
    x[kSlope] = std::fabs(x[kSlope]);
    const int parameters = static_cast<int>(x.size());
    const LeastSquaresProblem problem = problemOf(used, scale, alternating);

    OpeningFit fit;
    fit.xIsM = xIsM;
    fit.parameters = parameters;
    fit.ordersUsed = static_cast<int>(kept.size());
    fit.chi2 = best.minimum.chi2;
    fit.degreesOfFreedom = fit.ordersUsed - parameters;
    fit.chi2PerDof = fit.chi2 / fit.degreesOfFreedom;
    fit.bic = fit.chi2 + parameters * logOrders;

    const double scaleOfCovariance = std::max(1.0, fit.chi2PerDof);
    const Eigen::MatrixXd covariance = covarianceAt(problem, x, scaleOfCovariance);
    const auto sigmaOf = [&](int k) { return std::sqrt(std::max(covariance(k, k), 0.0)); };
    FabricShape& shape = fit.shape;
    // The W threads are the X threads when both run along the same table index.
    const bool widthIsX = best.widthAlongM == xIsM;
    shape.slopeAcrossX = widthIsX;
    shape.alternating = alternating;
    shape.irregular = parameters > kSquareW;
    const Interval widthCi = around(x[kWidth], kZ95 * sigmaOf(kWidth));
    const Interval heightCi = around(x[kHeight], kZ95 * sigmaOf(kHeight));
    shape.diameterX = widthIsX ? x[kWidth] : x[kHeight];
    shape.diameterY = widthIsX ? x[kHeight] : x[kWidth];
    shape.diameterXCi = widthIsX ? widthCi : heightCi;
    shape.diameterYCi = widthIsX ? heightCi : widthCi;
    if (shape.irregular) {
        // The square's interval, taken back through the square root (0 where it reaches below).
        const auto root = [&](int k) {
            const double q = std::max(x[k], 0.0), half = kZ95 * sigmaOf(k);
            return Interval{std::sqrt(std::max(q - half, 0.0)), std::sqrt(q + half)};
        };
        const double w = std::sqrt(std::max(x[kSquareW], 0.0)),
                     h = std::sqrt(std::max(x[kSquareH], 0.0));
        shape.irregularityX = widthIsX ? w : h;
        shape.irregularityY = widthIsX ? h : w;
        shape.irregularityXCi = widthIsX ? root(kSquareW) : root(kSquareH);
        shape.irregularityYCi = widthIsX ? root(kSquareH) : root(kSquareW);
    }
    // The slope's ratios change with its square near 0, whose sign they do not tell: there
    // its interval is where chi^2, the others fitted again, stays within 1.96^2 of its least.
    shape.slope = x[kSlope];
    const double sc = sigmaOf(kSlope), largest = largestOpeningSlope(x[kWidth], x[kHeight]);
    const double dh = x[kHeight];
    const auto inclination = [dh](double slope) { return inclinationOfSlope(slope, dh) / kDegree; };
    shape.inclinationDegrees = inclination(shape.slope);
    if (std::isfinite(sc) && shape.slope - 2 * kZ95 * sc > 0) {
        shape.slopeCi = around(shape.slope, kZ95 * sc);
        // The inclination through its gradient in the slope and the H threads' diameter.
        const double t = shape.slope * (1 - dh) / dh, cos2 = 1 / (1 + t * t);
        const double gc = cos2 * (1 - dh) / dh / kDegree,
                     gh = -cos2 * shape.slope / (dh * dh) / kDegree;
        const double variance = gc * gc * covariance(kSlope, kSlope) +
                                2 * gc * gh * covariance(kSlope, kHeight) +
                                gh * gh * covariance(kHeight, kHeight);
        shape.inclinationCi =
            around(shape.inclinationDegrees, kZ95 * std::sqrt(std::max(variance, 0.0)));
    } else {
        const double first = std::isfinite(sc) && sc > 0 ? std::clamp(sc / 2, 1e-4, 0.05) : 0.01;
        shape.slopeCi = profileInterval(problem, x, kSlope, fit.chi2,
                                        kZ95 * kZ95 * scaleOfCovariance, first, {0, largest}, 1e-5);
        shape.inclinationCi = {inclination(shape.slopeCi.low), inclination(shape.slopeCi.high)};
    }
    shape.openArea = openingOpenArea(x[kWidth], x[kHeight]);
    const double gw = -(1 - x[kHeight]), gh = -(1 - x[kWidth]);
    const double openVariance = gw * gw * covariance(kWidth, kWidth) +
                                2 * gw * gh * covariance(kWidth, kHeight) +
                                gh * gh * covariance(kHeight, kHeight);
    shape.openAreaCi = around(shape.openArea, kZ95 * std::sqrt(std::max(openVariance, 0.0)));
    shape.zeroOrderEnergy = x[kZeroEnergy] * scale;
    const double sz = sigmaOf(kZeroEnergy) * scale;
    shape.zeroOrderEnergyCi = around(shape.zeroOrderEnergy, kZ95 * sz);

    // Every order's residual, its measurement and the model as ratios to the fitted zero order.
    const OpeningShape model = shapeOf(x, alternating);
    for (const UsedOrder& o : used) {
        const OrderRow& row = rows[o.row];
        const double ratio = openingOrderRatio(model, o.p, o.q);
        const double measuredRatio = o.value / shape.zeroOrderEnergy,
                     sigma = o.sigma / shape.zeroOrderEnergy;
        fit.residuals.push_back(
            {row.m, row.n, measuredRatio, sigma, ratio, (measuredRatio - ratio) / sigma});
    }
    if (std::string poor = poorFitWarning(fit.chi2PerDof, fit.residuals); !poor.empty())
        fit.warnings.push_back(std::move(poor));
    if (std::string zero = zeroOrderWarning(rows, energies, shape.zeroOrderEnergy, sz);
        !zero.empty())
        fit.warnings.push_back(std::move(zero));
    return fit;
}

} // namespace fringel
