// fringel-cli measure: the "Find" button on one layer of a project.
#include "base/errors.h"
#include "commands.h"
#include "energy/measurement.h"
#include "image/bmp_codec.h"
#include "option_table.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace fringel::cli {

namespace {

constexpr const char* kAbout =
    "Usage: fringel-cli measure PROJECT.mdt --at X,Y [options]\n"
    "\n"
    "Finds the diffraction order next to (X, Y) on a layer of the project and measures its\n"
    "energy (the sum inside r less the ring out to R) and the diode reading, as the \"Find\"\n"
    "button does. Writes energy.txt and Peak@(x,y).txt into the current directory and prints\n"
    "one line: x y r R E noise diode (noise in percent of the inner sum).\n"
    "PROJECT may also be a float TIFF from 'merge' or \"Export Float TIFF\": its first page is\n"
    "the layer.\n"
    "\n";

} // namespace

int measureCommand(Arguments& args) {
    CliHost host;
    ImageDocument document(host);
    MeasurementInput input = measurementInputFor(DocumentSettings{});
    std::string project;
    std::string marks;
    std::int32_t layer = 0;
    bool allowIncomplete = false;
    bool at = false;
    bool json = false;
    double maxEnergy = 0;
    double maxDiode = 0;
    const CommandOptions table{
        "measure",
        kAbout,
        {
            {"--at", "X,Y", "start point (required)",
             [&](const std::string& v) {
                 const auto xy = intListOption("--at", v, 2);
                 for (const std::int32_t c : xy)
                     intOption("--at", std::to_string(c), 0, INT32_MAX);
                 input.startX = xy[0];
                 input.startY = xy[1];
                 at = true;
             }},
            layerOption(layer),
            {"--method", "quick|fine|gauss", "peak search (default fine)",
             [&](const std::string& m) {
                 if (m == "quick")
                     input.method = kQuickMethod;
                 else if (m == "fine")
                     input.method = kFineMethod;
                 else if (m == "gauss")
                     input.method = kGaussMethod;
                 else
                     throw UsageError("option '--method': unknown method '" + m + "'");
             }},
            intOptionOf(kSearchRangeParameter, input.range),
            intOptionOf(kCutLevelParameter, input.cutLevel),
            intOptionOf(kFineTuningParameter, input.fineTuning),
            intOptionOf(kDiodeSizeParameter, input.diodeSize),
            {"--freeze-radius", "r",
             "use the inner radius r (and R = r x sqrt 2) instead of finding it",
             [&](const std::string& v) {
                 const std::int32_t r = intOption("--freeze-radius", v, 0, 100000);
                 input.freezeRadius = true;
                 input.innerRadius = r;
                 input.outerRadius = outerRadiusFor(r);
             }},
            numberOptionOf("--max-energy", "E", "maximum energy for the E/Em label", maxEnergy),
            numberOptionOf("--max-diode", "D", "maximum diode reading for the Ed/Edm label",
                           maxDiode),
            flag("--auto", "write the result line into energy.txt (\"Auto Calculate\")",
                 input.autoCalculate),
            textOption("--marks", "OUT.bmp",
                       "write the layer picture with the marks (labels are not drawn)", marks),
            flag("--json", "print one JSON object instead of the line", json),
            allowIncompleteOption(allowIncomplete),
            verboseOption(host.verbose),
        },
        25,
        "The defaults are the ones the window uses for a newly opened document.\n",
        oneInput("measure", "project", project)};
    if (!readOptions(args, table)) return 0;
    if (project.empty()) throw UsageError("measure: no project given");
    if (!at) throw UsageError("measure: no start point given (--at X,Y)");

    openProjectLayer(document, project, layer, allowIncomplete);
    DocumentDisplay display(document);
    display.showLayer(layer);
    DocumentSettings settings;
    settings.maxEnergy = static_cast<float>(maxEnergy);
    settings.maxDiodeReading = static_cast<float>(maxDiode);

    SilentMeasurementView view;
    const auto result = runMeasurement(document, display, settings, input, view);
    if (result.refused()) throw Failure(result.refusal().message);
    for (const std::string& m : host.messages)
        std::fprintf(stderr, "fringel-cli: warning: %s\n", m.c_str());
    if (!marks.empty()) writeBmp(display.picture(), marks);

    const MeasurementRecord* record = &result->record;
    const double noise = result->noisePercent.value_or(std::numeric_limits<double>::quiet_NaN());
    if (json) {
        std::printf("{\"x\": %d, \"y\": %d, \"r\": %d, \"R\": %d, \"E\": %s, \"noise\": %s, "
                    "\"diode\": %s, \"peakValue\": %s, \"range\": %d}\n",
                    record->peakX, record->peakY, record->innerRadius, record->outerRadius,
                    shortestNumber(record->energy, true).c_str(),
                    shortestNumber(noise, true).c_str(),
                    shortestNumber(record->diodeReading, true).c_str(),
                    shortestNumber(record->peakValue, true).c_str(), record->range);
    } else {
        std::printf("%d %d %d %d %s %s %s\n", record->peakX, record->peakY, record->innerRadius,
                    record->outerRadius, shortestNumber(record->energy, false).c_str(),
                    shortestNumber(noise, false).c_str(),
                    shortestNumber(record->diodeReading, false).c_str());
    }
    return 0;
}

} // namespace fringel::cli
