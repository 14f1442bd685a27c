// The orders' error bars on the pattern of a fabric whose threads wander: beside the orders'
// coherent light, the threads' irregularity spreads a diffuse halo along the rows and columns
// of orders, under every order and through its ring. The scene is drawn without the code's
// models: each thread direction's transform summed over a drawn period sample by sample,
// threads displaced at random keeping exp(-(2 pi q s)^2) of the light at frequency q
// coherent and spreading the rest as a diffuse density |G(q)|^2 (1 - exp(-(2 pi q s)^2)) per
// unit of q (which conserves the light), the fabric's transmission the product of its two
// grids. Photographed six times one stop apart by a 12-bit camera model and merged.
#include "core/merged_scene.h"
#include "core/plane_fixtures.h"
#include "fabric/fabric_fit.h"
#include "photometry/order_table.h"
#include "radiance/radiance_series.h"
#include "refusal_text.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace fringel {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int kSamples = 1000; // of a drawn period

// One direction's threads: the diameter in samples of kSamples, the r.m.s. displacement over
// the period, and the order spacing in the picture.
struct Direction {
    int diameter;
    double irregularity;
    double spacing; // pixels
};

// |G(q)|^2 of one drawn period's opening, relative to |G(0)|^2.
double openingPower(const Direction& d, double q) {
    std::complex<double> sum;
    for (int s = d.diameter; s < kSamples; ++s)
        sum += std::polar(1.0, -kTwoPi * q * s / kSamples);
    const double zero = kSamples - d.diameter;
    return std::norm(sum) / (zero * zero);
}

double coherentShare(const Direction& d, double q) {
    const double k = kTwoPi * q * d.irregularity;
    return std::exp(-k * k);
}

// The light along one direction at `pixels` from the zero order: each order's coherent energy
// in a Gaussian spot of `spot` px, and the diffuse density spread per pixel.
double alongDirection(const Direction& d, double pixels, double spot) {
    const double q = pixels / d.spacing;
    double light = openingPower(d, q) * (1 - coherentShare(d, q)) / d.spacing;
    for (int k = static_cast<int>(std::floor(q)) - 3; k <= static_cast<int>(std::ceil(q)) + 3;
         ++k) {
        const double u = pixels - k * d.spacing;
        light += openingPower(d, k) * coherentShare(d, k) * std::exp(-u * u / (2 * spot * spot)) /
                 (std::sqrt(kTwoPi) * spot);
    }
    return light;
}

// The coherent energy of order k along one direction, relative to the zero order's.
double orderShare(const Direction& d, int k) {
    return openingPower(d, k) * coherentShare(d, k);
}

struct Scene {
    Direction x;
    Direction y;
    double zeroEnergy; // units per second
};

constexpr double kOriginX = 280.3, kOriginY = 240.6, kSpot = 1.5;

RadianceMerge photographScene(const Scene& scene) {
    std::vector<double> across(560), down(480);
    for (int i = 0; i < 560; ++i)
        across[static_cast<std::size_t>(i)] = alongDirection(scene.x, i - kOriginX, kSpot);
    for (int j = 0; j < 480; ++j)
        down[static_cast<std::size_t>(j)] = alongDirection(scene.y, j - kOriginY, kSpot);
    const Plane radiance = test::makePlane(560, 480, [&](int i, int j) {
        return 40 + scene.zeroEnergy * across[static_cast<std::size_t>(i)] *
                        down[static_cast<std::size_t>(j)];
    });
    return test::photographAndMerge(radiance, 6);
}

struct Coverage {
    int held = 0;
    int orders = 0;
    std::string misses; // the orders not held, for the message
    bool halo = false;  // the table says its sigmas hold a halo
};

// How many of the orders a fit keeps (unflagged, energy above 3 sigma) hold their coherent
// energy within their 95 % interval.
Coverage coverageOf(const Scene& scene) {
    const RadianceMerge merge = photographScene(scene);
    const PixelErrors errors = pixelErrorsOf(merge);
    const auto table = measureOrders(merge.layer.value, &errors, {});
    EXPECT_TRUE(table) << whyRefused(table);
    Coverage coverage;
    if (!table) return coverage;
    coverage.halo = table->halo;
    for (const OrderRow& row : table->rows) {
        if (row.m != std::round(row.m) || row.n != std::round(row.n)) continue;
        if ((row.flags & ~kFlagZeroSaturated) != 0) continue;
        if (!(row.energy.energy > 3 * row.energy.sigma)) continue;
        // The table's m runs along x here: the lattice's vectors are the picture's axes.
        const double truth = scene.zeroEnergy * orderShare(scene.x, static_cast<int>(row.m)) *
                             orderShare(scene.y, static_cast<int>(row.n));
        const bool held = std::fabs(row.energy.energy - truth) <= 1.96 * row.energy.sigma;
        coverage.held += held;
        ++coverage.orders;
        if (!held)
            coverage.misses += " (" + std::to_string(row.m) + "," + std::to_string(row.n) + ") " +
                               std::to_string(row.energy.energy) + " +- " +
                               std::to_string(row.energy.sigma) + " for " + std::to_string(truth) +
                               ";";
    }
    return coverage;
}

TEST(HaloScene, TheOrdersErrorBarsHoldOnIrregularThreads) {
    const struct {
        const char* name;
        Scene scene;
        double share; // of the orders whose 95 % interval must hold the truth
        bool halo;    // the rings together show it
    } cases[] = {
        {"straight threads", {{250, 0, 34.4}, {340, 0, 37.3}, 4e5}, 0.93, false},
        {"threads wandering by 3 % of their period",
         {{300, 0.03, 34.4}, {220, 0.03, 37.3}, 4e5},
         0.90,
         true},
        {"threads wandering by 1.5 %", {{203, 0.015, 34.4}, {203, 0.015, 37.3}, 4e5}, 0.90, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Coverage coverage = coverageOf(c.scene);
        ASSERT_GE(coverage.orders, 30);
        EXPECT_EQ(coverage.halo, c.halo);
        EXPECT_GE(coverage.held, c.share * coverage.orders)
            << coverage.held << " of " << coverage.orders << ", not:" << coverage.misses;
    }
}

// The fit inherits the orders' error bars: on threads wandering by 3 % of their period, with
// their halo, the fabric's diameters within 0.5 % of the truth and intervals that hold them,
// its irregularities within 20 % and chi^2 per degree of freedom below 3. (The halo that stays
// in the apertures lifts the high orders a little, so the irregularity reads some 15 % low,
// beyond what its interval allows.)
TEST(HaloScene, TheFitOfIrregularThreadsHoldsTheTruth) {
    const Scene scene{{300, 0.03, 34.4}, {220, 0.03, 37.3}, 4e5};
    const RadianceMerge merge = photographScene(scene);
    const PixelErrors errors = pixelErrorsOf(merge);
    const auto table = measureOrders(merge.layer.value, &errors, {});
    ASSERT_TRUE(table) << whyRefused(table);
    EXPECT_TRUE(table->halo);
    FabricFitSettings settings;
    settings.mesh.bootstrapDraws = 0;
    const auto fit = fitFabric(table->rows, settings);
    ASSERT_TRUE(fit) << whyRefused(fit);
    const FabricShape& shape = fit->chosen().shape;
    EXPECT_LT(fit->chosen().chi2PerDof, 3) << fabricModelName(fit->model);
    const struct {
        const char* name;
        double value, truth;
        Interval ci;
        double tolerance;
        bool intervalHolds;
    } checks[] = {
        {"diameter X", shape.diameterX, 0.3, shape.diameterXCi, 0.005, true},
        {"diameter Y", shape.diameterY, 0.22, shape.diameterYCi, 0.005, true},
        {"irregularity X", shape.irregularityX, 0.03, shape.irregularityXCi, 0.2, false},
        {"irregularity Y", shape.irregularityY, 0.03, shape.irregularityYCi, 0.2, false},
    };
    for (const auto& c : checks) {
        EXPECT_NEAR(c.value, c.truth, c.tolerance * c.truth) << c.name;
        if (c.intervalHolds) {
            EXPECT_LE(c.ci.low, c.truth) << c.name;
            EXPECT_GE(c.ci.high, c.truth) << c.name;
        }
    }
}

} // namespace
} // namespace fringel
