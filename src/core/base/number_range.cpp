/*
 * Writes a NumberRange as text for help and checks.
 */
#include "number_range.h"

#include "number_text.h"

#include <cmath>
#include <cstdint>

namespace fringel {

std::string rangeText(const NumberRange& range) {
    const auto text = [](double v) {
        // Whole values below 1e15 print as integers ("65535"), which also keeps the int64 cast in
        // range; the rest, infinities and NaN included, go to formatGeneral with a point, so 1e20
        // reads "1E20".
        return v == std::trunc(v) && std::fabs(v) < 1e15
                   ? std::to_string(static_cast<std::int64_t>(v))
                   : formatGeneral(v, 6, '.');
    };
    return range.aboveLow ? "above " + text(range.low) + " up to " + text(range.high)
                          : text(range.low) + " to " + text(range.high);
}

} // namespace fringel
