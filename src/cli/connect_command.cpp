// fringel-cli connect: the "Connect" button on a series of files, saved as a project.
#include "base/errors.h"
#include "base/replacing_file.h"
#include "commands.h"
#include "connect/series_connector.h"
#include "io/float_tiff.h"
#include "io/open_series.h"
#include "io/project.h"
#include "io/project_save.h"
#include "option_table.h"

#include <cstdio>
#include <optional>

namespace fringel::cli {

namespace {

constexpr const char* kAbout =
    "Usage: fringel-cli connect [options] -o NAME FILE...\n"
    "\n"
    "Connects the exposures FILE... (one stop apart, sorted by name) into one float layer,\n"
    "as the \"Connect\" button does, and saves it as the project NAME.mdt with NAME_0.bmp.\n"
    "The exposures may be BMP, TIFF, PNG, JPEG, PPM/PGM/PBM, TGA or ICO files, read by\n"
    "their extension.\n"
    "\n";

} // namespace

// Any name that colorOrderNamed does not accept under allowRgb becomes a usage error naming
// --channel.
ColorOrder colorOrderOption(std::string_view text, bool allowRgb) {
    if (const std::optional<ColorOrder> order = colorOrderNamed(text, allowRgb)) return *order;
    throw UsageError("option '--channel': unknown channel '" + std::string(text) + "'");
}

int connectCommand(Arguments& args) {
    CliHost host;
    ConnectSettings settings;
    int timeIndex = 0;
    std::string name;
    std::string floatTiff;
    std::vector<std::string> files;
    bool json = false;
    // Each option's handler writes straight into the locals above. Bare words are collected as
    // exposure files in the order given.
    const CommandOptions table{
        "connect",
        kAbout,
        {
            {"--channel", "red|green|blue|rgb",
             "colour channel of 24-bit exposures (default green)",
             [&](const std::string& v) { settings.colorOrder = colorOrderOption(v, true); }},
            intOptionOf("--time-index", "N",
                        "shutter-time table index of the first exposure, 0..18\n(default 0; " +
                            shutterTableExample() + ")",
                        0, ImageDocument::kExposureTimeCount - 1, timeIndex),
            {"--cutoff", "LOW,TOP",
             "band of pixel values that count (default " + std::to_string(CutoffBand{}.low) + "," +
                 std::to_string(CutoffBand{}.top) + ")",
             [&](const std::string& v) {
                 // Both levels must first parse as integers. Each is then printed back and checked
                 // against 0..255, so "0,300" fails on 300.
                 const auto band = intListOption("--cutoff", v, 2);
                 for (const std::int32_t level : band)
                     intOption("--cutoff", std::to_string(level), 0, 255);
                 settings.band = {band[0], band[1]};
             }},
            {"--trim", "X,Y,W,H", "connect only this region",
             [&](const std::string& v) {
                 const auto r = intListOption("--trim", v, 4);
                 // The four values are copied into the lambda, so the region stays valid after
                 // this handler returns.
                 settings.trimming = [r] { return Region{r[0], r[1], r[2], r[3]}; };
             }},
            {"--median", "R",
             "median-filter every exposure first, radius " +
                 std::to_string(kMedianRadiusParameter.low) + ".." +
                 std::to_string(kMedianRadiusParameter.high),
             [&](const std::string& v) {
                 // Giving a radius also turns the median on, so --median alone selects the filter.
                 settings.medianInCalculations = true;
                 settings.medianRadius = intOption("--median", v, kMedianRadiusParameter.low,
                                                   kMedianRadiusParameter.high);
             }},
            textOption("--float-tiff", "OUT.tif",
                       "also write the linear float layer as a 32-bit float TIFF\n(rgb: the three "
                       "channels)",
                       floatTiff),
            textOption("-o", "NAME", "project name; a trailing \".mdt\" is dropped", name),
            flag("--json",
                 "print what was written as one JSON object: the project,\nits size, and the "
                 "counts of pixels without a sample\ninside the band, above it (given the lower "
                 "bound of\ntheir shortest exposure) and below it (left 0)",
                 json),
            verboseOption(host.verbose),
        },
        32,
        "",
        [&](const std::string& word) { files.push_back(word); }};
    // When readOptions returns false, the command ends with 0 before any checks or work.
    if (!readOptions(args, table)) return 0;
    if (name.empty()) throw UsageError("connect: no project name given (-o NAME)");
    if (files.empty()) throw UsageError("connect: no exposure files given");
    // ".mdt" is dropped only when something is left: "x.mdt" becomes "x", but ".mdt" alone stays
    // as the name.
    if (name.size() > 4 && name.ends_with(".mdt")) name.resize(name.size() - 4);

    requireFiles(files);
    // Every output is checked before the work, and all are put in place together at the end.
    requireWritable(name + ".mdt");
    if (!floatTiff.empty()) requireWritable(floatTiff);
    ImageDocument document(host);
    NoOpenWindow window(document);
    // The series kind is chosen from all the files, and the first file is passed as the one
    // opening the series.
    openFiles(document, window, files, exposureSeriesKind(files), files.front());
    // The number of bitmaps actually loaded, not the number of files named, is checked against the
    // shutter table.
    const auto exposures = static_cast<int>(document.bufferBitmaps().length());
    // A non-empty refusal means the exposures do not fit the table from this index, and the
    // command fails before connecting.
    if (const std::string refusal = shutterTableRefusal(exposures, timeIndex); !refusal.empty())
        throw Failure(refusal);
    settings.timeIndex = timeIndex;

    SeriesConnector connector(host);
    const auto outcome = connector.connect(document, settings);
    // A refused connection ends with its message. Otherwise the outcome holds the sample counts
    // used for the JSON output.
    if (outcome.refused()) throw Failure(outcome.refusal().message);
    ProjectSave save(name);
    writeProjectFiles(host, document, save);
    std::optional<ReplacingFile> tiff;
    if (!floatTiff.empty()) {
        tiff.emplace(floatTiff);
        // The TIFF is written from the last layer, the one the connection just appended, and joins
        // the save so that commit places it along with the project.
        writeLayerFloatTiff(document, document.planes().length() - 1, *tiff);
        save.include(*tiff);
    }
    save.commit();
    if (json) {
        // Width and height come from the last layer's first channel; the channel count is that
        // layer's number of planes.
        const Plane& layer = document.plane(document.planes().length() - 1, 0);
        // The project name is JSON-escaped, and the counts are printed as long long whatever their
        // type.
        std::printf("{\"project\": \"%s\", \"width\": %d, \"height\": %d, \"channels\": %d, "
                    "\"noSampleAbove\": %lld, \"noSampleBelow\": %lld}\n",
                    jsonEscaped(name + ".mdt").c_str(), layer.width(), layer.height(),
                    static_cast<int>(document.planes()[document.planes().length() - 1].length()),
                    static_cast<long long>(outcome->noSampleAbove),
                    static_cast<long long>(outcome->noSampleBelow));
    }
    return 0;
}

} // namespace fringel::cli
