// Every order measured at once, on synthetic patterns whose orders' energies are known.
#include "base/errors.h"
#include "core/merged_scene.h"
#include "core/plane_fixtures.h"
#include "core/recording_host.h"
#include "core/simulated_camera.h"
#include "photometry/order_files.h"
#include "photometry/order_near.h"
#include "photometry/order_reader.h"
#include "photometry/order_table.h"
#include "radiance/radiance_series.h"
#include "refusal_text.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>

namespace fringel {
namespace {

const Vector2 kOrigin{240.4, 180.7}, kA{30.3, 3.1}, kB{-4.2, 29.6};

double trueEnergy(double m, double n) {
    if (m != std::round(m) || n != std::round(n)) return 0; // no light at half orders here
    return 50000 * std::pow(0.55, std::abs(m) + std::abs(n));
}

// Gaussian spots of width 2 px holding trueEnergy at every whole order, on a background of 10
// with Gaussian noise.
Plane pattern(double noise, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0, noise);
    Plane plane = test::makePlane(480, 360, [&](int, int) { return 10 + gauss(random); });
    for (int m = -9; m <= 9; ++m)
        for (int n = -9; n <= 9; ++n)
            test::addGaussianSpot(plane, kOrigin.x + m * kA.x + n * kB.x,
                                  kOrigin.y + m * kA.y + n * kB.y, trueEnergy(m, n), 2);
    return plane;
}

TEST(OrderTable, MeasuresEveryOrderAgainstTheZeroOrder) {
    const Plane plane = pattern(0.2, 1);
    OrderTableSettings settings;
    settings.halfOrders = false;
    const auto table = measureOrders(plane, nullptr, settings);
    ASSERT_TRUE(table) << whyRefused(table);
    ASSERT_FALSE(table->rows.empty());
    EXPECT_EQ(table->rows.front().m, 0);
    EXPECT_EQ(table->rows.front().n, 0);
    EXPECT_NEAR(table->rows.front().x, kOrigin.x, 0.05);
    EXPECT_NEAR(table->rows.front().y, kOrigin.y, 0.05);
    std::vector<double> errors;
    for (const OrderRow& row : table->rows) {
        // The lattice's own a and b may be the pattern's in another order or sign.
        const Vector2 at{row.x, row.y};
        const double det = kA.x * kB.y - kA.y * kB.x;
        const double dx = at.x - kOrigin.x, dy = at.y - kOrigin.y;
        const double m = std::round((dx * kB.y - dy * kB.x) / det);
        const double n = std::round((kA.x * dy - kA.y * dx) / det);
        const double want = trueEnergy(m, n) / trueEnergy(0, 0);
        if (want < 0.01 || row.flags != 0) continue;
        errors.push_back(std::fabs(row.ratio / want - 1));
        EXPECT_LE(std::fabs(row.ratio - want), 4 * row.ratioSigma + 1e-4 * want) << m << "," << n;
    }
    ASSERT_GE(errors.size(), 20u);
    std::sort(errors.begin(), errors.end());
    EXPECT_LE(errors[errors.size() / 2], 0.005); // the median error
    EXPECT_LE(errors.back(), 0.02);
}

// The lattice the table reports is the least-squares fit of the centres measured well, not of
// the peaks found first: on a noise-free pattern whose faint orders sit on the diffuse halo
// that irregular threads spread about the zero order, its spacings are within 0.05 % of the
// truth both ways and its origin within 0.01 px. As a noise-free merge gives it, every order's
// aperture holds pixels below the noise floor, and the zero order is saturated: neither moves
// a centre, so neither keeps an order out of the fit.
TEST(OrderTable, TheLatticeIsFittedToTheCentresMeasuredWell) {
    const Vector2 origin{280.3, 240.6}, a{34.399, 0.21}, b{-0.17, 31.3};
    const auto halo = [&](int x, int y) {
        const double r2 = (x - origin.x) * (x - origin.x) + (y - origin.y) * (y - origin.y);
        return 10 + 3000 * std::exp(-r2 / (2 * 90.0 * 90.0));
    };
    Plane plane = test::makePlane(560, 480, halo);
    for (int m = -7; m <= 7; ++m)
        for (int n = -7; n <= 7; ++n)
            test::addGaussianSpot(plane, origin.x + m * a.x + n * b.x, origin.y + m * a.y + n * b.y,
                                  1e6 * std::pow(0.3, std::abs(m)) * std::pow(0.4, std::abs(n)),
                                  1.4);
    PixelErrors merged;
    merged.sigma = test::makePlane(560, 480, [](int, int) { return 1e-3; });
    merged.count = test::makePlane(560, 480, [](int, int) { return 6; });
    merged.flags = test::makePlane(560, 480, [&](int x, int y) {
        const float v = plane.at(x, y);
        return v < 1.001 * halo(x, y) ? kNoSignal : v > 50000 ? kSaturatedEverywhere : 0u;
    });
    const PixelErrors* layers[] = {nullptr, &merged};
    for (const PixelErrors* errors : layers) {
        SCOPED_TRACE(errors ? "with a merge's flags" : "a plain layer");
        const auto table = measureOrders(plane, errors, {});
        ASSERT_TRUE(table) << whyRefused(table);
        if (errors) {
            EXPECT_TRUE(std::all_of(table->rows.begin(), table->rows.end(), [](const OrderRow& r) {
                return r.flags != 0;
            })) << "every order is flagged";
        }
        const Lattice& l = table->lattice;
        const double lengths[] = {std::hypot(l.a.x, l.a.y), std::hypot(l.b.x, l.b.y)};
        const double truth[] = {std::hypot(a.x, a.y), std::hypot(b.x, b.y)};
        // The table's a runs along one of the pattern's vectors, in either sense.
        const bool same = std::fabs(l.a.x) > std::fabs(l.a.y);
        EXPECT_NEAR(lengths[0], truth[same ? 0 : 1], 5e-4 * truth[same ? 0 : 1]);
        EXPECT_NEAR(lengths[1], truth[same ? 1 : 0], 5e-4 * truth[same ? 1 : 0]);
        EXPECT_NEAR(l.origin.x, origin.x, 0.01);
        EXPECT_NEAR(l.origin.y, origin.y, 0.01);
    }
}

TEST(OrderTable, IndexesHalfOrdersAndFlagsOrdersAtTheEdge) {
    const Plane plane = pattern(0.5, 2);
    const auto table = measureOrders(plane, nullptr, {});
    ASSERT_TRUE(table) << whyRefused(table);
    int halves = 0, edges = 0;
    for (const OrderRow& row : table->rows) {
        const bool half = row.m != std::round(row.m) || row.n != std::round(row.n);
        // A dark half order has no spot to fit: it is measured at its lattice point.
        if (half && (row.flags & ~kFlagFitFailed) == 0) {
            ++halves;
            EXPECT_TRUE(row.flags & kFlagFitFailed) << row.m << "," << row.n;
            EXPECT_LT(std::fabs(row.ratio), 0.002) << row.m << "," << row.n; // dark here
        }
        edges += (row.flags & kFlagApertureEdge) != 0;
    }
    EXPECT_GT(halves, 50);
    EXPECT_GT(edges, 0);
    EXPECT_EQ(orderFlagNames(kFlagSaturated | kFlagFitFailed),
              (std::vector<std::string>{"saturated", "fit-failed"}));
}

TEST(OrderTable, FlagsRingsReachingIntoANeighboursApertureOnlyWhenTheRadiusIsTooLarge) {
    const Plane plane = pattern(0.2, 3);
    OrderTableSettings settings;
    settings.halfOrders = false;
    const auto fitting = measureOrders(plane, nullptr, settings);
    ASSERT_TRUE(fitting) << whyRefused(fitting);
    for (const OrderRow& row : fitting->rows)
        EXPECT_FALSE(row.flags & kFlagAnnulusNeighbour) << row.m << "," << row.n;
    // The nearest spots are 29.9 px apart: with an aperture of 14 px the ring runs from 16.8 to
    // 17.8 px and reaches 2 px into the neighbours' apertures.
    settings.radius = 14;
    const auto crowded = measureOrders(plane, nullptr, settings);
    ASSERT_TRUE(crowded) << whyRefused(crowded);
    for (const OrderRow& row : crowded->rows)
        EXPECT_TRUE(row.flags & kFlagAnnulusNeighbour) << row.m << "," << row.n;
    EXPECT_EQ(orderFlagNames(kFlagAnnulusNeighbour),
              (std::vector<std::string>{"annulus-neighbour"}));
}

// Settings no layer can be measured with are refused with a sentence before anything is
// measured; the largest radius that fits and the largest order measure.
TEST(OrderTable, RefusesSettingsThatCannotFitTheLayer) {
    const Plane plane = pattern(0.2, 3); // 480 x 360
    struct Case {
        const char* name;
        void (*set)(OrderTableSettings&);
        const char* refusal; // empty: measured
    };
    const Case cases[] = {
        {"radius 0", [](OrderTableSettings& s) { s.radius = 0; }, "is not a number of pixels"},
        {"negative radius", [](OrderTableSettings& s) { s.radius = -4; }, "above 0"},
        {"radius not a number", [](OrderTableSettings& s) { s.radius = std::nan(""); },
         "the aperture radius NAN"},
        {"infinite radius", [](OrderTableSettings& s) { s.radius = INFINITY; }, "above 0"},
        {"radius 1e9", [](OrderTableSettings& s) { s.radius = 1e9; },
         "an aperture of radius 1E9 px does not fit the layer of 480 x 360 pixels (at most 180 "
         "px)"},
        {"radius just too large", [](OrderTableSettings& s) { s.radius = 180.01; }, "does not fit"},
        {"zero point off the layer",
         [](OrderTableSettings& s) {
             s.zero = Vector2{-3, 10};
         },
         "the point -3,10 next to the zero order lies outside the layer"},
        {"zero point not a number",
         [](OrderTableSettings& s) {
             s.zero = Vector2{10, std::nan("")};
         },
         "lies outside"},
        {"negative largest order", [](OrderTableSettings& s) { s.maxOrder = -1; },
         "the largest order -1 is outside 0..1000"},
        {"largest order beyond", [](OrderTableSettings& s) { s.maxOrder = 1001; },
         "is outside 0..1000"},
        {"largest radius", [](OrderTableSettings& s) { s.radius = 180; }, ""},
        {"largest order", [](OrderTableSettings& s) { s.maxOrder = kMaxOrderIndex; }, ""},
        {"zero point at a corner",
         [](OrderTableSettings& s) {
             s.zero = Vector2{479.5, -0.5};
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderTableSettings settings;
        c.set(settings);
        const std::string refusal = orderSettingsRefusal(plane, settings);
        if (*c.refusal) {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
            try {
                (void)measureOrders(plane, nullptr, settings);
                ADD_FAILURE() << "measured";
            } catch (const FringelError& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot measure the orders: " + refusal);
            }
        } else {
            EXPECT_EQ(refusal, "");
            const auto table = measureOrders(plane, nullptr, settings);
            ASSERT_TRUE(table) << whyRefused(table);
            EXPECT_FALSE(table->rows.empty());
        }
    }
}

// A zero order with saturated pixels makes every other ratio an upper bound: every row says
// so, and the order table's files read the flag back.
TEST(OrderTable, EveryRatioOfASaturatedZeroOrderSaysSo) {
    const Plane plane = pattern(0.2, 4);
    Plane sigma(plane.width(), plane.height()), count(plane.width(), plane.height()),
        flags(plane.width(), plane.height());
    for (std::int32_t y = 0; y < plane.height(); ++y)
        for (std::int32_t x = 0; x < plane.width(); ++x) {
            sigma.at(x, y) = 0.2f;
            count.at(x, y) = 5;
        }
    flags.at(static_cast<int>(std::lround(kOrigin.x)), static_cast<int>(std::lround(kOrigin.y))) =
        kSaturatedEverywhere;
    const PixelErrors errors{std::move(sigma), std::move(count), std::move(flags), {}};
    const auto table = measureOrders(plane, &errors, {});
    ASSERT_TRUE(table) << whyRefused(table);
    ASSERT_EQ(table->rows.front().m, 0);
    EXPECT_EQ(table->rows.front().flags & (kFlagSaturated | kFlagZeroSaturated), kFlagSaturated);
    for (std::size_t i = 1; i < table->rows.size(); ++i)
        EXPECT_TRUE(table->rows[i].flags & kFlagZeroSaturated)
            << table->rows[i].m << "," << table->rows[i].n;
    EXPECT_EQ(orderFlagNames(kFlagZeroSaturated), (std::vector<std::string>{"zero-saturated"}));
    const ReadOrderTable back = parseOrderTable(orderTableCsv(*table));
    EXPECT_EQ(back.rows.back().flags, table->rows.back().flags);
}

// The screen rounds the energy and the ratio to their sigma; the files keep every digit.
TEST(OrderTable, TheScreenShowsTheDigitsTheSigmaSupports) {
    OrderRow row;
    row.m = -1;
    row.n = 2;
    row.x = 127.92734;
    row.y = 96.02741;
    row.energy.energy = 1234.56789;
    row.energy.sigma = 12.3456;
    row.energy.background.level = 0.0012345678;
    row.ratio = 0.0474079;
    row.ratioSigma = 0.00051234;
    row.flags = kFlagSaturated;
    EXPECT_EQ(orderScreenCells(row, ','),
              (std::vector<std::string>{"-1", "2", "127,927", "96,0274", "1235", "12", "0,00123457",
                                        "0,04741", "0,00051", "saturated"}));
    EXPECT_EQ(orderCells(row, '.')[4], "1234.56789");
}

// One order measured next to a click is measured as every order is: clicked up to 3 px off,
// each gives the energy of its row in the table within their sigmas, and the ratios to the
// clicked zero order meet the truth as the table's do.
TEST(OrderNear, AClickedOrderIsMeasuredAsEveryOrderIs) {
    const Plane plane = pattern(0.2, 1);
    const auto table = measureOrders(plane, nullptr, {});
    ASSERT_TRUE(table) << whyRefused(table);
    const auto zero = measureOrderNear(plane, nullptr, {kOrigin.x - 2.6, kOrigin.y + 1.9}, 8);
    ASSERT_TRUE(zero) << whyRefused(zero);
    EXPECT_TRUE(zero->latticeAperture);
    std::vector<double> errors;
    const double offsets[][2] = {{2.4, -1.7}, {-3, 0}, {0.6, 2.9}, {-1.2, -1.1}};
    std::size_t k = 0;
    for (const OrderRow& row : table->rows) {
        const double truth = trueEnergy(row.m, row.n) / trueEnergy(0, 0);
        if (row.flags != 0 || truth < 0.01) continue;
        const double* off = offsets[k++ % 4];
        const auto near = measureOrderNear(plane, nullptr, {row.x + off[0], row.y + off[1]}, 8);
        ASSERT_TRUE(near) << whyRefused(near);
        SCOPED_TRACE("(" + std::to_string(row.m) + "," + std::to_string(row.n) + ")");
        EXPECT_NEAR(near->row.x, row.x, 0.02);
        EXPECT_NEAR(near->row.y, row.y, 0.02);
        EXPECT_TRUE(near->indexed);
        EXPECT_EQ(near->row.m, row.m);
        EXPECT_EQ(near->row.n, row.n);
        EXPECT_EQ(near->shape.radius, table->shape.radius);
        EXPECT_LE(std::fabs(near->row.energy.energy - row.energy.energy),
                  std::hypot(near->row.energy.sigma, row.energy.sigma));
        errors.push_back(std::fabs(near->row.energy.energy / zero->row.energy.energy / truth - 1));
    }
    ASSERT_GE(errors.size(), 20u);
    std::sort(errors.begin(), errors.end());
    EXPECT_LE(errors[errors.size() / 2], 0.005);
    EXPECT_LE(errors.back(), 0.02);
}

TEST(OrderNear, ALoneSpotIsMeasuredOutToWhereItMeetsItsBackground) {
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0, 0.5);
    Plane plane = test::makePlane(64, 64, [&](int, int) { return 10 + gauss(random); });
    test::addGaussianSpot(plane, 30.3, 33.6, 20000, 2);
    const auto near = measureOrderNear(plane, nullptr, {32, 31}, 15);
    ASSERT_TRUE(near) << whyRefused(near);
    EXPECT_FALSE(near->latticeAperture);
    EXPECT_NEAR(near->row.x, 30.3, 0.05);
    EXPECT_NEAR(near->row.y, 33.6, 0.05);
    EXPECT_NEAR(near->shape.ringOuter, near->shape.radius * std::numbers::sqrt2, 1);
    EXPECT_NEAR(near->row.energy.energy, 20000, 0.01 * 20000);
    EXPECT_LE(std::fabs(near->row.energy.energy - 20000), 3 * near->row.energy.sigma + 100);
}

// A spot whose aperture reaches past the picture is measured as far as it goes and flagged.
TEST(OrderNear, ASpotAtTheEdgeIsMeasuredAsFarAsItGoesAndFlagged) {
    Plane plane = test::makePlane(64, 64, [](int x, int y) { return 10 + (x * 7 + y * 3) % 3; });
    test::addGaussianSpot(plane, 4.2, 30.4, 20000, 2);
    const auto near = measureOrderNear(plane, nullptr, {5, 31}, 15);
    ASSERT_TRUE(near) << whyRefused(near);
    EXPECT_NEAR(near->row.x, 4.2, 0.1);
    EXPECT_TRUE(near->row.flags & kFlagApertureEdge);
    EXPECT_TRUE(near->row.flags & kFlagAnnulusEdge);
    EXPECT_GT(near->row.energy.energy, 0);
}

// A zero order saturated in every exposure, out past its ring, has a flat top with no peak to
// fit and stands out of nothing: it is measured about the centroid of its light, as far as the
// merge gives it, and flagged, not refused.
TEST(OrderNear, ASaturatedZeroOrderIsMeasuredAndFlagged) {
    const Plane scene = test::latticeScene(120, 90, 3 * 120 / 10 * 4031.0);
    const RadianceMerge merge = test::photographAndMerge(scene, 4);
    const PixelErrors errors = pixelErrorsOf(merge);
    const Plane& values = merge.layer.value;
    const auto zero = measureOrderNear(values, &errors, {60, 45}, 25);
    ASSERT_TRUE(zero) << whyRefused(zero);
    EXPECT_TRUE(zero->row.flags & kFlagSaturated);
    EXPECT_NEAR(zero->row.x, 60, 0.5);
    EXPECT_NEAR(zero->row.y, 45, 0.5);
    // Two orders out, the spot is whole again.
    const auto second = measureOrderNear(values, &errors, {107, 46}, 25);
    ASSERT_TRUE(second) << whyRefused(second);
    EXPECT_EQ(second->row.flags, 0u);
    EXPECT_NEAR(second->row.x, 108, 0.05);
    EXPECT_NEAR(second->row.y, 45, 0.05);
}

// A sigma that is not a finite number of 0 or more, at a pixel with a value, is refused by
// name: NaN would read as no error at all, a negative sigma as its size.
TEST(OrderTable, ASigmaThatIsNoSigmaIsRefusedByItsPixel) {
    const Plane plane = pattern(0.2, 1);
    const struct {
        float sigma;
        const char* says;
    } cases[] = {{std::nanf(""), "is NAN"},
                 {-0.5f, "is -0.5"},
                 {std::numeric_limits<float>::infinity(), "is INF"}};
    for (const auto& c : cases) {
        PixelErrors errors;
        errors.sigma = test::makePlane(480, 360, [](int, int) { return 0.2; });
        errors.count = test::makePlane(480, 360, [](int, int) { return 5; });
        errors.flags = test::makePlane(480, 360, [](int, int) { return 0; });
        errors.sigma.at(17, 23) = c.sigma;
        const std::string sentence = std::string("the sigma at column 17, row 23 ") + c.says +
                                     ", where a sigma is a finite number of 0 or more";
        try {
            (void)measureOrders(plane, &errors, {});
            ADD_FAILURE() << "measured with a sigma " << c.says;
        } catch (const FringelError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot measure the orders: " + sentence);
        }
        const auto near = measureOrderNear(plane, &errors, kOrigin, 8);
        EXPECT_EQ(whyRefused(near), "Cannot measure the order: " + sentence);
    }
    // Where the value itself is missing, its sigma is not asked for.
    PixelErrors errors;
    errors.sigma = test::makePlane(480, 360, [](int, int) { return 0.2; });
    errors.count = test::makePlane(480, 360, [](int, int) { return 5; });
    errors.flags = test::makePlane(480, 360, [](int, int) { return 0; });
    Plane holed = pattern(0.2, 1);
    holed.at(17, 23) = std::nanf("");
    errors.sigma.at(17, 23) = std::nanf("");
    EXPECT_TRUE(measureOrders(holed, &errors, {}));
}

TEST(OrderNear, RefusesTheEdgeAHotPixelAndNoSpotWithASentence) {
    Plane plane = pattern(0.2, 1);
    PixelErrors errors;
    errors.sigma = test::makePlane(480, 360, [](int, int) { return 0.2; });
    errors.count = test::makePlane(480, 360, [](int, int) { return 5; });
    errors.flags = test::makePlane(
        480, 360, [](int x, int y) { return x == 100 && y == 100 ? kDefective : 0u; });
    const Plane noise = test::makePlane(64, 64, [](int x, int y) { return (x * 7 + y * 3) % 5; });
    const struct {
        const char* name;
        const Plane* plane;
        const PixelErrors* errors;
        Vector2 at;
        const char* says;
    } cases[] = {
        {"the edge", &plane, nullptr, {1, 50}, "within 2 pixels of the picture's edge"},
        {"outside", &plane, nullptr, {-40, 50}, "or outside it"},
        {"a hot pixel", &plane, &errors, {100, 100}, "is a hot or stuck pixel"},
        {"no spot", &noise, nullptr, {30, 30}, "No spot stands out of the background next to"},
    };
    for (const auto& c : cases) {
        const auto near = measureOrderNear(*c.plane, c.errors, c.at, 8);
        EXPECT_NE(whyRefused(near).find(c.says), std::string::npos)
            << c.name << ": " << whyRefused(near);
    }
}

TEST(OrderTable, SaysWhatWasFoundWhenThereIsNoLattice) {
    const Plane flat = test::makePlane(100, 80, [](int x, int) { return x % 7 == 0 ? 3.0 : 2.0; });
    const auto table = measureOrders(flat, nullptr, {});
    EXPECT_TRUE(table.refused());
    EXPECT_FALSE(whyRefused(table).empty());
}

} // namespace
} // namespace fringel

namespace fringel {
namespace {

// End to end: a fabric-like pattern photographed by a simulated 12-bit camera, merged with
// error bars, then every order measured.
TEST(OrderTable, AfterTheMergeTheRatiosOfASimulatedCameraMeetTheirTruth) {
    const Vector2 origin{160.3, 120.6}, a{32.2, 1.4}, b{-1.1, 31.7};
    const auto energy = [](int m, int n) {
        return 1e6 * std::pow(0.55, std::abs(m) + std::abs(n));
    };
    Plane truth = test::makePlane(320, 240, [](int x, int) { return 2.0 + 0.01 * x; });
    for (int m = -6; m <= 6; ++m)
        for (int n = -6; n <= 6; ++n)
            test::addGaussianSpot(truth, origin.x + m * a.x + n * b.x, origin.y + m * a.y + n * b.y,
                                  energy(m, n), 2);
    test::Camera camera;
    MergeSettings merge;
    merge.times = std::vector<double>{1, 0.5, 0.25, 0.125, 0.0625};
    merge.black = camera.black;
    test::RecordingHost host;
    const RadianceMerge merged =
        mergeExposureFrames(host, test::photographSeries(truth, 5, 1.0, camera), {}, merge);
    const PixelErrors errors = pixelErrorsOf(merged);
    const auto table = measureOrders(merged.layer.value, &errors, {});
    ASSERT_TRUE(table) << whyRefused(table);
    std::vector<double> misses;
    for (const OrderRow& row : table->rows) {
        if (row.m != std::round(row.m) || row.n != std::round(row.n) || row.flags != 0) continue;
        // The pattern's own indices of the order, whatever basis the lattice chose.
        const double det = a.x * b.y - a.y * b.x;
        const double dx = row.x - origin.x, dy = row.y - origin.y;
        const int m = static_cast<int>(std::lround((dx * b.y - dy * b.x) / det));
        const int n = static_cast<int>(std::lround((a.x * dy - a.y * dx) / det));
        const double want = energy(m, n) / energy(0, 0);
        if (want < 0.01) continue;
        misses.push_back(std::fabs(row.ratio / want - 1));
    }
    ASSERT_GE(misses.size(), 30u);
    std::sort(misses.begin(), misses.end());
    RecordProperty("medianRatioError", std::to_string(misses[misses.size() / 2]));
    RecordProperty("largestRatioError", std::to_string(misses.back()));
    EXPECT_LE(misses[misses.size() / 2], 0.005);
    EXPECT_LE(misses.back(), 0.02);
}

} // namespace
} // namespace fringel
