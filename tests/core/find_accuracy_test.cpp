// Find's "Aperture" method against the truth: patterns of woven openings made by a model the
// photometry does not share (rectangular openings, whose orders hold sinc^2 of the opening's
// share of the period in each direction), photographed one stop apart by the simulated camera
// and merged, then every order clicked up to 3 pixels off its centre.
#include "core/merged_scene.h"
#include "core/plane_fixtures.h"
#include "core/recording_host.h"
#include "core/simulated_camera.h"
#include "energy/measurement.h"
#include "photometry/order_near.h"
#include "photometry/order_table.h"
#include "radiance/radiance_series.h"
#include "refusal_text.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace fringel {
namespace {

struct Fabric {
    Vector2 origin, a, b;
    double openX, openY; // the opening's share of the period in each direction
    double spotWidth;    // the spots' standard deviation, pixels
    unsigned seed;
};

double sinc2(double t) {
    if (t == 0) return 1;
    const double s = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
    return s * s;
}

// The energy of order (m, n) relative to the zero order's.
double truthOf(const Fabric& f, int m, int n) {
    return sinc2(m * f.openX) * sinc2(n * f.openY);
}

Plane sceneOf(const Fabric& f) {
    Plane scene =
        test::makePlane(360, 300, [](int x, int y) { return 3.0 + 0.01 * x + 0.005 * y; });
    for (int m = -8; m <= 8; ++m)
        for (int n = -8; n <= 8; ++n)
            test::addGaussianSpot(scene, f.origin.x + m * f.a.x + n * f.b.x,
                                  f.origin.y + m * f.a.y + n * f.b.y, 1e6 * truthOf(f, m, n),
                                  f.spotWidth);
    return scene;
}

RadianceMerge photographAndMerge(const Fabric& f) {
    test::Camera camera;
    camera.seed = f.seed;
    return test::photographAndMerge(sceneOf(f), 6, camera);
}

// The pattern's own (m, n) of a point.
std::pair<int, int> indexOf(const Fabric& f, double x, double y) {
    const double det = f.a.x * f.b.y - f.a.y * f.b.x;
    const double dx = x - f.origin.x, dy = y - f.origin.y;
    return {static_cast<int>(std::lround((dx * f.b.y - dy * f.b.x) / det)),
            static_cast<int>(std::lround((f.a.x * dy - f.a.y * dx) / det))};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TEST(FindAccuracy, ClickedOrdersMeetTheirTruthAsEveryOrderDoes) {
    const Fabric fabrics[] = {
        {{180.3, 150.6}, {30.2, 1.4}, {-1.1, 29.7}, 0.62, 0.55, 2.0, 11}, // square, turned
        {{181.7, 149.2}, {34.6, 0.0}, {0.0, 26.3}, 0.48, 0.7, 1.7, 12},   // rectangular
        {{179.1, 151.4}, {28.8, -2.9}, {6.2, 31.4}, 0.66, 0.6, 2.4, 13},  // inclined
    };
    // Clicks up to 3 pixels off, every way round.
    const double offsets[][2] = {{2.4, -1.7}, {-3, 0}, {0.6, 2.9}, {-1.2, -1.1}, {2.1, 2.1}};
    std::vector<double> findErrors, orderErrors, fineErrors;
    // "Fine" from the same clicks, for the record: the method older versions measured with.
    test::RecordingHost host;
    SilentMeasurementView view;
    const auto fine = [&](const Plane& values, double x, double y) {
        MeasurementInput input;
        input.method = kFineMethod;
        input.startX = static_cast<std::int32_t>(std::lround(x));
        input.startY = static_cast<std::int32_t>(std::lround(y));
        const auto result = measureEnergy(values, nullptr, input, {}, host, view);
        return result ? static_cast<double>(result->record.energy) : 0.0;
    };
    for (const Fabric& f : fabrics) {
        SCOPED_TRACE("fabric " + std::to_string(f.seed));
        const RadianceMerge merged = photographAndMerge(f);
        const PixelErrors errors = pixelErrorsOf(merged);
        const Plane& values = merged.layer.value;
        const auto table = measureOrders(values, &errors, {});
        ASSERT_TRUE(table) << whyRefused(table);
        const auto zero =
            measureOrderNear(values, &errors, {f.origin.x - 2.2, f.origin.y + 1.8}, 25);
        ASSERT_TRUE(zero) << whyRefused(zero);
        ASSERT_EQ(zero->row.flags, 0u);
        const double fineZero = fine(values, f.origin.x - 2.2, f.origin.y + 1.8);
        std::size_t k = 0;
        for (const OrderRow& row : table->rows) {
            if (row.m != std::round(row.m) || row.n != std::round(row.n) || row.flags != 0)
                continue;
            const auto [m, n] = indexOf(f, row.x, row.y);
            const double truth = truthOf(f, m, n);
            if (truth < 0.01 || (m == 0 && n == 0)) continue;
            const double* off = offsets[k++ % std::size(offsets)];
            const auto near =
                measureOrderNear(values, &errors, {row.x + off[0], row.y + off[1]}, 25);
            ASSERT_TRUE(near) << whyRefused(near);
            EXPECT_EQ(near->row.flags, 0u);
            // The same order as the table's, measured alike.
            EXPECT_NEAR(near->row.x, row.x, 0.05);
            EXPECT_NEAR(near->row.y, row.y, 0.05);
            EXPECT_LE(std::fabs(near->row.energy.energy - row.energy.energy),
                      std::hypot(near->row.energy.sigma, row.energy.sigma));
            const double ratio = near->row.energy.energy / zero->row.energy.energy;
            findErrors.push_back(std::fabs(ratio / truth - 1));
            orderErrors.push_back(std::fabs(row.ratio / truth - 1));
            fineErrors.push_back(
                std::fabs(fine(values, row.x + off[0], row.y + off[1]) / fineZero / truth - 1));
        }
    }
    ASSERT_GE(findErrors.size(), 40u);
    const double findMedian = median(findErrors);
    const double largest = *std::max_element(findErrors.begin(), findErrors.end());
    RecordProperty("orders", std::to_string(findErrors.size()));
    RecordProperty("findMedianRatioError", std::to_string(findMedian));
    RecordProperty("findLargestRatioError", std::to_string(largest));
    RecordProperty("ordersMedianRatioError", std::to_string(median(orderErrors)));
    RecordProperty("fineMedianRatioError", std::to_string(median(fineErrors)));
    RecordProperty("fineLargestRatioError",
                   std::to_string(*std::max_element(fineErrors.begin(), fineErrors.end())));
    EXPECT_LE(findMedian, 0.005);
    EXPECT_LE(largest, 0.02);
    EXPECT_LE(findMedian, 1.5 * median(orderErrors));
}

} // namespace
} // namespace fringel
