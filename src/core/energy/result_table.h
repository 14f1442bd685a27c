// The session's measurements as a table: one row per "Find" or "Auto Calculate" measurement,
// kept whatever happens to energy.txt, and its two text forms.
//
// The rows are written with 6 significant digits: as the screen shows them (a comma, for
// pasting into a spreadsheet, tab-separated) or as a CSV file (a point, commas between fields,
// locale-independent).
#pragma once

#include "energy/measurement.h"

#include <optional>
#include <string>
#include <vector>

namespace fringel {

struct ResultRow {
    std::string document; // the window title
    std::int32_t layer = 0;
    double x = 0; // the peak pixel, or the sub-pixel centre ("Aperture")
    double y = 0;
    double r = 0; // the radii, or the aperture's and the ring's outer one ("Aperture")
    double R = 0;
    double energy = 0;
    std::optional<double> sigma;        // of the energy, where the method gives one
    std::optional<double> noisePercent; // undefined without an inner sum
    double diode = 0;
    std::optional<double> energyPercentOfMax; // E/Em, when a maximum energy is given
    std::optional<RatioToZero> ratioToZero;   // E/E(0,0), when the zero order is known
    std::string time;                         // hh:mm:ss
};

// The row of a measurement of `layer` in `document`, at `time`.
ResultRow resultRow(const std::string& document, std::int32_t layer,
                    const MeasurementResult& result, const std::string& time);

// The column captions, in row order.
const std::vector<std::string>& resultColumns();

// The two forms of the cells: as the screen shows them (a comma; a value with a sigma rounded
// to the sigma's two significant digits) and as a file keeps them (a point, 6 significant
// digits throughout).
enum class ResultForm { Screen, File };

// The texts of one row's cells, in column order: 6 significant digits (a value with a sigma on
// screen: rounded to it); an undefined value is an empty cell. A ratio that rests on a flagged
// zero order is an upper bound and says so ("<= 0,125").
std::vector<std::string> resultCells(const ResultRow& row, ResultForm form);

// The rows with a caption line, cells separated by tabs, lines by LF, numbers as on screen.
std::string resultsAsTabText(const std::vector<ResultRow>& rows);

// The rows as CSV: a caption line, commas between cells, points in numbers, CR LF line ends;
// a cell holding a comma, a quote or a line end is quoted.
std::string resultsAsCsv(const std::vector<ResultRow>& rows);

// Writes the CSV form to `path`, whole or not at all, and logs the full path written. A file
// that cannot be written is logged and raises FileError, leaving an earlier file as it was.
void writeResultsCsv(Host& host, const std::vector<ResultRow>& rows, const std::string& path);

} // namespace fringel
