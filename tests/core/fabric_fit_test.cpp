// The fabric fit's choice of model, the mesh's irregular threads, and the periods and densities
// of both thread directions, against order tables made by each model and orders placed on a
// flat sensor by the grating equation.
#include "fabric/fabric_fit.h"
#include "fabric/grating_period.h"
#include "fabric/opening_model.h"
#include "refusal_text.h"
#include "trapez/trapezium_model.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

namespace fringel {
namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr double kZeroEnergy = 4e5;

// An order's energy relative to the zero order's, by its indices in the table.
using RatioOf = double (*)(double m, double n);

// The orders within +-5 (and the half orders between when `halves`) on a lattice whose m runs
// along x (30 px) and n along y (34 px); energies E0 times `ratio`, sigma 1 % plus 2 units,
// with Gaussian noise of that sigma.
std::vector<OrderRow> orderTable(RatioOf ratio, bool halves, std::mt19937& random) {
    std::normal_distribution<double> gauss(0, 1);
    std::vector<OrderRow> rows;
    const double step = halves ? 0.5 : 1;
    for (double m = -5; m <= 5; m += step)
        for (double n = -5; n <= 5; n += step) {
            OrderRow row;
            row.m = m;
            row.n = n;
            row.x = 400 + 30 * m;
            row.y = 300 + 34 * n;
            const double truth = kZeroEnergy * ratio(m, n);
            row.energy.sigma = 0.01 * truth + 2;
            row.energy.energy = truth + row.energy.sigma * gauss(random);
            row.ratio = row.energy.energy / kZeroEnergy;
            row.ratioSigma = row.energy.sigma / kZeroEnergy;
            rows.push_back(row);
        }
    return rows;
}

double wovenRatio(double m, double n) {
    return weaveOrderRatio({0.25, 0.34, 0.016, 0.004}, m, n);
}
double inclinedMeshRatio(double m, double n) {
    return meshOrderRatio(0.3, 20 * kDegree, m, n);
}
double squareMeshRatio(double m, double n) {
    return meshOrderRatio(0.3, 0, m, n);
}
// An inclined plain weave of two diameters (34 / 128 and 30 / 116 of the period); openings all
// leaning one way on threads that wander by 3 % of their period.
double plainWeaveRatio(double m, double n) {
    return openingOrderRatio({34.0 / 128, 30.0 / 116, 0.1272, true, 0, 0}, m, n);
}
double leaningRatio(double m, double n) {
    return openingOrderRatio({0.3, 0.22, 0.2, false, 0.03 * 0.03, 0.03 * 0.03}, m, n);
}
// A square mesh whose threads wander by 2 % of their period.
double wanderingMeshRatio(double m, double n) {
    const double twoPiS = 2 * std::numbers::pi * 0.02;
    return meshOrderRatio(0.3, 0, m, n) * std::exp(-twoPiS * twoPiS * (m * m + n * n));
}

TEST(FabricFit, TheLowerBicPicksTheModelThatMadeTheOrders) {
    struct Case {
        const char* name;
        RatioOf ratio;
        bool halves;
        FabricModel want;
        FabricModel alsoRight = FabricModel::Auto; // a model that tells the same fabric
    };
    // Any mesh is an alternating trapezium: the mesh, with fewer parameters, is kept. A square
    // mesh is also a weave with equal diameters and straight threads, of as many parameters.
    const Case cases[] = {
        {"rectangular openings, irregular threads", wovenRatio, false, FabricModel::Weave},
        {"an inclined mesh with half orders", inclinedMeshRatio, true, FabricModel::Mesh},
        {"a square mesh", squareMeshRatio, false, FabricModel::Mesh, FabricModel::Weave},
        {"an inclined plain weave of two diameters", plainWeaveRatio, true,
         FabricModel::Alternating},
        {"openings leaning one way, irregular threads", leaningRatio, false, FabricModel::Aligned},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FabricFitSettings settings;
        settings.mesh.bootstrapDraws = 0;
        const auto fit = fitFabric(orderTable(c.ratio, c.halves, random), settings);
        ASSERT_TRUE(fit) << whyRefused(fit);
        ASSERT_EQ(fit->models.size(), 4u);
        EXPECT_TRUE(fit->model == c.want || fit->model == c.alsoRight)
            << fabricModelName(fit->model);
        const ModelScore& kept = fit->chosen();
        for (const ModelScore& other : fit->models) {
            if (other.model != c.want && other.model != c.alsoRight) {
                EXPECT_LT(kept.bic, other.bic) << fabricModelName(other.model);
            }
            // Every model weighed the same orders.
            EXPECT_EQ(other.ordersUsed, kept.ordersUsed);
        }
        EXPECT_LT(kept.chi2PerDof, 2);
        if (c.want == FabricModel::Weave) {
            EXPECT_NEAR(fit->weave->shape.diameterX, 0.25, 0.002);
            EXPECT_NEAR(fit->weave->shape.diameterY, 0.34, 0.002);
        } else if (c.want == FabricModel::Mesh) {
            EXPECT_NEAR(fit->mesh->diameterToPeriod, 0.3, 0.002);
            EXPECT_NEAR(kept.shape.diameterY, 0.3 / std::cos(fit->mesh->angleDegrees * kDegree),
                        0.002);
        } else if (c.want == FabricModel::Alternating) {
            EXPECT_NEAR(kept.shape.diameterX, 34.0 / 128, 0.005 * 34 / 128);
            EXPECT_NEAR(kept.shape.diameterY, 30.0 / 116, 0.005 * 30 / 116);
        } else {
            EXPECT_NEAR(kept.shape.diameterX, 0.3, 0.005 * 0.3);
            EXPECT_NEAR(kept.shape.irregularityX, 0.03, 0.2 * 0.03);
        }
    }
}

TEST(FabricFit, AModelAskedForIsTheOnlyOneFitted) {
    std::mt19937 random(3);
    const std::vector<OrderRow> rows = orderTable(squareMeshRatio, false, random);
    for (const FabricModel model :
         {FabricModel::Mesh, FabricModel::Weave, FabricModel::Alternating, FabricModel::Aligned}) {
        FabricFitSettings settings;
        settings.model = model;
        settings.mesh.bootstrapDraws = 0;
        const auto fit = fitFabric(rows, settings);
        ASSERT_TRUE(fit) << whyRefused(fit);
        EXPECT_EQ(fit->model, model);
        ASSERT_EQ(fit->models.size(), 1u);
        EXPECT_EQ(fit->mesh.has_value(), model == FabricModel::Mesh);
        EXPECT_EQ(fit->weave.has_value(), model == FabricModel::Weave);
        EXPECT_EQ(fit->alternating.has_value(), model == FabricModel::Alternating);
        EXPECT_EQ(fit->aligned.has_value(), model == FabricModel::Aligned);
        // A square mesh, whichever model tells it.
        EXPECT_NEAR(fit->chosen().shape.diameterX, 0.3, 0.002);
        EXPECT_NEAR(fit->chosen().shape.diameterY, 0.3, 0.002);
        EXPECT_LT(fit->chosen().shape.slope, 0.01);
        EXPECT_EQ(fabricModelNamed(fabricModelName(model)), model);
    }
    EXPECT_EQ(fabricModelNamed("weave"), FabricModel::Weave);
    EXPECT_EQ(fabricModelNamed("Weave"), std::nullopt);
}

TEST(MeshFit, CarriesTheThreadsIrregularityWhereItLowersTheBic) {
    std::mt19937 random(11);
    MeshFitSettings settings;
    settings.bootstrapDraws = 0;
    const auto wandering = fitMesh(orderTable(wanderingMeshRatio, false, random), settings);
    ASSERT_TRUE(wandering) << whyRefused(wandering);
    EXPECT_TRUE(wandering->irregular);
    EXPECT_NEAR(wandering->diameterToPeriod, 0.3, 0.3 * 0.002);
    EXPECT_LT(wandering->angleDegrees, 3); // near 0 the ratios hardly tell the angle
    EXPECT_LE(wandering->irregularityCi.low, 0.02);
    EXPECT_GE(wandering->irregularityCi.high, 0.02);
    EXPECT_LT(wandering->chi2PerDof, 2);

    const auto straight = fitMesh(orderTable(squareMeshRatio, false, random), settings);
    ASSERT_TRUE(straight) << whyRefused(straight);
    EXPECT_FALSE(straight->irregular);
    EXPECT_EQ(straight->irregularity, 0);
}

// At an angle of 0 the ratios change with its square, and its sign does not matter: the fit
// still gives intervals, the angle's from 0 up, and they hold the truth.
TEST(MeshFit, ASquareMeshHasIntervalsThatHoldTheTruth) {
    std::mt19937 random(13);
    MeshFitSettings settings;
    settings.bootstrapDraws = 0;
    int held = 0;
    constexpr int kDraws = 40;
    for (int draw = 0; draw < kDraws; ++draw) {
        const auto fit = fitMesh(orderTable(squareMeshRatio, false, random), settings);
        ASSERT_TRUE(fit) << whyRefused(fit);
        for (const Interval i : {fit->diameterToPeriodCi, fit->angleCi, fit->openAreaCi})
            ASSERT_TRUE(std::isfinite(i.low) && std::isfinite(i.high) && i.low < i.high);
        EXPECT_GE(fit->angleCi.low, 0);
        EXPECT_LE(fit->angleCi.low, fit->angleDegrees);
        held += fit->diameterToPeriodCi.low <= 0.3 && fit->diameterToPeriodCi.high >= 0.3 &&
                fit->angleCi.low == 0 && fit->openAreaCi.low <= 0.49 &&
                fit->openAreaCi.high >= 0.49;
    }
    EXPECT_GE(held, 34);
}

// The orders of a weave whose threads of one direction lie `alongM` apart, their orders (m)
// running along a direction turned by `turn` from the picture's x axis, and whose other
// threads lie `alongN` apart across them, lit at
// 632.8 nm 250 mm before a sensor of 4.4 um pixels: each order (m, n) leaves at the direction
// cosines lambda (m gX + n gY), gX and gY the reciprocal vectors, and lands where that ray
// meets the sensor, moved by Gaussian noise of `noise` pixels.
std::vector<IndexedPoint> orderPositions(double alongM, double alongN, double turn, double noise,
                                         std::mt19937& random) {
    const double lambda = 0.6328, distance = 250000, pitch = 4.4;
    std::normal_distribution<double> gauss(0, noise);
    std::vector<IndexedPoint> points;
    for (int m = -6; m <= 6; ++m)
        for (int n = -6; n <= 6; ++n) {
            const double alpha =
                lambda * (m * std::cos(turn) / alongM - n * std::sin(turn) / alongN);
            const double beta =
                lambda * (m * std::sin(turn) / alongM + n * std::cos(turn) / alongN);
            const double gamma = std::sqrt(1 - alpha * alpha - beta * beta);
            points.push_back({static_cast<double>(m), static_cast<double>(n),
                              1800 + distance * alpha / gamma / pitch + gauss(random),
                              1200 + distance * beta / gamma / pitch + gauss(random)});
        }
    return points;
}

TEST(FabricFit, TheGeometryGivesThePeriodAndDensityOfEachDirection) {
    // Far enough out that the small-angle spacing would be several per cent off.
    std::mt19937 random(5);
    const SetupGeometry geometry{632.8, 250, 4.4};
    std::vector<OrderRow> rows = orderTable(wovenRatio, false, random);
    for (const bool mAlongY : {false, true}) {
        SCOPED_TRACE(mAlongY ? "m along y" : "m along x");
        // The X threads, 52.1 um apart, have their orders along x: the table's m, or its n
        // (turned a half degree past the y axis) when m runs along y.
        const std::vector<IndexedPoint> points =
            mAlongY ? orderPositions(48.5, 52.1, 90.5 * kDegree, 0, random)
                    : orderPositions(52.1, 48.5, 2 * kDegree, 0, random);
        for (OrderRow& row : rows)
            for (const IndexedPoint& p : points)
                if (p.m == row.m && p.n == row.n) {
                    row.x = p.x;
                    row.y = p.y;
                }
        FabricFitSettings settings;
        settings.model = FabricModel::Weave;
        settings.mesh.geometry = geometry;
        const auto fit = fitFabric(rows, settings);
        ASSERT_TRUE(fit) << whyRefused(fit);
        ASSERT_TRUE(fit->densities.has_value());
        const ThreadDensities& d = *fit->densities;
        // (The origin comes from the lattice through the orders kept, which noise makes a
        // little lopsided: a few parts in a million.)
        EXPECT_NEAR(d.periodXUm, 52.1, 1e-5 * 52.1);
        EXPECT_NEAR(d.periodYUm, 48.5, 1e-5 * 48.5);
        EXPECT_NEAR(d.threadsPerCmX, 1e4 / d.periodXUm, 1e-9);
        EXPECT_LE(d.threadsPerCmYCi.low, 1e4 / d.periodYUm);
        EXPECT_GE(d.threadsPerCmYCi.high, 1e4 / d.periodYUm);
    }
}

TEST(FabricFit, ThePeriodsIntervalsHoldTheTruthNineteenTimesInTwenty) {
    std::mt19937 random(9);
    const SetupGeometry geometry{632.8, 250, 4.4};
    int heldX = 0, heldY = 0;
    constexpr int kDraws = 200;
    for (int draw = 0; draw < kDraws; ++draw) {
        const auto points = orderPositions(52.1, 48.5, 2 * kDegree, 0.05, random);
        const auto periods = periodsFromPositions(points, {1800, 1200}, geometry);
        ASSERT_TRUE(periods.has_value());
        heldX += std::fabs(periods->alongMUm - 52.1) <= 1.96 * periods->sigmaMUm;
        heldY += std::fabs(periods->alongNUm - 48.5) <= 1.96 * periods->sigmaNUm;
    }
    for (const int held : {heldX, heldY}) {
        EXPECT_GE(held, 180);
        EXPECT_LE(held, 196);
    }
}

} // namespace
} // namespace fringel
