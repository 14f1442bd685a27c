// fringel-cli fit: the fabric models fitted to an order table written as `orders` writes it.
#include "cli/cli_run.h"
#include "photometry/order_files.h"
#include "trapez/trapezium_model.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <numbers>

namespace fringel {
namespace {

// The orders within +-4 and the half orders of a mesh (d / b0 0.3, 22 degrees) on a lattice
// 40 px apart along b0 (the table's m) and 40 / cos 22 along a0, ratios exact, sigma 2 %.
OrderTable meshTable() {
    const double angle = 22 * std::numbers::pi / 180;
    OrderTable table;
    for (double m = -4; m <= 4; m += 0.5)
        for (double n = -4; n <= 4; n += 0.5) {
            OrderRow row;
            row.m = m;
            row.n = n;
            row.x = 300 + 40 * m;
            row.y = 200 + 40 / std::cos(angle) * n;
            row.ratio = meshOrderRatio(0.3, angle, m, n);
            row.ratioSigma = m == 0 && n == 0 ? 0 : 0.02 * row.ratio + 1e-5;
            table.rows.push_back(row);
        }
    return table;
}

TEST(FitCommand, FitsTheMeshToAnOrderTableAndPrintsItAsJson) {
    const test::TempFolder folder;
    std::ofstream(folder.file("orders.csv")) << orderTableCsv(meshTable());
    const auto run = test::runCli(folder, {"fit", "orders.csv", "--json", "--wavelength", "632.8",
                                           "--distance", "300", "--pixel", "5"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json fit = nlohmann::json::parse(run.out);
    // Every model fitted to the same orders; the mesh, which has the half orders' light with
    // the fewest parameters, kept.
    EXPECT_EQ(fit["model"], "mesh");
    ASSERT_EQ(fit["models"].size(), 4u);
    const char* names[] = {"mesh", "weave", "trapezium-alternating", "trapezium-aligned"};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(fit["models"][k]["model"], names[k]);
        if (k > 0) {
            EXPECT_GT(fit["models"][k]["bic"].get<double>(), fit["bic"].get<double>());
        }
    }
    EXPECT_EQ(fit["models"][0]["bic"], fit["bic"]);
    EXPECT_EQ(fit["models"][2]["alternating"], true);
    EXPECT_EQ(fit["models"][3]["alternating"], false);
    EXPECT_NEAR(fit["diameterToPeriod"].get<double>(), 0.3, 1e-6);
    EXPECT_NEAR(fit["angle"].get<double>(), 22, 1e-4);
    const double cosine = std::cos(22 * std::numbers::pi / 180);
    // In each direction's own period: the threads b0 apart (along m, x) have d / b0, those
    // a0 = b0 cos apart d / a0; the openings' width changes across the latter.
    EXPECT_EQ(fit["diameterToPeriodX"], fit["diameterToPeriod"]);
    EXPECT_NEAR(fit["diameterToPeriodY"].get<double>(), 0.3 / cosine, 1e-6);
    EXPECT_EQ(fit["slopeAcross"], "y");
    EXPECT_EQ(fit["alternating"], true);
    EXPECT_NEAR(fit["slope"].get<double>(), std::tan(22 * std::numbers::pi / 180) * 0.3 / 0.7,
                1e-6);
    EXPECT_NEAR(fit["inclination"].get<double>(), 22, 1e-4);
    EXPECT_NEAR(fit["openArea"].get<double>(), (cosine - 0.3) * 0.7 / cosine, 1e-6);
    EXPECT_TRUE(fit.contains("period"));
    // The threads along the table's m (x in the picture) lie b0 apart, those along n a0.
    EXPECT_NEAR(fit["periodX"].get<double>(), fit["period"].get<double>(), 1e-9);
    EXPECT_NEAR(fit["periodY"].get<double>() / fit["periodX"].get<double>(), cosine, 1e-3);
    EXPECT_NEAR(fit["threadsPerCmX"].get<double>() * fit["periodX"].get<double>(), 1e4, 1e-6);
    for (const char* name :
         {"diameterToPeriod", "angle", "period", "diameterToPeriodX", "diameterToPeriodY",
          "openArea", "zeroOrderEnergy", "periodX", "periodY", "threadsPerCmX", "threadsPerCmY"}) {
        ASSERT_TRUE(fit["ci95"].contains(name)) << name;
        EXPECT_LE(fit["ci95"][name][0].get<double>(), fit["ci95"][name][1].get<double>());
    }
    EXPECT_LT(fit["chi2PerDof"].get<double>(), 1e-6);
    EXPECT_GT(fit["residuals"].size(), 30u);
    EXPECT_TRUE(fit["residuals"][0].contains("sigmas"));
    EXPECT_TRUE(fit["warnings"].is_array());

    const auto text = test::runCli(folder, {"fit", "orders.csv"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out.rfind("model mesh (the lowest BIC", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("\ndiameter to period 0.3"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\ninclination 22"), std::string::npos) << text.out;

    // The runner-up is the mesh's own family, with more parameters.
    EXPECT_NE(text.out.find("; runner-up trapezium-alternating: chi^2 per degree of freedom "),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\nslope of the openings' sides 0.1732"), std::string::npos)
        << text.out;

    // A model forced: only it is fitted and listed, in the same terms.
    for (const char* model : {"weave", "trapezium-alternating"}) {
        const auto run = test::runCli(folder, {"fit", "orders.csv", "--json", "--model", model});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const nlohmann::json forced = nlohmann::json::parse(run.out);
        EXPECT_EQ(forced["model"], model);
        EXPECT_EQ(forced["models"].size(), 1u);
        for (const char* name :
             {"diameterToPeriodX", "diameterToPeriodY", "slope", "inclination", "openArea"})
            EXPECT_TRUE(forced["ci95"].contains(name)) << model << " " << name;
        EXPECT_FALSE(forced.contains("angle"));
    }
}

TEST(FitCommand, RefusesBadUsageAndUnreadableTables) {
    const test::TempFolder folder;
    std::ofstream(folder.file("orders.csv")) << orderTableCsv(meshTable());
    std::ofstream(folder.file("few.csv"))
        << "m,n,x,y,ratio,ratioSigma\n0,0,1,1,1,0\n1,0,2,1,0.1,0.01\n";
    std::ofstream(folder.file("broken.csv")) << "m,n,x,y,ratio\n";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    for (const Case& c : {
             Case{{"fit"}, 2, "no order table given"},
             Case{{"fit", "orders.csv", "--wavelength", "632.8"}, 2, "all of --wavelength"},
             Case{{"fit", "orders.csv", "--wavelength", "0", "--distance", "1", "--pixel", "1"},
                  2,
                  "out of range (above 0 up to"},
             Case{{"fit", "missing.csv"}, 1, "missing.csv"},
             Case{{"fit", "broken.csv"}, 1, "no column 'ratioSigma'"},
             Case{{"fit", "orders.csv", "--model", "cloth"}, 2, "unknown model 'cloth'"},
             Case{{"fit", "few.csv"},
                  1,
                  "no model fitted to few.csv: mesh: the positions of the 2 detected"},
             Case{
                 {"fit", "few.csv", "--model", "weave"}, 1, "few.csv: weave: only 1 order is kept"},
         }) {
        const auto run = test::runCli(folder, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Tables damaged or edited by hand: numbers the fit's sums cannot take are refused with a
// sentence naming the order, never a crash; numbers it can take give a fit.
TEST(FitCommand, ExtremeNumbersEndInAFitOrASentenceNamingTheOrder) {
    const test::TempFolder folder;
    struct Case {
        const char* name;
        void (*edit)(OrderRow&);
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"ratios of 1e308", [](OrderRow& r) { r.ratio = r.energy.energy = 1e308; }, 1,
         "has the ratio 1E308 with the sigma"},
        {"denormal sigmas", [](OrderRow& r) { r.ratioSigma = 4e-320; }, 1,
         "beyond the range the fit can weigh"},
        {"positions of 1e308", [](OrderRow& r) { r.x = 1e308; }, 1, "outside any picture"},
        {"indices beyond any table", [](OrderRow& r) { r.m *= 1e300; }, 1,
         "an order's m and n are whole or half numbers"},
        {"no finite ratio", [](OrderRow& r) { r.ratio = std::nan(""); }, 1, "no model fitted"},
        {"infinite sigmas", [](OrderRow& r) { r.ratioSigma = INFINITY; }, 1, "no model fitted"},
        {"sigmas a millionth of the ratio",
         [](OrderRow& r) { r.ratioSigma = 1e-6 * r.ratio + 1e-30; }, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderTable table = meshTable();
        for (OrderRow& row : table.rows)
            if (row.m != 0 || row.n != 0) c.edit(row);
        for (const char* file : {"edited.csv", "edited.json"}) {
            std::ofstream(folder.file(file), std::ios::trunc)
                << (file[7] == 'c' ? orderTableCsv(table) : orderTableJson(table));
            const auto run = test::runCli(folder, {"fit", file, "--json"});
            EXPECT_EQ(run.exitCode, c.exitCode) << file << ": " << run.err;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            if (c.exitCode == 0) {
                EXPECT_NEAR(nlohmann::json::parse(run.out)["angle"], 22, 1e-3);
            }
        }
    }
}

} // namespace
} // namespace fringel
