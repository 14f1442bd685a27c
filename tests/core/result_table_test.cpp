/*
 * Checks how a measurement becomes a table row and how rows are written out. resultRow builds a
 * ResultRow from a document name, a layer, a MeasurementResult and a time text, and resultCells
 * turns it into fourteen cells. resultsAsTabText and resultsAsCsv join those cells under a caption
 * line. The Screen form uses a decimal comma and feeds the tab text, while the File form uses a
 * decimal point and feeds the CSV, which quotes cells holding commas or quotes.
 */
#include "energy/result_table.h"

#include <gtest/gtest.h>

using namespace fringel;

namespace {

// Builds a row with a peak record but no aperture and no ratio to zero, so its Sigma, E/E0 and
// E/E0 sigma cells stay empty; energy is exactly half of maxEnergy, which the E/Em cell shows as
// 50.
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
    // Cells keep six significant digits: 3530.868... gives 3530,87 and 7.729715... gives 7,72972.
    EXPECT_EQ(
        resultCells(row, ResultForm::Screen),
        (std::vector<std::string>{"/data/mesh, 3 stops.bmp", "2", "128", "96", "14", "19",
                                  "3530,87", "", "1,67994", "7,72972", "50", "", "", "22:31:05"}));
    EXPECT_EQ(resultCells(row, ResultForm::File)[6], "3530.87");

    ResultRow bare = row;
    bare.noisePercent.reset();
    bare.energyPercentOfMax.reset();
    // With more than six digits before the point the cell switches to exponent form, so 1.234567e9
    // gives 1.23457E9.
    bare.energy = 1.234567e9;
    const std::vector<std::string> cells = resultCells(bare, ResultForm::File);
    EXPECT_EQ(cells[6], "1.23457E9");
    EXPECT_EQ(cells[8], "");  // undefined noise: an empty cell
    EXPECT_EQ(cells[10], ""); // no maximum energy: no ratio
}

TEST(ResultTable, AnApertureRowCarriesItsCentreSigmaAndRatioRoundedOnScreenOnly) {
    MeasurementResult result;
    result.record.peakX = 128;
    result.record.peakY = 96;
    result.record.energy = 3530.8681640625f;
    ApertureReading a;
    a.x = 128.3125;
    a.y = 95.75;
    a.radius = 12.25;
    a.ringInner = 14.7;
    a.ringOuter = 20.5;
    a.energy = 3530.868;
    a.sigma = 58.61;
    result.record.aperture = a;
    result.noisePercent = 100 * a.sigma / a.energy;
    result.ratioToZero = RatioToZero{0.1234567, 0.00234, false};
    const ResultRow row = resultRow("m", 0, result, "10:00:00");
    const std::vector<std::string> screen = resultCells(row, ResultForm::Screen);
    const std::vector<std::string> file = resultCells(row, ResultForm::File);
    // On screen an aperture row fills the x, y, r and R cells from its centre, radius and outer
    // ring radius, and rounds energy and sigma to whole numbers (3530.868 to 3531, 58.61 to 59).
    EXPECT_EQ(std::vector<std::string>(screen.begin() + 2, screen.begin() + 8),
              (std::vector<std::string>{"128,313", "95,75", "12,25", "20,5", "3531", "59"}));
    // The file keeps six significant digits for the same energy and sigma.
    EXPECT_EQ(std::vector<std::string>(file.begin() + 6, file.begin() + 8),
              (std::vector<std::string>{"3530.87", "58.61"}));
    // The ratio and its sigma take four decimals on screen (0.1234567 to 0,1235) but six
    // significant digits in the file.
    EXPECT_EQ(screen[11], "0,1235");
    EXPECT_EQ(screen[12], "0,0023");
    EXPECT_EQ(file[11], "0.123457");
    EXPECT_EQ(file[12], "0.00234");

    // On a flagged (saturated) zero order the ratio is an upper bound and says so.
    ResultRow bounded = row;
    bounded.ratioToZero->upperBound = true;
    EXPECT_EQ(resultCells(bounded, ResultForm::Screen)[11], "<= 0,1235");
}

TEST(ResultTable, TabTextAndCsvCarryTheCaptionsAndEveryRow) {
    const std::vector<ResultRow> rows = {sampleRow(), sampleRow()};
    const std::string caption =
        "Document\tLayer\tx\ty\tr\tR\tE\tSigma\tNoise [%]\tDiode\tE/Em [%]\tE/E0\t"
        "E/E0 sigma\tTime\n";
    // Tab text rows use the Screen form, so the comma inside the document name needs no quoting.
    const std::string line = "/data/mesh, 3 stops.bmp\t2\t128\t96\t14\t19\t3530,87\t\t1,67994\t"
                             "7,72972\t50\t\t\t22:31:05\n";
    EXPECT_EQ(resultsAsTabText(rows), caption + line + line);

    const std::string csv = resultsAsCsv(rows);
    const std::string csvCaption = "Document,Layer,x,y,r,R,E,Sigma,Noise [%],Diode,E/Em [%],"
                                   "E/E0,E/E0 sigma,Time\r\n";
    // CSV rows use the File form; the name holds a comma and is wrapped in double quotes, and
    // every line, the caption included, ends with CR LF.
    const std::string csvLine = "\"/data/mesh, 3 stops.bmp\",2,128,96,14,19,3530.87,,1.67994,"
                                "7.72972,50,,,22:31:05\r\n";
    EXPECT_EQ(csv, csvCaption + csvLine + csvLine);
    // Without rows the CSV is the caption alone.
    EXPECT_EQ(resultsAsCsv({}), csvCaption);
}

TEST(ResultTable, QuotesInADocumentNameAreDoubled) {
    ResultRow row = sampleRow();
    row.document = "say \"hi\"";
    // Past the caption, the first 13 characters are the quoted name with each inner quote doubled,
    // then the separating comma.
    EXPECT_EQ(resultsAsCsv({row}).substr(resultsAsCsv({}).size(), 13), "\"say \"\"hi\"\"\",");
}
