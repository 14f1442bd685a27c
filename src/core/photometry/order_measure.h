// One order measured at a point: its sub-pixel centre, its energy in an aperture less the
// level of a ring about it, and its flags; and the aperture and ring of every order of a
// lattice. Every order of a table and an order clicked in the window are measured so.
#pragma once

#include "photometry/order_table.h"

namespace fringel {

// The aperture and ring of every order on `lattice`: a radius of 0.35 of the distance to the
// nearest measured point (whole or, with half orders, half) unless the settings give one, and
// a ring from 1.2 times it to a pixel short of the neighbours' apertures.
OrderGeometry orderShapeOf(const Lattice& lattice, const OrderTableSettings& settings);

// The order whose point `row` holds (row.x, row.y): the ring about the point gives the
// background both for finding the spot and for its energy; the spot's fitted centre replaces
// the point where it lies within a pixel of it, else the row is flagged fit-failed and measured
// at the point. `errors` may be null.
void measureOrder(const Plane& values, const PixelErrors* errors, const OrderGeometry& shape,
                  const Lattice& lattice, BackgroundMethod method, OrderRow& row);

} // namespace fringel
