// fringel-cli median: the "Filters" tab's median filter on one picture.
#include "base/errors.h"
#include "commands.h"
#include "filters/median.h"
#include "image/bmp_codec.h"
#include "image/picture_formats.h"
#include "option_table.h"

#include <cstdio>

namespace fringel::cli {

namespace {

// Printed by `--help` above the option list.
constexpr const char* kAbout =
    "Usage: fringel-cli median IN --radius R [--channel red|green|blue] -o OUT.bmp\n"
    "\n"
    "Median-filters one colour channel of the picture IN over a (2R+1) x (2R+1) window\n"
    "(clipped at the borders) and writes the result as a grey 24-bit BMP. IN may be any\n"
    "readable picture (BMP, TIFF, PNG, JPEG, ...).\n"
    "\n";

} // namespace

int medianCommand(Arguments& args) {
    CliHost host;
    // -1 marks a `--radius` that was never given; the check below reports it as a usage error.
    int radius = -1;
    // Green is filtered unless `--channel` names another.
    ColorOrder colorOrder = ColorOrder::Green;
    std::string input;
    std::string output;
    const CommandOptions table{
        "median",
        kAbout,
        {
            intOptionOf(kMedianRadiusParameter, radius),
            {"--channel", "red|green|blue", "channel to filter (default green)",
             [&](const std::string& v) { colorOrder = colorOrderOption(v, false); }},
            textOption("-o", "OUT.bmp", "output file, written under exactly this name", output),
            verboseOption(host.verbose),
        },
        30,
        "",
        oneInput("median", "input picture", input)};
    if (!readOptions(args, table)) return 0;
    if (input.empty()) throw UsageError("median: no input picture given");
    if (radius < 0) throw UsageError("median: no radius given (--radius R)");
    if (output.empty()) throw UsageError("median: no output file given (-o OUT.bmp)");

    // The picture is loaded at its own depth, then only formats other than 8-bit grey and 24-bit
    // BGR are converted to colour before filtering.
    Bitmap picture = loadPicture(input);
    // Pictures of other depths are read as colour first, so every BMP can be filtered.
    if (picture.format() != PixelFormat::Gray8 && picture.format() != PixelFormat::Bgr24)
        picture = toBgr24(picture);
    // The filtered picture is written under the `-o` name exactly as given.
    writeBmp(applyMedian(host, picture, radius, colorOrder), output);
    return 0;
}

} // namespace fringel::cli
