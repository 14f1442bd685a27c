#include "photometry/order_table.h"

#include "base/errors.h"
#include "base/number_text.h"
#include "base/parallel.h"
#include "photometry/defect_mask.h"
#include "photometry/order_measure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>

namespace fringel {

namespace {

double length(Vector2 v) {
    return std::hypot(v.x, v.y);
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
    if (errors)
        if (const std::string refusal = pixelErrorsRefusal(given, *errors); !refusal.empty())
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
                const EnergyRatio r =
                    energyRatio(row.energy.energy, row.energy.sigma, zero.energy, zero.sigma);
                row.ratio = r.ratio;
                row.ratioSigma = i == 0 ? 0 : r.sigma;
            }
    }
    return table;
}

} // namespace fringel
