#include "fabric/mesh_fit.h"

#include "base/errors.h"
#include "base/number_text.h"
#include "fabric/grating_period.h"
#include "fabric/least_squares.h"
#include "photometry/lattice.h"
#include "trapez/trapezium_model.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace fringel {

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// One order the fit uses: the model's indices (i along b0, j along a0) and what is weighed:
// its energy, or its ratio when the table has no energies.
struct MeshOrder {
    double i = 0;
    double j = 0;
    double value = 0;
    double sigma = 0;
    std::size_t row = 0;
};

// The parameters: d / b0, the angle in radians, the zero order's energy over the largest value
// kept and, for threads that wander, the square of their irregularity (as in the weave: the
// energies change to first order in the square; it may pass below 0 on the way and reads as 0
// there).
enum Parameter { kDiameter, kAngle, kZeroEnergy, kSquare };

// The model's ratio of order (i, j) with threads displaced by `square` (relative to their
// period, squared) in both directions.
double ratioOf(double d, double angle, double square, const MeshOrder& o) {
    const double ratio = meshOrderRatio(d, angle, o.i, o.j);
    if (square == 0) return ratio;
    const double twoPi = 2 * std::numbers::pi;
    return ratio * std::exp(-twoPi * twoPi * square * (o.i * o.i + o.j * o.j));
}

// The residuals (model - measured) / sigma of the orders for the parameters x (three, or four
// with the irregularity). Outside the shapes the model allows (a wire thicker than the
// projected period, an angle beyond 85 degrees, no light) every residual is large, so the
// solver steps back.
struct Residuals {
    const std::vector<MeshOrder>* orders = nullptr;
    std::vector<std::size_t> draw; // the orders used, by index (with repeats in a bootstrap)
    double scale = 1;              // the largest value kept

    int values() const { return static_cast<int>(draw.size()); }

    void operator()(const Eigen::VectorXd& x, Eigen::VectorXd& out) const {
        const double d = x[kDiameter], angle = x[kAngle], zero = x[kZeroEnergy] * scale;
        const double square = x.size() > kSquare ? x[kSquare] : 0;
        const bool allowed = d > 1e-4 && std::fabs(angle) < 85 * kDegree &&
                             d < std::cos(angle) - 1e-4 && x[kZeroEnergy] > 0;
        for (std::size_t k = 0; k < draw.size(); ++k) {
            const MeshOrder& o = (*orders)[draw[k]];
            out[static_cast<Eigen::Index>(k)] =
                allowed ? (zero * ratioOf(d, angle, square, o) - o.value) / o.sigma : 1e3;
        }
    }

    // The zero order's energy over `scale` that fits best for a shape: linear in it.
    double bestZero(double d, double angle, double square) const {
        double fy = 0, ff = 0;
        for (const std::size_t k : draw) {
            const MeshOrder& o = (*orders)[k];
            const double f = ratioOf(d, angle, square, o), w = 1 / (o.sigma * o.sigma);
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
    Eigen::VectorXd x; // the angle at or above 0 (the pattern does not tell the sign)
    double chi2 = 0;

    double d() const { return x[kDiameter]; }
    double angle() const { return x[kAngle]; }
    double zero() const { return x[kZeroEnergy]; }
    double square() const { return x.size() > kSquare ? x[kSquare] : 0; }
};

Solution solve(const Residuals& residuals, const Eigen::VectorXd& start) {
    LeastSquaresMinimum m = minimizeLeastSquares(problemOf(residuals), start);
    m.x[kAngle] = std::fabs(m.x[kAngle]);
    return {m.x, m.chi2};
}

// The fits from the most promising starts, best first. The model's ratios oscillate in both
// shape parameters, so chi^2 is first looked at on a grid over the shapes the model allows
// (steps of 0.05 in d / b0 and 5 degrees; for wandering threads also at irregularities of 2 and
// 4 % of the period); the solver then starts from the grid's local minima, the lowest eight.
std::vector<Solution> solveFromGrid(const Residuals& residuals, bool irregular) {
    constexpr double kStepD = 0.05, kStepAngle = 5 * kDegree;
    constexpr int kDs = 18, kAngles = 15; // d from 0.025 to 0.875, angles from 0 to 70 degrees
    const auto cellD = [](int k) { return 0.025 + k * kStepD; };
    const std::vector<double> squares =
        irregular ? std::vector<double>{0, 0.02 * 0.02, 0.04 * 0.04} : std::vector<double>{0};
    const double infinity = std::numeric_limits<double>::infinity();
    const Eigen::Index parameters = irregular ? 4 : 3;
    Eigen::VectorXd r(residuals.values());
    std::vector<std::pair<double, Eigen::VectorXd>> minima;
    for (const double square : squares) {
        std::vector<double> chi2(kDs * kAngles, infinity);
        std::vector<Eigen::VectorXd> starts(kDs * kAngles);
        for (int a = 0; a < kAngles; ++a)
            for (int k = 0; k < kDs; ++k) {
                const auto cell = static_cast<std::size_t>(a * kDs + k);
                const double d = cellD(k), angle = a * kStepAngle;
                if (!(d < std::cos(angle) - 0.01)) continue;
                Eigen::VectorXd& x = starts[cell];
                x.resize(parameters);
                x[kDiameter] = d;
                x[kAngle] = angle;
                x[kZeroEnergy] = residuals.bestZero(d, angle, square);
                if (irregular) x[kSquare] = square;
                residuals(x, r);
                chi2[cell] = r.squaredNorm();
            }
        for (int a = 0; a < kAngles; ++a)
            for (int k = 0; k < kDs; ++k) {
                const auto cell = static_cast<std::size_t>(a * kDs + k);
                if (chi2[cell] == infinity) continue;
                bool lowest = true;
                for (int da = -1; da <= 1 && lowest; ++da)
                    for (int dk = -1; dk <= 1; ++dk) {
                        const int na = a + da, nk = k + dk;
                        if ((da || dk) && na >= 0 && na < kAngles && nk >= 0 && nk < kDs &&
                            chi2[static_cast<std::size_t>(na * kDs + nk)] < chi2[cell]) {
                            lowest = false;
                            break;
                        }
                    }
                if (lowest) minima.emplace_back(chi2[cell], starts[cell]);
            }
    }
    std::sort(minima.begin(), minima.end(),
              [](const auto& p, const auto& q) { return p.first < q.first; });
    minima.resize(std::min<std::size_t>(minima.size(), 8));
    std::vector<Solution> found;
    for (const auto& [value, start] : minima)
        found.push_back(solve(residuals, start));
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

// The orders the fit uses, with the model's indices.
std::vector<MeshOrder> meshOrders(const std::vector<KeptOrder>& kept,
                                  const std::vector<OrderRow>& rows, bool firstIndexIsN) {
    std::vector<MeshOrder> orders;
    for (const KeptOrder& k : kept) {
        const OrderRow& row = rows[k.row];
        orders.push_back({firstIndexIsN ? row.n : row.m, firstIndexIsN ? row.m : row.n, k.value,
                          k.sigma, k.row});
    }
    return orders;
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
        const Solution s = solve(draw, best.x);
        ds.push_back(s.d());
        angles.push_back(s.angle() / kDegree);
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
        std::sin(best.angle()) * (fit.angleCi.high - fit.angleCi.low) / 2 * kDegree;
    if (std::fabs(std::cos(fit.latticeAngleDegrees * kDegree) - std::cos(best.angle())) >
        std::max(0.005, 3 * cosineSpread))
        fit.warnings.push_back(
            "the inclination from the ratios (" + fixed(fit.angleDegrees, 3) +
            " degrees) and from the lattice's spacings (" + fixed(fit.latticeAngleDegrees, 3) +
            " degrees) disagree: an inclined mesh both dims the orders and draws them closer "
            "along the inclination, and here only the first is seen. Orders drawn equally "
            "spaced (a synthetic pattern), a sensor not square to the beam or a fabric "
            "stretched in the frame do this; check the set-up, and trust the ratios' angle "
            "only when the spacings agree");
    for (std::size_t k = 1; k < solutions.size(); ++k) {
        const Solution& s = solutions[k];
        if (s.chi2 > best.chi2 + 1) break;
        if (std::fabs(s.d() - best.d()) > 3 * sd ||
            std::fabs(s.angle() - best.angle()) / kDegree > 3 * sa) {
            fit.warnings.push_back("another mesh fits nearly as well: diameter to period " +
                                   fixed(s.d(), 4) + ", angle " + fixed(s.angle() / kDegree, 4) +
                                   " degrees (chi^2 " + fixed(s.chi2, 4) + " against " +
                                   fixed(best.chi2, 4) + ")");
            break;
        }
    }
}

// The angles next to the best fit's at which chi^2, the other parameters fitted again, stays
// within 1.96^2 x `scale` of the best fit's (radians, 0 or more); `sigma` is the covariance's
// for the angle (infinite where it has none). The steps start at a fraction of that sigma,
// where it has one, and end at a thousandth of a degree.
Interval angleIntervalByProfile(const Residuals& residuals, const Solution& best, double scale,
                                double sigma) {
    const double first =
        std::isfinite(sigma) ? std::clamp(sigma / 2, 1e-2 * kDegree, 0.5 * kDegree) : 0.1 * kDegree;
    return profileInterval(problemOf(residuals), best.x, kAngle, best.chi2, kZ95 * kZ95 * scale,
                           first, {0, 85 * kDegree}, 1e-3 * kDegree);
}

} // namespace

double meshOpenArea(double diameterToPeriod, double angle) {
    const double cosine = std::cos(angle);
    return (cosine - diameterToPeriod) * (1 - diameterToPeriod) / cosine;
}

std::string meshFitSettingsRefusal(const MeshFitSettings& settings) {
    if (std::string refusal = orderSelectionRefusal(settings.orders); !refusal.empty())
        return refusal;
    if (const auto& g = settings.geometry) {
        const struct {
            const char* what;
            double value;
            const NumberRange& range;
            const char* unit;
        } parts[] = {{"wavelength", g->wavelengthNm, kWavelengthNmRange, "nm"},
                     {"distance", g->distanceMm, kDistanceMmRange, "mm"},
                     {"pixel pitch", g->pixelUm, kPixelUmRange, "µm"}};
        for (const auto& part : parts)
            if (!part.range.contains(part.value))
                return std::string("the set-up's ") + part.what + " " +
                       formatGeneral(part.value, 6, '.') + " " + part.unit + " is out of range (" +
                       rangeText(part.range) + ")";
    }
    if (settings.bootstrapDraws < 0) return "the bootstrap needs 0 draws or more";
    return {};
}

Refusable<MeshFit> fitMesh(const std::vector<OrderRow>& rows, const MeshFitSettings& settings) {
    if (const std::string refusal = meshFitSettingsRefusal(settings); !refusal.empty())
        throw FringelError("Cannot fit the mesh: " + refusal);
    // Energies when the table has them, else the ratios to the zero order.
    const bool energies = tableHasEnergies(rows);
    // The lattice of the measured positions: which table index runs along b0.
    const Refusable<MeasuredLattice> measured =
        measuredLattice(rows, energies, settings.orders.minSignificance);
    if (!measured) return measured.refusal();
    const LatticeAxes axes = latticeAxes(measured->lattice);
    MeshFit fit;
    fit.firstIndexIsN = axes.firstIndexIsN;
    fit.latticeAngleDegrees = axes.angleDegrees;
    fit.latticeSkewDegrees = axes.skewDegrees;

    const std::vector<KeptOrder> kept = keptOrders(rows, energies, settings.orders);
    double scale = 0;
    if (std::string problem =
            weighedOrdersProblem(rows, kept, energies ? "energy" : "ratio", scale);
        !problem.empty())
        return Refusal{std::move(problem)};
    if (kept.size() < 4)
        return Refusal{tooFewOrders(kept.size(), energies, settings.orders, "mesh", 3)};
    std::vector<MeshOrder> orders = meshOrders(kept, rows, fit.firstIndexIsN);
    Residuals residuals;
    residuals.orders = &orders;
    residuals.scale = scale;
    for (std::size_t k = 0; k < orders.size(); ++k)
        residuals.draw.push_back(k);
    // Straight threads, and threads that wander when there are orders enough to tell: the
    // irregularity is kept where it lowers the BIC.
    const auto bic = [&](const std::vector<Solution>& found) {
        return found.empty() ? std::numeric_limits<double>::infinity()
                             : found.front().chi2 + static_cast<double>(found.front().x.size()) *
                                                        std::log(static_cast<double>(kept.size()));
    };
    const auto bestOf = [&](const Residuals& r) {
        std::vector<Solution> straight = solveFromGrid(r, false);
        if (kept.size() < 5) return straight;
        std::vector<Solution> wandering = solveFromGrid(r, true);
        return bic(wandering) < bic(straight) ? wandering : straight;
    };
    std::vector<Solution> solutions = bestOf(residuals);
    // With spacings this close the axes could be either way round: the better fit decides.
    if (std::fabs(axes.lengthRatio - 1) < 0.02 && !solutions.empty()) {
        std::vector<MeshOrder> swapped = orders;
        for (MeshOrder& o : swapped)
            std::swap(o.i, o.j);
        Residuals other = residuals;
        other.orders = &swapped;
        const std::vector<Solution> alternatives = bestOf(other);
        if (bic(alternatives) < bic(solutions)) {
            orders = swapped;
            solutions = alternatives;
            fit.firstIndexIsN = !fit.firstIndexIsN;
        }
    }
    if (solutions.empty() || !std::isfinite(solutions.front().chi2))
        return Refusal{"no shape of the mesh gives a finite chi^2 for the " +
                       std::to_string(kept.size()) + " orders kept"};
    const Solution best = solutions.front();
    const int parameters = static_cast<int>(best.x.size());
    fit.diameterToPeriod = best.d();
    fit.angleDegrees = best.angle() / kDegree;
    fit.irregular = parameters > kSquare;
    fit.irregularity = std::sqrt(std::max(best.square(), 0.0));
    fit.chi2 = best.chi2;
    fit.ordersUsed = static_cast<int>(kept.size());
    fit.degreesOfFreedom = fit.ordersUsed - parameters;
    fit.chi2PerDof = fit.chi2 / std::max(fit.degreesOfFreedom, 1);
    fit.bic = bic(solutions);

    // The covariance from the Jacobian at the best fit, scaled up when the scatter exceeds sigma.
    const Eigen::MatrixXd covariance =
        covarianceAt(problemOf(residuals), best.x, std::max(1.0, fit.chi2PerDof));
    const auto sigmaOf = [&](int k) { return std::sqrt(std::max(covariance(k, k), 0.0)); };
    const double sd = sigmaOf(kDiameter), sa = sigmaOf(kAngle) / kDegree,
                 sz = sigmaOf(kZeroEnergy) * scale;
    fit.diameterToPeriodCi = {best.d() - kZ95 * sd, best.d() + kZ95 * sd};
    fit.zeroOrderEnergy = best.zero() * scale;
    fit.zeroOrderEnergyCi = {fit.zeroOrderEnergy - kZ95 * sz, fit.zeroOrderEnergy + kZ95 * sz};
    if (fit.irregular) {
        // The square's interval, taken back through the square root (0 where it reaches below).
        const double q = std::max(best.square(), 0.0), half = kZ95 * sigmaOf(kSquare);
        fit.irregularityCi = {std::sqrt(std::max(q - half, 0.0)), std::sqrt(q + half)};
    }
    fit.openArea = meshOpenArea(best.d(), best.angle());
    // The ratios change with the square of the angle near 0, whose sign they do not tell, so
    // there a symmetric interval from the covariance misleads: the angle's interval is where
    // chi^2, the other parameters fitted again, stays within 1.96^2 of its least (scaled as
    // the covariance is), and the open area, which falls with both d and the angle, spans the
    // corners of their intervals.
    if (fit.angleDegrees - 2 * kZ95 * sa > 0) {
        fit.angleCi = {fit.angleDegrees - kZ95 * sa, fit.angleDegrees + kZ95 * sa};
        // The open area through its gradient in d and the angle.
        const double cosine = std::cos(best.angle()), sine = std::sin(best.angle());
        const double gd = -((1 - best.d()) + (cosine - best.d())) / cosine,
                     ga = -(1 - best.d()) * best.d() * sine / (cosine * cosine);
        const double openVariance = gd * gd * covariance(kDiameter, kDiameter) +
                                    2 * gd * ga * covariance(kDiameter, kAngle) +
                                    ga * ga * covariance(kAngle, kAngle);
        const double openHalf = kZ95 * std::sqrt(std::max(openVariance, 0.0));
        fit.openAreaCi = {fit.openArea - openHalf, fit.openArea + openHalf};
    } else {
        const Interval angle =
            angleIntervalByProfile(residuals, best, std::max(1.0, fit.chi2PerDof), sa * kDegree);
        fit.angleCi = {angle.low / kDegree, angle.high / kDegree};
        fit.openAreaCi = {meshOpenArea(fit.diameterToPeriodCi.high, angle.high),
                          meshOpenArea(fit.diameterToPeriodCi.low, angle.low)};
    }
    bootstrap(residuals, best, settings, fit);

    // Every order's residual, its measurement and the model as ratios to the fitted zero order.
    for (const MeshOrder& o : orders) {
        const OrderRow& row = rows[o.row];
        const double model = ratioOf(best.d(), best.angle(), best.square(), o);
        const double measured = o.value / fit.zeroOrderEnergy,
                     sigma = o.sigma / fit.zeroOrderEnergy;
        fit.residuals.push_back({row.m, row.n, measured, sigma, model, (measured - model) / sigma});
    }

    // The period from the geometry: b0 runs along the model's first index, a0 along its second.
    if (settings.geometry) {
        if (const auto periods = periodsFromPositions(measured->positions, measured->lattice.origin,
                                                      *settings.geometry)) {
            const double b0 = fit.firstIndexIsN ? periods->alongNUm : periods->alongMUm;
            const double a0 = fit.firstIndexIsN ? periods->alongMUm : periods->alongNUm;
            const double sigma = fit.firstIndexIsN ? periods->sigmaNUm : periods->sigmaMUm;
            fit.periodUm = b0;
            fit.periodCi = Interval{b0 - kZ95 * sigma, b0 + kZ95 * sigma};
            fit.latticeAngleDegrees = std::acos(std::min(1.0, a0 / b0)) / kDegree;
        } else {
            fit.warnings.push_back(kNoPeriodsWarning);
        }
    }
    addWarnings(solutions, sd, sa, fit);
    if (std::string zero = zeroOrderWarning(rows, energies, fit.zeroOrderEnergy, sz); !zero.empty())
        fit.warnings.push_back(std::move(zero));
    return fit;
}

} // namespace fringel
