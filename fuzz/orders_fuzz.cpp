// The order-table reader on any bytes: it either reads a table or raises FringelError, and a
// table it reads comes back the same through the CSV it would be written as.
#include "base/errors.h"
#include "photometry/order_files.h"
#include "photometry/order_reader.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fringel::ReadOrderTable read;
    try {
        read = fringel::parseOrderTable(text);
    } catch (const fringel::FringelError&) {
        return 0;
    }
    fringel::OrderTable table;
    table.rows = read.rows;
    const fringel::ReadOrderTable again = fringel::parseOrderTable(fringel::orderTableCsv(table));
    if (again.rows.size() != read.rows.size()) std::abort();
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (std::size_t i = 0; i < again.rows.size(); ++i) {
        const fringel::OrderRow &a = again.rows[i], &b = read.rows[i];
        if (!same(a.m, b.m) || !same(a.n, b.n) || !same(a.x, b.x) || !same(a.y, b.y) ||
            !same(a.ratio, b.ratio) || !same(a.ratioSigma, b.ratioSigma) ||
            !same(a.energy.energy, b.energy.energy) || a.flags != b.flags)
            std::abort();
    }
    return 0;
}
