// The median filter's fixed log line, kept word for word as the program has always written it
// (its spelling included): users and their notes know it.
#pragma once

namespace fringel {

// Followed by the seconds and " s".
inline constexpr const char* kMedianTimeLine = "Median calcuation time: ";

} // namespace fringel
