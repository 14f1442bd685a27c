// The peak search of a measurement: the search range fitted to the plane, and the three
// searches ("Quick", "Fine", "Gauss").
#pragma once

#include "base/host.h"
#include "base/refusal.h"
#include "energy/measurement_record.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace fringel {

// Lowers the range until the square of that half-size around (x, y) keeps one pixel off
// every edge of the plane (at the border it becomes 1, 0 or negative).
std::int32_t clampRange(std::int32_t range, std::int32_t x, std::int32_t y, const Plane& plane);

// Searches the peak next to (peakX, peakY) with the given method (the "Method" list's item
// index). Reads the start value, clamps `range` and reports the clamped range through
// `rangeClamped` before searching. Quick climbs along the axes; Fine takes the largest value
// of the disc and centres on the pixels at or above `fineTuning` percent of it; Gauss takes
// the same largest value and fits a Gaussian to the row and the column through it (centre
// and width). Every search looks at the start point and its row and column like any other
// point, so a start on the maximum gives the maximum. Refused with kNothingFoundMessage when
// nothing was found: a start outside the plane, "Quick" leaving the image (logs
// "!!! OutOfImg !!!"), "Fine" without a qualifying pixel, "Gauss" without anything above 0 or
// a peak-shaped row or column.
std::optional<Refusal>
findPeakNearStart(MeasurementRecord& record, const Plane& plane, PeakMethod method, int fineTuning,
                  Host& host, const std::function<void(std::int32_t)>& rangeClamped = {});

} // namespace fringel
