// From measured orders to a fabric of trapezium openings (see opening_model.h): both diameters,
// the slope of the openings' sides and the irregularity of each thread direction, fitted to
// the orders' energies with the zero order's energy as a parameter, so a saturated or flagged
// zero order neither biases the fit nor stops it.
//
// One fit holds the alternation fixed: openings alternating like a chessboard (a plain weave,
// light at the half orders) or all leaning the same way (none there). Both ways round are
// tried: the openings' slope across the threads of the table's m or of its n. chi^2 is first
// looked at on a grid of shapes (both diameters in steps of 0.05, the slope in six steps to
// the largest the diameters allow, straight threads and threads wandering by 2 and 4 % of
// their period, the best zero energy of each, which is linear), then Levenberg-Marquardt runs
// from the grid's lowest local minima. The irregularities are kept where they lower the BIC.
// 95 % intervals come from the covariance, scaled by chi^2 per degree of freedom above 1; where
// the slope's interval would reach below 0 (the ratios change with its square there) it is
// where chi^2, the other parameters fitted again, stays within 1.96^2 of its least.
//
// X names the threads whose orders run along the lattice vector nearest the picture's x axis.
#pragma once

#include "base/refusal.h"
#include "fabric/fit_common.h"
#include "fabric/opening_model.h"
#include "photometry/order_table.h"

#include <string>
#include <vector>

namespace fringel {

// A fabric in the family's terms, by thread direction: what every model reports.
struct FabricShape {
    double diameterX = 0; // relative to the period
    double diameterY = 0;
    Interval diameterXCi; // 95 %
    Interval diameterYCi;
    double slope = 0; // c, in units of the periods
    Interval slopeCi;
    double inclinationDegrees = 0; // under the mesh's relation, tan = c (1 - d) / d
    Interval inclinationCi;
    bool slopeAcrossX = true; // the width that changes is across the X threads
    bool alternating = false;
    bool irregular = false; // the irregularities are parameters of the fit
    double irregularityX = 0;
    double irregularityY = 0;
    Interval irregularityXCi;
    Interval irregularityYCi;
    double openArea = 0;
    Interval openAreaCi;
    double zeroOrderEnergy = 0; // in the table's units (ratios: relative to the zero order)
    Interval zeroOrderEnergyCi;
};

struct OpeningFit {
    FabricShape shape;
    bool xIsM = true; // the X threads' orders run along the table's m
    int ordersUsed = 0;
    int parameters = 0;
    double chi2 = 0;
    int degreesOfFreedom = 0;
    double chi2PerDof = 0;
    double bic = 0;                       // chi^2 + parameters x ln(orders used)
    std::vector<OrderResidual> residuals; // as ratios to the fitted zero order
    std::vector<std::string> warnings;
};

// Refused when too few orders are kept, their positions give no lattice, or an order holds
// numbers the fit cannot weigh. A selection that orderSelectionRefusal refuses raises
// FringelError with its sentence.
Refusable<OpeningFit> fitOpenings(const std::vector<OrderRow>& rows,
                                  const OrderSelection& selection, bool alternating);

} // namespace fringel
