// The trapezium openings' fit against order tables made by the family's model: inclined plain
// weaves of two diameters, openings all leaning one way on irregular threads, the slope across
// either direction, exact and with low and high noise, and its intervals over many draws.
#include "fabric/opening_fit.h"
#include "photometry/order_table.h"
#include "refusal_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace fringel {
namespace {

constexpr double kZeroEnergy = 5e5;

struct Fabric {
    OpeningShape shape;
    bool widthAcrossX = true; // the width's threads are the X threads (their orders along x)
    double irregularityX = 0;
    double irregularityY = 0;
};

// The orders within +-5 (and, where the openings alternate, the half orders between) on a
// lattice whose m runs along x (34.4 px) and n along y (37.3 px), turned a little. Energies from
// the model, sigma `noise` of the energy plus 2 units, Gaussian noise of that sigma when
// `random` is given.
std::vector<OrderRow> openingOrders(const Fabric& fabric, double noise, std::mt19937* random) {
    OpeningShape shape = fabric.shape;
    const double sx = fabric.irregularityX * fabric.irregularityX,
                 sy = fabric.irregularityY * fabric.irregularityY;
    shape.widthSquare = fabric.widthAcrossX ? sx : sy;
    shape.heightSquare = fabric.widthAcrossX ? sy : sx;
    std::normal_distribution<double> gauss(0, 1);
    std::vector<OrderRow> rows;
    const auto add = [&](double m, double n) {
        OrderRow row;
        row.m = m;
        row.n = n;
        row.x = 400 + 34.4 * m + 0.02 * 37.3 * n;
        row.y = 300 + 37.3 * n - 0.02 * 34.4 * m;
        const double truth = kZeroEnergy * (fabric.widthAcrossX ? openingOrderRatio(shape, m, n)
                                                                : openingOrderRatio(shape, n, m));
        row.energy.sigma = noise * truth + 2;
        row.energy.energy = truth + (random ? row.energy.sigma * gauss(*random) : 0);
        row.ratio = row.energy.energy / kZeroEnergy;
        row.ratioSigma = row.energy.sigma / kZeroEnergy;
        rows.push_back(row);
    };
    for (int m = -5; m <= 5; ++m)
        for (int n = -5; n <= 5; ++n) {
            add(m, n);
            if (shape.alternating && m < 5 && n < 5) add(m + 0.5, n + 0.5);
        }
    return rows;
}

double truthX(const Fabric& f) {
    return f.widthAcrossX ? f.shape.widthDiameter : f.shape.heightDiameter;
}
double truthY(const Fabric& f) {
    return f.widthAcrossX ? f.shape.heightDiameter : f.shape.widthDiameter;
}

bool holds(Interval ci, double truth) {
    return ci.low <= truth && truth <= ci.high;
}

// The inclined plain weave of two diameters (34 / 128 and 30 / 116 of the period), the slope
// of a mesh inclined by 20 degrees; and openings all leaning one way on irregular threads.
const Fabric kPlainWeave{{34.0 / 128, 30.0 / 116, 0.1272, true, 0, 0}, true};
const Fabric kLeaningMesh{{0.3, 0.22, 0.2, false, 0, 0}, false, 0.03, 0.03};

TEST(OpeningFit, RecoversTheFabricsFromExactOrders) {
    const struct {
        const char* name;
        Fabric fabric;
    } cases[] = {
        {"inclined plain weave", kPlainWeave},
        {"leaning openings, irregular threads", kLeaningMesh},
        {"the slope across the Y threads", {{0.28, 0.2, 0.15, true, 0, 0}, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fit =
            fitOpenings(openingOrders(c.fabric, 0.01, nullptr), {}, c.fabric.shape.alternating);
        ASSERT_TRUE(fit) << whyRefused(fit);
        const FabricShape& s = fit->shape;
        EXPECT_NEAR(s.diameterX, truthX(c.fabric), 1e-5);
        EXPECT_NEAR(s.diameterY, truthY(c.fabric), 1e-5);
        EXPECT_NEAR(s.slope, c.fabric.shape.slope, 1e-5);
        EXPECT_EQ(s.slopeAcrossX, c.fabric.widthAcrossX);
        EXPECT_EQ(s.alternating, c.fabric.shape.alternating);
        EXPECT_NEAR(s.irregularityX, c.fabric.irregularityX, 1e-4);
        EXPECT_NEAR(s.irregularityY, c.fabric.irregularityY, 1e-4);
        EXPECT_NEAR(s.zeroOrderEnergy, kZeroEnergy, 1e-4 * kZeroEnergy);
        EXPECT_NEAR(s.openArea, (1 - truthX(c.fabric)) * (1 - truthY(c.fabric)), 1e-5);
        EXPECT_LT(fit->chi2PerDof, 1e-6);
    }
    // The plain weave's slope is a mesh's of 20 degrees under the mesh's relation.
    const auto weave = fitOpenings(openingOrders(kPlainWeave, 0.01, nullptr), {}, true);
    ASSERT_TRUE(weave);
    EXPECT_NEAR(weave->shape.inclinationDegrees,
                std::atan(0.1272 * (1 - 30.0 / 116) / (30.0 / 116)) * 180 / std::numbers::pi, 1e-3);
}

// Over 20 draws at low (1 %) and high (8 %) noise: the diameters within 0.5 % and 1 % of the
// truth, the irregularity within 20 %, chi^2 per degree of freedom below 3, and the 95 %
// intervals holding the truth at least 17 times in 20.
TEST(OpeningFit, TheIntervalsHoldTheTruthAtLowAndHighNoise) {
    for (const Fabric& fabric : {kPlainWeave, kLeaningMesh})
        for (const double noise : {0.01, 0.08}) {
            SCOPED_TRACE((fabric.shape.alternating ? "plain weave, noise " : "leaning, noise ") +
                         std::to_string(noise));
            std::mt19937 random(23);
            int holdX = 0, holdY = 0, holdSlope = 0;
            constexpr int kDraws = 20;
            for (int draw = 0; draw < kDraws; ++draw) {
                const auto fit = fitOpenings(openingOrders(fabric, noise, &random), {},
                                             fabric.shape.alternating);
                ASSERT_TRUE(fit) << whyRefused(fit);
                const FabricShape& s = fit->shape;
                const double tolerance = noise < 0.05 ? 0.005 : 0.01;
                EXPECT_NEAR(s.diameterX, truthX(fabric), tolerance * truthX(fabric));
                EXPECT_NEAR(s.diameterY, truthY(fabric), tolerance * truthY(fabric));
                EXPECT_LT(fit->chi2PerDof, 3);
                if (fabric.irregularityX > 0) {
                    EXPECT_NEAR(s.irregularityX, fabric.irregularityX, 0.2 * fabric.irregularityX);
                    EXPECT_NEAR(s.irregularityY, fabric.irregularityY, 0.2 * fabric.irregularityY);
                }
                holdX += holds(s.diameterXCi, truthX(fabric));
                holdY += holds(s.diameterYCi, truthY(fabric));
                holdSlope += holds(s.slopeCi, fabric.shape.slope);
            }
            EXPECT_GE(holdX, 17);
            EXPECT_GE(holdY, 17);
            EXPECT_GE(holdSlope, 17);
        }
}

TEST(OpeningFit, RefusesTooFewOrders) {
    std::vector<OrderRow> rows = openingOrders(kPlainWeave, 0.01, nullptr);
    rows.resize(6);
    const std::string why = whyRefused(fitOpenings(rows, {}, true));
    EXPECT_NE(why.find("alternating trapezium's six parameters need at least 7"), why.npos) << why;
}

} // namespace
} // namespace fringel
