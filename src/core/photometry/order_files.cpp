/*
 * Turns an order table into text: CSV, tab-separated rows with a chosen decimal mark, JSON with
 * the lattice, and the cells shown on screen. The nine numeric columns are reached by index
 * through one pointer table that serves both the read and the write accessor, and the flags always
 * follow as the last column. orderColumns gives the header names in that same order, and the JSON
 * keys reuse them.
 */
#include "photometry/order_files.h"

#include "base/number_text.h"
#include "base/uncertain_text.h"

#include <algorithm>
#include <type_traits>

namespace fringel {

namespace {

// The flag names joined by `separator`, each between `quote`s.
std::string joinedFlags(unsigned flags, const char* separator, const char* quote) {
    // No flags give an empty string, and the separator goes only between names.
    std::string out;
    for (const std::string& name : orderFlagNames(flags)) {
        if (!out.empty()) out += separator;
        out += quote;
        out += name;
        out += quote;
    }
    return out;
}

void appendPair(std::string& out, Vector2 v) {
    out += '[';
    out += exactNumber(v.x);
    out += ", ";
    out += exactNumber(v.y);
    out += ']';
}

} // namespace

// Built once and returned by reference, so the JSON loop can index it for every cell without
// rebuilding it.
const std::vector<std::string>& orderColumns() {
    static const std::vector<std::string> columns{
        "m", "n", "x", "y", "energy", "sigma", "background", "ratio", "ratioSigma", "flags"};
    return columns;
}

namespace {

// The numbers' places in a row, for reading and writing alike.
template <typename Row> auto& numberIn(Row& row, std::size_t column) {
    using Number = std::remove_reference_t<decltype((row.m))>; // double or const double
    // This order must match orderColumns. The column must be below kOrderNumbers, because the
    // array is indexed without a check. For a const row, Number is const double, so the same table
    // serves both accessors.
    Number* const numbers[kOrderNumbers] = {&row.m,
                                            &row.n,
                                            &row.x,
                                            &row.y,
                                            &row.energy.energy,
                                            &row.energy.sigma,
                                            &row.energy.background.level,
                                            &row.ratio,
                                            &row.ratioSigma};
    return *numbers[column];
}

} // namespace

double& orderNumber(OrderRow& row, std::size_t column) {
    return numberIn(row, column);
}

double orderNumber(const OrderRow& row, std::size_t column) {
    return numberIn(row, column);
}

std::vector<std::string> orderCells(const OrderRow& row, char decimal) {
    std::vector<std::string> cells;
    for (std::size_t c = 0; c < kOrderNumbers; ++c) {
        std::string text = exactNumber(orderNumber(row, c));
        // Swaps the point for the chosen decimal mark: 1.5 becomes 1,5 with a comma.
        std::replace(text.begin(), text.end(), '.', decimal);
        cells.push_back(std::move(text));
    }
    cells.push_back(joinedFlags(row.flags, ";", ""));
    return cells;
}

std::vector<std::string> orderScreenCells(const OrderRow& row, char decimal) {
    // Energy and ratio are each formatted together with their sigma as a pair; the other numbers
    // are formatted alone.
    const ValueWithSigma energy = formatValueSigma(row.energy.energy, row.energy.sigma, decimal);
    const ValueWithSigma ratio = formatValueSigma(row.ratio, row.ratioSigma, decimal);
    return {formatMeasured(row.m, decimal),
            formatMeasured(row.n, decimal),
            formatMeasured(row.x, decimal),
            formatMeasured(row.y, decimal),
            energy.value,
            energy.sigma,
            formatMeasured(row.energy.background.level, decimal),
            ratio.value,
            ratio.sigma,
            joinedFlags(row.flags, ";", "")};
}

namespace {

std::string joinedLines(const OrderTable& table, const std::vector<std::size_t>& rows,
                        char separator, char decimal) {
    std::string out;
    const auto line = [&](const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c) out += separator;
            out += cells[c];
        }
        out += '\n';
    };
    line(orderColumns());
    // An empty selection means every row. Otherwise only the listed indices are written, in the
    // order given, and indices past the end are skipped.
    if (rows.empty())
        for (const OrderRow& row : table.rows)
            line(orderCells(row, decimal));
    for (const std::size_t r : rows)
        if (r < table.rows.size()) line(orderCells(table.rows[r], decimal));
    return out;
}

} // namespace

std::string orderTableCsv(const OrderTable& table) {
    // Fixed to a comma separator and a point, since a comma decimal mark would clash with the
    // separator.
    return joinedLines(table, {}, ',', '.');
}

std::string orderRowsTabText(const OrderTable& table, const std::vector<std::size_t>& rows,
                             char decimal) {
    return joinedLines(table, rows, '\t', decimal);
}

std::string orderTableJson(const OrderTable& table) {
    const Lattice& l = table.lattice;
    std::string out = "{\"lattice\": {\"origin\": ";
    appendPair(out, l.origin);
    out += ", \"a\": ";
    appendPair(out, l.a);
    out += ", \"b\": ";
    appendPair(out, l.b);
    out += "}, \"halo\": ";
    out += table.halo ? "true" : "false";
    out += ", \"orders\": [";
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const OrderRow& row = table.rows[i];
        out += i ? ", {" : "{";
        // Each number is followed by a comma, so the flags array must come last to close the
        // object.
        for (std::size_t c = 0; c < kOrderNumbers; ++c) {
            out += '"';
            out += orderColumns()[c];
            out += "\": ";
            out += exactNumber(orderNumber(row, c));
            out += ", ";
        }
        out += "\"flags\": [";
        out += joinedFlags(row.flags, ", ", "\"");
        out += "]}";
    }
    out += "]}\n";
    return out;
}

} // namespace fringel
