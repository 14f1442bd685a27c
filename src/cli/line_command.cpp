// fringel-cli line: the "Get Horizontal Line" profile of a project layer.
#include "base/errors.h"
#include "commands.h"
#include "document/layer_commands.h"
#include "option_table.h"

#include <climits>
#include <cstdio>

namespace fringel::cli {

namespace {

// Printed by `--help` above the option list.
constexpr const char* kAbout =
    "Usage: fringel-cli line PROJECT.mdt --y Y [--layer L] [-o FILE]\n"
    "\n"
    "Writes the horizontal profile through row Y of a project layer, as \"Get Horizontal\n"
    "Line\" does: for every column the largest value of rows Y-20 .. Y+20, one number per\n"
    "line (C format, a point as decimal separator). PROJECT may also be a float TIFF from\n"
    "'merge' or \"Export Float TIFF\": its first page is the layer.\n"
    "\n";

} // namespace

int lineCommand(Arguments& args) {
    CliHost host;
    std::string project;
    // Used unless `-o` is given; the file lands in the current directory.
    std::string output = "line.txt";
    // The `--y` option only accepts 0 .. INT32_MAX, so -1 survives reading only when the row was
    // never given, which the check below reports.
    std::int32_t y = -1;
    std::int32_t layer = 0;
    bool allowIncomplete = false;
    const CommandOptions table{
        "line",
        kAbout,
        {
            intOptionOf("--y", "Y", "the row, 20 .. height-21 (required)", 0, INT32_MAX, y),
            layerOption(layer),
            textOption("-o", "FILE", "the file to write (default line.txt)", output),
            allowIncompleteOption(allowIncomplete),
            verboseOption(host.verbose),
        },
        25,
        "",
        oneInput("line", "project", project)};
    if (!readOptions(args, table)) return 0;
    if (project.empty()) throw UsageError("line: no project given");
    if (y < 0) throw UsageError("line: no row given (--y Y)");

    ImageDocument document(host);
    // The layer must be open first: the valid rows depend on its height. `allowIncomplete` decides
    // whether a partly read project is still used.
    const Plane& values = openProjectLayer(document, project, layer, allowIncomplete);
    // With a height of 100, rows 20 .. 79 pass, since the profile needs 20 rows on either side.
    // Any other row comes back as a message and becomes a usage error (exit 2), not a processing
    // failure.
    const std::string problem = horizontalLineRowsProblem(y, values.height());
    if (!problem.empty()) throw UsageError("option '--y': " + problem);
    // A refusal from the writer, for example an output it cannot write, is turned into a Failure,
    // which main reports with exit code 1.
    if (const auto refusal = writeHorizontalLineTo(host, document, layer, y, output))
        throw Failure(refusal->message);
    return 0;
}

} // namespace fringel::cli
