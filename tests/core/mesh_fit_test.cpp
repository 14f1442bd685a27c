// The mesh fit against order tables made from the model itself, with and without noise.
#include "base/errors.h"
#include "fabric/mesh_fit.h"
#include "refusal_text.h"
#include "trapez/trapezium_model.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

namespace fringel {
namespace {

constexpr double kDegree = std::numbers::pi / 180;

struct Mesh {
    double d;       // diameter to period
    double degrees; // inclination
};

// The orders (m, n) within +-4 and the half orders between, as `orders` would measure them:
// positions on a lattice whose m axis runs along the projected period a0 (the longer spacing)
// and n along b0, turned by 12 degrees; ratios from the model with sigma = 2 % of the ratio
// plus 2e-5, and Gaussian noise of that sigma when `random` is given.
std::vector<OrderRow> measuredOrders(const Mesh& mesh, std::mt19937* random) {
    const double spacing = 40, turn = 12 * kDegree;
    const double along = spacing / std::cos(mesh.degrees * kDegree);
    const Vector2 a{along * std::cos(turn), along * std::sin(turn)};
    const Vector2 b{-spacing * std::sin(turn), spacing * std::cos(turn)};
    std::normal_distribution<double> gauss(0, 1);
    std::vector<OrderRow> rows;
    for (double m = -4; m <= 4; m += 0.5)
        for (double n = -4; n <= 4; n += 0.5) {
            OrderRow row;
            row.m = m;
            row.n = n;
            row.x = 300 + m * a.x + n * b.x;
            row.y = 200 + m * a.y + n * b.y;
            // The model's first index runs along b0: the table's n.
            const double truth = meshOrderRatio(mesh.d, mesh.degrees * kDegree, n, m);
            row.ratioSigma = m == 0 && n == 0 ? 0 : 0.02 * truth + 2e-5;
            row.ratio = truth + (random ? row.ratioSigma * gauss(*random) : 0);
            rows.push_back(row);
        }
    return rows;
}

TEST(MeshFit, RecoversTheMeshFromNoiseFreeOrders) {
    for (const Mesh mesh : {Mesh{51.0 / 169, 20}, Mesh{0.45, 35}, Mesh{0.2, 5}}) {
        MeshFitSettings settings;
        settings.bootstrapDraws = 20;
        const auto fit = fitMesh(measuredOrders(mesh, nullptr), settings);
        ASSERT_TRUE(fit) << whyRefused(fit);
        EXPECT_NEAR(fit->diameterToPeriod, mesh.d, 1e-4 * mesh.d) << mesh.d;
        EXPECT_NEAR(fit->angleDegrees, mesh.degrees, 1e-4 * mesh.degrees) << mesh.degrees;
        EXPECT_TRUE(fit->firstIndexIsN || mesh.degrees < 10);
        EXPECT_LT(fit->chi2PerDof, 1e-6);
        EXPECT_NEAR(fit->latticeAngleDegrees, mesh.degrees, 1e-6);
        EXPECT_NEAR(fit->latticeSkewDegrees, 0, 1e-6);
        EXPECT_GT(fit->residuals.size(), 30u);
    }
}

TEST(MeshFit, TheIntervalsCoverTheTruthNineteenTimesInTwenty) {
    const Mesh mesh{51.0 / 169, 20};
    std::mt19937 random(11);
    MeshFitSettings settings;
    settings.bootstrapDraws = 0;
    int inD = 0, inAngle = 0;
    constexpr int kDraws = 200;
    for (int k = 0; k < kDraws; ++k) {
        const auto fit = fitMesh(measuredOrders(mesh, &random), settings);
        ASSERT_TRUE(fit) << whyRefused(fit);
        inD += fit->diameterToPeriodCi.low <= mesh.d && mesh.d <= fit->diameterToPeriodCi.high;
        inAngle += fit->angleCi.low <= mesh.degrees && mesh.degrees <= fit->angleCi.high;
    }
    RecordProperty("coverageDiameterToPeriod", inD);
    RecordProperty("coverageAngle", inAngle);
    EXPECT_GE(inD, 0.90 * kDraws);
    EXPECT_LE(inD, 0.98 * kDraws);
    EXPECT_GE(inAngle, 0.90 * kDraws);
    EXPECT_LE(inAngle, 0.98 * kDraws);
}

TEST(MeshFit, TheBootstrapAgreesWithTheCovariance) {
    std::mt19937 random(5);
    const auto fit = fitMesh(measuredOrders({0.3, 25}, &random), {});
    ASSERT_TRUE(fit) << whyRefused(fit);
    const double covariance = fit->diameterToPeriodCi.high - fit->diameterToPeriodCi.low;
    const double bootstrap =
        fit->diameterToPeriodBootstrap.high - fit->diameterToPeriodBootstrap.low;
    EXPECT_GT(bootstrap, 0.5 * covariance);
    EXPECT_LT(bootstrap, 2 * covariance);
    EXPECT_TRUE(fit->warnings.empty()) << fit->warnings.front();
}

TEST(MeshFit, TheGeometryGivesThePeriodThroughTheGratingEquation) {
    // A mesh of period 169 um at 25 degrees, lit at 632.8 nm, 300 mm before a sensor of 5 um
    // pixels: the orders land where the rays at direction cosines (i l / b0, j l / a0) meet it,
    // far enough out that the small-angle spacing would be 2 % off.
    const double b0 = 169, angle = 25 * kDegree, lambda = 0.6328, distance = 300000, pitch = 5;
    const double a0 = b0 * std::cos(angle);
    std::vector<OrderRow> rows;
    for (int i = -6; i <= 6; ++i)
        for (int j = -6; j <= 6; ++j) {
            const double alpha = i * lambda / b0, beta = j * lambda / a0;
            const double gamma = std::sqrt(1 - alpha * alpha - beta * beta);
            OrderRow row;
            row.m = j;
            row.n = i;
            row.x = 2000 + distance * beta / gamma / pitch;
            row.y = 1500 + distance * alpha / gamma / pitch;
            const double truth = meshOrderRatio(0.3, angle, i, j);
            row.ratioSigma = i == 0 && j == 0 ? 0 : 0.01 * truth + 1e-6;
            row.ratio = truth;
            rows.push_back(row);
        }
    MeshFitSettings settings;
    settings.geometry = SetupGeometry{632.8, 300, 5};
    settings.bootstrapDraws = 10;
    const auto fit = fitMesh(rows, settings);
    ASSERT_TRUE(fit) << whyRefused(fit);
    ASSERT_TRUE(fit->periodUm.has_value());
    EXPECT_NEAR(*fit->periodUm, b0, 1e-6 * b0);
    EXPECT_NEAR(fit->latticeAngleDegrees, 25, 1e-6);
    EXPECT_LE(fit->periodCi->low, b0);
    EXPECT_GE(fit->periodCi->high, b0);
}

// On energies the zero order's energy is fitted with the mesh: a zero order that saturated at
// a third of its energy changes nothing and is named, as is one that is missing.
TEST(MeshFit, AZeroOrderThatSaturatedNeitherBiasesNorStopsTheFit) {
    constexpr double kZero = 4e5;
    std::vector<OrderRow> rows = measuredOrders({0.3, 20}, nullptr);
    for (OrderRow& row : rows) {
        const double truth = row.m == 0 && row.n == 0 ? 1 : row.ratio;
        row.energy.energy = kZero * truth;
        row.energy.sigma = 0.02 * kZero * truth + 5;
        if (row.m == 0 && row.n == 0) {
            row.energy.energy /= 3;
            row.flags = kFlagSaturated;
        } else {
            row.flags = kFlagZeroSaturated; // as the order table marks every other row then
        }
    }
    const auto fit = fitMesh(rows, {});
    ASSERT_TRUE(fit) << whyRefused(fit);
    EXPECT_NEAR(fit->diameterToPeriod, 0.3, 1e-5);
    EXPECT_NEAR(fit->angleDegrees, 20, 1e-3);
    EXPECT_NEAR(fit->zeroOrderEnergy, kZero, 1e-5 * kZero);
    EXPECT_LE(fit->zeroOrderEnergyCi.low, fit->zeroOrderEnergy);
    EXPECT_GE(fit->zeroOrderEnergyCi.high, fit->zeroOrderEnergy);
    ASSERT_FALSE(fit->warnings.empty());
    EXPECT_EQ(fit->warnings.back(), "the zero order measures 133333, but the other orders call "
                                    "for 400000 (it is saturated)");

    std::erase_if(rows, [](const OrderRow& r) { return r.m == 0 && r.n == 0; });
    const auto without = fitMesh(rows, {});
    ASSERT_TRUE(without) << whyRefused(without);
    EXPECT_NEAR(without->diameterToPeriod, 0.3, 1e-5);
}

TEST(MeshFit, NamesTheOrdersOfAPoorFitAndRefusesTooFewOrders) {
    std::vector<OrderRow> rows = measuredOrders({0.3, 20}, nullptr);
    for (OrderRow& row : rows)
        if (row.m == 1 && row.n == 0) row.ratio *= 30;
    const auto fit = fitMesh(rows, {});
    ASSERT_TRUE(fit) << whyRefused(fit);
    EXPECT_GT(fit->chi2PerDof, 3);
    ASSERT_FALSE(fit->warnings.empty());
    EXPECT_EQ(fit->warnings.front().rfind("poor fit: chi^2 per degree of freedom is ", 0), 0u)
        << fit->warnings.front();
    EXPECT_NE(fit->warnings.front().find("(1,0)"), std::string::npos) << fit->warnings.front();

    rows.resize(4);
    const std::string why = whyRefused(fitMesh(rows, {}));
    EXPECT_NE(why.find("orders"), std::string::npos) << why;
}

// One order edited to numbers no measurement gives: the fit is refused with a sentence that
// names it; where the numbers cannot hurt the sums (an order that is not kept) it fits.
TEST(MeshFit, AnOrderWithNumbersTheSumsCannotTakeIsNamed) {
    struct Case {
        const char* name;
        void (*edit)(OrderRow&);
        const char* why; // empty: a fit
    };
    const Case cases[] = {
        {"ratio 1e308", [](OrderRow& r) { r.ratio = 1e308; },
         "the order (1,1) has the ratio 1E308"},
        {"denormal sigma", [](OrderRow& r) { r.ratioSigma = 5e-324; },
         "the order (1,1) has the ratio"},
        {"position 1e308", [](OrderRow& r) { r.x = 1e308; }, "the order (1,1) lies at 1E308,"},
        {"index beyond any table", [](OrderRow& r) { r.m = 1e6; },
         "the order (1E6,1) has an index that is not whole or half"},
        {"index a third", [](OrderRow& r) { r.m = 1.0 / 3; }, "not whole or half"},
        {"ratio not a number", [](OrderRow& r) { r.ratio = std::nan(""); }, ""},
        {"infinite sigma", [](OrderRow& r) { r.ratioSigma = INFINITY; }, ""},
        {"position not a number", [](OrderRow& r) { r.y = std::nan(""); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OrderRow> rows = measuredOrders({0.3, 20}, nullptr);
        for (OrderRow& row : rows)
            if (row.m == 1 && row.n == 1) c.edit(row);
        const auto fit = fitMesh(rows, {});
        if (*c.why) {
            EXPECT_NE(whyRefused(fit).find(c.why), std::string::npos) << whyRefused(fit);
        } else {
            ASSERT_TRUE(fit) << whyRefused(fit);
            EXPECT_NEAR(fit->diameterToPeriod, 0.3, 1e-4);
        }
    }
    // Every order at 1e308, as in a damaged table (it crashed here): refused; with sigmas of
    // the same size the sums hold and the fit runs, however poor.
    std::vector<OrderRow> rows = measuredOrders({0.3, 20}, nullptr);
    for (OrderRow& row : rows)
        if (row.m != 0 || row.n != 0) row.ratio = 1e308;
    const std::string why = whyRefused(fitMesh(rows, {}));
    EXPECT_NE(why.find("has the ratio 1E308"), std::string::npos) << why;
    for (OrderRow& row : rows)
        row.ratioSigma = 1e306;
    const auto fit = fitMesh(rows, {});
    ASSERT_TRUE(fit) << whyRefused(fit);
    EXPECT_TRUE(std::isfinite(fit->chi2));
}

TEST(MeshFit, SettingsOutsideTheirRangeAreRefused) {
    const std::vector<OrderRow> rows = measuredOrders({0.3, 20}, nullptr);
    struct Case {
        void (*set)(MeshFitSettings&);
        const char* refusal;
    };
    const Case cases[] = {
        {[](MeshFitSettings& s) { s.orders.minSignificance = -1; }, "least significance"},
        {[](MeshFitSettings& s) { s.orders.minSignificance = std::nan(""); }, "least significance"},
        {[](MeshFitSettings& s) { s.orders.minSignificance = INFINITY; }, "least significance"},
        {[](MeshFitSettings& s) {
             s.geometry = SetupGeometry{0, 300, 5};
         },
         "the set-up's wavelength 0 nm is out of range (above 0 up to 100000)"},
        {[](MeshFitSettings& s) {
             s.geometry = SetupGeometry{2e6, 300, 5};
         },
         "the set-up's wavelength 2E6 nm is out of range"},
        {[](MeshFitSettings& s) {
             s.geometry = SetupGeometry{632.8, INFINITY, 5};
         },
         "the set-up's distance INF mm is out of range (above 0 up to 1000000)"},
        {[](MeshFitSettings& s) {
             s.geometry = SetupGeometry{632.8, 300, -5};
         },
         "the set-up's pixel pitch -5 µm is out of range (above 0 up to 10000)"},
        {[](MeshFitSettings& s) { s.orders.minSignificance = 1001; }, "a number 0 to 1000"},
        {[](MeshFitSettings& s) { s.bootstrapDraws = -1; }, "0 draws or more"},
    };
    for (const Case& c : cases) {
        MeshFitSettings settings;
        c.set(settings);
        const std::string refusal = meshFitSettingsRefusal(settings);
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        EXPECT_THROW((void)fitMesh(rows, settings), FringelError) << c.refusal;
    }
    MeshFitSettings none;
    none.bootstrapDraws = 0;
    const auto fit = fitMesh(rows, none);
    ASSERT_TRUE(fit) << whyRefused(fit);
    EXPECT_NEAR(fit->diameterToPeriod, 0.3, 1e-4);
}

} // namespace
} // namespace fringel
