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
// half). A table without energies is fitted on its ratios the same way.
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

#include "fabric/fit_common.h"
#include "photometry/order_table.h"

#include <optional>
#include <string>
#include <vector>

namespace fringel {

struct SetupGeometry {
    double wavelengthNm = 0;
    double distanceMm = 0; // from the fabric to the sensor
    double pixelUm = 0;    // the sensor's pixel pitch
};

struct MeshFitSettings {
    std::optional<SetupGeometry> geometry;
    double minSignificance = 3; // keep orders whose ratio exceeds this many sigma
    bool includeFlagged = false;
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
    double zeroOrderEnergy = 0; // fitted; in the table's units (ratios: relative to its (0, 0))
    Interval zeroOrderEnergyCi;
    std::optional<double> periodUm; // b0, with the geometry
    std::optional<Interval> periodCi;
    double chi2 = 0;
    int degreesOfFreedom = 0;
    double chi2PerDof = 0;
    std::vector<OrderResidual> residuals; // of every order kept
    double latticeAngleDegrees = 0;       // the inclination from the lattice's spacings
    double latticeSkewDegrees = 0;        // the angle between its axes less 90
    bool firstIndexIsN = false;           // the model's i counts the table's n
    std::vector<std::string> warnings;
};

// Why the settings cannot fit a mesh, or "" when they can: minSignificance a finite number, 0
// or more; a geometry of finite numbers above 0; bootstrapDraws 0 or more.
std::string meshFitSettingsRefusal(const MeshFitSettings& settings);

// nullopt with `why` set when too few orders are kept, their positions give no lattice, or an
// order holds numbers the fit's sums cannot take (the sentence names it). Settings that
// meshFitSettingsRefusal refuses raise FringelError with its sentence.
std::optional<MeshFit> fitMesh(const std::vector<OrderRow>& rows, const MeshFitSettings& settings,
                               std::string& why);

} // namespace fringel
