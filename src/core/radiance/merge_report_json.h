// What a merge assumed and found, as the one JSON object `fringel-cli merge --json` prints.
#pragma once

#include "radiance/radiance_series.h"

#include <string>
#include <vector>

namespace fringel {

// {"times", "fittedTimes", "black", "saturation", "gain", "readNoise", "packing",
// "saturatedPixels", "noSignalPixels", "warnings", "assumptions"} and a newline, every number
// with the shortest digits that read back the same double.
std::string mergeReportJson(const MergeReport& report);

// The same object for the facts a merged layer keeps (in its float TIFF, say), with the
// warnings and assumptions given.
std::string mergeFactsJson(const MergeFacts& facts, const std::vector<std::string>& warnings,
                           const std::vector<std::string>& assumptions);

} // namespace fringel
