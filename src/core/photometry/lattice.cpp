#include "photometry/lattice.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

namespace fringel {

namespace {

// How many of the most prominent peaks choose the lattice's cell: enough for several shells
// of orders, few enough that maxima of the noise rarely join them.
constexpr std::size_t kBrightPeaks = 60;

double length2(Vector2 v) {
    return v.x * v.x + v.y * v.y;
}

// The whole order (m, n) a point lies next to, or nullopt when it lies more than `tolerance` of
// a step from every whole order (a half order, a stray maximum): such points do not steer the
// fit.
struct WholeOrder {
    double m;
    double n;
};
std::optional<WholeOrder> wholeOrderNear(const Lattice& l, double x, double y,
                                         double tolerance = 0.2) {
    const double det = l.a.x * l.b.y - l.a.y * l.b.x;
    const double dx = x - l.origin.x, dy = y - l.origin.y;
    const double mf = (dx * l.b.y - dy * l.b.x) / det;
    const double nf = (l.a.x * dy - l.a.y * dx) / det;
    const double m = std::round(mf), n = std::round(nf);
    if (std::fabs(mf - m) > tolerance || std::fabs(nf - n) > tolerance) return std::nullopt;
    return WholeOrder{m, n};
}

// Two vectors reduced (Lagrange-Gauss): b made as short as a combination with a allows, a the
// shorter; they span the same lattice.
std::pair<Vector2, Vector2> reduced(Vector2 a, Vector2 b) {
    for (int round = 0; round < 20; ++round) {
        if (length2(b) < length2(a)) std::swap(a, b);
        const double mu = std::round((a.x * b.x + a.y * b.y) / length2(a));
        if (mu == 0) break;
        b = {b.x - mu * a.x, b.y - mu * a.y};
    }
    return {a, b};
}

// The basis of the lattice through the zero order `z`, from the steps to the brightest peaks.
// Every pair of the shortest steps spans a candidate lattice, scored by how many of the
// brightest peaks lie near its points. Stray maxima of the noise fall near the points of any
// lattice equally often (a fifth of them, 0.2 of a step either way), and a finer lattice that
// contains the true one indexes its orders as well; so among the candidates that index nearly
// as many peaks as the best, the coarsest wins. nullopt when all steps lie on one line.
std::optional<std::pair<Vector2, Vector2>> chooseBasis(const std::vector<Peak>& peaks,
                                                       std::size_t z) {
    const Vector2 origin{peaks[z].x, peaks[z].y};
    const std::size_t bright = std::min(peaks.size(), kBrightPeaks);
    std::vector<Vector2> steps;
    for (std::size_t i = 0; i < bright; ++i)
        if (i != z) steps.push_back({peaks[i].x - origin.x, peaks[i].y - origin.y});
    std::sort(steps.begin(), steps.end(),
              [](Vector2 p, Vector2 q) { return length2(p) < length2(q); });
    steps.resize(std::min<std::size_t>(steps.size(), 12));
    struct Candidate {
        Vector2 a, b;
        int indexed;
        double area;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < steps.size(); ++i)
        for (std::size_t j = i + 1; j < steps.size(); ++j) {
            const Vector2 p = steps[i], q = steps[j];
            const double cross = p.x * q.y - p.y * q.x;
            if (!(std::fabs(cross) > 0.3 * std::sqrt(length2(p) * length2(q)))) continue;
            const auto [a, b] = reduced(p, q);
            const Lattice trial{origin, a, b};
            int indexed = 0;
            for (std::size_t k = 0; k < bright; ++k)
                indexed += wholeOrderNear(trial, peaks[k].x, peaks[k].y).has_value();
            candidates.push_back({a, b, indexed, std::fabs(a.x * b.y - a.y * b.x)});
        }
    if (candidates.empty()) return std::nullopt;
    int best = 0;
    for (const Candidate& c : candidates)
        best = std::max(best, c.indexed);
    const Candidate* chosen = nullptr;
    for (const Candidate& c : candidates)
        if (c.indexed >= 0.8 * best &&
            (!chosen || c.area > chosen->area * (1 + 1e-6) ||
             (c.area > chosen->area * (1 - 1e-6) && c.indexed > chosen->indexed)))
            chosen = &c;
    return std::pair{chosen->a, chosen->b};
}

// The cell whose points are the whole orders. When the spots at points with m + n odd are on
// average much dimmer than those with m + n even (the zero order aside), the lattice found is
// a centred one: the whole orders of a mesh and the half orders between them, where an
// inclined mesh puts a little light. Its whole orders are then spanned by a + b and a - b,
// and the dim points are the half orders (1/2, 1/2) of that cell. On a plain lattice both
// kinds of points hold spots alike.
std::pair<Vector2, Vector2> centredCell(const std::vector<Peak>& peaks, Vector2 origin, Vector2 a,
                                        Vector2 b) {
    const Lattice primitive{origin, a, b};
    double even = 0, odd = 0;
    int evens = 0, odds = 0;
    const std::size_t bright = std::min(peaks.size(), kBrightPeaks);
    for (std::size_t k = 0; k < bright; ++k) {
        const std::optional<WholeOrder> order = wholeOrderNear(primitive, peaks[k].x, peaks[k].y);
        if (!order || (order->m == 0 && order->n == 0)) continue;
        if (std::fabs(order->m) + std::fabs(order->n) > 6) continue; // near the zero order
        if (static_cast<long long>(order->m + order->n) % 2 == 0) {
            even += peaks[k].prominence;
            ++evens;
        } else {
            odd += peaks[k].prominence;
            ++odds;
        }
    }
    if (evens < 2 || odds < 1 || !(odd / odds < 0.25 * even / evens)) return {a, b};
    Vector2 p{a.x + b.x, a.y + b.y}, q{a.x - b.x, a.y - b.y};
    if (length2(q) < length2(p)) std::swap(p, q);
    return {p, q};
}

} // namespace

double Lattice::nearestSpacing() const {
    return std::sqrt(std::min({length2(a), length2(b), length2({a.x + b.x, a.y + b.y}),
                               length2({a.x - b.x, a.y - b.y})}));
}

std::optional<Lattice> latticeThrough(const std::vector<IndexedPoint>& points) {
    if (points.size() < 3) return std::nullopt;
    // x = ox + m ax + n bx and the same in y, for every point: one design, two right sides.
    Eigen::MatrixXd design(static_cast<Eigen::Index>(points.size()), 3);
    Eigen::MatrixXd sides(static_cast<Eigen::Index>(points.size()), 2);
    for (std::size_t k = 0; k < points.size(); ++k) {
        const auto r = static_cast<Eigen::Index>(k);
        design.row(r) << 1, points[k].m, points[k].n;
        sides.row(r) << points[k].x, points[k].y;
    }
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(design);
    if (qr.rank() < 3) return std::nullopt;
    const Eigen::MatrixXd solution = qr.solve(sides);
    Lattice lattice;
    lattice.origin = {solution(0, 0), solution(0, 1)};
    lattice.a = {solution(1, 0), solution(1, 1)};
    lattice.b = {solution(2, 0), solution(2, 1)};
    lattice.peaksUsed = static_cast<int>(points.size());
    double squares = 0;
    for (const IndexedPoint& p : points) {
        const Vector2 at = lattice.at(p.m, p.n);
        squares += length2({p.x - at.x, p.y - at.y});
    }
    lattice.rmsResidual = std::sqrt(squares / static_cast<double>(points.size()));
    return lattice;
}

Refusable<Lattice> fitLattice(const std::vector<Peak>& peaks, const std::optional<Vector2>& zero) {
    if (peaks.size() < 3)
        return Refusal{"found " + std::to_string(peaks.size()) +
                       " peaks; a lattice needs at least 3"};
    // The zero order.
    std::size_t z = 0;
    if (zero) {
        for (std::size_t i = 1; i < peaks.size(); ++i)
            if (length2({peaks[i].x - zero->x, peaks[i].y - zero->y}) <
                length2({peaks[z].x - zero->x, peaks[z].y - zero->y}))
                z = i;
    } else {
        for (std::size_t i = 1; i < peaks.size(); ++i)
            if (peaks[i].height > peaks[z].height) z = i;
    }
    const Vector2 origin{peaks[z].x, peaks[z].y};
    const std::optional<std::pair<Vector2, Vector2>> basis = chooseBasis(peaks, z);
    if (!basis)
        return Refusal{"the " + std::to_string(peaks.size()) + " peaks found lie on one line"};
    const auto [a, b] = centredCell(peaks, origin, basis->first, basis->second);
    // Index every peak and fit origin, a and b to them: x = ox + m ax + n bx, the same in y.
    // Each round takes the peaks nearer to the last round's lattice points, so that stray
    // maxima of the noise near them pull the fit less and less.
    Lattice lattice{origin, a, b};
    constexpr double kTolerances[] = {0.2, 0.1, 0.05, 0.05};
    for (const double tolerance : kTolerances) {
        std::vector<IndexedPoint> points;
        for (const Peak& p : peaks)
            if (const std::optional<WholeOrder> order =
                    wholeOrderNear(lattice, p.x, p.y, tolerance))
                points.push_back({order->m, order->n, p.x, p.y});
        const std::optional<Lattice> fitted = latticeThrough(points);
        if (!fitted) break;
        lattice = *fitted;
    }
    return lattice;
}

Refusable<Lattice> latticeOfLayer(const Plane& values, const std::optional<Vector2>& zero) {
    return fitLattice(findBrightSpots(values, {}), zero);
}

} // namespace fringel
