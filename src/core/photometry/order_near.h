// One order next to a point (a click) measured as every order of the lattice is.
#pragma once

#include "base/refusal.h"
#include "photometry/order_table.h"

namespace fringel {

// From the point, the steepest way up to the brightest pixel (no farther than `range` pixels);
// then the centroid of the light above the ring's level, as the orders start from their
// lattice points, and the orders' sub-pixel fit from there. The energy and sigma come from the
// orders' aperture and ring where the layer shows a lattice; without one (a lone spot, a small
// crop) the aperture reaches where the spot's profile meets the level about it, and the ring
// runs on to sqrt(2) times that. A flat top (a saturated spot) is measured about its centroid
// and keeps its flags. Refused, with a sentence, for settings that orderSettingsRefusal
// refuses or errors that pixelErrorsRefusal refuses, at the picture's edge, on a hot or stuck
// pixel, or where no spot stands out.
struct NearOrder {
    OrderRow row;        // m and n as indexed
    OrderGeometry shape; // the aperture and ring used
    Lattice lattice;     // the layer's, when found
    bool latticeAperture = false;
    // The centre lies within a quarter of the nearest spacing of the lattice's point (m, n),
    // whole or (with half orders) half.
    bool indexed = false;
};
Refusable<NearOrder> measureOrderNear(const Plane& values, const PixelErrors* errors, Vector2 near,
                                      std::int32_t range, const OrderTableSettings& settings = {});

} // namespace fringel
