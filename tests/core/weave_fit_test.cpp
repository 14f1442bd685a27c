// The weave fit against order tables of known fabrics: made by the model itself (exact and
// with noise), with the zero order missing or saturated, and measured from a pattern whose
// orders' energies come from the Fourier sum of a grid drawn sample by sample.
#include "base/errors.h"
#include "core/plane_fixtures.h"
#include "fabric/weave_fit.h"
#include "photometry/order_table.h"
#include "refusal_text.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

namespace fringel {
namespace {

const WeaveShape kFabric{0.25, 0.34, 0.016, 0.004};
constexpr double kZeroEnergy = 5e5;

// The whole orders within +-5 on a lattice whose m runs along x (34.4 px) and n along y
// (35.4 px), turned a little; energies from the model, sigma 1 % plus 2 units, and Gaussian
// noise of that sigma when `random` is given. With `mAlongY` the table's m runs along y.
std::vector<OrderRow> weaveOrders(const WeaveShape& shape, std::mt19937* random,
                                  bool mAlongY = false) {
    std::normal_distribution<double> gauss(0, 1);
    std::vector<OrderRow> rows;
    for (int m = -5; m <= 5; ++m)
        for (int n = -5; n <= 5; ++n) {
            OrderRow row;
            row.m = m;
            row.n = n;
            const double along = 34.4 * m, across = 35.4 * n;
            row.x = 400 + (mAlongY ? across - 0.02 * along : along + 0.02 * across);
            row.y = 300 + (mAlongY ? along + 0.02 * across : across - 0.02 * along);
            // The X threads' orders run along x: the table's m, or its n when m runs along y.
            const double truth = kZeroEnergy * (mAlongY ? weaveOrderRatio(shape, n, m)
                                                        : weaveOrderRatio(shape, m, n));
            row.energy.sigma = 0.01 * truth + 2;
            row.energy.energy = truth + (random ? row.energy.sigma * gauss(*random) : 0);
            row.ratio = row.energy.energy / kZeroEnergy;
            row.ratioSigma = row.energy.sigma / kZeroEnergy;
            rows.push_back(row);
        }
    return rows;
}

void expectFabric(const WeaveFit& fit, const WeaveShape& want, double tolerance) {
    EXPECT_NEAR(fit.shape.diameterX, want.diameterX, tolerance);
    EXPECT_NEAR(fit.shape.diameterY, want.diameterY, tolerance);
    EXPECT_NEAR(fit.shape.irregularityX, want.irregularityX, 20 * tolerance);
    EXPECT_NEAR(fit.shape.irregularityY, want.irregularityY, 20 * tolerance);
}

TEST(WeaveFit, RecoversTheFabricFromExactOrdersWhicheverWayTheTableRuns) {
    for (const bool mAlongY : {false, true}) {
        SCOPED_TRACE(mAlongY ? "m along y" : "m along x");
        const auto fit = fitWeave(weaveOrders(kFabric, nullptr, mAlongY), {});
        ASSERT_TRUE(fit) << whyRefused(fit);
        EXPECT_EQ(fit->xIsM, !mAlongY);
        expectFabric(*fit, kFabric, 1e-5);
        EXPECT_NEAR(fit->zeroOrderEnergy, kZeroEnergy, 1e-5 * kZeroEnergy);
        EXPECT_NEAR(fit->openArea, 0.75 * 0.66, 1e-5);
        EXPECT_LT(fit->chi2PerDof, 1e-6);
        EXPECT_GT(fit->ordersUsed, 40);
        EXPECT_NEAR(fit->bic, fit->chi2 + 5 * std::log(fit->ordersUsed), 1e-9);
        EXPECT_TRUE(fit->warnings.empty()) << fit->warnings.front();
    }
}

// The zero order's energy is a parameter of the fit: without the zero order, or with one that
// saturated at a third of its energy, the fabric comes out the same and the saturation is said.
TEST(WeaveFit, NeedsNoZeroOrderAndSaysWhenItIsSaturated) {
    std::vector<OrderRow> rows = weaveOrders(kFabric, nullptr);
    for (OrderRow& row : rows)
        if (row.m == 0 && row.n == 0) {
            row.energy.energy /= 3;
            row.flags = kFlagSaturated;
        } else {
            row.flags = kFlagZeroSaturated; // as the order table marks every other row then
        }
    const auto fit = fitWeave(rows, {});
    ASSERT_TRUE(fit) << whyRefused(fit);
    expectFabric(*fit, kFabric, 1e-5);
    EXPECT_NEAR(fit->zeroOrderEnergy, kZeroEnergy, 1e-5 * kZeroEnergy);
    ASSERT_EQ(fit->warnings.size(), 1u);
    EXPECT_EQ(fit->warnings.front().rfind("the zero order measures 166667, but the other orders "
                                          "call for 500000 (it is saturated)",
                                          0),
              0u)
        << fit->warnings.front();

    std::erase_if(rows, [](const OrderRow& r) { return r.m == 0 && r.n == 0; });
    const auto without = fitWeave(rows, {});
    ASSERT_TRUE(without) << whyRefused(without);
    expectFabric(*without, kFabric, 1e-5);
}

// Over 200 noisy tables the 95 % intervals hold the truth 90 to 98 times in 100 (give or take
// the draws' own scatter), and the estimates scatter about it.
TEST(WeaveFit, TheIntervalsHoldTheTruthNineteenTimesInTwenty) {
    std::mt19937 random(5);
    constexpr int kDraws = 200;
    int holdsX = 0, holdsY = 0, holdsIrregularity = 0, holdsZero = 0, holdsOpen = 0;
    for (int draw = 0; draw < kDraws; ++draw) {
        const auto fit = fitWeave(weaveOrders(kFabric, &random), {});
        ASSERT_TRUE(fit) << whyRefused(fit);
        const auto holds = [](const Interval& i, double v) { return i.low <= v && v <= i.high; };
        holdsX += holds(fit->diameterXCi, kFabric.diameterX);
        holdsY += holds(fit->diameterYCi, kFabric.diameterY);
        holdsIrregularity += holds(fit->irregularityXCi, kFabric.irregularityX);
        holdsZero += holds(fit->zeroOrderEnergyCi, kZeroEnergy);
        holdsOpen += holds(fit->openAreaCi, 0.75 * 0.66);
    }
    for (const int holds : {holdsX, holdsY, holdsIrregularity, holdsZero, holdsOpen}) {
        EXPECT_GE(holds, kDraws * 86 / 100);
        EXPECT_LE(holds, kDraws * 99 / 100);
    }
}

TEST(WeaveFit, RefusesTooFewOrdersAndNumbersItCannotWeigh) {
    std::vector<OrderRow> rows = weaveOrders(kFabric, nullptr);
    std::vector<OrderRow> few(rows.begin(), rows.begin() + 5);
    const std::string tooFew = whyRefused(fitWeave(few, {}));
    EXPECT_NE(tooFew.find("need at least 6"), std::string::npos) << tooFew;
    for (OrderRow& row : rows)
        if (row.m == 1 && row.n == 0) row.energy.sigma = 1e-300;
    const std::string unweighable = whyRefused(fitWeave(rows, {}));
    EXPECT_NE(unweighable.find("the order (1,0) has the energy"), std::string::npos) << unweighable;
    OrderSelection bad;
    bad.minSignificance = std::nan("");
    EXPECT_THROW((void)fitWeave(rows, bad), FringelError);
}

// End to end, against an independent truth: a pattern whose orders hold the energies of the
// Fourier sum of a grid of crossing threads (0.25 and 0.34375 of the period) drawn sample by
// sample, with noise, measured by measureOrders and fitted.
TEST(WeaveFit, AMeasuredPatternOfADrawnGridGivesItsDiameters) {
    constexpr int P = 256, dx = 64, dy = 88;
    std::vector<std::complex<double>> cx(11), cy(11);
    for (int k = -5; k <= 5; ++k)
        for (int s = 0; s < P; ++s) {
            const std::complex<double> phase = std::polar(1.0, -2 * std::numbers::pi * k * s / P);
            if (s >= dx) cx[static_cast<std::size_t>(k + 5)] += phase;
            if (s >= dy) cy[static_cast<std::size_t>(k + 5)] += phase;
        }
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 0.5);
    Plane plane = test::makePlane(480, 400, [&](int, int) { return 5 + noise(random); });
    for (int m = -5; m <= 5; ++m)
        for (int n = -5; n <= 5; ++n) {
            // The whole grid's coefficient summed over every sample is the product of the two
            // one-way sums: the grid transmits where both ways do.
            const double energy = 2e6 *
                                  std::norm(cx[static_cast<std::size_t>(m + 5)] *
                                            cy[static_cast<std::size_t>(n + 5)]) /
                                  std::norm(cx[5] * cy[5]);
            test::addGaussianSpot(plane, 240.3 + 36.2 * m, 200.6 + 33.1 * n, energy, 1.5);
        }
    const auto table = measureOrders(plane, nullptr, {});
    ASSERT_TRUE(table) << whyRefused(table);
    const auto fit = fitWeave(table->rows, {});
    ASSERT_TRUE(fit) << whyRefused(fit);
    EXPECT_TRUE(fit->xIsM == (std::fabs(table->lattice.a.x) > std::fabs(table->lattice.b.x)));
    EXPECT_NEAR(fit->shape.diameterX, 0.25, 0.005 * 0.25);
    EXPECT_NEAR(fit->shape.diameterY, 0.34375, 0.005 * 0.34375);
    EXPECT_LT(fit->shape.irregularityX, 0.005);
    EXPECT_LT(fit->chi2PerDof, 2);
}

} // namespace
} // namespace fringel
