#include "trapez/trapezium_model.h"

#include "base/errors.h"
#include "base/number_text.h"

#include <cmath>
#include <numbers>
#include <type_traits>

namespace fringel {

std::string trapeziumInputRefusal(const TrapeziumInput& input) {
    const auto text = [](float v) { return formatGeneral(v, 6, '.'); };
    if (!(std::isfinite(input.period) && input.period > 0))
        return "the mesh period " + text(input.period) + " is not a finite number above 0";
    if (!(std::isfinite(input.diameter) && input.diameter >= 0))
        return "the wire diameter " + text(input.diameter) + " is not a finite number of 0 or more";
    if (!(input.diameter < input.period))
        return "the wire diameter " + text(input.diameter) + " is not below the mesh period " +
               text(input.period) + ": the openings would have no size";
    for (const auto& [parameter, value] : {std::pair{kAngleParameter, input.angleDegrees},
                                           std::pair{kSpacingParameter, input.spacing}})
        if (value < parameter.low || value > parameter.high)
            return "the " + std::string(parameter.option + 2) + " " + std::to_string(value) +
                   " is outside " + std::to_string(parameter.low) + ".." +
                   std::to_string(parameter.high);
    return {};
}

namespace {

using Extended = long double; // the intermediate precision of the model's formulas

constexpr Extended kPi = 3.141592653589793;
constexpr Extended kTwoPi = 6.283185307179586;

// The formulas below are written once for two precisions: `R` float reproduces the picture's
// rounding (wave numbers and partial results rounded to float32, intermediates in extended
// precision, as the simulation files have always held them), `R` double serves the fit, whose
// derivatives need smooth values and whose many evaluations want the faster double functions.
template <typename R> using Wide = std::conditional_t<std::is_same_v<R, float>, Extended, double>;

// sin(g t) / t with t = kx +/- (c ky), both rounded to R first; its limit g at t = 0.
template <typename R> R s(Wide<R> g, R kx, R cky, int sign) {
    const auto t = static_cast<R>(static_cast<Wide<R>>(kx) + sign * static_cast<Wide<R>>(cky));
    if (t == 0) return static_cast<R>(g);
    return static_cast<R>(std::sin(g * t) / t);
}

// The real part of half the Fourier integral of { |y| <= g, |x| <= f + c y } at the wave numbers
// (kx, ky) of the orders (i, j).
template <typename R>
double realPart(Wide<R> f, Wide<R> g, Wide<R> c, double i, double j, R kx, R ky) {
    const Wide<R> x = kx, y = ky;
    if (j == 0 && i == 0) return static_cast<double>(2 * g * f);
    if (j == 0) return static_cast<double>(2 * f * std::sin(x * g) / x);
    if (i == 0 && c == 0) return static_cast<double>(2 * g * std::sin(f * y) / y);
    if (i == 0) return static_cast<double>(2 * std::sin(c * g * y) * std::sin(f * y) / (c * y * y));
    if (c == 0) return static_cast<double>(2 * std::sin(g * x) * std::sin(f * y) / (x * y));
    const auto cky = static_cast<R>(c * y);
    const R plus = s<R>(g, kx, cky, +1);
    const R minus = s<R>(g, kx, cky, -1);
    const auto side = static_cast<R>(std::sin(y * f) / y);
    return static_cast<double>((static_cast<Wide<R>>(plus) + minus) * side);
}

// The imaginary part at a half order (kx, ky never 0).
template <typename R> double imaginaryPart(Wide<R> f, Wide<R> g, Wide<R> c, R kx, R ky) {
    const Wide<R> y = ky;
    const auto cky = static_cast<R>(c * y);
    const R plus = s<R>(g, kx, cky, +1);
    const R minus = s<R>(g, kx, cky, -1);
    const auto side = static_cast<R>(std::cos(y * f) / y);
    return static_cast<double>((static_cast<Wide<R>>(plus) - minus) * side);
}

} // namespace

float waveNumber(float period, double order) {
    if (period == 0) throw ArithmeticError("Division by zero: the mesh period is 0");
    return static_cast<float>(kTwoPi / period * order);
}

TrapeziumParameters trapeziumParameters(float period, float diameter, int angleDegrees) {
    const auto theta = static_cast<float>(static_cast<Extended>(angleDegrees) * kPi * (1.0L / 180));
    const Extended t = theta;
    if (period - diameter == 0)
        throw ArithmeticError("Division by zero: the period equals the wire diameter");
    TrapeziumParameters p;
    p.a0 = static_cast<float>(std::cos(t) * period);
    p.g = static_cast<float>((static_cast<Extended>(period) - diameter) * 0.5L);
    p.f = static_cast<float>((1 / std::cos(t) - std::sin(t) * std::tan(t)) *
                                 (static_cast<Extended>(period) * 0.5L) -
                             static_cast<Extended>(diameter) * 0.5L);
    p.c = static_cast<float>(std::sin(t) * diameter / (static_cast<Extended>(period) - diameter));
    p.b0 = period;
    return p;
}

double trapeziumReal(const TrapeziumParameters& p, double i, double j, float kx, float ky) {
    return realPart<float>(p.f, p.g, p.c, i, j, kx, ky);
}

double trapeziumImaginary(const TrapeziumParameters& p, float kx, float ky) {
    return imaginaryPart<float>(p.f, p.g, p.c, kx, ky);
}

double meshOrderRatio(double diameterToPeriod, double angle, double i, double j) {
    // In units of the period b0: the trapezium of trapeziumParameters in double precision.
    const double d = diameterToPeriod, cosine = std::cos(angle);
    const double f = (cosine - d) / 2, g = (1 - d) / 2;
    const double c = std::sin(angle) * d / (1 - d);
    const double kx = std::numbers::pi * 2 * i;
    const double ky = std::numbers::pi * 2 / cosine * j;
    const double zero = 2 * f * g;
    const bool wholeI = i == std::round(i), wholeJ = j == std::round(j);
    double part = 0;
    if (wholeI && wholeJ)
        part = realPart<double>(f, g, c, i, j, kx, ky);
    else if (!wholeI && !wholeJ)
        part = imaginaryPart<double>(f, g, c, kx, ky);
    return part * part / (zero * zero);
}

TrapeziumModel computeTrapeziumModel(const TrapeziumInput& input,
                                     const std::function<void()>& cellDone) {
    TrapeziumModel model;
    model.parameters = trapeziumParameters(input.period, input.diameter, input.angleDegrees);
    if (input.spacing < 1)
        throw ArithmeticError("Division by zero: the order spacing is " +
                              std::to_string(input.spacing));
    const std::int32_t cells = input.imageWidth / input.spacing + 1;
    model.intensities.setLength(cells);
    for (auto& row : model.intensities)
        row.setLength(cells);
    const std::int32_t n = input.imageWidth / 2 / input.spacing;
    model.orders = n;
    model.spacing = input.spacing;
    const TrapeziumParameters& p = model.parameters;
    const Extended origin = 2.0L * p.f * p.g;
    model.originIntensity = static_cast<float>(origin * origin);

    const auto square = [](double v) { return static_cast<float>(static_cast<Extended>(v) * v); };
    // Whole orders at even indexes; the order counters step as float32 values.
    for (float i = 0; i <= static_cast<float>(n); i += 1) {
        for (float j = 0; j <= static_cast<float>(n); j += 1) {
            const float kx = waveNumber(p.b0, i);
            const float ky = waveNumber(p.a0, j);
            model.intensities[static_cast<std::int64_t>(2 * i)][static_cast<std::int64_t>(2 * j)] =
                square(trapeziumReal(p, i, j, kx, ky));
            if (cellDone) cellDone();
        }
    }
    // Half orders at odd indexes.
    for (float i = 0.5f; i <= static_cast<float>(n); i += 1) {
        for (float j = 0.5f; j <= static_cast<float>(n); j += 1) {
            const float kx = waveNumber(p.b0, i);
            const float ky = waveNumber(p.a0, j);
            model.intensities[static_cast<std::int64_t>(2 * i)][static_cast<std::int64_t>(2 * j)] =
                square(trapeziumImaginary(p, kx, ky));
            if (cellDone) cellDone();
        }
    }
    return model;
}

} // namespace fringel
