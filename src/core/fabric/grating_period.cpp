#include "fabric/grating_period.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

namespace fringel {

std::optional<LatticePeriods> periodsFromPositions(const std::vector<IndexedPoint>& points,
                                                   Vector2 origin, const SetupGeometry& g) {
    const double lambda = g.wavelengthNm / 1000, distance = g.distanceMm * 1000;
    std::vector<const IndexedPoint*> used;
    for (const IndexedPoint& p : points)
        if (p.m != 0 || p.n != 0) used.push_back(&p);
    if (used.size() < 3) return std::nullopt;
    const auto rows = static_cast<Eigen::Index>(used.size());
    Eigen::MatrixXd design(rows, 2);
    Eigen::MatrixXd cosines(rows, 2); // alpha and beta of each order
    for (Eigen::Index k = 0; k < rows; ++k) {
        const IndexedPoint& p = *used[static_cast<std::size_t>(k)];
        const double x = (p.x - origin.x) * g.pixelUm, y = (p.y - origin.y) * g.pixelUm;
        const double reach = std::sqrt(x * x + y * y + distance * distance);
        design.row(k) << p.m, p.n;
        cosines.row(k) << x / reach, y / reach;
    }
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(design);
    if (qr.rank() < 2) return std::nullopt;
    // Rows: lambda g and lambda h; columns: their x and y.
    const Eigen::Matrix2d steps = qr.solve(cosines);
    const double lengthM = steps.row(0).norm(), lengthN = steps.row(1).norm();
    if (!(lengthM > 0) || !(lengthN > 0)) return std::nullopt;
    // The scatter pooled over both coordinates; a step's length has the variance of either of
    // its coordinates, which share it.
    const double scatter =
        (design * steps - cosines).squaredNorm() / static_cast<double>(2 * rows - 4);
    const Eigen::Matrix2d inverse = (design.transpose() * design).inverse();
    LatticePeriods periods;
    periods.alongMUm = lambda / lengthM;
    periods.alongNUm = lambda / lengthN;
    periods.sigmaMUm =
        periods.alongMUm / lengthM * std::sqrt(std::max(scatter * inverse(0, 0), 0.0));
    periods.sigmaNUm =
        periods.alongNUm / lengthN * std::sqrt(std::max(scatter * inverse(1, 1), 0.0));
    return periods;
}

} // namespace fringel
