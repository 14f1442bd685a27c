// The trapezium openings' orders against the discrete Fourier sum of a 2 x 2 cell drawn sample
// by sample (each sample inside or outside, the slope of each cell drawn on its own), and
// against the mesh and the weave, which are its special cases.
#include "fabric/opening_model.h"
#include "fabric/weave_model.h"
#include "trapez/trapezium_model.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>

namespace fringel {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The coefficient of frequency (p, q) (cycles per period) of the 2 x 2 cell drawn with P samples
// per period, each cell's opening { |v| <= (1 - dH) / 2, |u| <= (1 - dW) / 2 + s c v } about the
// cell's middle, s = +1 or -1 by the chessboard when `alternating`. Every sample's centre is
// tested; the run of samples inside a row is summed as the geometric series it is.
std::complex<double> drawnCoefficient(const OpeningShape& shape, double p, double q) {
    constexpr int P = 4000;
    std::complex<double> sum = 0;
    for (int cellV = 0; cellV < 2; ++cellV)
        for (int cellU = 0; cellU < 2; ++cellU) {
            const double sign = shape.alternating && (cellU + cellV) % 2 ? -1 : 1;
            for (int j = 0; j < P; ++j) {
                const double v = (j + 0.5) / P - 0.5; // about the cell's middle
                if (std::fabs(v) > (1 - shape.heightDiameter) / 2) continue;
                const double half = (1 - shape.widthDiameter) / 2 + sign * shape.slope * v;
                // Samples i with |(i + 0.5) / P - 0.5| <= half.
                const int first = static_cast<int>(std::ceil((0.5 - half) * P - 0.5));
                const int last = static_cast<int>(std::floor((0.5 + half) * P - 0.5));
                if (last < first) continue;
                const double phaseV = kTwoPi * q * (cellV + (j + 0.5) / P);
                const double step = kTwoPi * p / P;
                const int count = last - first + 1;
                const std::complex<double> start =
                    std::polar(1.0, -(kTwoPi * p * (cellU + (first + 0.5) / P) + phaseV));
                const std::complex<double> ratio = std::polar(1.0, -step);
                sum += std::abs(1.0 - ratio) < 1e-15
                           ? start * static_cast<double>(count)
                           : start * (1.0 - std::pow(ratio, count)) / (1.0 - ratio);
            }
        }
    return sum;
}

TEST(OpeningModel, MatchesTheFourierSumOfADrawnCell) {
    const struct {
        OpeningShape shape;
    } cases[] = {
        {{0.266, 0.2586, 0.18, true, 0, 0}}, // a plain weave of two diameters, inclined
        {{0.3, 0.22, 0.25, false, 0, 0}},    // openings all leaning the same way
        {{0.45, 0.1, 0.5, true, 0, 0}},      // steep sides
        {{0.25, 0.34, 0, true, 0, 0}},       // rectangular openings
    };
    for (const auto& c : cases) {
        const double zero = std::norm(drawnCoefficient(c.shape, 0, 0));
        for (double p = -3; p <= 3; p += 0.5)
            for (double q = -3; q <= 3; q += 0.5) {
                const double truth = std::norm(drawnCoefficient(c.shape, p, q)) / zero;
                // The drawn edges move by up to half a sample: a few 1e-4 of the energy.
                EXPECT_NEAR(openingOrderRatio(c.shape, p, q), truth, 2e-3 * truth + 2e-6)
                    << "shape " << c.shape.widthDiameter << "/" << c.shape.heightDiameter << "/"
                    << c.shape.slope << (c.shape.alternating ? " alternating" : " aligned")
                    << " at (" << p << "," << q << ")";
            }
    }
}

TEST(OpeningModel, TheMeshIsTheAlternatingCaseOfOneDiameter) {
    for (const double d : {0.1, 0.3, 0.45})
        for (const double degrees : {0.0, 5.0, 20.0, 35.0}) {
            const double angle = degrees * std::numbers::pi / 180;
            const OpeningShape shape = meshAsOpening(d, angle);
            EXPECT_TRUE(shape.alternating);
            // The mesh's i runs along b0, across the threads the opening spans between.
            for (double i = -3; i <= 3; i += 0.5)
                for (double j = -3; j <= 3; j += 0.5) {
                    const double mesh = meshOrderRatio(d, angle, i, j);
                    EXPECT_NEAR(openingOrderRatio(shape, j, i), mesh, 1e-12 + 1e-10 * mesh)
                        << d << " " << degrees << " (" << i << "," << j << ")";
                }
            EXPECT_NEAR(openingOpenArea(shape.widthDiameter, shape.heightDiameter),
                        (std::cos(angle) - d) * (1 - d) / std::cos(angle), 1e-15);
            EXPECT_NEAR(inclinationOfSlope(shape.slope, shape.heightDiameter), angle, 1e-14);
        }
}

TEST(OpeningModel, WithoutASlopeItIsTheWeaveEitherWayAndDampsWanderingThreads) {
    const WeaveShape weave{0.25, 0.34, 0.016, 0.03};
    for (const bool alternating : {true, false}) {
        const OpeningShape shape{0.25, 0.34, 0, alternating, 0.016 * 0.016, 0.03 * 0.03};
        for (double p = -4; p <= 4; p += 0.5)
            for (double q = -4; q <= 4; q += 0.5) {
                const double want = weaveOrderRatio(weave, p, q);
                EXPECT_NEAR(openingOrderRatio(shape, p, q), want, 1e-14 + 1e-12 * want);
            }
    }
    // Openings leaning one way have no light at half orders; alternating ones do.
    const OpeningShape aligned{0.3, 0.2, 0.2, false, 0, 0};
    OpeningShape alternating = aligned;
    alternating.alternating = true;
    EXPECT_EQ(openingOrderRatio(aligned, 0.5, 0.5), 0);
    EXPECT_GT(openingOrderRatio(alternating, 0.5, 0.5), 1e-3);
    EXPECT_EQ(openingOrderRatio(alternating, 0.5, 1), 0);
}

TEST(OpeningModel, AllowsOnlyOpeningsThatFitTheirCell) {
    EXPECT_TRUE(openingShapeAllowed(0.3, 0.2, 0.3));
    EXPECT_FALSE(openingShapeAllowed(0.3, 0.2, 0.4)); // the wide end beyond the period
    EXPECT_FALSE(openingShapeAllowed(0.8, 0.2, 0.3)); // the narrow end below nothing
    EXPECT_FALSE(openingShapeAllowed(0, 0.2, 0));
    EXPECT_FALSE(openingShapeAllowed(0.3, 1, 0));
    EXPECT_FALSE(openingShapeAllowed(std::nan(""), 0.2, 0));
    EXPECT_DOUBLE_EQ(largestOpeningSlope(0.3, 0.2), 0.3 / 0.8);
}

} // namespace
} // namespace fringel
