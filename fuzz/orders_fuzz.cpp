// Every order at once on any bytes, two ways: the order-table reader either reads a table or
// raises FringelError, and a table it reads comes back the same through the CSV it would be
// written as; and a layer made of the bytes (any floats, not-a-number and infinities
// included) is searched for its lattice and measured without fault. The first byte picks the
// way (even: the reader) and, for a layer, its width.
#include "base/errors.h"
#include "photometry/order_files.h"
#include "photometry/order_reader.h"
#include "photometry/order_table.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void measureLayer(const std::uint8_t* data, std::size_t size, int width) {
    const std::size_t count = size / sizeof(float);
    const auto height = static_cast<std::int32_t>(count / static_cast<std::size_t>(width));
    if (height < 1) return;
    fringel::Plane plane(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(plane.row(y), data + static_cast<std::size_t>(y) * width * sizeof(float),
                    static_cast<std::size_t>(width) * sizeof(float));
    fringel::OrderTableSettings settings;
    settings.maxOrder = 4;
    std::string why;
    (void)fringel::measureOrders(plane, nullptr, settings, why);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && data[0] % 2 == 1) {
        measureLayer(data + 1, size - 1, 8 + data[0] / 2 % 56);
        return 0;
    }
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
