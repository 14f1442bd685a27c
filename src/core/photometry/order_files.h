// An order table as the files other programs read: CSV (a caption line, points, one order per
// line) and JSON (the lattice and the orders). Both write every number with the shortest
// digits that read back the same double, locale-independently, so they agree to the last digit.
#pragma once

#include "photometry/order_table.h"

#include <cstddef>
#include <string>
#include <vector>

namespace fringel {

// "m,n,x,y,energy,sigma,background,ratio,ratioSigma,flags", flags joined by ";".
std::string orderTableCsv(const OrderTable& table);

// The CSV's columns, and an order's cells as its CSV line has them, `decimal` the decimal
// separator (a comma on screen): the same digits wherever the table is shown.
const std::vector<std::string>& orderColumns();
// The numbers of an order by their column: all columns but the last, the flags. The JSON
// names them as the CSV's caption does.
inline constexpr std::size_t kOrderNumbers = 9;
double orderNumber(const OrderRow& row, std::size_t column);
double& orderNumber(OrderRow& row, std::size_t column);
std::vector<std::string> orderCells(const OrderRow& row, char decimal);
// The cells as the screen shows them: the energy and the ratio rounded to their sigma's two
// significant digits (and the sigmas with them), the other numbers with six; the flags as in
// orderCells. Files and the clipboard keep every digit (orderCells).
std::vector<std::string> orderScreenCells(const OrderRow& row, char decimal);

// The caption line and the rows chosen (every row when `rows` is empty), tab-separated, for
// the clipboard.
std::string orderRowsTabText(const OrderTable& table, const std::vector<std::size_t>& rows,
                             char decimal);

// {"lattice": {"origin": [x, y], "a": [ax, ay], "b": [bx, by]}, "halo": false, "orders":
// [{"m": .., "n": .., "x": .., "y": .., "energy": .., "sigma": .., "background": .., "ratio": ..,
// "ratioSigma": .., "flags": [..]}, ...]}; "halo" says the sigmas hold diffuse light along the
// lattice's lines.
std::string orderTableJson(const OrderTable& table);

} // namespace fringel
