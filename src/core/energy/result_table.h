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
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t r = 0;
    std::int32_t R = 0;
    double energy = 0;
    std::optional<double> noisePercent; // undefined without an inner sum
    double diode = 0;
    std::optional<double> energyPercentOfMax; // E/Em, when a maximum energy is given
    std::string time;                         // hh:mm:ss
};

// The row of a measurement of `layer` in `document`, at `time`.
ResultRow resultRow(const std::string& document, std::int32_t layer,
                    const MeasurementResult& result, const std::string& time);

// The column captions, in row order.
const std::vector<std::string>& resultColumns();

// The texts of one row's cells, in column order: 6 significant digits with `separator` as the
// decimal separator; an undefined value is an empty cell.
std::vector<std::string> resultCells(const ResultRow& row, char separator);

// The rows with a caption line, cells separated by tabs, lines by LF, numbers as on screen.
std::string resultsAsTabText(const std::vector<ResultRow>& rows);

// The rows as CSV: a caption line, commas between cells, points in numbers, CR LF line ends;
// a cell holding a comma, a quote or a line end is quoted.
std::string resultsAsCsv(const std::vector<ResultRow>& rows);

// Writes the CSV form to `path`, whole or not at all, and logs the full path written. A file
// that cannot be written is logged and raises FileError, leaving an earlier file as it was.
void writeResultsCsv(Host& host, const std::vector<ResultRow>& rows, const std::string& path);

} // namespace fringel
