#include "fabric/grating_period.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>

namespace fringel {

std::optional<PeriodFromLattice> periodFromPositions(const std::vector<IndexedPoint>& points,
                                                     Vector2 origin, const SetupGeometry& g) {
    const double lambda = g.wavelengthNm / 1000, distance = g.distanceMm * 1000;
    std::vector<std::array<double, 3>> rows; // i^2, j^2, sin^2
    for (const IndexedPoint& p : points) {
        if (p.m == 0 && p.n == 0) continue;
        const double r = std::hypot(p.x - origin.x, p.y - origin.y) * g.pixelUm;
        rows.push_back({p.m * p.m, p.n * p.n, r * r / (r * r + distance * distance)});
    }
    if (rows.size() < 3) return std::nullopt;
    Eigen::MatrixXd design(static_cast<Eigen::Index>(rows.size()), 2);
    Eigen::VectorXd sides(static_cast<Eigen::Index>(rows.size()));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        design.row(static_cast<Eigen::Index>(k)) << rows[k][0], rows[k][1];
        sides[static_cast<Eigen::Index>(k)] = rows[k][2];
    }
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(design);
    if (qr.rank() < 2) return std::nullopt;
    const Eigen::Vector2d uv = qr.solve(sides);
    if (!(uv[0] > 0) || !(uv[1] > 0)) return std::nullopt;
    const double scatter =
        (design * uv - sides).squaredNorm() / static_cast<double>(rows.size() - 2);
    const Eigen::Matrix2d covariance = scatter * (design.transpose() * design).inverse();
    PeriodFromLattice result;
    result.periodUm = lambda / std::sqrt(uv[0]);
    result.sigmaUm = result.periodUm / (2 * uv[0]) * std::sqrt(std::max(covariance(0, 0), 0.0));
    result.angle = std::acos(std::min(1.0, std::sqrt(uv[0] / uv[1])));
    return result;
}

} // namespace fringel
