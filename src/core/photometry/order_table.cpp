#include "photometry/order_table.h"

#include "base/errors.h"
#include "base/number_text.h"
#include "base/parallel.h"
#include "photometry/defect_mask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>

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

double length(Vector2 v) {
    return std::hypot(v.x, v.y);
}

// The order whose lattice point `row` holds: its centre, energy and flags. The ring about the
// lattice point gives the background both for finding the spot and for its energy.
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
    if (centre && length({centre->x - at.x, centre->y - at.y}) <= 1.0) {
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

// Flags the orders whose ring, about their lattice point, reaches into the aperture of one of
// their eight nearest neighbours in (m, n): about its fitted centre when it was measured, else
// about its lattice point. Only a radius given too large for the lattice, or a centre far from
// its lattice point, does that.
void flagCrowdedRings(OrderTable& table, double step) {
    if (table.rows.empty()) return;
    // The grid spans the orders measured, not every order asked for: a large maxOrder on a
    // coarse lattice costs nothing.
    double km = 0, kn = 0;
    for (const OrderRow& row : table.rows) {
        km = std::max(km, std::fabs(row.m));
        kn = std::max(kn, std::fabs(row.n));
    }
    const auto rows = static_cast<std::int64_t>(std::lround(2 * km / step)) + 1;
    const auto columns = static_cast<std::int64_t>(std::lround(2 * kn / step)) + 1;
    const auto cell = [&](double m, double n) -> std::optional<std::size_t> {
        const auto i = std::lround((m + km) / step), j = std::lround((n + kn) / step);
        if (i < 0 || j < 0 || i >= rows || j >= columns) return std::nullopt;
        return static_cast<std::size_t>(i * columns + j);
    };
    std::vector<const OrderRow*> grid(static_cast<std::size_t>(rows * columns), nullptr);
    for (const OrderRow& row : table.rows)
        if (const auto c = cell(row.m, row.n)) grid[*c] = &row;
    const double reach = table.shape.ringOuter + table.shape.radius;
    for (OrderRow& row : table.rows) {
        const Vector2 ring = table.lattice.at(row.m, row.n);
        for (const double dm : {-step, 0.0, step})
            for (const double dn : {-step, 0.0, step}) {
                if (dm == 0 && dn == 0) continue;
                const auto c = cell(row.m + dm, row.n + dn);
                const OrderRow* neighbour = c ? grid[*c] : nullptr;
                const Vector2 at = neighbour ? Vector2{neighbour->x, neighbour->y}
                                             : table.lattice.at(row.m + dm, row.n + dn);
                if (length({at.x - ring.x, at.y - ring.y}) < reach)
                    row.flags |= kFlagAnnulusNeighbour;
            }
    }
}

// The lattice through the centres measured well, whole and half: those of orders whose spot was
// found whole (no flag that moves a centre: not found, clipped by the picture's edge, saturated
// or with pixels missing) and whose energy stands 20 sigma above 0. Pixels below the noise floor
// at the aperture's rim, which every order of a clean merge has, move no centre. The peaks the
// lattice was first found by are centred on 3 x 3 pixels above no background, which a halo
// about the zero order pulls towards it; the orders' centres stand above their rings. nullopt
// when too few.
std::optional<Lattice> latticeOfCentres(const std::vector<OrderRow>& rows) {
    constexpr unsigned kMovesACentre =
        kFlagFitFailed | kFlagApertureEdge | kFlagAnnulusEdge | kFlagSaturated | kFlagNonFinite;
    std::vector<IndexedPoint> centres;
    for (const OrderRow& row : rows)
        if (!(row.flags & kMovesACentre) && row.energy.energy > 20 * row.energy.sigma)
            centres.push_back({row.m, row.n, row.x, row.y});
    if (centres.size() < 6) return std::nullopt;
    return latticeThrough(centres);
}

// The halo of irregular threads: diffuse light along the lattice's lines, under each order and
// through its ring. One ring tells it too poorly: the light a faint halo adds along the
// aperture's chord is about the ring's own standard error of it. So the rings tell it together:
// - The halo changes slowly along a line: where the median of the rings of the five orders
//   about one on its line (two steps either way; three at least) stands 3 of its standard
//   errors above 0, the order's sigma holds the larger of that median and its own ring's,
//   along its chord. A median, so that one hot pixel on one ring's line does not speak for
//   its neighbours.
// - The halo is light added, so each ring's excess on both lines in standard errors, z, is 0
//   or more. (Both lines together: a broad background bent more one way than the other,
//   as a halo about the zero order is, lifts one line as much as it lowers the other, and
//   its mean under the aperture is the ring's.) Over n rings without a halo, the sum of
//   min(max(z, 0), 4)^2 has a mean of about n / 2 and a variance of about 5 n / 4; where it
//   stands 5 standard deviations above that, the pattern has a halo, and every order's sigma
//   holds what its own ring can tell of it: its excess, or its standard error where that is
//   larger. (At 4 the z of one odd ring stops counting for more.)
// A clean pattern's sigmas stay as they were, but for the few where the noise reaches 3
// standard errors along a line.
void addHaloUncertainty(OrderTable& table) {
    // An order with one index half lies on a line through two whole orders half a step away,
    // whose flanks reach into its ring along it: the orders the fabric models weigh, whole
    // or half in both indices, have none there.
    const auto onDarkLines = [](const OrderRow& row) {
        return (row.m == std::round(row.m)) == (row.n == std::round(row.n));
    };
    const auto measured = [](const RingBackground& b, int line) {
        return b.streakSigma[line] > 0 && std::isfinite(b.streak[line]) &&
               std::isfinite(b.streakSigma[line]);
    };
    std::map<std::pair<double, double>, const OrderRow*> at;
    double sum = 0, rings = 0;
    for (const OrderRow& row : table.rows) {
        if (!onDarkLines(row)) continue;
        at[{row.m, row.n}] = &row;
        const RingBackground& b = row.energy.background;
        if (measured(b, 0) && measured(b, 1)) {
            const double z = std::clamp((b.streak[0] + b.streak[1]) /
                                            std::hypot(b.streakSigma[0], b.streakSigma[1]),
                                        0.0, 4.0);
            sum += z * z;
            ++rings;
        }
    }
    const bool everywhere = rings > 0 && sum - rings / 2 > 5 * std::sqrt(1.25 * rings);
    table.halo = everywhere;
    std::vector<std::array<double, 2>> halo(table.rows.size(), {0.0, 0.0});
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const OrderRow& row = table.rows[i];
        if (!onDarkLines(row)) continue;
        const RingBackground& own = row.energy.background;
        for (int line = 0; line < 2; ++line) {
            std::vector<double> streaks;
            double variances = 0;
            for (int k = -2; k <= 2; ++k) {
                const auto found =
                    at.find(line == 0 ? std::pair{row.m + k, row.n} : std::pair{row.m, row.n + k});
                if (found == at.end() || !measured(found->second->energy.background, line))
                    continue;
                const RingBackground& b = found->second->energy.background;
                streaks.push_back(b.streak[line]);
                variances += b.streakSigma[line] * b.streakSigma[line];
            }
            double& term = halo[i][static_cast<std::size_t>(line)];
            if (streaks.size() >= 3) {
                const auto n = static_cast<double>(streaks.size());
                std::nth_element(streaks.begin(), streaks.begin() + streaks.size() / 2,
                                 streaks.end());
                const double middle = streaks[streaks.size() / 2];
                // The median of n values scatters about sqrt(pi / 2) times as much as their mean.
                const double sigma = std::sqrt(std::numbers::pi / 2 * variances / n) / std::sqrt(n);
                if (middle > 3 * sigma) term = std::max(middle, own.streak[line]);
            }
            if (everywhere && measured(own, line))
                term = std::max({term, own.streak[line], own.streakSigma[line]});
        }
    }
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        if (halo[i][0] == 0 && halo[i][1] == 0) continue;
        addStreakUncertainty(table.rows[i].energy, table.shape.radius, {halo[i][0], halo[i][1]});
    }
}

// The aperture and ring of every order on `lattice`.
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

// Measures the rows `which` of the table, spread over the cores.
void measureRows(const Plane& values, const PixelErrors* errors, OrderTable& table,
                 BackgroundMethod method, const std::vector<std::size_t>& which) {
    const OrderGeometry& shape = table.shape;
    parallelRows(0, static_cast<std::int64_t>(which.size()), 4,
                 [&](std::int64_t begin, std::int64_t end) {
                     for (std::int64_t i = begin; i < end; ++i)
                         measureOrder(values, errors, shape, table.lattice, method,
                                      table.rows[which[static_cast<std::size_t>(i)]]);
                 });
}

} // namespace

std::vector<std::string> orderFlagNames(unsigned flags) {
    std::vector<std::string> names;
    if (flags & kFlagSaturated) names.emplace_back("saturated");
    if (flags & kFlagApertureEdge) names.emplace_back("aperture-edge");
    if (flags & kFlagAnnulusEdge) names.emplace_back("annulus-edge");
    if (flags & kFlagFitFailed) names.emplace_back("fit-failed");
    if (flags & kFlagNoSignal) names.emplace_back("no-signal");
    if (flags & kFlagAnnulusNeighbour) names.emplace_back("annulus-neighbour");
    if (flags & kFlagNonFinite) names.emplace_back("non-finite");
    if (flags & kFlagZeroSaturated) names.emplace_back("zero-saturated");
    return names;
}

std::string orderSettingsRefusal(const Plane& values, const OrderTableSettings& settings) {
    const auto text = [](double v) { return formatGeneral(v, 6, '.'); };
    const std::string size =
        std::to_string(values.width()) + " x " + std::to_string(values.height()) + " pixels";
    if (values.width() <= 0 || values.height() <= 0) return "the layer is empty";
    if (const auto& r = settings.radius) {
        const double most = std::min(values.width(), values.height()) / 2.0;
        if (!(*r > 0) || !std::isfinite(*r))
            return "the aperture radius " + text(*r) + " is not a number of pixels above 0";
        if (*r > most)
            return "an aperture of radius " + text(*r) + " px does not fit the layer of " + size +
                   " (at most " + text(most) + " px)";
    }
    if (const auto& z = settings.zero)
        if (!(z->x >= -0.5 && z->x <= values.width() - 0.5 && z->y >= -0.5 &&
              z->y <= values.height() - 0.5))
            return "the point " + text(z->x) + "," + text(z->y) +
                   " next to the zero order lies outside the layer of " + size;
    if (settings.maxOrder < 0 || settings.maxOrder > kMaxOrderIndex)
        return "the largest order " + std::to_string(settings.maxOrder) + " is outside 0.." +
               std::to_string(kMaxOrderIndex);
    return {};
}

Refusable<OrderTable> measureOrders(const Plane& given, const PixelErrors* errors,
                                    const OrderTableSettings& settings) {
    if (const std::string refusal = orderSettingsRefusal(given, settings); !refusal.empty())
        throw FringelError("Cannot measure the orders: " + refusal);
    // Defective pixels are measured as missing: no sum takes them, no peak is one.
    const std::optional<Plane> masked = maskDefects(given, errors);
    const Plane& values = masked ? *masked : given;
    const Refusable<Lattice> lattice = latticeOfLayer(values, settings.zero);
    if (!lattice) return lattice.refusal();
    OrderTable table;
    table.lattice = *lattice;
    const Lattice& l = table.lattice;
    table.shape = orderShapeOf(l, settings);

    // The lattice points inside the picture.
    const double step = settings.halfOrders ? 0.5 : 1.0;
    const int k = settings.maxOrder;
    for (double m = -k; m <= k; m += step)
        for (double n = -k; n <= k; n += step) {
            const Vector2 at = l.at(m, n);
            if (at.x < -0.5 || at.y < -0.5 || at.x > values.width() - 0.5 ||
                at.y > values.height() - 0.5)
                continue;
            OrderRow row;
            row.m = m;
            row.n = n;
            row.x = at.x;
            row.y = at.y;
            table.rows.push_back(row);
        }
    // Each order on its own: they are spread over the cores.
    std::vector<std::size_t> every(table.rows.size());
    for (std::size_t i = 0; i < every.size(); ++i)
        every[i] = i;
    measureRows(values, errors, table, settings.background, every);
    // The lattice fitted again to the centres measured well; the orders whose spot was not
    // found are measured again at their lattice point where it moved.
    if (const std::optional<Lattice> refined = latticeOfCentres(table.rows)) {
        table.lattice = *refined;
        std::vector<std::size_t> moved;
        for (std::size_t i = 0; i < table.rows.size(); ++i) {
            OrderRow& row = table.rows[i];
            const Vector2 at = l.at(row.m, row.n);
            if (!(row.flags & kFlagFitFailed) || length({at.x - row.x, at.y - row.y}) <= 0.02)
                continue;
            OrderRow fresh;
            fresh.m = row.m;
            fresh.n = row.n;
            fresh.x = at.x;
            fresh.y = at.y;
            row = fresh;
            moved.push_back(i);
        }
        measureRows(values, errors, table, settings.background, moved);
    }
    addHaloUncertainty(table);
    flagCrowdedRings(table, step);
    // The zero order first, then outwards.
    std::stable_sort(table.rows.begin(), table.rows.end(),
                     [](const OrderRow& p, const OrderRow& q) {
                         return p.m * p.m + p.n * p.n < q.m * q.m + q.n * q.n;
                     });
    // Ratios to the zero order; sigma from both energies' sigmas. A zero order that is
    // saturated or flagged makes every ratio an upper bound at best, and every row says so.
    if (!table.rows.empty() && table.rows.front().m == 0 && table.rows.front().n == 0) {
        const OrderEnergy zero = table.rows.front().energy;
        if (table.rows.front().flags != 0)
            for (std::size_t i = 1; i < table.rows.size(); ++i)
                table.rows[i].flags |= kFlagZeroSaturated;
        if (zero.energy != 0)
            for (std::size_t i = 0; i < table.rows.size(); ++i) {
                OrderRow& row = table.rows[i];
                row.ratio = row.energy.energy / zero.energy;
                row.ratioSigma = i == 0 ? 0
                                        : std::hypot(row.energy.sigma, row.ratio * zero.sigma) /
                                              std::fabs(zero.energy);
            }
    }
    return table;
}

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
