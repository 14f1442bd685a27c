// Order tables read back from the CSV and JSON files they were written as.
#include "base/errors.h"
#include "photometry/order_files.h"
#include "photometry/order_reader.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace fringel {
namespace {

// Each row probes something the writers must keep: 17 significant digits, 92.0000001, a negative
// energy, 1e-300, 1e20, a NaN sigma and combined flags. The lattice and halo are only expected
// back from the JSON.
OrderTable sampleTable() {
    OrderTable table;
    table.lattice = {{100.25, 80.125}, {31.7, 4.2}, {-6.3, 28.9}};
    table.halo = true;
    // NaN never compares equal, so expectSameRows treats two NaNs as the same.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Values {
        double m, n, x, y, energy, sigma, ratio, ratioSigma;
        unsigned flags;
    };
    for (const Values& v : {Values{0, 0, 100.25, 80.125, 12345.678901234567, 3.5, 1, 0, 0},
                            Values{-1, 0.5, 65.1, 92.0000001, -0.5, 0.25, -4.05e-5, 2e-5,
                                   kFlagFitFailed | kFlagAnnulusNeighbour},
                            Values{2.5, -3, 1e-300, 7.1, 1e20, nan, 0.1, 0.3, kFlagSaturated}}) {
        OrderRow row;
        row.m = v.m;
        row.n = v.n;
        row.x = v.x;
        row.y = v.y;
        row.energy.energy = v.energy;
        row.energy.sigma = v.sigma;
        // The background differs per row (0.1 + m), so rows read back in the wrong order or with
        // swapped columns would show.
        row.energy.background.level = 0.1 + v.m;
        row.ratio = v.ratio;
        row.ratioSigma = v.ratioSigma;
        row.flags = v.flags;
        table.rows.push_back(row);
    }
    return table;
}

// Every double must come back bit-for-bit equal, not just near. The size is ASSERTed first so that
// indexing read.rows[i] stays in range.
void expectSameRows(const ReadOrderTable& read, const OrderTable& written) {
    ASSERT_EQ(read.rows.size(), written.rows.size());
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (std::size_t i = 0; i < read.rows.size(); ++i) {
        const OrderRow &a = read.rows[i], &b = written.rows[i];
        for (const auto& [got, want] : {std::pair{a.m, b.m},
                                        {a.n, b.n},
                                        {a.x, b.x},
                                        {a.y, b.y},
                                        {a.energy.energy, b.energy.energy},
                                        {a.energy.sigma, b.energy.sigma},
                                        {a.energy.background.level, b.energy.background.level},
                                        {a.ratio, b.ratio},
                                        {a.ratioSigma, b.ratioSigma}})
            EXPECT_TRUE(same(got, want)) << "row " << i << ": " << got << " for " << want;
        EXPECT_EQ(a.flags, b.flags) << "row " << i;
    }
}

// The CSV has no place for the lattice, so fromCsv.lattice is empty, while the JSON gives b.y =
// 28.9 exactly.
TEST(OrderReader, ReadsBackEveryDigitOfTheCsvAndTheJson) {
    const OrderTable table = sampleTable();
    const ReadOrderTable fromCsv = parseOrderTable(orderTableCsv(table));
    expectSameRows(fromCsv, table);
    EXPECT_FALSE(fromCsv.lattice.has_value());
    const ReadOrderTable fromJson = parseOrderTable(orderTableJson(table));
    expectSameRows(fromJson, table);
    ASSERT_TRUE(fromJson.lattice.has_value());
    EXPECT_EQ(fromJson.lattice->b.y, 28.9);
    EXPECT_TRUE(fromJson.halo);
    // Columns in another order, Windows line ends, unknown columns and no optional ones.
    const ReadOrderTable edited =
        parseOrderTable("note,ratioSigma,ratio,y,x,n,m\r\nkept,0.5,2,3,4,1.5,-0.5\r\n");
    // Columns are found by their caption: m comes from the last field (-0.5) and x from the fifth
    // (4). The "note" column is skipped, and the \r\n line ends still read as two lines.
    ASSERT_EQ(edited.rows.size(), 1u);
    EXPECT_EQ(edited.rows[0].m, -0.5);
    EXPECT_EQ(edited.rows[0].x, 4);
    EXPECT_EQ(edited.rows[0].ratioSigma, 0.5);
}

TEST(OrderReader, SaysWhereAFileCannotBeRead) {
    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case c : {
             Case{"", "no caption line"},
             Case{"m,n,x,y,ratio\n", "line 1: no column 'ratioSigma'"},
             Case{"m,n,x,y,ratio,ratioSigma\n0,0,1,2,1\n", "line 2: 5 fields"},
             Case{"m,n,x,y,ratio,ratioSigma\n0,0,1,2,1,0\n1,0,1,2,1e,0\n", "line 3, ratio: '1e'"},
             Case{"m,n,x,y,ratio,ratioSigma\n0,0,1,2,1,0,\n0.3,0,1,2,1,0\n", "line 3: an order's"},
             Case{"m,n,x,y,ratio,ratioSigma,flags\n0,0,1,2,1,0,hot\n", "unknown flag 'hot'"},
             Case{"{\"orders\": [", "cannot be read"},
             Case{"{\"lattice\": {}}", "no \"orders\" array"},
             Case{"{\"halo\": 1, \"orders\": []}", "\"halo\" is not true or false"},
             Case{"{\"orders\": [{\"m\": 0, \"n\": 0, \"x\": 1, \"y\": 2, \"ratio\": 1}]}",
                  "order 0 has no \"ratioSigma\""},
             Case{"{\"orders\": [{\"m\": 0, \"n\": \"0\", \"x\": 1, \"y\": 2, \"ratio\": 1, "
                  "\"ratioSigma\": 0}]}",
                  "order 0 \"n\" is no number"},
         }) {
        // If parseOrderTable returns, ADD_FAILURE records it and the loop goes on to the next
        // case. Only FringelError is caught, so any other exception fails the whole test.
        try {
            parseOrderTable(c.text);
            ADD_FAILURE() << "read: " << c.text;
        } catch (const FringelError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << e.what() << " for " << c.text;
        }
    }
}

} // namespace
} // namespace fringel
