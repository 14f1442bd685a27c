// An order table as the files other programs read: CSV (a caption line, points, one order per
// line) and JSON (the lattice and the orders). Both write every number with the shortest
// digits that read back the same double, locale-independently, so they agree to the last digit.
#pragma once

#include "photometry/order_table.h"

#include <string>

namespace fringel {

// "m,n,x,y,energy,sigma,background,ratio,ratioSigma,flags", flags joined by ";".
std::string orderTableCsv(const OrderTable& table);

// {"lattice": {"origin": [x, y], "a": [ax, ay], "b": [bx, by]}, "orders": [{"m": .., "n": ..,
// "x": .., "y": .., "energy": .., "sigma": .., "background": .., "ratio": .., "ratioSigma": ..,
// "flags": [..]}, ...]}
std::string orderTableJson(const OrderTable& table);

} // namespace fringel
