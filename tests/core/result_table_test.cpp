#include "energy/result_table.h"

#include <gtest/gtest.h>

using namespace fringel;

namespace {

ResultRow sampleRow() {
    MeasurementResult result;
    result.record.peakX = 128;
    result.record.peakY = 96;
    result.record.innerRadius = 14;
    result.record.outerRadius = 19;
    result.record.energy = 3530.8681640625f;
    result.record.diodeReading = 7.72971534729f;
    result.record.maxEnergy = 7061.736328125f;
    result.noisePercent = 1.67994;
    return resultRow("/data/mesh, 3 stops.bmp", 2, result, "22:31:05");
}

} // namespace

TEST(ResultTable, CellsHaveSixSignificantDigitsInTheChosenSeparator) {
    const ResultRow row = sampleRow();
    EXPECT_EQ(resultCells(row, ','),
              (std::vector<std::string>{"/data/mesh, 3 stops.bmp", "2", "128", "96", "14", "19",
                                        "3530,87", "1,67994", "7,72972", "50", "22:31:05"}));
    EXPECT_EQ(resultCells(row, '.')[6], "3530.87");

    ResultRow bare = row;
    bare.noisePercent.reset();
    bare.energyPercentOfMax.reset();
    bare.energy = 1.234567e9;
    const std::vector<std::string> cells = resultCells(bare, '.');
    EXPECT_EQ(cells[6], "1.23457E9");
    EXPECT_EQ(cells[7], ""); // undefined noise: an empty cell
    EXPECT_EQ(cells[9], ""); // no maximum energy: no ratio
}

TEST(ResultTable, TabTextAndCsvCarryTheCaptionsAndEveryRow) {
    const std::vector<ResultRow> rows = {sampleRow(), sampleRow()};
    const std::string caption =
        "Document\tLayer\tx\ty\tr\tR\tE\tNoise [%]\tDiode\tE/Em [%]\tTime\n";
    const std::string line = "/data/mesh, 3 stops.bmp\t2\t128\t96\t14\t19\t3530,87\t1,67994\t"
                             "7,72972\t50\t22:31:05\n";
    EXPECT_EQ(resultsAsTabText(rows), caption + line + line);

    const std::string csv = resultsAsCsv(rows);
    const std::string csvCaption = "Document,Layer,x,y,r,R,E,Noise [%],Diode,E/Em [%],Time\r\n";
    const std::string csvLine =
        "\"/data/mesh, 3 stops.bmp\",2,128,96,14,19,3530.87,1.67994,7.72972,50,22:31:05\r\n";
    EXPECT_EQ(csv, csvCaption + csvLine + csvLine);
    EXPECT_EQ(resultsAsCsv({}), csvCaption);
}

TEST(ResultTable, QuotesInADocumentNameAreDoubled) {
    ResultRow row = sampleRow();
    row.document = "say \"hi\"";
    EXPECT_EQ(resultsAsCsv({row}).substr(resultsAsCsv({}).size(), 13), "\"say \"\"hi\"\"\",");
}
