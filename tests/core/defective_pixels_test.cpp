// Defective pixels: found in a merged layer by the lone-pixel and stuck rules (never at a
// lattice point), and left out of every order's sums, the lattice search and its zero order.
#include "core/plane_fixtures.h"
#include "photometry/defect_mask.h"
#include "photometry/order_table.h"
#include "radiance/defective_pixels.h"
#include "refusal_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace fringel {
namespace {

// A merged layer of `w` x `h` pixels: background 20 with noise of sigma 1, as its sigma plane
// says.
RadianceLayer noisyLayer(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 1);
    RadianceLayer layer{test::makePlane(w, h, [&](int, int) { return 20 + noise(random); }),
                        test::makePlane(w, h, [](int, int) { return 1.0; }),
                        test::makePlane(w, h, [](int, int) { return 4.0; }), Plane(w, h)};
    return layer;
}

TEST(LonePixels, AHotPixelIsFlaggedAndNoSpotEvenASharpOneIs) {
    struct Case {
        const char* name;
        double spotSigma; // 0: a lone hot pixel of height 40 above the background
        double cx, cy;
        bool flagged;
    };
    const Case cases[] = {
        {"a lone hot pixel", 0, 20, 20, true},
        {"a spot of 0.7 px on a pixel", 0.7, 20, 20, false},
        {"a spot of 0.7 px between pixels", 0.7, 20.4, 19.7, false},
        {"a spot of 1 px", 1.0, 20.2, 20.1, false},
        {"a wide spot of 2.5 px", 2.5, 20, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RadianceLayer layer = noisyLayer(41, 41, 1);
        if (c.spotSigma == 0)
            layer.value.at(20, 20) += 40;
        else
            test::addGaussianSpot(layer.value, c.cx, c.cy, 20000, c.spotSigma);
        flagLonePixels(layer);
        EXPECT_EQ(isDefective(layer.flags.at(20, 20)), c.flagged);
        EXPECT_EQ(countDefective(layer.flags), c.flagged ? 1 : 0);
    }
}

TEST(LonePixels, ALoneSaturatedPixelIsStuckButASaturatedSpotIsNot) {
    RadianceLayer layer = noisyLayer(30, 30, 2);
    layer.flags.at(5, 5) = kSaturatedEverywhere; // alone
    layer.value.at(5, 5) = 5000;
    for (int y = 19; y <= 21; ++y) // a zero order saturated everywhere
        for (int x = 19; x <= 21; ++x) {
            layer.flags.at(x, y) = kSaturatedEverywhere;
            layer.value.at(x, y) = 5000;
        }
    flagLonePixels(layer);
    EXPECT_EQ(pixelFlags(layer.flags.at(5, 5)), kSaturatedEverywhere | kDefective);
    EXPECT_EQ(countDefective(layer.flags), 1);
}

TEST(LonePixels, NothingNearALatticePointStaysFlagged) {
    Plane flags(60, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x)
            flags.at(x, y) = kDefective | kSampleRejected;
    Lattice lattice;
    lattice.origin = {30.2, 25.4};
    lattice.a = {20.0, 1.0};
    lattice.b = {-1.0, 18.0};
    clearLatticePoints(flags, lattice);
    // Whole and half orders lose the flag within 1.5 px, and keep their other flags.
    for (const auto& [m, n] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.5, 0.5}, {-1.0, -0.5}}) {
        const Vector2 at = lattice.at(m, n);
        const auto x = static_cast<int>(std::lround(at.x)), y = static_cast<int>(std::lround(at.y));
        EXPECT_EQ(pixelFlags(flags.at(x, y)), kSampleRejected) << m << "," << n;
    }
    // Between them it stays.
    const Vector2 between = lattice.at(0.25, 0.25);
    EXPECT_TRUE(isDefective(flags.at(static_cast<int>(std::lround(between.x)),
                                     static_cast<int>(std::lround(between.y)))));
}

// A pattern of Gaussian orders with a hot pixel far brighter than the zero order's peak.
Plane patternWithHotPixel(double hot) {
    Plane plane = test::makePlane(200, 160, [](int, int) { return 5.0; });
    for (int m = -3; m <= 3; ++m)
        for (int n = -2; n <= 2; ++n)
            test::addGaussianSpot(plane, 100.3 + 25 * m, 80.6 + 26 * n,
                                  30000 * std::pow(0.5, std::abs(m) + std::abs(n)), 2);
    plane.at(37, 140) = static_cast<float>(hot);
    return plane;
}

TEST(LonePixels, TheZeroOrderIsTheBrightestSpotNotTheBrightestPixel) {
    // The zero order's peak is about 1200; a single pixel of 5000 is no spot at all.
    const Plane plane = patternWithHotPixel(5000);
    const auto lattice = latticeOfLayer(plane, std::nullopt);
    ASSERT_TRUE(lattice) << whyRefused(lattice);
    for (const Peak& peak : findBrightSpots(plane, {}))
        EXPECT_FALSE(peak.x == 37 && peak.y == 140);
    EXPECT_NEAR(lattice->origin.x, 100.3, 0.1);
    EXPECT_NEAR(lattice->origin.y, 80.6, 0.1);
}

TEST(LonePixels, AFlaggedPixelAddsToNoSumAndFlagsNoOrder) {
    // A hot pixel inside the aperture of order (1, 0), on its far flank, flagged by the merge.
    Plane plane = patternWithHotPixel(0);
    Plane clean = plane.copy();
    plane.at(131, 84) += 1e5f;
    PixelErrors errors{test::makePlane(200, 160, [](int, int) { return 1.0; }),
                       Plane(200, 160),
                       Plane(200, 160),
                       {}};
    errors.flags.at(131, 84) = kDefective;
    PixelErrors none{errors.sigma.copy(), Plane(200, 160), Plane(200, 160), {}};
    OrderTableSettings settings;
    settings.halfOrders = false;
    const auto flagged = measureOrders(plane, &errors, settings);
    const auto truth = measureOrders(clean, &none, settings);
    ASSERT_TRUE(flagged && truth);
    const auto rowOf = [](const OrderTable& t, double x, double y) {
        for (const OrderRow& r : t.rows)
            if (std::hypot(r.x - x, r.y - y) < 2) return r;
        ADD_FAILURE() << "no order at " << x << "," << y;
        return OrderRow{};
    };
    const OrderRow hit = rowOf(*flagged, 125.3, 80.6);
    const OrderRow want = rowOf(*truth, 125.3, 80.6);
    EXPECT_EQ(hit.flags, 0u);
    EXPECT_EQ(hit.energy.defectivePixels, 1);
    EXPECT_EQ(hit.energy.nonFinitePixels, 0);
    // The pixel's share counts as background; the little light of the flank there is lost.
    EXPECT_NEAR(hit.energy.energy, want.energy.energy, 0.01 * want.energy.energy);
    EXPECT_EQ(flagged->rows.size(), truth->rows.size());
    EXPECT_FALSE(maskDefects(plane, &none).has_value());
}

} // namespace
} // namespace fringel
