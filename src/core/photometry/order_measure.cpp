#include "photometry/order_measure.h"

#include "photometry/spot_search.h"

#include <algorithm>
#include <cmath>

namespace fringel {

namespace {

// The sub-pixel centre of the spot next to (x, y): a Gaussian through the 3 x 3 pixels about the
// brightest pixel within one pixel of it, above the background `base`. nullopt when there is no
// peak there standing five times the background's scatter `spread` above it (a dark order: a
// bump of noise is no spot) or it lies at the picture's edge.
std::optional<Vector2> spotCentre(const Plane& plane, double x, double y, double base,
                                  double spread) {
    auto bx = static_cast<std::int32_t>(std::lround(x));
    auto by = static_cast<std::int32_t>(std::lround(y));
    if (bx < 2 || by < 2 || bx >= plane.width() - 2 || by >= plane.height() - 2)
        return std::nullopt;
    std::int32_t px = bx, py = by;
    for (std::int32_t dy = -1; dy <= 1; ++dy)
        for (std::int32_t dx = -1; dx <= 1; ++dx)
            if (plane.at(bx + dx, by + dy) > plane.at(px, py)) {
                px = bx + dx;
                py = by + dy;
            }
    const double v = plane.at(px, py);
    if (!(v - base > 5 * spread)) return std::nullopt;
    // The brightest pixel stands above both neighbours in each direction.
    const auto offset = [&](double l, double r) -> std::optional<double> {
        if (!(v > l && v > r)) return std::nullopt;
        return gaussianVertex(l - base, v - base, r - base);
    };
    const auto ox = offset(plane.at(px - 1, py), plane.at(px + 1, py));
    const auto oy = offset(plane.at(px, py - 1), plane.at(px, py + 1));
    if (!ox || !oy || !(std::fabs(*ox) <= 0.5) || !(std::fabs(*oy) <= 0.5)) return std::nullopt;
    return Vector2{px + *ox, py + *oy};
}

} // namespace

OrderGeometry orderShapeOf(const Lattice& lattice, const OrderTableSettings& settings) {
    // The nearest neighbour of any measured point: half a step when half orders are measured.
    const double spacing = lattice.nearestSpacing() / (settings.halfOrders ? 2 : 1);
    OrderGeometry shape;
    shape.radius = settings.radius.value_or(0.35 * spacing);
    // The ring lies between the aperture and where the neighbours' apertures begin, a pixel
    // short of them, since a neighbour's centre may move that far from its lattice point.
    shape.ringInner = std::max(shape.radius * 1.2, shape.radius + 1);
    shape.ringOuter = std::max(spacing - shape.radius - 1, shape.ringInner + 1);
    return shape;
}

void measureOrder(const Plane& values, const PixelErrors* errors, const OrderGeometry& shape,
                  const Lattice& lattice, BackgroundMethod method, OrderRow& row) {
    const Vector2 at{row.x, row.y};
    const RingLines lines{
        {lattice.a.x, lattice.a.y}, {lattice.b.x, lattice.b.y}, std::max(2.0, shape.radius / 4)};
    const RingBackground around =
        ringBackground(values, at.x, at.y, shape.ringInner, shape.ringOuter, method, &lines);
    const std::optional<Vector2> centre =
        spotCentre(values, at.x, at.y, around.level, around.spread);
    // A fitted centre far from the lattice point belongs to something else.
    if (centre && std::hypot(centre->x - at.x, centre->y - at.y) <= 1.0) {
        row.x = centre->x;
        row.y = centre->y;
    } else {
        row.flags |= kFlagFitFailed;
    }
    row.energy = measureApertureEnergy(values, errors, row.x, row.y, shape.radius, around);
    if (row.energy.saturatedPixels > 0) row.flags |= kFlagSaturated;
    if (row.energy.noSignalPixels > 0) row.flags |= kFlagNoSignal;
    if (row.energy.nonFinitePixels > 0) row.flags |= kFlagNonFinite;
    if (row.energy.apertureClipped) row.flags |= kFlagApertureEdge;
    if (row.energy.background.clipped) row.flags |= kFlagAnnulusEdge;
}

} // namespace fringel
