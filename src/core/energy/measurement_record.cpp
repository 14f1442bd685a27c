#include "energy/measurement_record.h"

#include <cmath>

namespace fringel {

bool fitsInImage(const Plane& plane, std::int64_t x, std::int64_t y, std::int64_t n) {
    return x + n < plane.width() && y + n < plane.height() && x - n >= 0 && y - n >= 0;
}

bool insideDisc(std::int64_t i, std::int64_t j, std::int64_t r, std::int64_t x, std::int64_t y) {
    // trunc(distance) < r is the same as distance^2 < r^2 for a whole radius.
    return r > 0 && (i - x) * (i - x) + (j - y) * (j - y) < r * r;
}

std::int32_t outerRadiusFor(std::int32_t r) {
    const float square = static_cast<float>(r) * static_cast<float>(r);
    return static_cast<std::int32_t>(std::trunc(std::sqrt(2.0 * square)));
}

} // namespace fringel
