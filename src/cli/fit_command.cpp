// fringel-cli fit: the fabric's models fitted to the orders that 'orders' measured.
#include "base/errors.h"
#include "commands.h"
#include "fabric/fabric_fit_text.h"
#include "option_table.h"
#include "photometry/order_reader.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace fringel::cli {

namespace {

constexpr const char* kAbout =
    "Usage: fringel-cli fit ORDERS.json|ORDERS.csv [options]\n"
    "\n"
    "Fits the fabric's models to the orders that 'orders' measured, by weighted least squares\n"
    "on the orders' energies with the zero order's energy fitted alongside (so a saturated\n"
    "zero order does not matter). Every model's openings are trapeziums:\n"
    "  mesh                   one wire diameter relative to the period, the inclination of\n"
    "                         the openings and, where it improves the fit, the threads'\n"
    "                         irregularity; the openings alternate (light at half orders)\n"
    "  weave                  rectangular openings, a diameter and an irregularity per\n"
    "                         thread direction\n"
    "  trapezium-alternating  a diameter per direction, the slope of the openings' sides\n"
    "                         alternating from cell to cell as in a plain weave, and an\n"
    "                         irregularity per direction where it improves the fit\n"
    "  trapezium-aligned      the same with every opening leaning the same way (no light\n"
    "                         at half orders)\n"
    "X names the threads across the picture's x axis. By default every model is fitted to\n"
    "the same orders and the one with the lowest BIC is kept; the first line names it and\n"
    "the runner-up. Prints 95 % intervals from the fit's covariance (and, for the mesh, a\n"
    "bootstrap over the orders), the open area, chi^2 per degree of freedom and every\n"
    "order's residual in sigma. With the set-up's geometry (all three of --wavelength,\n"
    "--distance and --pixel) the orders' positions also give the period and the threads per\n"
    "centimetre of each direction.\n"
    "\n";

} // namespace

int fitCommand(Arguments& args) {
    std::string input;
    FabricFitSettings fabric;
    // settings refers to fabric.mesh, so the options below fill the mesh part of fabric.
    MeshFitSettings& settings = fabric.mesh;
    // Not a number until given.
    const double unset = std::numeric_limits<double>::quiet_NaN();
    // NaN marks a geometry option not given, since a given value must lie within its range, which
    // leaves NaN out.
    double wavelength = unset, distance = unset, pixel = unset;
    bool json = false;
    const CommandOptions table{
        "fit",
        kAbout,
        {
            numberOptionOf("--wavelength", "NM",
                           "the laser's wavelength in nanometres, above 0 up to\n100000",
                           kWavelengthNmRange, wavelength),
            numberOptionOf("--distance", "MM",
                           "from the fabric to the sensor, in millimetres, above 0\nup to "
                           "1000000",
                           kDistanceMmRange, distance),
            numberOptionOf("--pixel", "UM",
                           "the sensor's pixel pitch in micrometres, above 0 up to\n10000",
                           kPixelUmRange, pixel),
            numberOptionOf(kMinSignificanceParameter, settings.orders.minSignificance),
            flag("--include-flagged", "keep flagged orders too", settings.orders.includeFlagged),
            {"--model", "NAME",
             "the model fitted: auto, the one of lowest BIC\n(default), or mesh, weave, "
             "trapezium-alternating or\ntrapezium-aligned",
             [&](const std::string& v) {
                 // An unknown model name is a usage error; a known one, auto included, replaces
                 // the default.
                 const std::optional<FabricModel> model = fabricModelNamed(v);
                 if (!model) throw UsageError("option '--model': unknown model '" + v + "'");
                 fabric.model = *model;
             }},
            flag("--json", "print one JSON object with the fit", json),
        },
        27,
        "",
        oneInput("fit", "input", input)};
    if (!readOptions(args, table)) return 0;
    // Without a positional input there is nothing to fit.
    if (input.empty()) throw UsageError("fit: no order table given");
    // Each negated isnan adds 1 for a given option, so given counts the geometry options present;
    // giving two of the three is a usage error.
    const int given = !std::isnan(wavelength) + !std::isnan(distance) + !std::isnan(pixel);
    if (given != 0 && given != 3)
        throw UsageError("fit: the geometry needs all of --wavelength, --distance and --pixel");
    // The geometry is set only when all three options are present, so the period and the threads
    // per centimetre are derived only then.
    if (given == 3) settings.geometry = SetupGeometry{wavelength, distance, pixel};

    const ReadOrderTable orders = readOrderTableFile(input);
    // A refusal from the fit becomes Failure naming the input file and the reason.
    const Refusable<FabricFit> fit = fitFabric(orders.rows, fabric);
    if (!fit) throw Failure("no model fitted to " + input + ": " + fit.refusal().message);
    if (json) {
        // fputs adds no newline, so the JSON text is written exactly as fabricFitJson returns it.
        std::fputs(fabricFitJson(*fit).c_str(), stdout);
    } else {
        // Each line is formatted with a point as decimal separator.
        for (const std::string& line : fabricFitLines(*fit, '.'))
            std::printf("%s\n", line.c_str());
    }
    // The warnings after the fit they qualify, also where both streams go to one place.
    std::fflush(stdout);
    // Each warning goes to stderr with the command's prefix, after the fit's text has been
    // flushed.
    for (const std::string& warning : fit->warnings)
        std::fprintf(stderr, "fringel-cli: warning: %s\n", warning.c_str());
    // Warnings do not change the exit code; a fit that succeeds always returns 0.
    return 0;
}

} // namespace fringel::cli
