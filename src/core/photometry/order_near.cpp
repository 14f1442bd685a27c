#include "photometry/order_near.h"

#include "base/number_text.h"
#include "photometry/defect_mask.h"
#include "photometry/order_measure.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace fringel {

namespace {

std::string pointText(Vector2 p) {
    return "(" + formatGeneral(p.x, 6, '.') + ", " + formatGeneral(p.y, 6, '.') + ")";
}

// From `start` up the steepest way to the brightest pixel of its 3 x 3 neighbourhood, again and
// again, no farther than `range` from the start.
std::pair<std::int32_t, std::int32_t> climb(const Plane& values, std::int32_t x, std::int32_t y,
                                            std::int32_t range) {
    const std::int32_t x0 = x, y0 = y;
    for (;;) {
        std::int32_t bx = x, by = y;
        for (std::int32_t dy = -1; dy <= 1; ++dy)
            for (std::int32_t dx = -1; dx <= 1; ++dx) {
                const std::int32_t nx = x + dx, ny = y + dy;
                if (!values.contains(nx, ny) || std::abs(nx - x0) > range ||
                    std::abs(ny - y0) > range)
                    continue;
                if (values.at(nx, ny) > values.at(bx, by)) {
                    bx = nx;
                    by = ny;
                }
            }
        if (bx == x && by == y) return {x, y};
        x = bx;
        y = by;
    }
}

// A lone spot's aperture of `radius` and its ring, from there out to sqrt(2) times it.
OrderGeometry loneSpotShape(double radius) {
    OrderGeometry shape;
    shape.radius = radius;
    shape.ringInner = radius;
    shape.ringOuter = std::max(radius * std::numbers::sqrt2, radius + 1);
    return shape;
}

// Without a lattice: the aperture reaches where the spot's mean profile, in one-pixel steps
// out from its peak, meets the level of the outer half of the search range (within three
// standard errors of a step's mean); the ring runs from there out to sqrt(2) times it.
std::optional<OrderGeometry> shapeOfLoneSpot(const Plane& values, double cx, double cy,
                                             std::int32_t range) {
    const auto reach = static_cast<std::size_t>(range);
    std::vector<double> sums(reach + 1, 0), counts(reach + 1, 0);
    std::vector<float> outer;
    for (std::int32_t y = static_cast<std::int32_t>(cy) - range;
         y <= static_cast<std::int32_t>(cy) + range; ++y)
        for (std::int32_t x = static_cast<std::int32_t>(cx) - range;
             x <= static_cast<std::int32_t>(cx) + range; ++x) {
            if (!values.contains(x, y) || !std::isfinite(values.at(x, y))) continue;
            const double r = std::hypot(x - cx, y - cy);
            if (r > range) continue;
            const auto step = static_cast<std::size_t>(r);
            sums[step] += values.at(x, y);
            ++counts[step];
            if (r >= range / 2.0) outer.push_back(values.at(x, y));
        }
    if (outer.size() < 8) return std::nullopt;
    std::nth_element(outer.begin(), outer.begin() + static_cast<std::ptrdiff_t>(outer.size() / 2),
                     outer.end());
    const double level = outer[outer.size() / 2];
    double squares = 0;
    for (const float v : outer)
        squares += (v - level) * (v - level);
    const double spread = std::sqrt(squares / static_cast<double>(outer.size()));
    for (std::size_t step = 1; step <= reach; ++step) {
        if (counts[step] == 0) continue;
        const double mean = sums[step] / counts[step];
        if (mean - level <= 3 * spread / std::sqrt(counts[step])) {
            return loneSpotShape(std::max(1.0, static_cast<double>(step)));
        }
    }
    return std::nullopt;
}

// The centroid of the light above `level` within `radius` of (cx, cy), again from there until
// it stands still, so that a start off the spot's middle moves onto it.
Vector2 centroidAbove(const Plane& values, double cx, double cy, double radius, double level) {
    for (int round = 0; round < 50; ++round) {
        double sum = 0, sx = 0, sy = 0;
        const auto x0 = static_cast<std::int32_t>(std::floor(cx - radius));
        const auto y0 = static_cast<std::int32_t>(std::floor(cy - radius));
        for (std::int32_t y = std::max(y0, 0);
             y <= std::min<std::int64_t>(std::ceil(cy + radius), values.height() - 1); ++y)
            for (std::int32_t x = std::max(x0, 0);
                 x <= std::min<std::int64_t>(std::ceil(cx + radius), values.width() - 1); ++x) {
                const double v = values.at(x, y) - level;
                if (!(v > 0) || std::hypot(x - cx, y - cy) > radius) continue;
                sum += v;
                sx += v * x;
                sy += v * y;
            }
        if (!(sum > 0)) break;
        const double moved = std::hypot(sx / sum - cx, sy / sum - cy);
        cx = sx / sum;
        cy = sy / sum;
        if (moved < 1e-3) break;
    }
    return {cx, cy};
}

// The order (m, n) of a centre: the lattice's nearest point, whole or half, when the centre
// lies within a quarter of the nearest spacing of it.
void indexOrder(NearOrder& found, bool halfOrders) {
    const Lattice& l = found.lattice;
    const double det = l.a.x * l.b.y - l.a.y * l.b.x;
    if (det == 0) return;
    const double dx = found.row.x - l.origin.x, dy = found.row.y - l.origin.y;
    const double step = halfOrders ? 0.5 : 1.0;
    const double m = std::round((dx * l.b.y - dy * l.b.x) / det / step) * step;
    const double n = std::round((l.a.x * dy - l.a.y * dx) / det / step) * step;
    const Vector2 at = l.at(m, n);
    if (std::hypot(found.row.x - at.x, found.row.y - at.y) > 0.25 * l.nearestSpacing()) return;
    found.row.m = m + 0.0; // no "-0" in files
    found.row.n = n + 0.0;
    found.indexed = true;
}

} // namespace

Refusable<NearOrder> measureOrderNear(const Plane& given, const PixelErrors* errors, Vector2 near,
                                      std::int32_t range, const OrderTableSettings& settings) {
    if (const std::string refusal = orderSettingsRefusal(given, settings); !refusal.empty())
        return Refusal{"Cannot measure the order: " + refusal};
    if (errors)
        if (const std::string refusal = pixelErrorsRefusal(given, *errors); !refusal.empty())
            return Refusal{"Cannot measure the order: " + refusal};
    const auto px = static_cast<std::int32_t>(std::lround(near.x));
    const auto py = static_cast<std::int32_t>(std::lround(near.y));
    if (px < 2 || py < 2 || px >= given.width() - 2 || py >= given.height() - 2)
        return Refusal{"The point " + pointText(near) +
                       " lies within 2 pixels of the picture's edge, or outside it: there is no "
                       "room to find a spot"};
    if (flaggedDefective(errors, given.width(), given.height(), px, py))
        return Refusal{"The point " + pointText(near) +
                       " is a hot or stuck pixel, which holds no light to measure"};
    const std::optional<Plane> masked = maskDefects(given, errors);
    const Plane& values = masked ? *masked : given;
    const auto [x, y] = climb(values, px, py, std::max<std::int32_t>(range, 1));
    NearOrder found;
    // The orders' aperture and ring where the layer shows their lattice.
    if (const Refusable<Lattice> lattice = latticeOfLayer(values, std::nullopt)) {
        found.shape = orderShapeOf(*lattice, settings);
        found.lattice = *lattice;
        found.latticeAperture = true;
    } else if (const std::optional<OrderGeometry> lone = shapeOfLoneSpot(values, x, y, range)) {
        found.shape = *lone;
        if (settings.radius) found.shape = loneSpotShape(*settings.radius);
    } else {
        return Refusal{"No spot stands out of the background next to " + pointText(near)};
    }
    // The light's centroid first, as the orders start from their lattice points: a peak pixel
    // on the crest of a spot with a dip (saturated, or a connected crater) does not hold the
    // fit. The fit then refines the centre within a pixel, where the spot has a peak to fit.
    const RingBackground start = ringBackground(values, x, y, found.shape.ringInner,
                                                found.shape.ringOuter, settings.background);
    const Vector2 centre = centroidAbove(values, x, y, found.shape.radius, start.level);
    found.row.x = centre.x;
    found.row.y = centre.y;
    measureOrder(values, errors, found.shape, found.lattice, settings.background, found.row);
    // A flat top has no curvature to fit: it is measured about its centroid and keeps its flag,
    // where the peak stands out of the ring's light or is saturated (a ring saturated too stands
    // out of nothing, and the energy is a lower bound).
    const RingBackground& ring = found.row.energy.background;
    const bool standsOut =
        values.at(x, y) - ring.level > 5 * ring.spread && values.at(x, y) > ring.level;
    if ((found.row.flags & kFlagFitFailed) && !standsOut && !(found.row.flags & kFlagSaturated))
        return Refusal{"No spot stands out of the background next to " + pointText(near)};
    if (found.latticeAperture) indexOrder(found, settings.halfOrders);
    return found;
}

} // namespace fringel
