#include "fabric/mesh_fit.h"

#include "base/errors.h"
#include "base/number_text.h"
#include "fabric/grating_period.h"
#include "fabric/least_squares.h"
#include "photometry/lattice.h"
#include "photometry/order_overlay.h"
#include "trapez/trapezium_model.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace fringel {

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// One order the fit uses: the model's indices (i along b0, j along a0) and what is weighed:
// its energy, or its ratio when the table has no energies.
struct KeptOrder {
    double i = 0;
    double j = 0;
    double value = 0;
    double sigma = 0;
    std::size_t row = 0;
};

bool isHalf(double v) {
    return v != std::round(v);
}

// The residuals (model - measured) / sigma of the orders for x = (d / b0, angle in radians,
// the zero order's energy over `scale`): an order's energy is the zero order's times its ratio
// in the model. Outside the shapes the model allows (a wire thicker than the projected period,
// an angle beyond 85 degrees, no light) every residual is large, so the solver steps back.
struct Residuals {
    const std::vector<KeptOrder>* orders = nullptr;
    std::vector<std::size_t> draw; // the orders used, by index (with repeats in a bootstrap)
    double scale = 1;              // the largest value kept

    int values() const { return static_cast<int>(draw.size()); }

    void operator()(const Eigen::VectorXd& x, Eigen::VectorXd& out) const {
        const double d = x[0], angle = x[1], zero = x[2] * scale;
        const bool allowed =
            d > 1e-4 && std::fabs(angle) < 85 * kDegree && d < std::cos(angle) - 1e-4 && x[2] > 0;
        for (std::size_t k = 0; k < draw.size(); ++k) {
            const KeptOrder& o = (*orders)[draw[k]];
            out[static_cast<Eigen::Index>(k)] =
                allowed ? (zero * meshOrderRatio(d, angle, o.i, o.j) - o.value) / o.sigma : 1e3;
        }
    }

    // The zero order's energy over `scale` that fits best for a shape: linear in it.
    double bestZero(double d, double angle) const {
        double fy = 0, ff = 0;
        for (const std::size_t k : draw) {
            const KeptOrder& o = (*orders)[k];
            const double f = meshOrderRatio(d, angle, o.i, o.j), w = 1 / (o.sigma * o.sigma);
            fy += f * o.value * w;
            ff += f * f * w;
        }
        return ff > 0 ? fy / ff / scale : 0;
    }
};

LeastSquaresProblem problemOf(const Residuals& residuals) {
    return {[&residuals](const Eigen::VectorXd& x, Eigen::VectorXd& out) { residuals(x, out); },
            residuals.values()};
}

struct Solution {
    double d = 0;
    double angle = 0; // radians, at or above 0 (the pattern does not tell the sign)
    double zero = 0;  // the zero order's energy over the residuals' scale
    double chi2 = 0;
};

Solution solve(const Residuals& residuals, double d, double angle, double zero) {
    const LeastSquaresMinimum m =
        minimizeLeastSquares(problemOf(residuals), Eigen::Vector3d(d, angle, zero));
    return {m.x[0], std::fabs(m.x[1]), m.x[2], m.chi2};
}

// The fits from the most promising starts, best first. The model's ratios oscillate in both
// parameters, so chi^2 is first looked at on a grid over the shapes the model allows (steps of
// 0.05 in d / b0 and 5 degrees); the solver then starts from the grid's local minima, the
// lowest eight of them.
std::vector<Solution> solveFromGrid(const Residuals& residuals) {
    constexpr double kStepD = 0.05, kStepAngle = 5 * kDegree;
    constexpr int kDs = 18, kAngles = 15; // d from 0.025 to 0.875, angles from 0 to 70 degrees
    const auto cellD = [](int k) { return 0.025 + k * kStepD; };
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<double> chi2(kDs * kAngles, infinity);
    std::vector<double> zeros(kDs * kAngles, 0);
    Eigen::VectorXd r(residuals.values());
    Eigen::VectorXd x(3);
    for (int a = 0; a < kAngles; ++a)
        for (int k = 0; k < kDs; ++k) {
            const auto cell = static_cast<std::size_t>(a * kDs + k);
            const double d = cellD(k), angle = a * kStepAngle;
            if (!(d < std::cos(angle) - 0.01)) continue;
            zeros[cell] = residuals.bestZero(d, angle);
            x << d, angle, zeros[cell];
            residuals(x, r);
            chi2[cell] = r.squaredNorm();
        }
    std::vector<std::pair<double, int>> minima;
    for (int a = 0; a < kAngles; ++a)
        for (int k = 0; k < kDs; ++k) {
            const double here = chi2[static_cast<std::size_t>(a * kDs + k)];
            if (here == infinity) continue;
            bool lowest = true;
            for (int da = -1; da <= 1 && lowest; ++da)
                for (int dk = -1; dk <= 1; ++dk) {
                    const int na = a + da, nk = k + dk;
                    if ((da || dk) && na >= 0 && na < kAngles && nk >= 0 && nk < kDs &&
                        chi2[static_cast<std::size_t>(na * kDs + nk)] < here) {
                        lowest = false;
                        break;
                    }
                }
            if (lowest) minima.emplace_back(here, a * kDs + k);
        }
    std::sort(minima.begin(), minima.end());
    minima.resize(std::min<std::size_t>(minima.size(), 8));
    std::vector<Solution> found;
    for (const auto& [value, cell] : minima)
        found.push_back(solve(residuals, cellD(cell % kDs), (cell / kDs) * kStepAngle,
                              zeros[static_cast<std::size_t>(cell)]));
    std::sort(found.begin(), found.end(),
              [](const Solution& p, const Solution& q) { return p.chi2 < q.chi2; });
    return found;
}

Interval percentiles(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const auto at = [&](double share) {
        const double place = share * static_cast<double>(values.size() - 1);
        const auto low = static_cast<std::size_t>(std::floor(place));
        const std::size_t high = std::min(low + 1, values.size() - 1);
        return values[low] + (place - static_cast<double>(low)) * (values[high] - values[low]);
    };
    return {at(0.025), at(0.975)};
}

std::string fixed(double v, int digits) {
    return formatGeneral(v, digits, '.');
}

// The measured lattice's axes: which table index runs along b0 (the shorter spacing), and the
// inclination and skew the axes show.
struct LatticeAxes {
    Lattice lattice;
    double lengthRatio = 1; // |a| / |b|
    bool firstIndexIsN = false;
    double angleDegrees = 0;
    double skewDegrees = 0;
};
LatticeAxes latticeAxes(const Lattice& lattice) {
    LatticeAxes axes;
    axes.lattice = lattice;
    const double lengthA = std::hypot(lattice.a.x, lattice.a.y);
    const double lengthB = std::hypot(lattice.b.x, lattice.b.y);
    axes.lengthRatio = lengthA / lengthB;
    axes.firstIndexIsN = lengthB < lengthA;
    axes.angleDegrees =
        std::acos(std::min(lengthA, lengthB) / std::max(lengthA, lengthB)) / kDegree;
    const double dot = lattice.a.x * lattice.b.x + lattice.a.y * lattice.b.y;
    axes.skewDegrees = std::acos(std::clamp(dot / (lengthA * lengthB), -1.0, 1.0)) / kDegree - 90;
    return axes;
}

// The orders the fit uses, with the model's indices: the zero order among them when it is
// unflagged and measured with a sigma.
std::vector<KeptOrder> keptOrders(const std::vector<OrderRow>& rows,
                                  const MeshFitSettings& settings, bool energies,
                                  bool firstIndexIsN) {
    std::vector<KeptOrder> kept;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const OrderRow& row = rows[r];
        const auto [value, sigma] = weighedOf(row, energies);
        if (isHalf(row.m) != isHalf(row.n)) continue;
        // The fits take the zero order's energy as a parameter: its flag on a row is no fault.
        if (!settings.includeFlagged && (row.flags & ~kFlagZeroSaturated) != 0) continue;
        if (!std::isfinite(value) || !(sigma > 0) || !std::isfinite(sigma)) continue;
        const bool zero = row.m == 0 && row.n == 0;
        if (!zero && !(value > settings.minSignificance * sigma)) continue;
        kept.push_back(
            {firstIndexIsN ? row.n : row.m, firstIndexIsN ? row.m : row.n, value, sigma, r});
    }
    return kept;
}

// The orders drawn again with repeats, each draw fitted from the best fit: the 95 % intervals
// of both parameters.
void bootstrap(const Residuals& residuals, const Solution& best, const MeshFitSettings& settings,
               MeshFit& fit) {
    std::mt19937 random(settings.seed);
    std::uniform_int_distribution<std::size_t> pick(0, residuals.draw.size() - 1);
    std::vector<double> ds, angles;
    Residuals draw = residuals;
    for (int b = 0; b < settings.bootstrapDraws; ++b) {
        for (std::size_t& k : draw.draw)
            k = pick(random);
        const Solution s = solve(draw, best.d, best.angle, best.zero);
        ds.push_back(s.d);
        angles.push_back(s.angle / kDegree);
    }
    fit.diameterToPeriodBootstrap = percentiles(ds);
    fit.angleBootstrap = percentiles(angles);
}

// What a careful reader should know of the fit: a poor fit and the orders that disagree most,
// intervals that disagree, a sheared lattice, inclinations that disagree, and another mesh
// that fits nearly as well. `sd` and `sa` are the parameters' standard deviations (the angle's
// in degrees).
void addWarnings(const std::vector<Solution>& solutions, double sd, double sa, MeshFit& fit) {
    const Solution& best = solutions.front();
    if (std::string poor = poorFitWarning(fit.chi2PerDof, fit.residuals); !poor.empty())
        fit.warnings.push_back(std::move(poor));
    const auto compare = [&](const char* name, Interval covarianceCi, Interval bootstrapCi) {
        const double a = covarianceCi.high - covarianceCi.low,
                     b = bootstrapCi.high - bootstrapCi.low;
        if (a > 0 && b > 0 && (b > 2 * a || a > 2 * b))
            fit.warnings.push_back(std::string("the bootstrap's 95 % interval of ") + name + " [" +
                                   fixed(bootstrapCi.low, 4) + ", " + fixed(bootstrapCi.high, 4) +
                                   "] differs from the covariance's [" +
                                   fixed(covarianceCi.low, 4) + ", " + fixed(covarianceCi.high, 4) +
                                   "]");
    };
    compare("the diameter to period", fit.diameterToPeriodCi, fit.diameterToPeriodBootstrap);
    compare("the angle", fit.angleCi, fit.angleBootstrap);
    if (std::fabs(fit.latticeSkewDegrees) > 2)
        fit.warnings.push_back(
            "the lattice's axes meet at " + fixed(90 + fit.latticeSkewDegrees, 3) +
            " degrees, not 90: a sheared mesh, which the model does not describe");
    // The spacings give the cosine; near 0 degrees a tiny difference of spacings is a large
    // angle, so the two are compared as cosines.
    const double cosineSpread =
        std::sin(best.angle) * (fit.angleCi.high - fit.angleCi.low) / 2 * kDegree;
    if (std::fabs(std::cos(fit.latticeAngleDegrees * kDegree) - std::cos(best.angle)) >
        std::max(0.005, 3 * cosineSpread))
        fit.warnings.push_back("the inclination from the ratios (" + fixed(fit.angleDegrees, 3) +
                               " degrees) and from the lattice's spacings (" +
                               fixed(fit.latticeAngleDegrees, 3) + " degrees) disagree");
    for (std::size_t k = 1; k < solutions.size(); ++k) {
        const Solution& s = solutions[k];
        if (s.chi2 > best.chi2 + 1) break;
        if (std::fabs(s.d - best.d) > 3 * sd ||
            std::fabs(s.angle - best.angle) / kDegree > 3 * sa) {
            fit.warnings.push_back("another mesh fits nearly as well: diameter to period " +
                                   fixed(s.d, 4) + ", angle " + fixed(s.angle / kDegree, 4) +
                                   " degrees (chi^2 " + fixed(s.chi2, 4) + " against " +
                                   fixed(best.chi2, 4) + ")");
            break;
        }
    }
}

} // namespace

std::string meshFitSettingsRefusal(const MeshFitSettings& settings) {
    if (!(settings.minSignificance >= 0) || !std::isfinite(settings.minSignificance))
        return "the least significance of an order kept, " + fixed(settings.minSignificance, 6) +
               " sigma, is not a number 0 or more";
    if (const auto& g = settings.geometry)
        for (const double v : {g->wavelengthNm, g->distanceMm, g->pixelUm})
            if (!(v > 0) || !std::isfinite(v))
                return "the set-up's wavelength, distance and pixel pitch must be numbers above "
                       "0, not " +
                       fixed(v, 6);
    if (settings.bootstrapDraws < 0) return "the bootstrap needs 0 draws or more";
    return {};
}

std::optional<MeshFit> fitMesh(const std::vector<OrderRow>& rows, const MeshFitSettings& settings,
                               std::string& why) {
    if (const std::string refusal = meshFitSettingsRefusal(settings); !refusal.empty())
        throw FringelError("Cannot fit the mesh: " + refusal);
    // Energies when the table has them, else the ratios to the zero order.
    const bool energies = tableHasEnergies(rows);
    // The lattice of the measured positions: which table index runs along b0.
    std::vector<IndexedPoint> positions;
    for (const OrderRow& row : rows)
        if (const Weighed w = weighedOf(row, energies);
            !(row.flags & (kFlagFitFailed | kFlagAnnulusEdge | kFlagApertureEdge)) &&
            std::isfinite(row.x) && std::isfinite(row.y) && std::isfinite(w.value) &&
            w.value > settings.minSignificance * w.sigma) {
            if (const std::string problem = orderNumbersProblem(row, true); !problem.empty()) {
                why = problem;
                return std::nullopt;
            }
            positions.push_back({row.m, row.n, row.x, row.y});
        }
    const std::optional<Lattice> lattice = latticeThrough(positions);
    if (!lattice) {
        why = "the positions of the " + std::to_string(positions.size()) +
              " detected orders give no lattice";
        return std::nullopt;
    }
    const LatticeAxes axes = latticeAxes(*lattice);
    MeshFit fit;
    fit.firstIndexIsN = axes.firstIndexIsN;
    fit.latticeAngleDegrees = axes.angleDegrees;
    fit.latticeSkewDegrees = axes.skewDegrees;

    std::vector<KeptOrder> kept = keptOrders(rows, settings, energies, fit.firstIndexIsN);
    double scale = 0;
    if (std::string problem =
            weighedOrdersProblem(rows, kept, energies ? "energy" : "ratio", scale);
        !problem.empty()) {
        why = std::move(problem);
        return std::nullopt;
    }
    if (kept.size() < 4) {
        why = "only " + std::to_string(kept.size()) + " orders are kept (unflagged, " +
              (energies ? "energy" : "ratio") + " above " + fixed(settings.minSignificance, 6) +
              " sigma); the fit needs at least 4";
        return std::nullopt;
    }
    Residuals residuals;
    residuals.orders = &kept;
    residuals.scale = scale;
    for (std::size_t k = 0; k < kept.size(); ++k)
        residuals.draw.push_back(k);
    std::vector<Solution> solutions = solveFromGrid(residuals);
    // With spacings this close the axes could be either way round: the better fit decides.
    if (std::fabs(axes.lengthRatio - 1) < 0.02 && !solutions.empty()) {
        std::vector<KeptOrder> swapped = kept;
        for (KeptOrder& o : swapped)
            std::swap(o.i, o.j);
        Residuals other = residuals;
        other.orders = &swapped;
        const std::vector<Solution> alternatives = solveFromGrid(other);
        if (!alternatives.empty() && alternatives.front().chi2 < solutions.front().chi2) {
            kept = swapped;
            solutions = alternatives;
            fit.firstIndexIsN = !fit.firstIndexIsN;
        }
    }
    if (solutions.empty() || !std::isfinite(solutions.front().chi2)) {
        why = "no shape of the mesh gives a finite chi^2 for the " + std::to_string(kept.size()) +
              " orders kept";
        return std::nullopt;
    }
    const Solution best = solutions.front();
    fit.diameterToPeriod = best.d;
    fit.angleDegrees = best.angle / kDegree;
    fit.chi2 = best.chi2;
    fit.degreesOfFreedom = static_cast<int>(kept.size()) - 3;
    fit.chi2PerDof = fit.chi2 / std::max(fit.degreesOfFreedom, 1);

    // The covariance from the Jacobian at the best fit, scaled up when the scatter exceeds sigma.
    const Eigen::MatrixXd covariance =
        covarianceAt(problemOf(residuals), Eigen::Vector3d(best.d, best.angle, best.zero),
                     std::max(1.0, fit.chi2PerDof));
    const double sd = std::sqrt(std::max(covariance(0, 0), 0.0));
    const double sa = std::sqrt(std::max(covariance(1, 1), 0.0)) / kDegree;
    const double sz = std::sqrt(std::max(covariance(2, 2), 0.0)) * scale;
    fit.diameterToPeriodCi = {best.d - kZ95 * sd, best.d + kZ95 * sd};
    fit.angleCi = {fit.angleDegrees - kZ95 * sa, fit.angleDegrees + kZ95 * sa};
    fit.zeroOrderEnergy = best.zero * scale;
    fit.zeroOrderEnergyCi = {fit.zeroOrderEnergy - kZ95 * sz, fit.zeroOrderEnergy + kZ95 * sz};
    bootstrap(residuals, best, settings, fit);

    // Every order's residual, its measurement and the model as ratios to the fitted zero order.
    for (const KeptOrder& o : kept) {
        const OrderRow& row = rows[o.row];
        const double model = meshOrderRatio(best.d, best.angle, o.i, o.j);
        const double measured = o.value / fit.zeroOrderEnergy,
                     sigma = o.sigma / fit.zeroOrderEnergy;
        fit.residuals.push_back({row.m, row.n, measured, sigma, model, (measured - model) / sigma});
    }

    // The period from the geometry.
    if (settings.geometry) {
        std::vector<IndexedPoint> along = positions;
        if (fit.firstIndexIsN)
            for (IndexedPoint& p : along)
                std::swap(p.m, p.n);
        if (const auto period = periodFromPositions(along, lattice->origin, *settings.geometry)) {
            fit.periodUm = period->periodUm;
            fit.periodCi = Interval{period->periodUm - kZ95 * period->sigmaUm,
                                    period->periodUm + kZ95 * period->sigmaUm};
            fit.latticeAngleDegrees = period->angle / kDegree;
        } else {
            fit.warnings.push_back("the orders' positions give no period for this geometry");
        }
    }
    addWarnings(solutions, sd, sa, fit);
    if (std::string zero = zeroOrderWarning(rows, energies, fit.zeroOrderEnergy, sz); !zero.empty())
        fit.warnings.push_back(std::move(zero));
    return fit;
}

} // namespace fringel
