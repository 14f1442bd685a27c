/*
 * Turns one measurement into a ResultRow, and rows into text. resultRow copies the peak's pixel,
 * radii and energy, then lets an aperture reading replace them along with its sigma. resultCells
 * formats a row in column order for either form. resultsAsTabText and resultsAsCsv both join those
 * cells under the captions from resultColumns: the first with tabs and LF in the screen form, the
 * second with commas, CSV quoting and CR LF in the file form. writeResultsCsv passes the CSV text
 * to writeTextFileLogged.
 */
#include "energy/result_table.h"

#include "base/logged_write.h"
#include "base/number_text.h"
#include "base/uncertain_text.h"

namespace fringel {

ResultRow resultRow(const std::string& document, std::int32_t layer,
                    const MeasurementResult& result, const std::string& time) {
    const MeasurementRecord& m = result.record;
    ResultRow row;
    row.document = document;
    row.layer = layer;
    row.x = m.peakX;
    row.y = m.peakY;
    row.r = m.innerRadius;
    row.R = m.outerRadius;
    row.energy = m.energy;
    // The aperture values must come after the peak's so that they overwrite them, and the
    // percentage below is then taken of the aperture energy.
    if (const std::optional<ApertureReading>& a = m.aperture) {
        row.x = a->x;
        row.y = a->y;
        row.r = a->radius;
        row.R = a->ringOuter;
        row.energy = a->energy;
        row.sigma = a->sigma;
    }
    row.noisePercent = result.noisePercent;
    row.diode = m.diodeReading;
    // A maximum of 0 or less leaves the percentage undefined instead of dividing by it; energy 2.5
    // with maximum 10 gives 25.
    if (m.maxEnergy > 0) row.energyPercentOfMax = row.energy / m.maxEnergy * 100;
    row.ratioToZero = result.ratioToZero;
    row.time = time;
    return row;
}

const std::vector<std::string>& resultColumns() {
    // Built once, on first use; its order must stay that of the cells resultCells returns.
    static const std::vector<std::string> columns = {
        "Document", "Layer",     "x",     "y",        "r",    "R",          "E",
        "Sigma",    "Noise [%]", "Diode", "E/Em [%]", "E/E0", "E/E0 sigma", "Time"};
    return columns;
}

namespace {

char separatorOf(ResultForm form) {
    return form == ResultForm::Screen ? ',' : '.';
}

std::string number(double value, ResultForm form) {
    return formatGeneral(value, 6, separatorOf(form));
}

std::string optionalNumber(const std::optional<double>& value, ResultForm form) {
    return value ? number(*value, form) : std::string();
}

// A value and its sigma: on screen rounded together, in a file 6 digits each; without a sigma
// the value alone.
ValueWithSigma valueAndSigma(double value, std::optional<double> sigma, ResultForm form) {
    if (!sigma) return {number(value, form), ""};
    if (form == ResultForm::Screen) return formatValueSigma(value, *sigma, ',');
    return {number(value, form), number(*sigma, form)};
}

std::string csvCell(const std::string& text) {
    // Only text holding a comma, a quote, CR or LF is quoted, with each quote doubled: a"b becomes
    // "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

template <typename Cell>
std::string joined(const std::vector<std::string>& cells, char between, Cell cell) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The separator goes between cells only, so a row of n cells gets n - 1 of them and no
        // trailing one.
        if (i > 0) line += between;
        line += cell(cells[i]);
    }
    return line;
}

} // namespace

std::vector<std::string> resultCells(const ResultRow& row, ResultForm form) {
    const ValueWithSigma energy = valueAndSigma(row.energy, row.sigma, form);
    ValueWithSigma ratio;
    if (row.ratioToZero) {
        ratio = valueAndSigma(row.ratioToZero->ratio, row.ratioToZero->sigma, form);
        // The bound mark goes before the value only, so it lands in the E/E0 cell and not in its
        // sigma cell.
        if (row.ratioToZero->upperBound) ratio.value = "<= " + ratio.value;
    }
    return {row.document,
            std::to_string(row.layer),
            number(row.x, form),
            number(row.y, form),
            number(row.r, form),
            number(row.R, form),
            energy.value,
            energy.sigma,
            optionalNumber(row.noisePercent, form),
            number(row.diode, form),
            optionalNumber(row.energyPercentOfMax, form),
            ratio.value,
            ratio.sigma,
            row.time};
}

std::string resultsAsTabText(const std::vector<ResultRow>& rows) {
    const auto plain = [](const std::string& s) { return s; };
    std::string text = joined(resultColumns(), '\t', plain) + "\n";
    for (const ResultRow& row : rows)
        text += joined(resultCells(row, ResultForm::Screen), '\t', plain) + "\n";
    return text;
}

std::string resultsAsCsv(const std::vector<ResultRow>& rows) {
    std::string text = joined(resultColumns(), ',', csvCell) + "\r\n";
    for (const ResultRow& row : rows)
        text += joined(resultCells(row, ResultForm::File), ',', csvCell) + "\r\n";
    return text;
}

void writeResultsCsv(Host& host, const std::vector<ResultRow>& rows, const std::string& path) {
    writeTextFileLogged(host, path, resultsAsCsv(rows));
}

} // namespace fringel
