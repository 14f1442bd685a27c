/*
 * Reads an order table back from CSV or JSON text: parseOrderTable chooses JSON when the first
 * non-blank character is '{', CSV otherwise. Both parsers match cells or keys to orderColumns by
 * name, store the numbers through orderNumber and the flag names through flagsOf, and check each
 * row's m and n with checkIndices before keeping it. Any fault throws a FringelError naming the
 * line or order, and readOrderTableFile puts the file name in front.
 */
#include "photometry/order_reader.h"

#include "base/errors.h"
#include "base/input_file.h"
#include "photometry/order_files.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace fringel {

namespace {

// The flag of a name as orderFlagNames writes it; 0 for an unknown name.
unsigned flagNamed(std::string_view name) {
    // Tries each single bit from 1 to 1024 and accepts a name only where orderFlagNames gives
    // exactly that one name for the bit.
    for (unsigned bit = 1; bit != 0 && bit <= 1024; bit <<= 1) {
        const std::vector<std::string> names = orderFlagNames(bit);
        if (names.size() == 1 && names.front() == name) return bit;
    }
    return 0;
}

// Splits on ';' and skips empty pieces, so an empty cell gives no flags and "a;;b" reads as "a;b";
// a name given twice sets its bit once.
unsigned flagsOf(std::string_view text, const std::string& where) {
    unsigned flags = 0;
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        const std::string_view name = text.substr(0, end);
        if (!name.empty()) {
            const unsigned bit = flagNamed(name);
            if (bit == 0) throw FringelError(where + ": unknown flag '" + std::string(name) + "'");
            flags |= bit;
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return flags;
}

// Surrounding spaces, tabs and a trailing carriage return are trimmed; "null" reads as NaN.
double numberOf(std::string_view text, const std::string& where) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    if (text == "null") return std::numeric_limits<double>::quiet_NaN();
    double value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars takes no leading '+', so it is stepped over here; from_chars also reads '.'
    // as the decimal point whatever the locale.
    if (!text.empty() && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole cell must be a number: "1.5x" or an empty cell throws.
    if (error != std::errc() || end != last || text.empty())
        throw FringelError(where + ": '" + std::string(text) + "' is no number");
    return value;
}

// The columns a table must have; the others (energy, sigma, background, flags) may be missing.
bool required(const std::string& column) {
    // Optional columns that are absent leave the row's defaults in place.
    return column == "m" || column == "n" || column == "x" || column == "y" || column == "ratio" ||
           column == "ratioSigma";
}

// m and n are whole or half numbers of a sensible size.
void checkIndices(const OrderRow& row, const std::string& where) {
    // The negated test also rejects NaN, so an m or n read from "null" throws; 1.5 passes, 1.25
    // does not.
    for (const double v : {row.m, row.n})
        if (!(std::fabs(v) <= 1e6) || 2 * v != std::round(2 * v))
            throw FringelError(where + ": an order's m and n are whole or half numbers");
}

// The first non-empty line is the caption; blank lines are skipped but still counted, so messages
// give the file's own line numbers. Cells are split at every comma with no quoting. Caption cells
// that name no column are ignored, and a name that appears twice takes its last position.
ReadOrderTable parseCsv(std::string_view text) {
    ReadOrderTable table;
    const std::vector<std::string>& names = orderColumns();
    std::vector<int> column(names.size(), -1); // where each column stands in the file
    int line = 0;
    bool caption = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view current = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line;
        if (!current.empty() && current.back() == '\r') current.remove_suffix(1);
        if (current.empty()) continue;
        std::vector<std::string_view> cells;
        while (true) {
            const std::size_t comma = current.find(',');
            cells.push_back(current.substr(0, comma));
            if (comma == std::string_view::npos) break;
            current.remove_prefix(comma + 1);
        }
        const std::string where = "line " + std::to_string(line);
        if (caption) {
            for (std::size_t c = 0; c < cells.size(); ++c)
                for (std::size_t f = 0; f < names.size(); ++f)
                    if (cells[c] == names[f]) column[f] = static_cast<int>(c);
            for (std::size_t f = 0; f < names.size(); ++f)
                if (column[f] < 0 && required(names[f]))
                    throw FringelError(where + ": no column '" + names[f] + "'");
            caption = false;
            continue;
        }
        OrderRow row;
        for (std::size_t f = 0; f < names.size(); ++f) {
            const int c = column[f];
            if (c < 0) continue;
            // A row may carry extra cells, but one too short for a column the caption placed
            // throws.
            if (c >= static_cast<int>(cells.size()))
                throw FringelError(where + ": " + std::to_string(cells.size()) +
                                   " fields, the caption names more");
            const std::string_view cell = cells[static_cast<std::size_t>(c)];
            // The first kOrderNumbers columns are numbers; the one after them is the flags.
            if (f < kOrderNumbers)
                orderNumber(row, f) = numberOf(cell, where + ", " + names[f]);
            else
                row.flags = flagsOf(cell, where);
        }
        checkIndices(row, where);
        table.rows.push_back(row);
    }
    // Reached when the text held only blank lines or nothing.
    if (caption) throw FringelError("no caption line: the file is empty");
    return table;
}

// Null reads as NaN, as "null" does in a CSV cell.
double jsonNumber(const nlohmann::json& value, const std::string& where) {
    if (value.is_null()) return std::numeric_limits<double>::quiet_NaN();
    if (!value.is_number()) throw FringelError(where + " is no number");
    return value.get<double>();
}

Vector2 jsonPair(const nlohmann::json& value, const std::string& where) {
    if (!value.is_array() || value.size() != 2) throw FringelError(where + " is no pair [x, y]");
    return {jsonNumber(value[0], where), jsonNumber(value[1], where)};
}

ReadOrderTable parseJson(std::string_view text) {
    // Parsed without exceptions: bad text yields a discarded value, tested next.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) throw FringelError("the JSON text cannot be read");
    if (!document.is_object() || !document.contains("orders") || !document["orders"].is_array())
        throw FringelError("the JSON text holds no \"orders\" array");
    ReadOrderTable table;
    // The lattice and halo are optional; without them the table keeps its defaults.
    if (document.contains("lattice")) {
        const nlohmann::json& l = document["lattice"];
        if (!l.is_object() || !l.contains("origin") || !l.contains("a") || !l.contains("b"))
            throw FringelError("\"lattice\" needs \"origin\", \"a\" and \"b\"");
        table.lattice = Lattice{jsonPair(l["origin"], "lattice origin"),
                                jsonPair(l["a"], "lattice a"), jsonPair(l["b"], "lattice b")};
    }
    if (document.contains("halo")) {
        if (!document["halo"].is_boolean()) throw FringelError("\"halo\" is not true or false");
        table.halo = document["halo"].get<bool>();
    }
    std::size_t index = 0;
    for (const nlohmann::json& order : document["orders"]) {
        // Orders are numbered from 0 in messages.
        const std::string where = "order " + std::to_string(index++);
        if (!order.is_object()) throw FringelError(where + " is no object");
        OrderRow row;
        // Keys are looked up by the CSV's column names; other keys are ignored.
        for (std::size_t f = 0; f < orderColumns().size(); ++f) {
            const std::string& name = orderColumns()[f];
            if (!order.contains(name)) {
                if (required(name)) throw FringelError(where + " has no \"" + name + "\"");
                continue;
            }
            const nlohmann::json& value = order[name];
            if (f < kOrderNumbers) {
                orderNumber(row, f) = jsonNumber(value, where + " \"" + name + "\"");
                continue;
            }
            if (!value.is_array()) throw FringelError(where + ": \"flags\" is no array");
            for (const nlohmann::json& flag : value) {
                if (!flag.is_string()) throw FringelError(where + ": a flag is no name");
                // Each flag string goes through flagsOf, so one string "a;b" also sets two flags.
                row.flags |= flagsOf(flag.get<std::string>(), where);
            }
        }
        checkIndices(row, where);
        table.rows.push_back(row);
    }
    return table;
}

} // namespace

// Leading whitespace is skipped; everything else, empty text included, goes to the CSV parser,
// which refuses empty text for lack of a caption.
ReadOrderTable parseOrderTable(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '{') return parseJson(text);
    return parseCsv(text);
}

ReadOrderTable readOrderTableFile(const std::string& fileName) {
    const InputFile file = openInputFile(fileName);
    std::string text;
    char buffer[65536];
    std::size_t got = 0;
    // The whole file is read in 64 KiB chunks; ferror afterwards tells a failed read from the end
    // of the file.
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        text.append(buffer, got);
    if (std::ferror(file.get())) throw FileError(fileName, "it cannot be read");
    try {
        return parseOrderTable(text);
    } catch (const FileError&) {
        throw;
    } catch (const FringelError& e) {
        throw FringelError(fileName + ": " + e.what());
    }
}

} // namespace fringel
