#include "photometry/order_files.h"

#include "base/number_text.h"

#include <algorithm>

namespace fringel {

namespace {

// The flag names joined by `separator`, each between `quote`s.
std::string joinedFlags(unsigned flags, const char* separator, const char* quote) {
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

const std::vector<std::string>& orderColumns() {
    static const std::vector<std::string> columns{
        "m", "n", "x", "y", "energy", "sigma", "background", "ratio", "ratioSigma", "flags"};
    return columns;
}

std::vector<std::string> orderCells(const OrderRow& row, char decimal) {
    std::vector<std::string> cells;
    for (const double v : {row.m, row.n, row.x, row.y, row.energy.energy, row.energy.sigma,
                           row.energy.background.level, row.ratio, row.ratioSigma}) {
        std::string text = exactNumber(v);
        std::replace(text.begin(), text.end(), '.', decimal);
        cells.push_back(std::move(text));
    }
    cells.push_back(joinedFlags(row.flags, ";", ""));
    return cells;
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
    if (rows.empty())
        for (const OrderRow& row : table.rows)
            line(orderCells(row, decimal));
    for (const std::size_t r : rows)
        if (r < table.rows.size()) line(orderCells(table.rows[r], decimal));
    return out;
}

} // namespace

std::string orderTableCsv(const OrderTable& table) {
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
    out += "}, \"orders\": [";
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const OrderRow& row = table.rows[i];
        out += i ? ", {" : "{";
        const std::pair<const char*, double> fields[] = {
            {"m", row.m},
            {"n", row.n},
            {"x", row.x},
            {"y", row.y},
            {"energy", row.energy.energy},
            {"sigma", row.energy.sigma},
            {"background", row.energy.background.level},
            {"ratio", row.ratio},
            {"ratioSigma", row.ratioSigma}};
        for (const auto& [name, value] : fields) {
            out += '"';
            out += name;
            out += "\": ";
            out += exactNumber(value);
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
