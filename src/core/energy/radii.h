// The radius step of a measurement: the inner radius r where the peak has fallen to a level,
// and R from r.
#pragma once

#include "base/host.h"
#include "energy/measurement_record.h"

namespace fringel {

// Sets innerRadius and outerRadius around the peak: where the peak falls to `level` tenths of
// a percent of peakValue (Quick: edge distances along the axes; Fine: rings of growing
// radius; Gauss: where the fitted Gaussian falls to that level, at most the search range).
// Other methods keep the radii.
// Shows kRadiusTooLargeMessage (Quick) or logs "Indexes out of Array dimentions. Nothig found"
// (Fine) when they leave the plane; Gauss shows the message when its radius passes the range.
void findRadii(MeasurementRecord& record, const Plane& plane, PeakMethod method, float level,
               Host& host);

} // namespace fringel
