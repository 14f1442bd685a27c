#include "radiance/merge_report_json.h"

#include "base/json_text.h"
#include "base/number_text.h"

namespace fringel {

std::string mergeReportJson(const MergeReport& r) {
    return "{\"times\": " + jsonNumberList(r.times) +
           ", \"fittedTimes\": " + jsonNumberList(r.fittedTimes) +
           ", \"black\": " + exactNumber(r.model.black) +
           ", \"saturation\": " + exactNumber(r.model.saturation) +
           ", \"gain\": " + exactNumber(r.model.gain) +
           ", \"readNoise\": " + exactNumber(r.model.readNoise) + ", \"packing\": \"" +
           packingName(r.packing) +
           "\", \"saturatedPixels\": " + std::to_string(r.saturatedPixels) +
           ", \"noSignalPixels\": " + std::to_string(r.noSignalPixels) +
           ", \"warnings\": " + jsonTextList(r.warnings) +
           ", \"assumptions\": " + jsonTextList(r.assumptions) + "}\n";
}

} // namespace fringel
