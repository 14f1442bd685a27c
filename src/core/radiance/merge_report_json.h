// What a merge assumed and found, as the one JSON object `fringel-cli merge --json` prints.
#pragma once

#include "radiance/radiance_series.h"

#include <string>

namespace fringel {

// {"times", "fittedTimes", "black", "saturation", "gain", "readNoise", "packing",
// "saturatedPixels", "noSignalPixels", "warnings", "assumptions"} and a newline, every number
// with the shortest digits that read back the same double.
std::string mergeReportJson(const MergeReport& report);

} // namespace fringel
