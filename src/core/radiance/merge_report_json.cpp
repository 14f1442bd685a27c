#include "radiance/merge_report_json.h"

#include "base/json_text.h"
#include "base/number_text.h"

namespace fringel {

std::string mergeFactsJson(const MergeFacts& f, const std::vector<std::string>& warnings,
                           const std::vector<std::string>& assumptions) {
    return "{\"times\": " + jsonNumberList(f.times) +
           ", \"fittedTimes\": " + jsonNumberList(f.fittedTimes) +
           ", \"black\": " + exactNumber(f.black) + ", \"saturation\": " +
           exactNumber(f.saturation) + ", \"gain\": " + exactNumber(f.gain) +
           ", \"readNoise\": " + exactNumber(f.readNoise) + ", \"packing\": \"" +
           jsonEscaped(f.packing) + "\", \"saturatedPixels\": " +
           std::to_string(f.saturatedPixels) +
           ", \"noSignalPixels\": " + std::to_string(f.noSignalPixels) +
           ", \"warnings\": " + jsonTextList(warnings) +
           ", \"assumptions\": " + jsonTextList(assumptions) + "}\n";
}

std::string mergeReportJson(const MergeReport& report) {
    return mergeFactsJson(factsOf(report), report.warnings, report.assumptions);
}

} // namespace fringel
