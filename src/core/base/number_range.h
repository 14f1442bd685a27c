// The range a setting's number may take, declared once beside the setting and read by the core's
// checks, the command line's options and their help.
#pragma once

#include <string>

namespace fringel {

struct NumberRange {
    double low;
    double high;
    bool aboveLow = false; // low itself is outside

    // False for not-a-number and infinities too.
    bool contains(double value) const {
        return (aboveLow ? value > low : value >= low) && value <= high;
    }
};

// "0 to 65535", "above 0 up to 1000000".
std::string rangeText(const NumberRange& range);

} // namespace fringel
