// Reading back an order table that `fringel-cli orders` or the orders panel wrote, as CSV or
// JSON, for the mesh fit. The reader is strict about what it needs and says where a file
// fails: a CSV needs the caption line with at least the columns m, n, x, y, ratio and
// ratioSigma (in any order, others kept when known); a JSON file the "orders" array with the
// same fields. Flags are read by their names. Numbers are read with a point, whatever the
// locale; "null" stands for a number that was not finite.
#pragma once

#include "photometry/order_table.h"

#include <optional>
#include <string>
#include <string_view>

namespace fringel {

struct ReadOrderTable {
    std::optional<Lattice> lattice; // when the file holds it (JSON)
    std::vector<OrderRow> rows;
    bool halo = false; // the sigmas hold diffuse light along the lattice's lines (JSON)
};

// The table in `text`, CSV or JSON (a text whose first non-blank character is '{'). Raises
// FringelError naming the line or the field that cannot be read.
ReadOrderTable parseOrderTable(std::string_view text);

// The same from a file; raises FileError when it cannot be read.
ReadOrderTable readOrderTableFile(const std::string& fileName);

} // namespace fringel
