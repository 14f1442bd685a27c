/*
 * Evaluates the weave model's order energies: each thread direction contributes the squared sinc
 * of its open share times a Gaussian damping in its irregularity squared, and an order's ratio is
 * the product of the two directions' factors. weaveOrderRatio squares the shape's irregularities
 * and passes them to weaveOrderRatioBySquares, so the fit and the display use one formula.
 */
#include "fabric/weave_model.h"

#include <cmath>
#include <numbers>

namespace fringel {

namespace {

double sinc(double u) {
    // The zero order's limit is 1; without this branch sin(0) / 0 would give NaN.
    if (u == 0) return 1;
    const double x = std::numbers::pi * u;
    return std::sin(x) / x;
}

// One direction's share of an order's energy: the opening's coefficient squared, damped by
// the threads' wandering.
double alongOneDirection(double diameter, double irregularitySquared, double k) {
    // For diameter 0.5 at k = 1 the coefficient is sinc(0.5) = 2 / pi, about 0.637, a share of
    // 0.405 before damping.
    const double c = sinc(k * (1 - diameter));
    const double twoPiK = 2 * std::numbers::pi * k;
    return c * c * std::exp(-twoPiK * twoPiK * irregularitySquared);
}

} // namespace

double weaveOrderRatioBySquares(double diameterX, double diameterY, double squareX, double squareY,
                                double m, double n) {
    // Any index that is not whole, a half order among them, gets 0 before either factor is
    // computed.
    if (m != std::round(m) || n != std::round(n)) return 0;
    return alongOneDirection(diameterX, squareX, m) * alongOneDirection(diameterY, squareY, n);
}

double weaveOrderRatio(const WeaveShape& shape, double m, double n) {
    return weaveOrderRatioBySquares(shape.diameterX, shape.diameterY,
                                    shape.irregularityX * shape.irregularityX,
                                    shape.irregularityY * shape.irregularityY, m, n);
}

double weaveOpenArea(const WeaveShape& shape) {
    return (1 - shape.diameterX) * (1 - shape.diameterY);
}

} // namespace fringel
