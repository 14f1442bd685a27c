#include "fabric/weave_model.h"

#include <cmath>
#include <numbers>

namespace fringel {

namespace {

double sinc(double u) {
    if (u == 0) return 1;
    const double x = std::numbers::pi * u;
    return std::sin(x) / x;
}

// One direction's share of an order's energy: the opening's coefficient squared, damped by
// the threads' wandering.
double alongOneDirection(double diameter, double irregularity, double k) {
    const double c = sinc(k * (1 - diameter));
    const double phase = 2 * std::numbers::pi * k * irregularity;
    return c * c * std::exp(-phase * phase);
}

} // namespace

double weaveOrderRatio(const WeaveShape& shape, double m, double n) {
    if (m != std::round(m) || n != std::round(n)) return 0;
    return alongOneDirection(shape.diameterX, shape.irregularityX, m) *
           alongOneDirection(shape.diameterY, shape.irregularityY, n);
}

double weaveOpenArea(const WeaveShape& shape) {
    return (1 - shape.diameterX) * (1 - shape.diameterY);
}

} // namespace fringel
