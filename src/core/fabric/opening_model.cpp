/*
 * Computes diffraction amplitudes and energy ratios for trapezium openings, plus the shape limits,
 * open area and inclination the fit relies on. Amplitudes are divided by the zero order's
 * amplitude 4fg, so order (0, 0) has ratio 1.
 */
#include "fabric/opening_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fringel {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// sin(g t) / t, and its limit g at t = 0 (to double precision below |g t| of 1e-4).
double sinOver(double g, double t) {
    const double gt = g * t;
    // The cubic Taylor term keeps the result smooth through t = 0, where the direct quotient would
    // divide by zero.
    if (std::fabs(gt) < 1e-4) return g * (1 - gt * gt / 6);
    return std::sin(gt) / t;
}

} // namespace

OpeningAmplitudes openingAmplitudes(double widthDiameter, double heightDiameter, double slope,
                                    double p, double q) {
    const double f = (1 - widthDiameter) / 2, g = (1 - heightDiameter) / 2;
    const double kw = kTwoPi * p, kh = kTwoPi * q, zero = 4 * f * g;
    // The general formula below divides by kw, so p = 0 needs its own integral.
    if (p == 0) {
        // The width 2 (f + c v) integrated against cos and sin of kh v.
        const double even = 4 * f * sinOver(g, kh);
        double odd = 0;
        // At kh = 0 the odd part integrates to 0, and its formula would divide by zero.
        if (kh != 0) {
            const double s = std::sin(g * kh), c = std::cos(g * kh);
            odd = 4 * slope * (s / (kh * kh) - g * c / kh);
        }
        return {even / zero, odd / zero};
    }
    const double plus = sinOver(g, kh + slope * kw), minus = sinOver(g, kh - slope * kw);
    const double s = std::sin(kw * f), c = std::cos(kw * f);
    return {2 * s / kw * (plus + minus) / zero, 2 * c / kw * (minus - plus) / zero};
}

double openingOrderRatio(const OpeningShape& shape, double p, double q) {
    const bool wholeP = p == std::round(p), wholeQ = q == std::round(q);
    // Mixed whole and half indices give 0, and so do half orders unless the openings alternate.
    if (wholeP != wholeQ || (!wholeP && !shape.alternating)) return 0;
    const OpeningAmplitudes a =
        openingAmplitudes(shape.widthDiameter, shape.heightDiameter, std::fabs(shape.slope), p, q);
    // Half orders carry only the odd part; alternating whole orders only the even part; aligned
    // whole orders both.
    const double coherent = !wholeP             ? a.odd * a.odd
                            : shape.alternating ? a.even * a.even
                                                : a.even * a.even + a.odd * a.odd;
    const double kp = kTwoPi * p, kq = kTwoPi * q;
    // Each direction's irregularity squared damps the order by exp(-(2 pi index)^2 square).
    return coherent * std::exp(-(kp * kp * shape.widthSquare + kq * kq * shape.heightSquare));
}

double openingOpenArea(double widthDiameter, double heightDiameter) {
    return (1 - widthDiameter) * (1 - heightDiameter);
}

double largestOpeningSlope(double widthDiameter, double heightDiameter) {
    // For both diameters 0.3: min(0.7, 0.3) / 0.7, about 0.43.
    return std::min(1 - widthDiameter, widthDiameter) / (1 - heightDiameter);
}

bool openingShapeAllowed(double widthDiameter, double heightDiameter, double slope) {
    // The 1e-4 margins keep 1 - d and d away from 0, where the slope limit and the inclination
    // divide.
    const auto within = [](double d) { return d > 1e-4 && d < 1 - 1e-4; };
    return within(widthDiameter) && within(heightDiameter) &&
           std::fabs(slope) <= largestOpeningSlope(widthDiameter, heightDiameter);
}

double inclinationOfSlope(double slope, double heightDiameter) {
    return std::atan(std::fabs(slope) * (1 - heightDiameter) / heightDiameter);
}

OpeningShape meshAsOpening(double diameterToPeriod, double angle) {
    const double d = diameterToPeriod;
    OpeningShape shape;
    // This slope makes inclinationOfSlope(slope, d) give back the angle for |angle| below 90
    // degrees.
    shape.widthDiameter = d / std::cos(angle);
    shape.heightDiameter = d;
    shape.slope = std::tan(angle) * d / (1 - d);
    shape.alternating = true;
    return shape;
}

} // namespace fringel
