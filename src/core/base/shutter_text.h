// Exposure times as a photographer writes them: "1/125 s" below a second, "30 s" from one
// second on.
#pragma once

#include <string>

namespace fringel {

// The exposure time of `seconds`: "1/n s" when it is shorter than a second and 1/seconds is a
// whole number (within 0.1 %), "n s" when it is a whole number of seconds, else three
// significant digits and "s" ("0,3 s", "2,5 s"). Empty for a time that is not above 0 or not
// finite.
std::string shutterTimeText(double seconds, char separator = ',');

} // namespace fringel
