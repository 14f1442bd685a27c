#include "base/shutter_text.h"

#include "base/number_text.h"

#include <cmath>

namespace fringel {

namespace {

// Whether `v` lies within 0.1 % of a whole number of at least 1, which goes to `whole`.
bool nearWhole(double v, double& whole) {
    whole = std::round(v);
    return whole >= 1 && std::fabs(v - whole) <= 1e-3 * whole;
}

} // namespace

std::string shutterTimeText(double seconds, char separator) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return "";
    double whole = 0;
    if (seconds < 1 && nearWhole(1 / seconds, whole) && whole > 1)
        return "1/" + formatGeneral(whole, 15, separator) + " s";
    if (nearWhole(seconds, whole)) return formatGeneral(whole, 15, separator) + " s";
    return formatGeneral(seconds, 3, separator) + " s";
}

} // namespace fringel
