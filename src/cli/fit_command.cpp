// fringel-cli fit: the mesh model fitted to the orders that 'orders' measured.
#include "base/errors.h"
#include "commands.h"
#include "fabric/mesh_fit_text.h"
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
    "Fits the trapezium model of a woven mesh to the orders that 'orders' measured: the wire\n"
    "diameter relative to the period and the inclination of the openings, by weighted least\n"
    "squares on the orders' energies with the zero order's energy fitted alongside (so a\n"
    "saturated zero order does not matter), with 95 % intervals from the fit's covariance and\n"
    "from a bootstrap over the orders, chi^2 per degree of freedom and every order's\n"
    "residual in sigma. With the set-up's geometry (all three of --wavelength,\n"
    "--distance and --pixel) the orders' positions also give the period in micrometres.\n"
    "\n";

} // namespace

int fitCommand(Arguments& args) {
    std::string input;
    MeshFitSettings settings;
    // Not a number until given.
    const double unset = std::numeric_limits<double>::quiet_NaN();
    double wavelength = unset, distance = unset, pixel = unset;
    bool json = false;
    const CommandOptions table{
        "fit",
        kAbout,
        {
            numberOptionOf("--wavelength", "NM",
                           "the laser's wavelength in nanometres, above 0 up to\n100000",
                           {0, 1e5, true}, wavelength),
            numberOptionOf("--distance", "MM",
                           "from the fabric to the sensor, in millimetres, above 0\nup to "
                           "1000000",
                           {0, 1e6, true}, distance),
            numberOptionOf("--pixel", "UM",
                           "the sensor's pixel pitch in micrometres, above 0 up to\n10000",
                           {0, 1e4, true}, pixel),
            numberOptionOf("--min-sigma", "K",
                           "keep orders whose ratio exceeds K sigma, 0 to 1000\n(default 3)",
                           {0, 1000}, settings.minSignificance),
            flag("--include-flagged", "keep flagged orders too", settings.includeFlagged),
            flag("--json", "print one JSON object with the fit", json),
        },
        27,
        "",
        [&](const std::string& word) {
            if (!input.empty()) throw UsageError("fit: more than one input ('" + word + "')");
            input = word;
        }};
    if (!readOptions(args, table)) return 0;
    if (input.empty()) throw UsageError("fit: no order table given");
    const int given = !std::isnan(wavelength) + !std::isnan(distance) + !std::isnan(pixel);
    if (given != 0 && given != 3)
        throw UsageError("fit: the geometry needs all of --wavelength, --distance and --pixel");
    if (given == 3) settings.geometry = SetupGeometry{wavelength, distance, pixel};

    const ReadOrderTable orders = readOrderTableFile(input);
    std::string why;
    const std::optional<MeshFit> fit = fitMesh(orders.rows, settings, why);
    if (!fit) throw Failure("no mesh fitted to " + input + ": " + why);
    if (json) {
        std::fputs(meshFitJson(*fit).c_str(), stdout);
    } else {
        for (const std::string& line : meshFitLines(*fit, '.'))
            std::printf("%s\n", line.c_str());
    }
    // The warnings after the fit they qualify, also where both streams go to one place.
    std::fflush(stdout);
    for (const std::string& warning : fit->warnings)
        std::fprintf(stderr, "fringel-cli: warning: %s\n", warning.c_str());
    return 0;
}

} // namespace fringel::cli
