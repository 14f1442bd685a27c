// The fabric fit end to end, against fabrics drawn independently of its models: each thread
// direction's Fourier coefficients summed over one drawn period sample by sample, thread
// irregularity as the mean phase of 100 000 threads displaced at random, the orders placed on a
// flat sensor by the grating equation, photographed six times one stop apart by a 12-bit
// camera model, merged, measured and fitted.
#include "core/merged_scene.h"
#include "core/plane_fixtures.h"
#include "fabric/fabric_fit.h"
#include "photometry/order_table.h"
#include "radiance/radiance_series.h"
#include "refusal_text.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

namespace fringel {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

struct Threads {
    int diameter;        // samples of a period of kSamples
    double irregularity; // r.m.s. displacement over the period
};
constexpr int kSamples = 1000;
constexpr int kOrders = 5;

// The coherent energy of orders -5..5 of one direction, relative to the zero order's.
std::vector<double> oneWayEnergies(const Threads& t, std::mt19937& random) {
    std::normal_distribution<double> displacement(0, t.irregularity);
    std::vector<double> shifts(100000);
    for (double& s : shifts)
        s = displacement(random);
    std::vector<double> energies;
    for (int k = -kOrders; k <= kOrders; ++k) {
        std::complex<double> drawn, zero;
        for (int s = t.diameter; s < kSamples; ++s) {
            drawn += std::polar(1.0, -kTwoPi * k * s / kSamples);
            zero += 1.0;
        }
        std::complex<double> phase;
        for (const double s : shifts)
            phase += std::polar(1.0, -kTwoPi * k * s);
        phase /= static_cast<double>(shifts.size());
        energies.push_back(std::norm(drawn / zero * phase));
    }
    return energies;
}

struct Scene {
    Threads x; // the threads across the picture's x axis, whose orders run along x
    Threads y;
    double zeroPeakInShortest; // the zero order's peak in the shortest exposure, units
};

// 632.8 nm, 100 mm from the fabric to a sensor of 5 um pixels; periods of 350 and 380 um.
constexpr double kLambda = 0.6328, kDistance = 100000, kPitch = 5;
constexpr double kPeriodX = 350, kPeriodY = 380;

// The merged layer of a scene's six exposures, and its errors.
RadianceMerge photographScene(const Scene& scene) {
    std::mt19937 random(17);
    const std::vector<double> ex = oneWayEnergies(scene.x, random);
    const std::vector<double> ey = oneWayEnergies(scene.y, random);
    constexpr double kSpot = 1.5; // Gaussian width, pixels
    constexpr int kExposures = 6;
    const double shortest = std::ldexp(1.0, 1 - kExposures);
    const double zeroEnergy = scene.zeroPeakInShortest / shortest * kTwoPi * kSpot * kSpot;
    Plane radiance = test::makePlane(560, 480, [](int, int) { return 40.0; }); // units per second
    for (int m = -kOrders; m <= kOrders; ++m)
        for (int n = -kOrders; n <= kOrders; ++n) {
            const double alpha = m * kLambda / kPeriodX, beta = n * kLambda / kPeriodY;
            const double gamma = std::sqrt(1 - alpha * alpha - beta * beta);
            const double energy = zeroEnergy * ex[static_cast<std::size_t>(m + kOrders)] *
                                  ey[static_cast<std::size_t>(n + kOrders)];
            const double cx = 280.3 + kDistance * alpha / gamma / kPitch;
            const double cy = 240.6 + kDistance * beta / gamma / kPitch;
            const double peak = energy / (kTwoPi * kSpot * kSpot);
            for (int py = static_cast<int>(cy) - 12; py <= static_cast<int>(cy) + 12; ++py)
                for (int px = static_cast<int>(cx) - 12; px <= static_cast<int>(cx) + 12; ++px)
                    radiance.at(px, py) += static_cast<float>(
                        peak * std::exp(-((px - cx) * (px - cx) + (py - cy) * (py - cy)) /
                                        (2 * kSpot * kSpot)));
        }
    return test::photographAndMerge(radiance, kExposures);
}

// The fit of a scene's measured orders by `model`, with the set-up's geometry.
FabricFit fitScene(const Scene& scene, FabricModel model = FabricModel::Auto) {
    const RadianceMerge merge = photographScene(scene);
    const PixelErrors errors = pixelErrorsOf(merge);
    const auto table = measureOrders(merge.layer.value, &errors, {});
    EXPECT_TRUE(table) << whyRefused(table);
    if (!table) return {};
    FabricFitSettings settings;
    settings.model = model;
    settings.mesh.geometry = SetupGeometry{kLambda * 1000, kDistance / 1000, kPitch};
    settings.mesh.bootstrapDraws = 20;
    const auto fit = fitFabric(table->rows, settings);
    EXPECT_TRUE(fit) << whyRefused(fit);
    return fit ? *fit : FabricFit{};
}

// What the chosen model says of each direction, and whether its intervals hold `truth`.
struct Direction {
    double diameter, irregularity;
    Interval diameterCi, irregularityCi;
};
Direction directionOf(const FabricFit& fit, bool x) {
    if (fit.model == FabricModel::Mesh) {
        const MeshFit& m = *fit.mesh;
        return {m.diameterToPeriod, m.irregularity, m.diameterToPeriodCi, m.irregularityCi};
    }
    const WeaveFit& w = *fit.weave;
    return x ? Direction{w.shape.diameterX, w.shape.irregularityX, w.diameterXCi, w.irregularityXCi}
             : Direction{w.shape.diameterY, w.shape.irregularityY, w.diameterYCi,
                         w.irregularityYCi};
}

void expectThreads(const FabricFit& fit, bool x, const Threads& truth) {
    SCOPED_TRACE(x ? "X threads" : "Y threads");
    const Direction d = directionOf(fit, x);
    const double diameter = truth.diameter / double{kSamples};
    EXPECT_NEAR(d.diameter, diameter, 0.005 * diameter);
    EXPECT_LE(d.diameterCi.low, diameter);
    EXPECT_GE(d.diameterCi.high, diameter);
    if (truth.irregularity > 0) {
        EXPECT_NEAR(d.irregularity, truth.irregularity, 0.15 * truth.irregularity);
    } else {
        EXPECT_LT(d.irregularity, 0.004);
    }
}

void expectDensities(const FabricFit& fit) {
    ASSERT_TRUE(fit.densities.has_value());
    EXPECT_NEAR(fit.densities->periodXUm, kPeriodX, 0.001 * kPeriodX);
    EXPECT_NEAR(fit.densities->periodYUm, kPeriodY, 0.001 * kPeriodY);
    EXPECT_NEAR(fit.densities->threadsPerCmX, 1e4 / kPeriodX, 0.001 * 1e4 / kPeriodX);
}

TEST(FabricScene, RectangularOpeningsGiveTheWeaveWithBothDiameters) {
    const Scene scene{{250, 0}, {340, 0}, 3000};
    const FabricFit fit = fitScene(scene);
    ASSERT_FALSE(fit.models.empty());
    EXPECT_EQ(fit.model, FabricModel::Weave);
    expectThreads(fit, true, scene.x);
    expectThreads(fit, false, scene.y);
    EXPECT_LT(fit.weave->chi2PerDof, 2);
    expectDensities(fit);
}

TEST(FabricScene, IrregularThreadsGiveTheirIrregularity) {
    const Scene scene{{203, 0.016}, {203, 0.016}, 3000};
    const FabricFit fit = fitScene(scene);
    ASSERT_FALSE(fit.models.empty());
    expectThreads(fit, true, scene.x);
    expectThreads(fit, false, scene.y);
    for (const ModelScore& s : fit.models)
        if (s.model == fit.model) {
            EXPECT_LT(s.chi2PerDof, 2);
        }
    expectDensities(fit);
}

TEST(FabricScene, AZeroOrderSaturatedInEveryExposureChangesNothing) {
    // Eight times brighter: the zero order saturates even the shortest exposure, the others
    // do not.
    const Scene measured{{297, 0}, {297, 0}, 3000};
    const Scene saturated{{297, 0}, {297, 0}, 24000};
    const FabricFit clear = fitScene(measured), clipped = fitScene(saturated);
    ASSERT_FALSE(clear.models.empty());
    ASSERT_FALSE(clipped.models.empty());
    for (const bool x : {true, false}) {
        expectThreads(clipped, x, saturated.x);
        EXPECT_NEAR(directionOf(clipped, x).diameter, directionOf(clear, x).diameter,
                    0.005 * directionOf(clear, x).diameter);
    }
    EXPECT_TRUE(std::any_of(clipped.warnings.begin(), clipped.warnings.end(),
                            [](const std::string& w) { return w.find("saturated") != w.npos; }));
}

TEST(FabricScene, TheMeshAskedForOnASquareMeshStaysWithinTwoThousandths) {
    const Scene scene{{297, 0}, {297, 0}, 3000};
    const FabricFit fit = fitScene(scene, FabricModel::Mesh);
    ASSERT_TRUE(fit.mesh.has_value());
    EXPECT_NEAR(fit.mesh->diameterToPeriod, 0.297, 0.002 * 0.297);
    EXPECT_LT(fit.mesh->angleDegrees, 3);
}

} // namespace
} // namespace fringel
