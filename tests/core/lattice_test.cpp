// The lattice of orders against synthetic patterns whose lattice is known.
#include "core/plane_fixtures.h"
#include "photometry/lattice.h"
#include "refusal_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace fringel {
namespace {

struct TrueLattice {
    Vector2 origin, a, b;
};

// Gaussian spots (width 2 px) at every order (m, n) within +-5 that lies in the picture, their
// heights falling by `falloff` per step away from the zero order, on a background of 10 with
// noise.
Plane pattern(const TrueLattice& t, std::int32_t w, std::int32_t h, double noise, unsigned seed,
              double falloff = 0.6) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0, noise);
    Plane plane = test::makePlane(w, h, [&](int, int) { return 10 + gauss(random); });
    for (int m = -5; m <= 5; ++m)
        for (int n = -5; n <= 5; ++n) {
            const double cx = t.origin.x + m * t.a.x + n * t.b.x;
            const double cy = t.origin.y + m * t.a.y + n * t.b.y;
            const double height = 10000 * std::pow(falloff, std::abs(m) + std::abs(n));
            for (int y = static_cast<int>(cy) - 8; y <= static_cast<int>(cy) + 8; ++y)
                for (int x = static_cast<int>(cx) - 8; x <= static_cast<int>(cx) + 8; ++x)
                    if (plane.contains(x, y))
                        plane.at(x, y) += static_cast<float>(
                            height * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 8));
        }
    return plane;
}

// True when v is one of +-a, +-b within `relative` of |a|.
bool isBasisVector(Vector2 v, const TrueLattice& t, double relative) {
    const double scale = std::hypot(t.a.x, t.a.y);
    for (const Vector2 c : {t.a, t.b})
        for (const double sign : {1.0, -1.0})
            if (std::hypot(v.x - sign * c.x, v.y - sign * c.y) < relative * scale) return true;
    return false;
}

TEST(Lattice, FitsTheBasisAndOriginOfAnObliquePattern) {
    for (const TrueLattice t : {TrueLattice{{200.37, 150.81}, {31.7, 4.2}, {-6.3, 28.9}},
                                TrueLattice{{190.5, 161.25}, {0, 27.31}, {26.9, 0}},
                                TrueLattice{{207.1, 149.4}, {33.0, -11.2}, {15.4, 25.5}}}) {
        const Plane plane = pattern(t, 400, 320, 0.5, 3);
        const std::vector<Peak> peaks = findBrightSpots(plane, {});
        const auto lattice = fitLattice(peaks, std::nullopt);
        ASSERT_TRUE(lattice) << whyRefused(lattice);
        EXPECT_NEAR(lattice->origin.x, t.origin.x, 0.02);
        EXPECT_NEAR(lattice->origin.y, t.origin.y, 0.02);
        EXPECT_TRUE(isBasisVector(lattice->a, t, 5e-4)) << lattice->a.x << "," << lattice->a.y;
        EXPECT_TRUE(isBasisVector(lattice->b, t, 5e-4)) << lattice->b.x << "," << lattice->b.y;
        EXPECT_GT(lattice->peaksUsed, 60);
        EXPECT_LT(lattice->rmsResidual, 0.1);
    }
}

TEST(Lattice, HotPixelsBrighterThanTheDimOrdersAndQuantisedNoiseDoNotMislead) {
    // Whole grey levels (most neighbours equal, so a median of differences would see no noise)
    // and 150 hot pixels standing higher than most orders, as an 8-bit exposure connects.
    const TrueLattice t{{200.4, 150.8}, {31.7, 4.2}, {-6.3, 28.9}};
    Plane plane = pattern(t, 400, 320, 0.3, 7);
    std::mt19937 random(8);
    std::uniform_int_distribution<int> x(0, 399), y(0, 319);
    for (int k = 0; k < 150; ++k)
        plane.at(x(random), y(random)) += 400;
    for (std::int32_t row = 0; row < plane.height(); ++row)
        for (std::int32_t col = 0; col < plane.width(); ++col)
            plane.at(col, row) = std::round(plane.at(col, row));
    const auto lattice = fitLattice(findBrightSpots(plane, {}), std::nullopt);
    ASSERT_TRUE(lattice) << whyRefused(lattice);
    EXPECT_TRUE(isBasisVector(lattice->a, t, 2e-3)) << lattice->a.x << "," << lattice->a.y;
    EXPECT_TRUE(isBasisVector(lattice->b, t, 2e-3)) << lattice->b.x << "," << lattice->b.y;
    EXPECT_NEAR(lattice->origin.x, t.origin.x, 0.1);
    EXPECT_NEAR(lattice->origin.y, t.origin.y, 0.1);
}

TEST(Lattice, DimSpotsBetweenTheOrdersAreHalfOrdersOfTheWholeOrdersCell) {
    // Whole orders 40 px apart on a square lattice, falling steeply, and at the centres of its
    // cells spots 3 % as bright: the lattice of all spots is the centred one, whose nearest
    // points to the zero order are the dim ones, but the whole orders' cell is the lattice.
    const TrueLattice whole{{200.3, 160.6}, {40, 0}, {0, 40}};
    Plane plane = pattern(whole, 400, 320, 0.2, 9, 0.3);
    const TrueLattice centres{{220.3, 180.6}, {40, 0}, {0, 40}};
    const Plane dim = pattern(centres, 400, 320, 0, 9, 0.3);
    for (std::int32_t y = 0; y < plane.height(); ++y)
        for (std::int32_t x = 0; x < plane.width(); ++x)
            plane.at(x, y) += 0.03f * (dim.at(x, y) - 10);
    const auto lattice = fitLattice(findBrightSpots(plane, {}), std::nullopt);
    ASSERT_TRUE(lattice) << whyRefused(lattice);
    EXPECT_TRUE(isBasisVector(lattice->a, whole, 1e-3)) << lattice->a.x << "," << lattice->a.y;
    EXPECT_TRUE(isBasisVector(lattice->b, whole, 1e-3)) << lattice->b.x << "," << lattice->b.y;
    EXPECT_NEAR(lattice->origin.x, whole.origin.x, 0.05);
}

TEST(Lattice, AGivenPointChoosesTheZeroOrder) {
    const TrueLattice t{{200.37, 150.81}, {31.7, 4.2}, {-6.3, 28.9}};
    const Plane plane = pattern(t, 400, 320, 0.5, 5);
    const auto lattice = fitLattice(findBrightSpots(plane, {}), Vector2{230, 157});
    ASSERT_TRUE(lattice) << whyRefused(lattice);
    EXPECT_NEAR(lattice->origin.x, t.origin.x + t.a.x, 0.05); // the order (1, 0)
    EXPECT_NEAR(lattice->origin.y, t.origin.y + t.a.y, 0.05);
}

TEST(Lattice, SaysWhyNoLatticeIsFound) {
    EXPECT_EQ(whyRefused(fitLattice({{10, 10, 5, 5}, {20, 10, 4, 4}}, std::nullopt)),
              "found 2 peaks; a lattice needs at least 3");
    EXPECT_EQ(whyRefused(fitLattice(
                  {{10, 10, 5, 5}, {20, 10, 4, 4}, {30, 10, 3, 3}, {40, 10, 2, 2}}, std::nullopt)),
              "the 4 peaks found lie on one line");
    const Plane flat = test::makePlane(50, 40, [](int, int) { return 7.0; });
    EXPECT_TRUE(findBrightSpots(flat, {}).empty());
}

} // namespace
} // namespace fringel
