// The measurement record and the geometry every step of a measurement shares.
//
// Everything works on one plane (channel 0 of the measured layer), addressed by column x and
// row y. The window (or the command line) fills the record from its controls, calls the steps
// in order (peak search, radii, energy sums, diode) and shows what they leave in the record.
#pragma once

#include "document/planes.h"
#include "energy/energy_texts.h"

#include <cstdint>
#include <optional>
#include <string>

namespace fringel {

// The search methods. With no method the start point is taken as the peak. "Aperture"
// measures the order as every order of the lattice is measured, with its sigma.
enum PeakMethod : int {
    kNoMethod = -1,
    kQuickMethod = 0,
    kFineMethod = 1,
    kGaussMethod = 2,
    kApertureMethod = 3
};

// What "Aperture" measured, in full: the record's whole-pixel peak and radii are this
// reading rounded, for the marks, cross sections and report lines the methods share.
struct ApertureReading {
    double x = 0; // the sub-pixel centre
    double y = 0;
    double radius = 0;    // of the aperture
    double ringInner = 0; // of the background ring
    double ringOuter = 0;
    double energy = 0; // the aperture's sum less the ring's level, and its standard error
    double sigma = 0;
    unsigned flags = 0;   // as an order's (saturated, aperture-edge, ...)
    bool indexed = false; // (m, n) is known from the layer's lattice
    double m = 0;
    double n = 0;
    std::string unit; // of the energy: "adu/s" on a merged layer, "" on a connected one
};

// One measurement: made fresh for every measurement and discarded after it.
class MeasurementRecord {
public:
    std::int32_t peakX = 0; // the start point on entry, the found peak after the search
    std::int32_t peakY = 0;
    std::int32_t range = 0; // the search range; the clamped range after the search
    std::int32_t diodeSize = 0;
    float diodeReading = 0;
    std::string markText;
    float energy = 0;
    float energyNoise = 0; // the energy in the ring between r and R
    float peakValue = 0;
    float maxEnergy = 0;
    float maxDiodeReading = 0;
    std::int32_t innerRadius = 0;            // r
    std::int32_t outerRadius = 0;            // R
    float gaussWidth = 0;                    // "Gauss": the fitted standard deviation, 0 when none
    std::optional<ApertureReading> aperture; // "Aperture" only
};

// True when the square of half-size n around (x, y) lies inside the plane:
// x + n < W, y + n < H, x - n >= 0 and y - n >= 0.
bool fitsInImage(const Plane& plane, std::int64_t x, std::int64_t y, std::int64_t n);

// True when the distance from (i, j) to (x, y), truncated to an integer, is less than r;
// never for r <= 0.
bool insideDisc(std::int64_t i, std::int64_t j, std::int64_t r, std::int64_t x, std::int64_t y);

// R from r: trunc(r x sqrt 2) (r^2 held as a 32-bit float before doubling), so the ring
// between r and R is about as large as the disc inside r.
std::int32_t outerRadiusFor(std::int32_t innerRadius);

} // namespace fringel
