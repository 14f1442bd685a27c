/*
 * Checks an order table's numbers and picks the orders the fabric fits weigh, then words the
 * refusals and warnings those fits give. ordersToFit runs the steps in order: tableHasEnergies
 * chooses energies or ratios for the whole table, keptOrders filters the rows, and
 * weighedOrdersProblem (in the header) checks each kept value through weighedValueProblem and sets
 * the scale. It then checks the count against the model's parameters and places the lattice
 * through measuredLattice, which uses measuredPositions and orderNumbersProblem. The first failing
 * step's sentence becomes the Refusal, and the lattice only decides xIsM.
 */
#include "fabric/fit_common.h"

#include "base/number_text.h"
#include "image/bitmap.h"
#include "photometry/order_overlay.h"

#include <algorithm>
#include <cmath>

namespace fringel {

namespace {

// Squared, a residual at this bound is 1e200, so sums of many squares stay far below the largest
// double.
constexpr double kLargestWeighedResidual = 1e100;

std::string text(double v) {
    return formatGeneral(v, 6, '.');
}

} // namespace

std::string orderNumbersProblem(const OrderRow& row, bool position) {
    const auto index = [](double v) {
        // Doubling tests for whole or half: 1.5 gives 3, which rounds to itself, while 1.25 gives
        // 2.5, which does not; a NaN fails the fabs comparison.
        return std::fabs(v) <= kMaxOrderIndex && std::round(2 * v) == 2 * v;
    };
    if (!index(row.m) || !index(row.n))
        return "the order (" + text(row.m) + "," + text(row.n) +
               ") has an index that is not whole or half within " + std::to_string(kMaxOrderIndex) +
               " of 0";
    // Written as a negated "within" so that a NaN coordinate also counts as outside.
    if (position && !(std::fabs(row.x) <= kMaxBitmapSide && std::fabs(row.y) <= kMaxBitmapSide))
        return "the order " + orderLabel(row.m, row.n) + " lies at " + text(row.x) + "," +
               text(row.y) + ", outside any picture";
    return {};
}

bool tableHasEnergies(const std::vector<OrderRow>& rows) {
    // One row with a finite sigma above 0 switches every row to energies, so all orders of a table
    // are weighed alike.
    return std::any_of(rows.begin(), rows.end(), [](const OrderRow& r) {
        return r.energy.sigma > 0 && std::isfinite(r.energy.sigma);
    });
}

Weighed weighedOf(const OrderRow& row, bool energies) {
    return energies ? Weighed{row.energy.energy, row.energy.sigma}
                    : Weighed{row.ratio, row.ratioSigma};
}

std::string orderSelectionRefusal(const OrderSelection& selection) {
    if (!kMinSignificanceRange.contains(selection.minSignificance))
        return "the least significance of an order kept, " + text(selection.minSignificance) +
               " sigma, is not a number " + rangeText(kMinSignificanceRange);
    return {};
}

std::string tooFewOrders(std::size_t kept, bool energies, const OrderSelection& selection,
                         const char* model, int parameters) {
    static const char* const kWords[] = {"no", "one", "two", "three", "four", "five", "six"};
    // Counts 0 to 6 become words and others stay digits, e.g. 7 gives "7".
    const std::string count =
        parameters >= 0 && parameters <= 6 ? kWords[parameters] : std::to_string(parameters);
    return "only " + std::to_string(kept) + (kept == 1 ? " order is" : " orders are") +
           " kept (unflagged, " + (energies ? "energy" : "ratio") + " above " +
           text(selection.minSignificance) + " sigma); the " + model + "'s " + count +
           " parameters need at least " + std::to_string(parameters + 1);
}

std::vector<KeptOrder> keptOrders(const std::vector<OrderRow>& rows, bool energies,
                                  const OrderSelection& selection) {
    const double minSignificance = selection.minSignificance;
    const bool includeFlagged = selection.includeFlagged;
    // True for any index that is not whole; the test at 110 then drops mixed pairs such as (0.5,1)
    // but keeps (0.5,0.5).
    const auto half = [](double v) { return v != std::round(v); };
    std::vector<KeptOrder> kept;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const OrderRow& row = rows[r];
        const auto [value, sigma] = weighedOf(row, energies);
        if (half(row.m) != half(row.n)) continue;
        // Only the zero-saturated bit is ignored; any other flag bit drops the row unless flagged
        // rows are included.
        if (!includeFlagged && (row.flags & ~kFlagZeroSaturated) != 0) continue;
        // The negated comparison also drops a NaN sigma.
        if (!std::isfinite(value) || !(sigma > 0) || !std::isfinite(sigma)) continue;
        const bool zero = row.m == 0 && row.n == 0;
        // The zero order is kept at any significance. Others need value > K·sigma: with K 3 and
        // sigma 2 a value must exceed 6, so negative values never pass.
        if (!zero && !(value > minSignificance * sigma)) continue;
        // The row index is kept so that later checks can name the row's order.
        kept.push_back({r, value, sigma});
    }
    return kept;
}

Refusable<std::vector<IndexedPoint>> measuredPositions(const std::vector<OrderRow>& rows,
                                                       bool energies, double minSignificance) {
    std::vector<IndexedPoint> positions;
    for (const OrderRow& row : rows) {
        const Weighed w = weighedOf(row, energies);
        // Unlike keptOrders, this ignores includeFlagged and drops only rows whose centre or edges
        // failed. A saturated order still places the lattice, and the zero order also needs the
        // significance here.
        if ((row.flags & (kFlagFitFailed | kFlagAnnulusEdge | kFlagApertureEdge)) ||
            !std::isfinite(row.x) || !std::isfinite(row.y) || !std::isfinite(w.value) ||
            !(w.value > minSignificance * w.sigma))
            continue;
        // A bad index or position among the usable rows refuses the whole measurement instead of
        // skipping the row.
        if (std::string problem = orderNumbersProblem(row, true); !problem.empty())
            return Refusal{std::move(problem)};
        positions.push_back({row.m, row.n, row.x, row.y});
    }
    return positions;
}

Refusable<MeasuredLattice> measuredLattice(const std::vector<OrderRow>& rows, bool energies,
                                           double minSignificance) {
    Refusable<std::vector<IndexedPoint>> positions =
        measuredPositions(rows, energies, minSignificance);
    if (!positions) return positions.refusal();
    const std::optional<Lattice> lattice = latticeThrough(*positions);
    if (!lattice)
        return Refusal{"the positions of the " + std::to_string(positions->size()) +
                       " detected orders give no lattice"};
    return MeasuredLattice{std::move(*positions), *lattice};
}

Refusable<OrdersToFit> ordersToFit(const std::vector<OrderRow>& rows,
                                   const OrderSelection& selection, const char* model,
                                   int parameters) {
    OrdersToFit fit;
    // Energies when the table has them, else the ratios to the zero order.
    fit.energies = tableHasEnergies(rows);
    fit.kept = keptOrders(rows, fit.energies, selection);
    // This also sets fit.scale. It runs before the count check, so a value out of range is
    // reported ahead of too few orders.
    if (std::string problem =
            weighedOrdersProblem(rows, fit.kept, fit.energies ? "energy" : "ratio", fit.scale);
        !problem.empty())
        return Refusal{std::move(problem)};
    // With 3 parameters at least 4 orders are needed; 3 kept gives "only 3 orders are kept ...".
    if (fit.kept.size() <= static_cast<std::size_t>(parameters))
        return Refusal{tooFewOrders(fit.kept.size(), fit.energies, selection, model, parameters)};
    const Refusable<MeasuredLattice> measured =
        measuredLattice(rows, fit.energies, selection.minSignificance);
    if (!measured) return measured.refusal();
    fit.xIsM = xThreadsRunAlongM(measured->lattice);
    return fit;
}

bool xThreadsRunAlongM(const Lattice& lattice) {
    // Cross-multiplied cosines to the x axis avoid dividing by a zero length. For a=(3,1) and
    // b=(1,3), ax is 3√10 and bx is √10, so m is chosen; a tie also goes to m.
    const double ax = std::fabs(lattice.a.x) * std::hypot(lattice.b.x, lattice.b.y);
    const double bx = std::fabs(lattice.b.x) * std::hypot(lattice.a.x, lattice.a.y);
    return ax >= bx;
}

std::string zeroOrderWarning(const std::vector<OrderRow>& rows, bool energies, double fitted,
                             double fittedSigma) {
    // Ratios are taken to the zero order, so they give no zero-order energy to compare.
    if (!energies) return {};
    for (const OrderRow& row : rows)
        if (row.m == 0 && row.n == 0 && std::isfinite(row.energy.energy) && row.energy.sigma >= 0 &&
            std::fabs(row.energy.energy - fitted) > 3 * std::hypot(row.energy.sigma, fittedSigma))
            return "the zero order measures " + text(row.energy.energy) +
                   ", but the other orders call for " + text(fitted) +
                   (row.flags & kFlagSaturated ? " (it is saturated)"
                                               : " (is it saturated, or otherwise flagged?)");
    return {};
}

std::string poorFitWarning(double chi2PerDof, const std::vector<OrderResidual>& residuals) {
    // A NaN chi^2 also gives no warning.
    if (!(chi2PerDof > 3)) return {};
    std::vector<const OrderResidual*> worst;
    for (const OrderResidual& r : residuals)
        worst.push_back(&r);
    // Pointers are sorted by |sigmas| falling, so the residuals stay in place; fewer than three
    // residuals are all named.
    std::sort(worst.begin(), worst.end(), [](const OrderResidual* a, const OrderResidual* b) {
        return std::fabs(a->sigmas) > std::fabs(b->sigmas);
    });
    std::string warning = "poor fit: chi^2 per degree of freedom is " +
                          formatGeneral(chi2PerDof, 3, '.') + "; the orders that disagree most:";
    for (std::size_t k = 0; k < std::min<std::size_t>(3, worst.size()); ++k)
        warning += (k ? ", " : " ") + orderLabel(worst[k]->m, worst[k]->n) + " " +
                   formatGeneral(worst[k]->sigmas, 3, '.') + " sigma";
    return warning + "; the fabric may lie outside the family of trapezium openings the models "
                     "describe";
}

std::string weighedValueProblem(const OrderRow& row, const char* what, double value, double sigma,
                                double scale) {
    if (const std::string problem = orderNumbersProblem(row, false); !problem.empty())
        return problem;
    // (Each term apart: their sum may overflow where the quotients do not.)
    if (!(std::fabs(scale) / sigma + std::fabs(value) / sigma <= kLargestWeighedResidual))
        return "the order " + orderLabel(row.m, row.n) + " has the " + what + " " + text(value) +
               " with the sigma " + text(sigma) + ", beyond the range the fit can weigh (" + what +
               " / sigma up to " + text(kLargestWeighedResidual) + ")";
    return {};
}

} // namespace fringel
