// Every order at once on any bytes, two ways: the order-table reader either reads a table or
// raises FringelError, and a table it reads comes back the same through the CSV it would be
// written as; and a layer made of the bytes (any floats, not-a-number and infinities
// included) is searched for its lattice and measured without fault, with options that may be
// anything a caller could pass (radii and zero points of any double, 1e308, denormals,
// not-a-number and infinities among them, and any largest order): settings the table refuses
// raise FringelError, all others measure.
//
// The first byte picks the way: even, the reader; odd, a layer, whose width is 8 + (byte / 4)
// % 56 and which, when the byte's second bit is set, takes its options from the next 27 bytes
// (flags, radius, zero x, zero y as doubles, the largest order as a 16-bit integer).
#include "base/errors.h"
#include "photometry/order_files.h"
#include "photometry/order_reader.h"
#include "photometry/order_table.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

template <class T> T take(const std::uint8_t*& data, std::size_t& size) {
    T value{};
    if (size >= sizeof value) {
        std::memcpy(&value, data, sizeof value);
        data += sizeof value;
        size -= sizeof value;
    }
    return value;
}

fringel::OrderTableSettings takeSettings(const std::uint8_t*& data, std::size_t& size) {
    fringel::OrderTableSettings settings;
    const auto flags = take<std::uint8_t>(data, size);
    const auto radius = take<double>(data, size);
    const auto zeroX = take<double>(data, size);
    const auto zeroY = take<double>(data, size);
    settings.maxOrder = take<std::int16_t>(data, size);
    if (flags & 1) settings.radius = radius;
    if (flags & 2) settings.zero = fringel::Vector2{zeroX, zeroY};
    if (flags & 4) settings.background = fringel::BackgroundMethod::Mean;
    settings.halfOrders = !(flags & 8);
    return settings;
}

void measureLayer(const std::uint8_t* data, std::size_t size, int width, bool options) {
    fringel::OrderTableSettings settings;
    settings.maxOrder = 4;
    if (options) settings = takeSettings(data, size);
    const std::size_t count = size / sizeof(float);
    const auto height = static_cast<std::int32_t>(count / static_cast<std::size_t>(width));
    if (height < 1) return;
    fringel::Plane plane(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(plane.row(y), data + static_cast<std::size_t>(y) * width * sizeof(float),
                    static_cast<std::size_t>(width) * sizeof(float));
    const bool refused = !fringel::orderSettingsRefusal(plane, settings).empty();
    try {
        const auto table = fringel::measureOrders(plane, nullptr, settings);
        if (refused) std::abort(); // measured with settings the table refuses
        if (table)
            for (const fringel::OrderRow& row : table->rows)
                if (std::fabs(row.m) > settings.maxOrder || std::fabs(row.n) > settings.maxOrder)
                    std::abort();
    } catch (const fringel::FringelError&) {
        if (!refused) std::abort(); // refused settings the table takes
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && data[0] % 2 == 1) {
        measureLayer(data + 1, size - 1, 8 + data[0] / 4 % 56, (data[0] & 2) != 0);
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
