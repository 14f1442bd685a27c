// From measured orders to a woven fabric with threads of two kinds: the weave model (see
// weave_model.h) fitted to the orders' energies, with the zero order's energy as a parameter
// of the fit, so a saturated or flagged zero order neither biases the fit nor stops it.
//
// The parameters are the diameter-to-period ratio of the threads of each direction, the zero
// order's energy E0 and, where they lower the BIC, the irregularity of each direction; an order (m,
// n) has the energy E0 times its ratio in the model. They are fitted by weighted least squares
// (Levenberg-Marquardt from the best cells of a grid of diameters) to the orders keptOrders keeps,
// the same as the mesh fit's so that their chi^2 compare (where both indices are half the weave has
// no light). A table without energies (only ratios) is fitted on its ratios the same way. 95 %
// intervals come from the covariance, scaled by chi^2 per degree of freedom above 1; an
// irregularity is fitted as its square, whose interval is taken back through the square root.
//
// X names the threads whose orders run along the lattice vector closest to the picture's x
// axis (threads vertical in the picture), Y the others.
#pragma once

#include "base/refusal.h"
#include "fabric/fit_common.h"
#include "fabric/weave_model.h"
#include "photometry/order_table.h"

#include <optional>
#include <string>
#include <vector>

namespace fringel {

struct WeaveFit {
    WeaveShape shape;
    bool irregular = true; // the irregularities are parameters of the fit
    Interval diameterXCi;  // 95 %
    Interval diameterYCi;
    Interval irregularityXCi;
    Interval irregularityYCi;
    double zeroOrderEnergy = 0; // in the table's units (ratios: relative to the zero order)
    Interval zeroOrderEnergyCi;
    double openArea = 0; // the share of the fabric that transmits
    Interval openAreaCi;
    bool xIsM = true; // the X threads' orders run along the table's m
    int ordersUsed = 0;
    double chi2 = 0;
    int degreesOfFreedom = 0;
    double chi2PerDof = 0;
    double bic = 0;                       // chi^2 + parameters x ln(orders used)
    std::vector<OrderResidual> residuals; // as ratios to the fitted zero order, of every order used
    std::vector<std::string> warnings;
};

// Refused when too few orders are kept, their positions give no lattice, or an order holds
// numbers the fit cannot weigh. A selection that orderSelectionRefusal refuses raises
// FringelError with its sentence.
Refusable<WeaveFit> fitWeave(const std::vector<OrderRow>& rows, const OrderSelection& selection);

} // namespace fringel
