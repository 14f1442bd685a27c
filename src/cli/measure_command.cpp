// fringel-cli measure: the "Find" button on one layer of a project.
#include "base/errors.h"
#include "base/json_text.h"
#include "commands.h"
#include "energy/measurement.h"
#include "image/bmp_codec.h"
#include "option_table.h"
#include "photometry/order_table.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace fringel::cli {

namespace {

// Printed by `--help` above the option list; the table's closing text about window defaults
// follows the options.
constexpr const char* kAbout =
    "Usage: fringel-cli measure PROJECT.mdt --at X,Y [options]\n"
    "\n"
    "Finds the diffraction order next to (X, Y) on a layer of the project and measures its\n"
    "energy and the diode reading, as the \"Find\" button does. Writes energy.txt and\n"
    "Peak@(x,y).txt into the current directory and prints one line: x y r R E noise diode.\n"
    "\n"
    "The method \"aperture\" (the default) measures the order as 'orders' measures every order:\n"
    "its sub-pixel centre, an exact aperture (r) less the clipped median of a ring out to R,\n"
    "and the energy's sigma (from the merge's sigma plane on a merged layer, else from the\n"
    "ring's scatter). x and y are the centre rounded, noise is 100 sigma / E in percent, and\n"
    "energy.txt's line ends in the sigma. The methods quick, fine and gauss search the peak and\n"
    "find r at the cut level as older versions did: noise is the ring's energy in percent of\n"
    "the sum inside r.\n"
    "PROJECT may also be a float TIFF from 'merge' or \"Export Float TIFF\": its first page is\n"
    "the layer.\n"
    "\n";

// What "aperture" measured in full: the energy's sigma, the sub-pixel centre, the aperture
// and ring, the order's flags and, where the layer's lattice indexes it, (m, n).
std::string apertureJson(const ApertureReading& a) {
    // The text starts with ", " because measureCommand splices it into its JSON object right after
    // "E". Numbers use shortestNumber with `true`, as every other JSON number in this command
    // does.
    std::string text = ", \"sigma\": " + shortestNumber(a.sigma, true) + ", \"unit\": \"" +
                       jsonEscaped(a.unit) + "\"" + ", \"centreX\": " + shortestNumber(a.x, true) +
                       ", \"centreY\": " + shortestNumber(a.y, true) +
                       ", \"radius\": " + shortestNumber(a.radius, true) +
                       ", \"ringInner\": " + shortestNumber(a.ringInner, true) +
                       ", \"ringOuter\": " + shortestNumber(a.ringOuter, true) +
                       ", \"flags\": " + jsonTextList(orderFlagNames(a.flags));
    // The m and n keys appear only for an indexed order, so readers of the JSON must treat them as
    // optional.
    if (a.indexed)
        text += ", \"m\": " + shortestNumber(a.m, true) + ", \"n\": " + shortestNumber(a.n, true);
    return text;
}

} // namespace

int measureCommand(Arguments& args) {
    CliHost host;
    ImageDocument document(host);
    // Starts from the inputs derived from a default DocumentSettings; each option handler below
    // overwrites just its own field.
    MeasurementInput input = measurementInputFor(DocumentSettings{});
    std::string project;
    std::string marks;
    std::int32_t layer = 0;
    bool allowIncomplete = false;
    // The start point has no sentinel value, so this flag records whether `--at` was given at all.
    bool at = false;
    bool json = false;
    // Zero unless given. Both values are narrowed to float when copied into the settings below.
    double maxEnergy = 0;
    double maxDiode = 0;
    const CommandOptions table{
        "measure",
        kAbout,
        {
            {"--at", "X,Y", "start point (required)",
             [&](const std::string& v) {
                 // Each coordinate is turned back into text and passed through intOption with a
                 // lower bound of 0. For "--at 10,-3" the -3 is rejected as a usage error before
                 // any field of `input` changes.
                 const auto xy = intListOption("--at", v, 2);
                 for (const std::int32_t c : xy)
                     intOption("--at", std::to_string(c), 0, INT32_MAX);
                 input.startX = xy[0];
                 input.startY = xy[1];
                 at = true;
             }},
            layerOption(layer),
            {"--method", "aperture|quick|fine|gauss",
             "how the order is measured (default aperture)",
             [&](const std::string& m) {
                 // Only these four words are accepted; any other, including a different letter
                 // case, is a usage error.
                 if (m == "aperture")
                     input.method = kApertureMethod;
                 else if (m == "quick")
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
                 // A frozen radius of 0 .. 100000 sets both radii at once; the outer one comes
                 // from outerRadiusFor, which the help gives as r × √2. `freezeRadius` tells the
                 // measurement not to search for r.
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

    // Opening the project also validates the layer index. The plane it returns is not needed here
    // because the display reads the layer from the document.
    openProjectLayer(document, project, layer, allowIncomplete);
    DocumentDisplay display(document);
    // Showing the layer before the run makes the measurement, and the marks drawn on the display,
    // apply to that layer.
    display.showLayer(layer);
    DocumentSettings settings;
    settings.maxEnergy = static_cast<float>(maxEnergy);
    settings.maxDiodeReading = static_cast<float>(maxDiode);

    // The measurement runs with a view that takes no action, as the "Find" button would without a
    // window.
    SilentMeasurementView view;
    const auto result = runMeasurement(document, display, settings, input, view);
    // A refusal stops the command before warnings are printed and before the marks picture is
    // written, and exits with 1.
    if (result.refused()) throw Failure(result.refusal().message);
    // Warnings gathered by the host during the run go to stderr, so stdout keeps only the result.
    for (const std::string& m : host.messages)
        std::fprintf(stderr, "fringel-cli: warning: %s\n", m.c_str());
    // Written after the run, so the picture holds the marks the measurement drew.
    if (!marks.empty()) writeBmp(display.picture(), marks);

    const MeasurementRecord& record = result->record;
    // When no noise figure was produced, NaN stands in its place in both the line and the JSON.
    const double noise = result->noisePercent.value_or(std::numeric_limits<double>::quiet_NaN());
    if (json) {
        // Key order: x, y, r, R, E, then the aperture details when present, then noise, diode,
        // peakValue and range.
        std::string text = "{\"x\": " + std::to_string(record.peakX) +
                           ", \"y\": " + std::to_string(record.peakY) +
                           ", \"r\": " + std::to_string(record.innerRadius) +
                           ", \"R\": " + std::to_string(record.outerRadius) +
                           ", \"E\": " + shortestNumber(record.energy, true);
        if (const std::optional<ApertureReading>& a = record.aperture) text += apertureJson(*a);
        text += ", \"noise\": " + shortestNumber(noise, true) +
                ", \"diode\": " + shortestNumber(record.diodeReading, true) +
                ", \"peakValue\": " + shortestNumber(record.peakValue, true) +
                ", \"range\": " + std::to_string(record.range) + "}";
        std::printf("%s\n", text.c_str());
    } else {
        // The field order matches the help text: x y r R E noise diode.
        std::printf("%d %d %d %d %s %s %s\n", record.peakX, record.peakY, record.innerRadius,
                    record.outerRadius, shortestNumber(record.energy, false).c_str(),
                    shortestNumber(noise, false).c_str(),
                    shortestNumber(record.diodeReading, false).c_str());
    }
    return 0;
}

} // namespace fringel::cli
