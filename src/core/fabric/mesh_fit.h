// From measured orders to the fabric: the trapezium model of a woven mesh fitted to the
// energies of its diffraction orders, with confidence intervals.
//
// The model's ratios to the zero order depend on two numbers: the wire diameter relative to
// the period (d / b0) and the inclination of the openings. An order's energy is the zero
// order's energy times its ratio, and the zero order's energy is fitted with the two, so a
// saturated or flagged zero order neither biases the fit nor stops it. All three are fitted by
// weighted least squares (Eigen's Levenberg-Marquardt from a grid of starts, since the ratios
// are not monotonic in them) to the orders kept: by default every unflagged order ("zero-
// saturated" aside, which only says the ratio rests on the zero order) whose energy
// stands more than three sigma above 0, and the zero order when it is unflagged; the whole
// orders and those with both indices half (the model has no light where only one index is
// half). A table without energies is fitted on its ratios the same way. Threads that wander
// about their places (an r.m.s. displacement s of their period, in both directions alike) keep
// exp(-(2 pi s)^2 (i^2 + j^2)) of an order's energy: the fit carries s as a fourth parameter
// where that lowers the Bayesian information criterion, chi^2 + parameters x ln(orders).
//
// The 95 % intervals come from the covariance of the fit (scaled by chi^2 per degree of
// freedom when that is above 1) and are checked by a bootstrap over the orders. The lattice
// of the orders' positions gives the inclination a second time (cos = the ratio of its two
// spacings) and, with the set-up's geometry, the period itself through the grating equation
// for a flat sensor: an order (i, j) leaves at direction cosines (i lambda / b0,
// j lambda / a0), a0 = b0 cos(inclination), and lands where the sensor meets that ray.
//
// The model's first index counts along the period b0, whose orders lie closer together; the
// lattice vector of the shorter spacing is taken as that axis.
#pragma once

#include "base/refusal.h"
#include "fabric/fit_common.h"
#include "photometry/order_table.h"

#include <optional>
#include <string>
#include <vector>

namespace fringel {

struct MeshFitSettings {
    std::optional<SetupGeometry> geometry;
    OrderSelection orders;
    int bootstrapDraws = 200;
    unsigned seed = 1; // of the bootstrap's draws, so a fit repeats exactly
};

struct MeshFit {
    double diameterToPeriod = 0;
    double angleDegrees = 0;
    Interval diameterToPeriodCi; // 95 %, from the covariance
    Interval angleCi;
    Interval diameterToPeriodBootstrap; // 95 %, the 2.5th to 97.5th percentile
    Interval angleBootstrap;
    bool irregular = false;  // the threads' irregularity is a parameter of the fit
    double irregularity = 0; // r.m.s. displacement of a thread relative to its period
    Interval irregularityCi; // 95 %, when irregular
    double openArea = 0;     // the share of the fabric that transmits
    Interval openAreaCi;
    double zeroOrderEnergy = 0; // fitted; in the table's units (ratios: relative to its (0, 0))
    Interval zeroOrderEnergyCi;
    std::optional<double> periodUm; // b0, with the geometry
    std::optional<Interval> periodCi;
    int ordersUsed = 0;
    double chi2 = 0;
    int degreesOfFreedom = 0;
    double chi2PerDof = 0;
    double bic = 0;                       // chi^2 + parameters x ln(orders used)
    std::vector<OrderResidual> residuals; // of every order kept
    double latticeAngleDegrees = 0;       // the inclination from the lattice's spacings
    double latticeSkewDegrees = 0;        // the angle between its axes less 90
    bool firstIndexIsN = false;           // the model's i counts the table's n
    std::vector<std::string> warnings;
};

// The share of the mesh's area that transmits: an opening of (a0 - d) x (b0 - d) in each cell
// of b0 x a0, a0 = b0 cos(angle), with the diameter d relative to b0.
double meshOpenArea(double diameterToPeriod, double angle);

// Why the settings cannot fit a mesh, or "" when they can: an order selection that
// orderSelectionRefusal accepts; a geometry of finite numbers above 0; bootstrapDraws 0 or more.
std::string meshFitSettingsRefusal(const MeshFitSettings& settings);

// Refused when too few orders are kept, their positions give no lattice, or an order holds
// numbers the fit's sums cannot take (the sentence names it). Settings that
// meshFitSettingsRefusal refuses raise FringelError with its sentence.
Refusable<MeshFit> fitMesh(const std::vector<OrderRow>& rows, const MeshFitSettings& settings);

} // namespace fringel
