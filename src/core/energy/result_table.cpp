#include "energy/result_table.h"

#include "base/logged_write.h"
#include "base/number_text.h"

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
    row.noisePercent = result.noisePercent;
    row.diode = m.diodeReading;
    if (m.maxEnergy > 0) row.energyPercentOfMax = static_cast<double>(m.energy) / m.maxEnergy * 100;
    row.time = time;
    return row;
}

const std::vector<std::string>& resultColumns() {
    static const std::vector<std::string> columns = {
        "Document", "Layer", "x", "y", "r", "R", "E", "Noise [%]", "Diode", "E/Em [%]", "Time"};
    return columns;
}

namespace {

std::string number(double value, char separator) {
    return formatGeneral(value, 6, separator);
}

std::string optionalNumber(const std::optional<double>& value, char separator) {
    return value ? number(*value, separator) : std::string();
}

std::string csvCell(const std::string& text) {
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
        if (i > 0) line += between;
        line += cell(cells[i]);
    }
    return line;
}

} // namespace

std::vector<std::string> resultCells(const ResultRow& row, char separator) {
    return {row.document,
            std::to_string(row.layer),
            std::to_string(row.x),
            std::to_string(row.y),
            std::to_string(row.r),
            std::to_string(row.R),
            number(row.energy, separator),
            optionalNumber(row.noisePercent, separator),
            number(row.diode, separator),
            optionalNumber(row.energyPercentOfMax, separator),
            row.time};
}

std::string resultsAsTabText(const std::vector<ResultRow>& rows) {
    const auto plain = [](const std::string& s) { return s; };
    std::string text = joined(resultColumns(), '\t', plain) + "\n";
    for (const ResultRow& row : rows)
        text += joined(resultCells(row, ','), '\t', plain) + "\n";
    return text;
}

std::string resultsAsCsv(const std::vector<ResultRow>& rows) {
    std::string text = joined(resultColumns(), ',', csvCell) + "\r\n";
    for (const ResultRow& row : rows)
        text += joined(resultCells(row, '.'), ',', csvCell) + "\r\n";
    return text;
}

void writeResultsCsv(Host& host, const std::vector<ResultRow>& rows, const std::string& path) {
    writeTextFileLogged(host, path, resultsAsCsv(rows));
}

} // namespace fringel
