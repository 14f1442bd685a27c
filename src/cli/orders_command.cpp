// fringel-cli orders: every diffraction order of a layer indexed and measured at once.
#include "base/errors.h"
#include "base/file_names.h"
#include "base/logged_write.h"
#include "base/replacing_file.h"
#include "commands.h"
#include "image/bitmap.h"
#include "image/png_writer.h"
#include "option_table.h"
#include "photometry/order_files.h"
#include "photometry/order_overlay.h"

#include <cstdio>

namespace fringel::cli {

namespace {

// The help text above "Options:"; it names INPUT as the one positional word, which oneInput below
// stores in `input`.
constexpr const char* kAbout =
    "Usage: fringel-cli orders INPUT [options]\n"
    "\n"
    "Finds the lattice of the diffraction orders on a layer of INPUT (a project, or a float\n"
    "TIFF from 'merge' or \"Export Float TIFF\") and measures every order inside the picture,\n"
    "whole orders (m, n) and the half orders between them: a sub-pixel centre, the energy in a\n"
    "circular aperture with exact pixel overlap less the background of a ring around it, its\n"
    "sigma (from the layer's sigma plane when it has one), and the ratio to the zero order.\n"
    "Prints one line per order: m n x y energy sigma background ratio ratioSigma flags.\n"
    "\n";

} // namespace

// Reads the options, opens one layer, measures its orders and writes the optional CSV and overlay
// before printing either JSON or one text line per order. "--help" returns 0 without opening
// anything. Bad arguments raise UsageError, and settings or a layer that cannot be measured raise
// Failure.
int ordersCommand(Arguments& args) {
    CliHost host;
    std::string input;
    std::int32_t layer = 0;
    OrderTableSettings settings;
    std::string csv;
    std::string overlay;
    bool json = false;
    bool allowIncomplete = false;
    // Help texts start at column 27 here instead of the usual 25. The positional word goes through
    // oneInput, so a second input is a usage error.
    const CommandOptions table{
        "orders",
        kAbout,
        {
            layerOption(layer),
            {"--zero", "X,Y", "a point next to the zero order, in pixels (default: the\nbrightest)",
             [&](const std::string& v) {
                 // The value is read as an X,Y pair with each part bounded by 0 and
                 // kMaxBitmapSide.
                 const auto [x, y] = numberPairOption("--zero", v, {0, kMaxBitmapSide});
                 settings.zero = Vector2{x, y};
             }},
            numberOptionOf("--radius", "R",
                           "the aperture radius in pixels, above 0 and at most half\nthe "
                           "layer's shorter side (default: 0.35 times the\nnearest spacing of "
                           "the orders measured)",
                           {0, kMaxBitmapSide, true}, settings.radius),
            {"--background", "median|mean",
             "the ring's level: its 3-sigma-clipped median (default)\nor its mean, as Find takes "
             "it",
             [&](const std::string& v) {
                 // The comparison is exact, so "Median" or "MEAN" is refused as an unknown method.
                 if (v == "median")
                     settings.background = BackgroundMethod::ClippedMedian;
                 else if (v == "mean")
                     settings.background = BackgroundMethod::Mean;
                 else
                     throw UsageError("option '--background': unknown method '" + v + "'");
             }},
            intOptionOf(kMaxOrderParameter, settings.maxOrder),
            textOption("--csv", "OUT.csv", "also write the table as CSV", csv),
            textOption("--overlay", "OUT.png",
                       "also write the layer (log scale) with every order's\naperture, ring and "
                       "(m,n) drawn over it",
                       overlay),
            flag("--json", "print one JSON object with the lattice and the orders", json),
            allowIncompleteOption(allowIncomplete),
            verboseOption(host.verbose),
        },
        27,
        "",
        oneInput("orders", "input", input)};
    // False means the help was printed, so the command ends successfully with nothing measured.
    if (!readOptions(args, table)) return 0;
    if (input.empty()) throw UsageError("orders: no input given");
    // Both output paths are checked before the layer is opened and measured, so an unwritable name
    // fails before the work is done.
    if (!csv.empty()) requireWritable(csv);
    if (!overlay.empty()) requireWritable(overlay);

    ImageDocument document(host);
    const Plane& values = openProjectLayer(document, input, layer, allowIncomplete);
    // The settings are checked against this layer's values; a refusal is reported as a Failure,
    // not as a usage error.
    if (const std::string refusal = orderSettingsRefusal(values, settings); !refusal.empty())
        throw Failure("orders: " + refusal);
    // The document's pixel errors for the chosen layer go with the values, so the sigma column can
    // use the layer's sigma plane.
    const Refusable<OrderTable> orders =
        measureOrders(values, document.pixelErrorsOf(layer), settings);
    // A refused measurement names the layer, e.g. "no lattice of orders on layer 0: " followed by
    // the refusal's message.
    if (!orders)
        throw Failure("no lattice of orders on layer " + std::to_string(layer) + ": " +
                      orders.refusal().message);
    if (!csv.empty()) writeTextFileLogged(host, csv, orderTableCsv(*orders));
    if (!overlay.empty()) {
        const Bitmap picture = orderOverlayPicture(values, *orders);
        loggedWrite(host, [&] { writePng(picture, overlay); });
        host.log(writtenLine(overlay));
    }
    // JSON replaces the text table only; the CSV and overlay above have already been written.
    if (json) {
        std::fputs(orderTableJson(*orders).c_str(), stdout);
        return 0;
    }
    for (const OrderRow& row : orders->rows) {
        // The cells use '.' as decimal point; an empty last cell becomes "-" so that every line
        // splits into the same number of words.
        std::vector<std::string> cells = orderCells(row, '.');
        if (cells.back().empty()) cells.back() = "-";
        std::string line;
        for (const std::string& cell : cells) {
            line += cell;
            line += ' ';
        }
        // The trailing space after the last cell becomes the line's newline.
        line.back() = '\n';
        std::fputs(line.c_str(), stdout);
    }
    return 0;
}

} // namespace fringel::cli
