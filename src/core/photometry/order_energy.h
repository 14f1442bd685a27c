// The energy of one diffraction order: the sum over a circular aperture with exact pixel
// overlap, less the ring's background times the aperture's area, with its standard deviation.
//
// Pixels without a finite value (not-a-number or infinite, as other tools mark bad pixels, and
// as the defective pixels of a merge are masked) are left out of the ring, and in the aperture
// they count as background.
//
// The standard deviation adds the pixels' own noise and the background's uncertainty:
//     sigma^2 = sum of w^2 s^2 over the aperture + (area x background sigma)^2
//               + (area x slope x radius / 2)^2,
// where s is the pixel's sigma from the layer's sigma plane when it has one, otherwise the
// ring's scatter together with the Poisson part of the pixel's signal above the background
// (the values taken as counts), and the slope that of a plane fitted to the ring where it is
// significant (a background that slopes may also bend).
#pragma once

#include "document/pixel_errors.h"
#include "photometry/annulus_background.h"

#include <cmath>

namespace fringel {

struct OrderGeometry {
    double cx = 0;
    double cy = 0;
    double radius = 0;    // of the aperture
    double ringInner = 0; // of the background ring
    double ringOuter = 0;
};

struct OrderEnergy {
    double energy = 0;
    double sigma = 0;
    double apertureSum = 0;
    double apertureArea = 0;
    RingBackground background;
    bool apertureClipped = false;     // the aperture reaches over the picture's edge
    std::int64_t saturatedPixels = 0; // in the aperture, saturated in every exposure
    std::int64_t noSignalPixels = 0;  // in the aperture, below the noise floor everywhere
    std::int64_t nonFinitePixels = 0; // in the aperture, without a finite value: left out
    std::int64_t defectivePixels = 0; // of those, pixels flagged defective (hot or stuck)
};

// The ratio of an energy to the zero order's, and its sigma from both energies' sigmas (the
// two taken as independent); the zero order's energy must not be 0.
struct EnergyRatio {
    double ratio = 0;
    double sigma = 0;
};
inline EnergyRatio energyRatio(double energy, double sigma, double zero, double zeroSigma) {
    const double ratio = energy / zero;
    return {ratio, std::hypot(sigma, ratio * zeroSigma) / std::fabs(zero)};
}

// `errors` may be null (a layer without sigma, count and flag planes).
OrderEnergy measureOrderEnergy(const Plane& values, const PixelErrors* errors,
                               const OrderGeometry& geometry, BackgroundMethod method);

// The same over a background measured beforehand, with the aperture of `radius` about (cx, cy).
OrderEnergy measureApertureEnergy(const Plane& values, const PixelErrors* errors, double cx,
                                  double cy, double radius, const RingBackground& background);

// Adds to the sigma the diffuse light along the lattice's two lines through the order, per
// pixel of their length as the line shows it (0 where it does not): it crosses the aperture
// on a chord of its diameter.
void addStreakUncertainty(OrderEnergy& energy, double radius, const double (&streak)[2]);

} // namespace fringel
