// What the fabric fits share: intervals and residuals as they report them, what they weigh of
// an order, the check that an order's numbers are ones a fit's sums can take, and the warnings
// both give.
#pragma once

#include "base/number_range.h"
#include "base/parameter.h"
#include "base/refusal.h"
#include "fabric/interval.h"
#include "photometry/lattice.h"
#include "photometry/order_table.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace fringel {

inline constexpr double kZ95 = 1.959963984540054; // the two-sided 95 % point of the normal

// The set-up that turns the orders' positions into the fabric's periods.
struct SetupGeometry {
    double wavelengthNm = 0;
    double distanceMm = 0; // from the fabric to the sensor
    double pixelUm = 0;    // the sensor's pixel pitch
};
// What a laboratory's set-up can have: lasers up to the far infrared, screens up to a
// kilometre, pixels up to a centimetre.
inline constexpr NumberRange kWavelengthNmRange{0, 1e5, true};
inline constexpr NumberRange kDistanceMmRange{0, 1e6, true};
inline constexpr NumberRange kPixelUmRange{0, 1e4, true};
// The least significance of an order a fit keeps, in sigma.
inline constexpr NumberRange kMinSignificanceRange{0, 1000};
inline constexpr NumberParameter kMinSignificanceParameter{
    "--min-sigma", "K", "keep orders whose ratio exceeds K sigma, {range}\n(default {default})",
    kMinSignificanceRange, 3};

struct OrderResidual {
    double m = 0; // as the table indexes the order
    double n = 0;
    double measured = 0;
    double sigma = 0;
    double model = 0;
    double sigmas = 0; // (measured - model) / sigma
};

// What a fit weighs for an order: its energy and sigma when the table has energies (a sigma
// above 0 anywhere), else its ratio to the zero order and that ratio's sigma.
struct Weighed {
    double value = 0;
    double sigma = 0;
};
bool tableHasEnergies(const std::vector<OrderRow>& rows);
Weighed weighedOf(const OrderRow& row, bool energies);

// An order a fabric fit weighs: its row in the table and what is weighed of it.
struct KeptOrder {
    std::size_t row = 0;
    double value = 0;
    double sigma = 0;
};

// Which orders a fabric fit weighs.
struct OrderSelection {
    // Keep orders whose value exceeds this many sigma.
    double minSignificance = kMinSignificanceParameter.initial;
    bool includeFlagged = false;
};

// Why a fit cannot select orders so, or "": minSignificance must be a finite number, 0 or more.
std::string orderSelectionRefusal(const OrderSelection& selection);

// The orders every fabric fit weighs, so their chi^2 compare: the whole orders and those with
// both indices half (no model has light where only one is half), unflagged unless
// `includeFlagged` ("zero-saturated" is no fault: the fits take the zero order's energy as a
// parameter), with a finite value and a sigma above 0; the zero order, and every other order
// whose value stands more than `minSignificance` sigma above 0.
std::vector<KeptOrder> keptOrders(const std::vector<OrderRow>& rows, bool energies,
                                  const OrderSelection& selection);

// "only 3 orders are kept (unflagged, energy above 3 sigma); the mesh's three parameters need
// at least 4"
std::string tooFewOrders(std::size_t kept, bool energies, const OrderSelection& selection,
                         const char* model, int parameters);

// The positions the fits place the lattice by: those of the orders measured where they were
// found (no failed centre, nothing at an edge) whose value stands more than `minSignificance`
// sigma above 0. Refused, naming the order, when one holds a position or indices outside any
// table.
Refusable<std::vector<IndexedPoint>> measuredPositions(const std::vector<OrderRow>& rows,
                                                       bool energies, double minSignificance);

// The lattice through measuredPositions, with them; refused when a position cannot be used or
// they give no lattice.
struct MeasuredLattice {
    std::vector<IndexedPoint> positions;
    Lattice lattice;
};
Refusable<MeasuredLattice> measuredLattice(const std::vector<OrderRow>& rows, bool energies,
                                           double minSignificance);

// The orders a fit weighs, ready: whether they are energies (else ratios), the orders kept,
// their largest value, and whether the X threads' orders run along the table's m.
struct OrdersToFit {
    bool energies = false;
    std::vector<KeptOrder> kept;
    double scale = 0;
    bool xIsM = true;
};

// keptOrders, weighedOrdersProblem, at least `parameters` + 1 of them, and measuredLattice,
// refused with the first one's sentence that fails; `model` names the model in the sentence
// ("weave").
Refusable<OrdersToFit> ordersToFit(const std::vector<OrderRow>& rows,
                                   const OrderSelection& selection, const char* model,
                                   int parameters);

// Whether the X threads (those across the picture's x axis) are the ones whose orders run along
// the table's m: the lattice vector of m lies closer to the picture's x axis than the one of n.
bool xThreadsRunAlongM(const Lattice& lattice);

// Why a fit cannot use the numbers of `row`, or "". The indices must be whole or half within
// the table's range and, when `position` is set, the position within the largest picture.
std::string orderNumbersProblem(const OrderRow& row, bool position);

// The same, and the value weighed with `sigma` must keep its residual (model - value) / sigma
// far from overflowing when squared and summed, the model being at most `scale`: a hand-edited
// table may say 1e308 or a sigma of 1e-310. `what` names the value ("ratio", "energy").
std::string weighedValueProblem(const OrderRow& row, const char* what, double value, double sigma,
                                double scale);

// The same for every order a fit keeps (each with its `row`, `value` and `sigma`): first each
// on its own, so the order at fault is the one named, then against the largest value of them
// all, which the model may reach. Sets `scale` to that largest value.
template <class Order>
std::string weighedOrdersProblem(const std::vector<OrderRow>& rows,
                                 const std::vector<Order>& orders, const char* what,
                                 double& scale) {
    scale = 0;
    for (const Order& o : orders) {
        if (std::string problem = weighedValueProblem(rows[o.row], what, o.value, o.sigma, 0);
            !problem.empty())
            return problem;
        scale = std::max(scale, std::fabs(o.value));
    }
    for (const Order& o : orders)
        if (std::string problem = weighedValueProblem(rows[o.row], what, o.value, o.sigma, scale);
            !problem.empty())
            return problem;
    return {};
}

// When the table measures the zero order, and its energy is more than three sigma (of both) off
// the `fitted` one the other orders call for: "the zero order measures 166667, but the other
// orders call for 500000 (it is saturated)". Empty otherwise.
std::string zeroOrderWarning(const std::vector<OrderRow>& rows, bool energies, double fitted,
                             double fittedSigma);

// "poor fit: chi^2 per degree of freedom is 55.2; the orders that disagree most: (1,0) 9.1
// sigma, ...; the fabric may lie outside the family ...", naming the three residuals furthest
// out; empty when chi^2 per degree of freedom is 3 or less.
std::string poorFitWarning(double chi2PerDof, const std::vector<OrderResidual>& residuals);

} // namespace fringel
