// Circular apertures with exact pixel overlap, against the circle's area and an independent
// numerical integration.
#include "photometry/aperture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

namespace fringel {
namespace {

// The area of the circle of radius r about (cx, cy) within [x0, x1] x [y0, y1], integrated
// column by column with Simpson's rule: each column's chord [cy - s, cy + s] cut to [y0, y1].
double integratedOverlap(double cx, double cy, double r, double x0, double x1, double y0,
                         double y1) {
    const auto chord = [&](double x) {
        const double d = r * r - (x - cx) * (x - cx);
        if (d <= 0) return 0.0;
        const double s = std::sqrt(d);
        return std::max(0.0, std::min(cy + s, y1) - std::max(cy - s, y0));
    };
    // The chord length has kinks where the circle crosses the rectangle: integrate the pieces
    // between them separately, each finely.
    std::vector<double> cuts{x0, x1};
    for (const double y : {y0, y1})
        if (std::fabs(y - cy) < r)
            for (const double sign : {-1.0, 1.0})
                cuts.push_back(cx + sign * std::sqrt(r * r - (y - cy) * (y - cy)));
    for (const double sign : {-1.0, 1.0})
        cuts.push_back(cx + sign * r);
    std::sort(cuts.begin(), cuts.end());
    // Over x = cx + r sin t the chord's square-root ends become smooth: Simpson's rule in t.
    double area = 0;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double a = std::clamp(std::max(cuts[k], x0), cx - r, cx + r);
        const double b = std::clamp(std::min(cuts[k + 1], x1), cx - r, cx + r);
        if (!(a < b)) continue;
        const double ta = std::asin(std::clamp((a - cx) / r, -1.0, 1.0));
        const double tb = std::asin(std::clamp((b - cx) / r, -1.0, 1.0));
        const auto f = [&](double t) { return chord(cx + r * std::sin(t)) * r * std::cos(t); };
        constexpr int kSteps = 2000; // even
        const double h = (tb - ta) / kSteps;
        double sum = f(ta) + f(tb);
        for (int i = 1; i < kSteps; ++i)
            sum += (i % 2 ? 4 : 2) * f(ta + i * h);
        area += sum * h / 3;
    }
    return area;
}

TEST(Aperture, WeightsOfACircleInsideThePictureAddUpToItsArea) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> shift(-0.5, 0.5);
    Plane ones(200, 160);
    for (std::int32_t y = 0; y < ones.height(); ++y)
        for (std::int32_t x = 0; x < ones.width(); ++x)
            ones.at(x, y) = 1;
    for (const double r : {0.2, 0.5, 1.0, 2.7, 10.0, 33.3, 70.5})
        for (int k = 0; k < 5; ++k) {
            const double cx = 100 + (k ? shift(random) : 0.0);
            const double cy = 80 + (k ? shift(random) : 0.0);
            const double area = std::numbers::pi * r * r;
            const ApertureSum sum = apertureSum(ones, cx, cy, r);
            EXPECT_FALSE(sum.clipped);
            EXPECT_NEAR(sum.area, area, 1e-9 * area) << r << " at " << cx << "," << cy;
            EXPECT_NEAR(sum.sum, area, 1e-6 * area) << r; // a flat field sums to the area
        }
}

TEST(Aperture, EveryPixelsShareIsTheIntegralOfTheCircleOverIt) {
    std::mt19937 random(9);
    std::uniform_real_distribution<double> position(-3, 3);
    for (const double r : {0.4, 1.3, 2.5, 6.0}) {
        const double cx = 10 + position(random), cy = 10 + position(random);
        for (std::int32_t y = 0; y < 20; ++y)
            for (std::int32_t x = 0; x < 20; ++x) {
                const double want =
                    integratedOverlap(cx, cy, r, x - 0.5, x + 0.5, y - 0.5, y + 0.5);
                ASSERT_NEAR(pixelOverlap(cx, cy, r, x, y), want, 1e-9)
                    << "r " << r << " pixel " << x << "," << y;
            }
    }
}

TEST(Aperture, ACircleTouchingAPixelEdgeFromInsideIsStillCutByIt) {
    // Radius and centre put the circle's top, bottom and sides on pixel edges.
    struct Case {
        double cx, cy, r;
    };
    for (const Case c :
         {Case{10, 10, 0.5}, Case{10, 10, 2.5}, Case{10.5, 9.5, 3}, Case{10, 10.5, 4}})
        for (std::int32_t y = 4; y < 17; ++y)
            for (std::int32_t x = 4; x < 17; ++x)
                ASSERT_NEAR(pixelOverlap(c.cx, c.cy, c.r, x, y),
                            integratedOverlap(c.cx, c.cy, c.r, x - 0.5, x + 0.5, y - 0.5, y + 0.5),
                            1e-9)
                    << "r " << c.r << " pixel " << x << "," << y;
}

TEST(Aperture, AMaskHoldsEveryPixelsShareAndNothingElse) {
    // The mask's rows skip the pixels wholly outside and take those wholly inside as 1: it
    // must give every pixel of the picture its exact share.
    std::mt19937 random(4);
    std::uniform_real_distribution<double> position(0, 40), radius(0.3, 25);
    for (int k = 0; k < 40; ++k) {
        const double cx = position(random), cy = position(random), r = radius(random);
        const ApertureMask mask = circleMask(cx, cy, r, 40, 36);
        std::vector<double> weights(40 * 36, 0.0);
        for (const ApertureRow& row : mask.rows) {
            for (std::int32_t x = row.first; x < row.end; ++x) {
                const double w = mask.weightsOf(row)[x - row.first];
                weights[static_cast<std::size_t>(row.y * 40 + x)] = w;
                if (x >= row.wholeFirst && x < row.wholeEnd) {
                    EXPECT_EQ(w, 1.0);
                }
            }
        }
        for (std::int32_t y = 0; y < 36; ++y)
            for (std::int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(weights[static_cast<std::size_t>(y * 40 + x)],
                          pixelOverlap(cx, cy, r, x, y))
                    << "r " << r << " at " << cx << "," << cy << " pixel " << x << "," << y;
    }
}

TEST(Aperture, ACircleOverTheEdgeCountsOnlyWhatLiesInThePicture) {
    struct Case {
        double cx, cy, r;
    };
    for (const Case c : {Case{0, 0, 3}, Case{9.2, 4.6, 2.2}, Case{-1.5, 5, 2}, Case{4, 4, 30}}) {
        const ApertureMask mask = circleMask(c.cx, c.cy, c.r, 10, 8);
        EXPECT_TRUE(mask.clipped) << c.cx << "," << c.cy;
        EXPECT_NEAR(mask.area, integratedOverlap(c.cx, c.cy, c.r, -0.5, 9.5, -0.5, 7.5), 1e-8)
            << c.cx << "," << c.cy << " r " << c.r;
        for (const ApertureRow& row : mask.rows) {
            EXPECT_GE(row.y, 0);
            EXPECT_LT(row.y, 8);
            EXPECT_GE(row.first, 0);
            EXPECT_LE(row.end, 10);
        }
    }
    EXPECT_EQ(circleMask(-20, -20, 3, 10, 8).area, 0);
    EXPECT_TRUE(circleMask(5, 4, 0, 10, 8).rows.empty());
}

// A circle far larger than the picture costs what the picture holds: every pixel at weight 1,
// whatever the radius (1e9 once asked for 3.2e18 weights up front).
TEST(Aperture, ACircleFarBeyondThePictureHoldsThePictureAndNoMore) {
    for (const double r : {30.0, 1e9, 1e200, 1.7e308}) {
        const ApertureMask mask = circleMask(4.3, 3.1, r, 10, 8);
        EXPECT_TRUE(mask.clipped) << r;
        EXPECT_EQ(mask.area, 80) << r;
        EXPECT_EQ(mask.rows.size(), 8u) << r;
        EXPECT_LE(mask.weights.capacity(), 80u) << r;
    }
    for (const double bad : {std::nan(""), double{INFINITY}, -double{INFINITY}}) {
        EXPECT_TRUE(circleMask(bad, 3, 2, 10, 8).rows.empty());
        EXPECT_TRUE(circleMask(4, bad, 2, 10, 8).rows.empty());
        EXPECT_TRUE(circleMask(4, 3, bad, 10, 8).rows.empty());
    }
    EXPECT_TRUE(circleMask(-1e300, 3, 1e299, 10, 8).rows.empty()); // wholly left of it
}

} // namespace
} // namespace fringel
