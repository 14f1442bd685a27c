#include "photometry/lattice.h"

#include <algorithm>
#include <cmath>

namespace fringel {

namespace {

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
    const std::size_t bright = std::min<std::size_t>(peaks.size(), 60);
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

} // namespace

std::optional<Lattice> fitLattice(const std::vector<Peak>& peaks,
                                  const std::optional<Vector2>& zero, std::string& why) {
    if (peaks.size() < 3) {
        why = "found " + std::to_string(peaks.size()) + " peaks; a lattice needs at least 3";
        return std::nullopt;
    }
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
    if (!basis) {
        why = "the " + std::to_string(peaks.size()) + " peaks found lie on one line";
        return std::nullopt;
    }
    const auto [a, b] = *basis;
    // Index every peak and fit origin, a and b to them: x = ox + m ax + n bx, the same in y.
    // Each round takes the peaks nearer to the last round's lattice points, so that stray
    // maxima of the noise near them pull the fit less and less.
    Lattice lattice{origin, a, b};
    constexpr double kTolerances[] = {0.2, 0.1, 0.05, 0.05};
    for (const double tolerance : kTolerances) {
        double s[3][3] = {}, tx[3] = {}, ty[3] = {};
        int used = 0;
        for (const Peak& p : peaks) {
            const std::optional<WholeOrder> order = wholeOrderNear(lattice, p.x, p.y, tolerance);
            if (!order) continue;
            const double basis[3] = {1, order->m, order->n};
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    s[i][j] += basis[i] * basis[j];
                tx[i] += basis[i] * p.x;
                ty[i] += basis[i] * p.y;
            }
            ++used;
        }
        if (used < 3) break;
        // Solve the 3 x 3 normal equations (Cramer's rule keeps it short and exact enough).
        const auto det3 = [](const double m[3][3]) {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        const double d = det3(s);
        if (!(std::fabs(d) > 1e-12)) break;
        const auto solve = [&](const double t[3], double out[3]) {
            for (int c = 0; c < 3; ++c) {
                double m[3][3];
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        m[i][j] = j == c ? t[i] : s[i][j];
                out[c] = det3(m) / d;
            }
        };
        double px[3], py[3];
        solve(tx, px);
        solve(ty, py);
        lattice.origin = {px[0], py[0]};
        lattice.a = {px[1], py[1]};
        lattice.b = {px[2], py[2]};
        lattice.peaksUsed = used;
    }
    // The residual of the fitted positions.
    double squares = 0;
    int n = 0;
    for (const Peak& p : peaks) {
        const std::optional<WholeOrder> order = wholeOrderNear(lattice, p.x, p.y, 0.05);
        if (!order) continue;
        const Vector2 at = lattice.at(order->m, order->n);
        squares += length2({p.x - at.x, p.y - at.y});
        ++n;
    }
    lattice.rmsResidual = n > 0 ? std::sqrt(squares / n) : 0;
    return lattice;
}

} // namespace fringel
