// The diffraction orders of a fabric whose openings are trapeziums: one family from which the
// mesh (one diameter, inclined, alternating) and the weave (rectangular openings) are special
// cases.
//
// In units of the two thread periods, the cell is 1 x 1 and its opening is
//     { |v| <= (1 - dH) / 2,  |u| <= (1 - dW) / 2 + c v }:
// it spans 1 - dH across the threads it lies between along v (the H threads), its width across
// the W threads is 1 - dW at the middle and changes with the slope c. The Fourier integral
// has a closed form in both directions. At wave numbers (kW, kH) = 2 pi (p, q), with
// f = (1 - dW) / 2, g = (1 - dH) / 2 and S(t) = sin(g t) / t, its parts even and odd in v are
//     E = 2 sin(kW f) / kW [S(kH + c kW) + S(kH - c kW)],
//     O = 2 cos(kW f) / kW [S(kH - c kW) - S(kH + c kW)],
// relative to the zero order's 4 f g. Openings that all lean the same way give light at the
// whole orders only, E^2 + O^2. Openings whose slope alternates from cell to cell like a
// chessboard, as in a plain weave, sum over the 2 x 2 cell to E^2 at the whole orders and O^2
// where both indices are half; where one is half, the cells cancel. Threads of either
// direction displaced at random about their places (r.m.s. s of their period) keep
// exp(-(2 pi k s)^2) of an order's energy at index k across them.
//
// The sign of c is never seen: the pattern is symmetric in q either way.
//
// The mesh of diameter d / b0 inclined by theta is the alternating case with dH = d,
// dW = d / cos(theta) and c = tan(theta) d / (1 - d), its b0 running along v; the weave is c = 0.
#pragma once

namespace fringel {

struct OpeningShape {
    double widthDiameter = 0;  // dW: of the threads across the width, relative to their period
    double heightDiameter = 0; // dH: of the threads the opening spans between
    double slope = 0;          // c, in units of the periods
    bool alternating = false;  // the slope alternates like a chessboard (light at half orders)
    double widthSquare = 0;    // the W threads' irregularity squared (may pass below 0 in a fit)
    double heightSquare = 0;
};

// The opening's Fourier integral relative to the zero order's, even and odd in v, at order
// (p across the W threads, q across the H threads).
struct OpeningAmplitudes {
    double even = 0;
    double odd = 0;
};
OpeningAmplitudes openingAmplitudes(double widthDiameter, double heightDiameter, double slope,
                                    double p, double q);

// The energy of order (p, q) relative to the zero order's.
double openingOrderRatio(const OpeningShape& shape, double p, double q);

// The share of the fabric that transmits: the trapezium's area over the cell, (1 - dW) (1 - dH).
double openingOpenArea(double widthDiameter, double heightDiameter);

// Whether the shape is one the family holds: both diameters within (0, 1), the narrow end 0 or
// wider and the wide end no wider than the period: |c| (1 - dH) <= min(1 - dW, dW).
bool openingShapeAllowed(double widthDiameter, double heightDiameter, double slope);

// The largest slope a shape of these diameters allows.
double largestOpeningSlope(double widthDiameter, double heightDiameter);

// The inclination a slope implies under the trapezium mesh's relation, tan(theta) =
// c (1 - dH) / dH, in radians.
double inclinationOfSlope(double slope, double heightDiameter);

// The mesh of diameter d / b0 inclined by `angle` radians as a shape of the family.
OpeningShape meshAsOpening(double diameterToPeriod, double angle);

} // namespace fringel
