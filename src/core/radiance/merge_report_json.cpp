/*
 * Writes a merge's facts as a single JSON object built by string concatenation. mergeReportJson
 * takes the facts through factsOf and passes the report's own warnings and assumptions to
 * mergeFactsJson.
 */
#include "radiance/merge_report_json.h"

#include "base/json_text.h"
#include "base/number_text.h"

namespace fringel {

namespace {

// [[dx, dy], ...] in px, one pair per exposure.
std::string shiftsJson(const std::vector<double>& shifts) {
    std::string out = "[";
    // Values are taken two at a time, so an odd trailing value is dropped and an empty vector
    // gives "[]".
    for (std::size_t i = 0; i + 1 < shifts.size(); i += 2)
        out += (i > 0 ? ", " : "") + jsonNumberList({shifts[i], shifts[i + 1]});
    return out + "]";
}

} // namespace

std::string mergeFactsJson(const MergeFacts& f, const std::vector<std::string>& warnings,
                           const std::vector<std::string>& assumptions) {
    // The packing is the only text field and goes through jsonEscaped; the pixel and sample counts
    // are written with std::to_string as integers.
    return "{\"times\": " + jsonNumberList(f.times) +
           ", \"fittedTimes\": " + jsonNumberList(f.fittedTimes) +
           ", \"black\": " + exactNumber(f.black) +
           ", \"saturation\": " + exactNumber(f.saturation) + ", \"gain\": " + exactNumber(f.gain) +
           ", \"readNoise\": " + exactNumber(f.readNoise) + ", \"packing\": \"" +
           jsonEscaped(f.packing) +
           "\", \"saturatedPixels\": " + std::to_string(f.saturatedPixels) +
           ", \"noSignalPixels\": " + std::to_string(f.noSignalPixels) +
           ", \"defectivePixels\": " + std::to_string(f.defectivePixels) +
           ", \"rejectedSamples\": " + std::to_string(f.rejectedSamples) +
           ", \"shifts\": " + shiftsJson(f.shifts) + ", \"warnings\": " + jsonTextList(warnings) +
           ", \"assumptions\": " + jsonTextList(assumptions) + "}\n";
}

std::string mergeReportJson(const MergeReport& report) {
    return mergeFactsJson(factsOf(report), report.warnings, report.assumptions);
}

} // namespace fringel
