// fringel-cli simulate: the trapezium simulation window's run, picture and files.
#include "base/number_text.h"
#include "commands.h"
#include "image/bmp_codec.h"
#include "option_table.h"
#include "trapez/trapezium_drawing.h"
#include "trapez/trapezium_files.h"
#include "trapez/trapezium_model.h"

#include <cstdio>
#include <optional>

namespace fringel::cli {

namespace {

// The help above "Options:"; the printed line's order, f g b0 a0 c originIntensity, matches both
// print calls below.
constexpr const char* kAbout =
    "Usage: fringel-cli simulate [options]\n"
    "\n"
    "Simulates the diffraction image of a woven mesh whose openings, seen at an inclination\n"
    "angle, are trapeziums, as the \"Trapezium Theorem\" window does, and prints one line:\n"
    "f g b0 a0 c originIntensity.\n"
    "\n";

// The side of the square picture. It is also the model's image width, so the model is computed for
// the same width as the bitmap it is drawn into.
constexpr std::int32_t kPictureSize = 600;

} // namespace

// Reads the options, checks the trapezium input, computes the model once, writes whichever
// picture, report and envelope files were asked for, then prints the parameters. It takes no
// positional words and returns 0, also after "--help".
int simulateCommand(Arguments& args) {
    TrapeziumInput input;
    // Set before the options are read; no option changes it.
    input.imageWidth = kPictureSize;
    std::string image;
    std::string report;
    std::optional<std::pair<double, double>> envelope;
    bool json = false;
    // The empty positional handler makes any stray word a usage error.
    const CommandOptions table{
        "simulate",
        kAbout,
        {
            numberOptionOf("--period", "B0",
                           "mesh period (default " + formatGeneral(kDefaultPeriod) + ")",
                           input.period),
            numberOptionOf("--diameter", "D",
                           "wire diameter 2r (default " + formatGeneral(kDefaultDiameter) + ")",
                           input.diameter),
            intOptionOf(kAngleParameter, input.angleDegrees),
            intOptionOf(kSpacingParameter, input.spacing),
            textOption("--image", "OUT.bmp",
                       "write the 600 x 600 picture (the window's drawing defaults)", image),
            textOption("--report", "NAME",
                       "write the report NAME.mts (\".mts\" is always appended)", report),
            {"--envelope", "K,STEP",
             "write the envelope |R| at horizontal order K every STEP into\nk(K)_byStep[STEP].mts "
             "in the current directory",
             [&](const std::string& v) {
                 // The pair is read without a range; the step check is written as a negation so
                 // that a not-a-number step is refused as well.
                 envelope = numberPairOption("--envelope", v);
                 if (!(envelope->second > 0))
                     throw UsageError("option '--envelope': the step must be greater than 0");
             }},
            flag("--json", "print one JSON object instead of the line", json),
        },
        25,
        "",
        {}};
    if (!readOptions(args, table)) return 0;
    // A refused input is reported as a usage error, since every field of it comes from the
    // options.
    if (const std::string refusal = trapeziumInputRefusal(input); !refusal.empty())
        throw UsageError("simulate: " + refusal);

    // One model serves the picture, the report, the envelope and the printed line.
    const TrapeziumModel model = computeTrapeziumModel(input);
    if (!image.empty()) {
        Bitmap picture(kPictureSize, kPictureSize);
        drawSimulation(picture, model, DrawingOptions{});
        writeBmp(picture, image);
    }
    // simulationReportName gives the report's file name from NAME, which the help says always gets
    // ".mts" appended.
    if (!report.empty()) writeSimulationReport(simulationReportName(report), model);
    if (envelope) {
        // K and STEP are narrowed to float once, so the same values name the envelope file and
        // drive its computation.
        const auto k = static_cast<float>(envelope->first);
        const auto step = static_cast<float>(envelope->second);
        writeEnvelope(envelopeFileName(k, step), model, k, step);
    }

    const TrapeziumParameters& p = model.parameters;
    // Both forms print the same six values in the same order; the JSON form passes true to
    // shortestNumber.
    if (json) {
        std::printf("{\"f\": %s, \"g\": %s, \"b0\": %s, \"a0\": %s, \"c\": %s, "
                    "\"originIntensity\": %s}\n",
                    shortestNumber(p.f, true).c_str(), shortestNumber(p.g, true).c_str(),
                    shortestNumber(p.b0, true).c_str(), shortestNumber(p.a0, true).c_str(),
                    shortestNumber(p.c, true).c_str(),
                    shortestNumber(model.originIntensity, true).c_str());
    } else {
        std::printf("%s %s %s %s %s %s\n", shortestNumber(p.f).c_str(), shortestNumber(p.g).c_str(),
                    shortestNumber(p.b0).c_str(), shortestNumber(p.a0).c_str(),
                    shortestNumber(p.c).c_str(), shortestNumber(model.originIntensity).c_str());
    }
    return 0;
}

} // namespace fringel::cli
