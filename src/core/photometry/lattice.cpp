#include "photometry/lattice.h"

#include <algorithm>
#include <cmath>

namespace fringel {

namespace {

double length2(Vector2 v) {
    return v.x * v.x + v.y * v.y;
}

// The whole order (m, n) a point lies next to, or nullopt when it lies more than 0.2 of a step
// from every whole order (a half order, a stray maximum): such points do not steer the fit.
struct WholeOrder {
    double m;
    double n;
};
std::optional<WholeOrder> wholeOrderNear(const Lattice& l, double x, double y) {
    const double det = l.a.x * l.b.y - l.a.y * l.b.x;
    const double dx = x - l.origin.x, dy = y - l.origin.y;
    const double mf = (dx * l.b.y - dy * l.b.x) / det;
    const double nf = (l.a.x * dy - l.a.y * dx) / det;
    const double m = std::round(mf), n = std::round(nf);
    if (std::fabs(mf - m) > 0.2 || std::fabs(nf - n) > 0.2) return std::nullopt;
    return WholeOrder{m, n};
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
    // The basis: the shortest step to a neighbour among the brightest peaks, then the shortest
    // step not along it.
    std::vector<Vector2> steps;
    const std::size_t bright = std::min<std::size_t>(peaks.size(), 60);
    for (std::size_t i = 0; i < bright; ++i)
        if (i != z) steps.push_back({peaks[i].x - origin.x, peaks[i].y - origin.y});
    std::sort(steps.begin(), steps.end(),
              [](Vector2 p, Vector2 q) { return length2(p) < length2(q); });
    Vector2 a = steps.front(), b{};
    bool found = false;
    for (const Vector2& s : steps) {
        const double cross = a.x * s.y - a.y * s.x;
        if (std::fabs(cross) > 0.3 * std::sqrt(length2(a) * length2(s))) {
            b = s;
            found = true;
            break;
        }
    }
    if (!found) {
        why = "the " + std::to_string(peaks.size()) + " peaks found lie on one line";
        return std::nullopt;
    }
    // Reduced basis (Lagrange-Gauss): b made as short as a combination with a allows.
    for (int round = 0; round < 10; ++round) {
        if (length2(b) < length2(a)) std::swap(a, b);
        const double mu = std::round((a.x * b.x + a.y * b.y) / length2(a));
        if (mu == 0) break;
        b = {b.x - mu * a.x, b.y - mu * a.y};
    }
    // Index every peak and fit origin, a and b to them: x = ox + m ax + n bx, the same in y.
    Lattice lattice{origin, a, b};
    for (int round = 0; round < 3; ++round) {
        double s[3][3] = {}, tx[3] = {}, ty[3] = {};
        int used = 0;
        for (const Peak& p : peaks) {
            const std::optional<WholeOrder> order = wholeOrderNear(lattice, p.x, p.y);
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
        const std::optional<WholeOrder> order = wholeOrderNear(lattice, p.x, p.y);
        if (!order) continue;
        const Vector2 at = lattice.at(order->m, order->n);
        squares += length2({p.x - at.x, p.y - at.y});
        ++n;
    }
    lattice.rmsResidual = n > 0 ? std::sqrt(squares / n) : 0;
    return lattice;
}

} // namespace fringel
