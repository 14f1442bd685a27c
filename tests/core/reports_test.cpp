/*
 * Checks the energy file's result lines and its replace-on-close behaviour, then the per-peak
 * cross-section files and plots. writeCrossSections writes two header lines and then, for each
 * offset from minus to plus the outer radius, the horizontal and vertical profile values.
 * plotCrossSections hands line segments to a callback and plots nothing for a zero or non-finite
 * peak.
 */
#include "base/errors.h"
#include "core/bmp_fixtures.h"
#include "core/recording_host.h"
#include "energy/reports.h"
#include "image/canvas.h"

#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>

using namespace fringel;
using fringel::test::crlfLines;
using fringel::test::RecordingHost;
using fringel::test::TempFolder;

TEST(EnergyFile, ResultLineUsesTabsCrLfAndSixDigits) {
    // Energies get six significant digits in the style of printf %g: 1234567 becomes 1.23457e+06,
    // 2e6 becomes 2e+06, and whole values drop their decimals.
    const std::tuple<int, int, float, const char*> cases[] = {
        {200, 150, 532.0f, "200\t150\t532\r\n"},
        {1, 2, 2e6f, "1\t2\t2e+06\r\n"},
        {3, 4, 0.5f, "3\t4\t0.5\r\n"},
        {5, 6, 12.0f, "5\t6\t12\r\n"},
        {7, 8, 1234567.0f, "7\t8\t1.23457e+06\r\n"},
        {9, 10, -7.25f, "9\t10\t-7.25\r\n"},
        {11, 12, 1e-6f, "11\t12\t1e-06\r\n"},
    };
    for (const auto& [x, y, e, line] : cases)
        EXPECT_EQ(EnergyFile::resultLine(x, y, e), line);
}

TEST(EnergyFile, ClosingReplacesTheFileAndAResultLineIsOptional) {
    TempFolder folder;
    RecordingHost host;
    // Old content that a close without a result must clear.
    std::ofstream(folder.file("energy.txt")) << "old result\r\n";
    {
        EnergyFile file(host, folder.file(""));
        // Closing with no result line leaves energy.txt empty.
        file.close();
    }
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("energy.txt")), "");
    {
        EnergyFile file(host, folder.file(""));
        file.writeResult(200, 150, 532);
        file.close();
    }
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("energy.txt")), "200\t150\t532\r\n");
    // A measurement that ends by an error never closes it: the earlier file stays.
    {
        EnergyFile file(host, folder.file(""));
        // Destroyed without close, so this line never reaches energy.txt.
        file.writeResult(1, 2, 3);
    }
    EXPECT_EQ(fringel::test::readFileBytes(folder.file("energy.txt")), "200\t150\t532\r\n");
    EXPECT_TRUE(host.logLines.empty());
}

TEST(EnergyFile, AnUnwritableFolderIsAnErrorThatIsLogged) {
    TempFolder folder;
    RecordingHost host;
    // The constructor throws FileError for a missing folder and logs one line naming energy.txt.
    EXPECT_THROW(EnergyFile(host, folder.file("missing/folder")), FileError);
    ASSERT_EQ(host.logLines.size(), 1u);
    EXPECT_NE(host.logLines[0].find("energy.txt"), std::string::npos);
}

TEST(CrossSections, WritesBothProfilesAndPlotsThem) {
    TempFolder folder;
    RecordingHost host;
    Plane p(400, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            p.at(x, y) = static_cast<float>(x + 0.5 * y);
    MeasurementRecord r;
    r.peakX = 200;
    r.peakY = 150;
    r.outerRadius = 14;
    std::vector<std::array<int, 4>> segments;
    writeCrossSections(r, p, folder.file(""), host);
    plotCrossSections(r, p, [&](int a, int b, int c, int d) { segments.push_back({a, b, c, d}); });
    EXPECT_EQ(crossSectionFileName(200, 150), "Peak@(200,150).txt");
    const auto lines = crlfLines(fringel::test::readFileBytes(folder.file("Peak@(200,150).txt")));
    // Offsets -14 to 14 give 29 lines after the two headers, 31 in all.
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], "Przekroje piku o wspolrzednych (200,150)");
    EXPECT_EQ(lines[1], "R\tX\tY");
    EXPECT_EQ(lines[2], "-14\t261\t268"); // (186, 150) and (200, 136)
    // Offset 14: (214,150) holds 289 and (200,164) holds 282.
    EXPECT_EQ(lines[30], "14\t289\t282");

    // Peak value 275: a value v is lifted v x 50 / 275 above its base line.
    ASSERT_EQ(segments.size(), 2u * 29);
    // Horizontal segments run along x and are lifted from base line y 136; vertical ones run along
    // y and are lifted from base x 186. Each profile has 29 segments; the first horizontal one
    // joins x 185, value 260, to x 186, value 261.
    const auto lift = [](int base, double v) {
        // Truncation toward zero; the peak value 275 lifts exactly 50.
        return static_cast<int>(std::trunc(base - v * 50 / 275));
    };
    EXPECT_EQ(segments[0], (std::array<int, 4>{185, lift(136, 260), 186, lift(136, 261)}));
    EXPECT_EQ(segments[1], (std::array<int, 4>{lift(186, 267.5), 135, lift(186, 268), 136}));
}

TEST(CrossSections, ZeroPeakIsNotPlottedAndAnEdgeCutsTheProfiles) {
    TempFolder folder;
    RecordingHost host;
    Plane p(50, 50);
    MeasurementRecord r;
    r.peakX = 20;
    r.peakY = 20;
    r.outerRadius = 3;
    int segments = 0;
    writeCrossSections(r, p, folder.file(""), host);
    plotCrossSections(r, p, [&](int, int, int, int) { ++segments; });
    // An all-zero plane has peak 0, so nothing is plotted; the file still has 7 offsets plus 2
    // headers.
    EXPECT_EQ(segments, 0);
    EXPECT_EQ(crlfLines(fringel::test::readFileBytes(folder.file("Peak@(20,20).txt"))).size(), 9u);

    // Offsets whose points leave the plane are left out: x - 3 lies in column -2.
    r.peakX = 1;
    writeCrossSections(r, p, folder.file(""), host);
    const auto lines = crlfLines(fringel::test::readFileBytes(folder.file("Peak@(1,20).txt")));
    // With peakX 1, offsets -3 and -2 put x at -2 and -1, so only -1 to 3 remain: 5 lines plus 2
    // headers.
    ASSERT_EQ(lines.size(), 7u);
    // Offset -1 reads (0,20) and (1,19), both zero.
    EXPECT_EQ(lines[2], "-1\t0\t0");
    EXPECT_EQ(lines[6], "3\t0\t0");
}

TEST(CrossSections, NonFinitePeaksAreNotPlottedAndHugeRadiiStayInThePlane) {
    TempFolder folder;
    RecordingHost host;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float peak;
        std::int32_t radius;
        int segments; // -1: any number
    };
    // Infinite and NaN peaks plot nothing; a tiny peak with a radius of 100000 may plot any number
    // of segments but must stay within the 64 by 48 picture it draws on.
    const Case cases[] = {{inf, 10, 0}, {-inf, 10, 0}, {nan, 10, 0}, {1e-30f, 100000, -1}};
    for (const Case& c : cases) {
        Plane p(64, 48);
        for (int x = 0; x < 64; ++x)
            p.at(x, 24) = static_cast<float>(x);
        // Row 24 holds x, except the peak pixel, which gets the case's value.
        p.at(32, 24) = c.peak;
        p.at(32, 10) = nan; // a value that is not a number inside the profile
        MeasurementRecord r;
        r.peakX = 32;
        r.peakY = 24;
        r.outerRadius = c.radius;
        Bitmap picture(64, 48);
        Canvas canvas(picture);
        int segments = 0;
        writeCrossSections(r, p, folder.file(""), host);
        plotCrossSections(r, p, [&](int x1, int y1, int x2, int y2) {
            ++segments;
            canvas.moveTo(x1, y1);
            canvas.lineTo(x2, y2);
        });
        if (c.segments >= 0) {
            EXPECT_EQ(segments, c.segments) << c.peak;
        }
        // Offsets -24 .. 23 are the ones whose points lie in the 64 x 48 plane.
        const auto lines = crlfLines(fringel::test::readFileBytes(folder.file("Peak@(32,24).txt")));
        // Radius 10 gives offsets -10 to 10, 21 lines plus 2 headers. For the huge radius, x = 32
        // + o stays in 0..63 for o from -32 to 31 and y = 24 + o stays in 0..47 for o from -24 to
        // 23, leaving 48 offsets and 50 lines.
        EXPECT_EQ(lines.size(), c.radius == 10 ? 23u : 50u) << c.peak;
    }
}
