// The energy of one order against scenes whose answer is known: a robust background beside a
// bright neighbour, and error bars that cover the truth as often as they should.
#include "core/plane_fixtures.h"
#include "photometry/order_energy.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>

namespace fringel {
namespace {

// A flat background with Gaussian spots of the given energies (spot width 2 px).
struct Spot {
    double x, y, energy;
};
Plane scene(std::int32_t w, std::int32_t h, double background, const std::vector<Spot>& spots) {
    Plane plane(w, h);
    constexpr double s = 2.0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            double v = background;
            for (const Spot& spot : spots) {
                const double r2 = (x - spot.x) * (x - spot.x) + (y - spot.y) * (y - spot.y);
                v += spot.energy / (2 * std::numbers::pi * s * s) * std::exp(-r2 / (2 * s * s));
            }
            plane.at(x, y) = static_cast<float>(v);
        }
    return plane;
}

const OrderGeometry kGeometry{40.3, 39.6, 6, 8, 14};

// A copy with samples of its own (copies of a plane share their samples).
Plane ownCopy(const Plane& plane) {
    return test::makePlane(plane.width(), plane.height(),
                           [&](int x, int y) { return plane.at(x, y); });
}

TEST(OrderEnergy, PixelsWithoutAFiniteValueAreLeftOutAndCounted) {
    // Bad pixels as other tools mark them, in the ring and at the aperture's rim, where the
    // spot has no light left: the background and the energy stay as they were.
    const Plane clean = scene(80, 80, 100, {{40.3, 39.6, 10000}});
    Plane marked = ownCopy(clean);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int k = 0; k < 30; ++k)
        marked.at(28 + k % 5, 30 + k / 5 * 3) = bad[k % 3]; // about 12 px from the centre
    marked.at(46, 40) = bad[0];                             // 5.7 px: inside the aperture
    for (const BackgroundMethod method :
         {BackgroundMethod::ClippedMedian, BackgroundMethod::Mean}) {
        const OrderEnergy want = measureOrderEnergy(clean, nullptr, kGeometry, method);
        const OrderEnergy got = measureOrderEnergy(marked, nullptr, kGeometry, method);
        EXPECT_TRUE(std::isfinite(got.energy));
        EXPECT_TRUE(std::isfinite(got.sigma));
        EXPECT_NEAR(got.background.level, want.background.level, 1e-3);
        EXPECT_NEAR(got.energy, want.energy, 0.002 * want.energy);
        EXPECT_EQ(got.nonFinitePixels, 1);
        EXPECT_LT(got.apertureArea, want.apertureArea);
    }
}

TEST(OrderEnergy, TheMedianRingIgnoresANeighbourCoveringATenthOfIt) {
    // The neighbour, ten times brighter, sits in the ring 11 px away.
    const Plane crowded = scene(80, 80, 100, {{40.3, 39.6, 10000}, {51.3, 39.6, 100000}});
    std::mt19937 random(2);
    std::normal_distribution<double> noise(0, 1);
    Plane noisy = ownCopy(crowded);
    for (std::int32_t y = 0; y < 80; ++y)
        for (std::int32_t x = 0; x < 80; ++x)
            noisy.at(x, y) += static_cast<float>(noise(random));
    // What the aperture truly holds above the known background, the neighbour's flank included.
    const OrderEnergy truth =
        measureOrderEnergy(crowded, nullptr, kGeometry, BackgroundMethod::Mean);
    const double energy = truth.apertureSum - 100 * truth.apertureArea;
    const OrderEnergy median =
        measureOrderEnergy(noisy, nullptr, kGeometry, BackgroundMethod::ClippedMedian);
    EXPECT_LT(std::fabs(median.background.level - 100) * median.apertureArea, 0.01 * energy);
    EXPECT_LT(std::fabs(median.energy - energy), 0.01 * energy);
    // The mean, as "Find" takes it, is pulled far up by the neighbour.
    const OrderEnergy mean = measureOrderEnergy(noisy, nullptr, kGeometry, BackgroundMethod::Mean);
    EXPECT_GT(std::fabs(mean.energy - energy), 0.1 * energy);
    EXPECT_FALSE(median.apertureClipped);
    EXPECT_FALSE(median.background.clipped);
}

TEST(OrderEnergy, ErrorBarsFromTheSigmaPlaneCoverTheTruthAsOftenAsTheyShould) {
    const Plane clean = scene(80, 80, 100, {{40.3, 39.6, 2000}});
    const OrderEnergy exact = measureOrderEnergy(clean, nullptr, kGeometry, BackgroundMethod::Mean);
    const double truth = exact.apertureSum - 100 * exact.apertureArea;
    PixelErrors errors{Plane(80, 80), Plane(80, 80), Plane(80, 80), {}};
    constexpr double kNoise = 5;
    for (std::int32_t y = 0; y < 80; ++y)
        for (std::int32_t x = 0; x < 80; ++x)
            errors.sigma.at(x, y) = static_cast<float>(kNoise);
    for (const BackgroundMethod method :
         {BackgroundMethod::ClippedMedian, BackgroundMethod::Mean}) {
        std::mt19937 random(11);
        std::normal_distribution<double> noise(0, kNoise);
        int covered = 0;
        constexpr int kDraws = 200;
        for (int draw = 0; draw < kDraws; ++draw) {
            Plane noisy = ownCopy(clean);
            for (std::int32_t y = 0; y < 80; ++y)
                for (std::int32_t x = 0; x < 80; ++x)
                    noisy.at(x, y) += static_cast<float>(noise(random));
            const OrderEnergy e = measureOrderEnergy(noisy, &errors, kGeometry, method);
            covered += std::fabs(e.energy - truth) <= 1.96 * e.sigma;
        }
        EXPECT_GE(covered, 0.90 * kDraws) << static_cast<int>(method);
        EXPECT_LE(covered, 0.98 * kDraws) << static_cast<int>(method);
    }
}

TEST(OrderEnergy, WithoutASigmaPlaneTheRingsScatterAndThePoissonPartGiveTheErrorBar) {
    // Counts: Poisson noise on a background of 50 and a spot of 20000.
    const Plane clean = scene(80, 80, 50, {{40.3, 39.6, 20000}});
    const OrderEnergy exact = measureOrderEnergy(clean, nullptr, kGeometry, BackgroundMethod::Mean);
    const double truth = exact.apertureSum - 50 * exact.apertureArea;
    std::mt19937 random(4);
    int covered = 0;
    constexpr int kDraws = 200;
    for (int draw = 0; draw < kDraws; ++draw) {
        Plane counts = ownCopy(clean);
        for (std::int32_t y = 0; y < 80; ++y)
            for (std::int32_t x = 0; x < 80; ++x) {
                std::poisson_distribution<int> poisson(clean.at(x, y));
                counts.at(x, y) = static_cast<float>(poisson(random));
            }
        const OrderEnergy e =
            measureOrderEnergy(counts, nullptr, kGeometry, BackgroundMethod::ClippedMedian);
        covered += std::fabs(e.energy - truth) <= 1.96 * e.sigma;
    }
    EXPECT_GE(covered, 0.90 * kDraws);
    EXPECT_LE(covered, 0.98 * kDraws);
}

TEST(OrderEnergy, CountsFlaggedPixelsAndAnApertureOverTheEdge) {
    const Plane clean = scene(30, 30, 10, {{3, 15, 500}});
    PixelErrors errors{Plane(30, 30), Plane(30, 30), Plane(30, 30), {}};
    errors.flags.at(3, 15) = kSaturatedEverywhere;
    errors.flags.at(4, 15) = kSaturatedEverywhere;
    errors.flags.at(20, 20) = kNoSignal; // outside the aperture
    const OrderEnergy e =
        measureOrderEnergy(clean, &errors, {3, 15, 5, 7, 10}, BackgroundMethod::ClippedMedian);
    EXPECT_EQ(e.saturatedPixels, 2);
    EXPECT_EQ(e.noSignalPixels, 0);
    EXPECT_TRUE(e.apertureClipped);
    EXPECT_TRUE(e.background.clipped);
    EXPECT_LT(e.apertureArea, std::numbers::pi * 25);
}

} // namespace
} // namespace fringel
