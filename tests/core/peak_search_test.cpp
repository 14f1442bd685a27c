#include "base/errors.h"
#include "core/plane_fixtures.h"
#include "core/recording_host.h"
#include "energy/energy_texts.h"
#include "energy/peak_search.h"
#include "energy/radii.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

using namespace fringel;
using namespace fringel::test;

namespace {

// The search's refusal, or "" when it found a peak.
std::string refusalOf(const std::optional<Refusal>& refusal) {
    return refusal ? refusal->message : std::string();
}

} // namespace

TEST(MeasurementGeometry, FitsInImageAndInsideDisc) {
    const Plane p(10, 8);
    EXPECT_TRUE(fitsInImage(p, 5, 4, 3));
    EXPECT_FALSE(fitsInImage(p, 5, 4, 4)); // y + 4 = 8 is not below H
    EXPECT_TRUE(fitsInImage(p, 0, 0, 0));
    EXPECT_FALSE(fitsInImage(p, 2, 4, 3));  // x - 3 < 0
    EXPECT_TRUE(insideDisc(3, 4, 6, 0, 0)); // distance 5
    EXPECT_FALSE(insideDisc(3, 4, 5, 0, 0));
    EXPECT_FALSE(insideDisc(0, 0, 0, 0, 0));
    EXPECT_FALSE(insideDisc(0, 0, -3, 0, 0));
    EXPECT_TRUE(insideDisc(1, 1, 2, 0, 0)); // distance 1.41 truncates to 1
}

TEST(ClampRange, KeepsOnePixelOffEveryEdge) {
    const Plane p(100, 80);
    struct Case {
        int range, x, y, expected;
    };
    const Case cases[] = {
        {200, 30, 40, 29}, {25, 50, 40, 25}, {25, 90, 40, 9}, {25, 50, 75, 4},
        {25, 1, 40, 0},    {25, 0, 40, -1},  {25, 2, 2, 1},   {25, 99, 40, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampRange(c.range, c.x, c.y, p), c.expected) << c.x;
}

TEST(FindPeakNearStart, QuickClimbsInStepsOfTwoAndEndsOnTheMaximum) {
    RecordingHost host;
    // A ridge rising to the right along row 20; its top at x = 31 is one step off the even
    // grid the climb walks from x = 20: the last passes look at the direct neighbours.
    const Plane p =
        makePlane(60, 40, [](int x, int y) { return (y == 20 ? 100.0 : 0.0) - std::abs(x - 31); });
    MeasurementRecord r = startAt(20, 20);
    ASSERT_EQ(refusalOf(findPeakNearStart(r, p, kQuickMethod, 20, host)), "");
    EXPECT_EQ(r.peakX, 31);
    EXPECT_EQ(r.peakY, 20);
    EXPECT_EQ(r.peakValue, 100.0f);
}

TEST(FindPeakNearStart, QuickWidensFromFlatGroundAndGivesUpAtTheBorder) {
    RecordingHost host;
    // Flat ground around the start and a brighter point 6 to the right.
    Plane p(60, 40);
    p.at(26, 20) = 9;
    MeasurementRecord r = startAt(20, 20);
    ASSERT_EQ(refusalOf(findPeakNearStart(r, p, kQuickMethod, 20, host)), "");
    EXPECT_EQ(r.peakX, 26);
    EXPECT_EQ(r.peakValue, 9.0f);

    // Nothing brighter anywhere: the widening reaches the border.
    p.at(26, 20) = 0;
    MeasurementRecord lost = startAt(20, 20);
    EXPECT_EQ(refusalOf(findPeakNearStart(lost, p, kQuickMethod, 20, host)), kNothingFoundMessage);
    EXPECT_EQ(host.logLines, std::vector<std::string>{"!!! OutOfImg !!!"});
}

TEST(FindPeakNearStart, EverySearchReturnsAStartOnTheMaximum) {
    // A start exactly on the maximum of a spot, on a lone bright pixel, and one pixel next to
    // the maximum (the climb's steps of two would jump over it).
    const Plane spot = makePlane(120, 100, [](int x, int y) {
        const double dx = x - 60, dy = y - 50;
        return 100.0 * std::exp(-(dx * dx + dy * dy) / (2 * 2.5 * 2.5));
    });
    Plane lone(60, 40);
    lone.at(20, 20) = 5;
    struct Case {
        const Plane* plane;
        PeakMethod method;
        int x, y, peakX, peakY;
    };
    const Case cases[] = {
        {&spot, kQuickMethod, 60, 50, 60, 50}, {&spot, kFineMethod, 60, 50, 60, 50},
        {&spot, kGaussMethod, 60, 50, 60, 50}, {&spot, kQuickMethod, 61, 50, 60, 50},
        {&spot, kQuickMethod, 60, 49, 60, 50}, {&lone, kQuickMethod, 20, 20, 20, 20},
        {&lone, kFineMethod, 20, 20, 20, 20},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        MeasurementRecord r = startAt(c.x, c.y);
        ASSERT_EQ(refusalOf(findPeakNearStart(r, *c.plane, c.method, 20, host)), "")
            << c.method << " " << c.x;
        EXPECT_EQ(r.peakX, c.peakX) << c.method << " " << c.x << "," << c.y;
        EXPECT_EQ(r.peakY, c.peakY) << c.method << " " << c.x << "," << c.y;
        EXPECT_TRUE(host.logLines.empty());
    }
}

TEST(FindPeakNearStart, NoSearchFindsAPeakOnADarkLayer) {
    const Plane dark(60, 40);
    const Plane negative = makePlane(60, 40, [](int, int) { return -3.0; });
    for (const Plane* plane : {&dark, &negative})
        for (const PeakMethod method : {kQuickMethod, kFineMethod, kGaussMethod}) {
            RecordingHost host;
            MeasurementRecord r = startAt(30, 20);
            EXPECT_EQ(refusalOf(findPeakNearStart(r, *plane, method, 20, host)),
                      kNothingFoundMessage)
                << method;
        }
}

// A start on the picture's edge leaves no room to search: too close to the edge, for every
// method, even where the pixel there is bright.
TEST(FindPeakNearStart, AStartOnTheEdgeIsTooCloseForEverySearch) {
    const Plane bright = makePlane(60, 40, [](int x, int y) { return 100.0 - x - y; });
    for (const PeakMethod method : {kQuickMethod, kFineMethod, kGaussMethod})
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{0, 20}, std::pair{59, 39}}) {
            RecordingHost host;
            MeasurementRecord r = startAt(x, y);
            EXPECT_EQ(refusalOf(findPeakNearStart(r, bright, method, 20, host)),
                      kNothingFoundMessage)
                << method << " at " << x << "," << y;
        }
}

TEST(FindPeakNearStart, QuickTakesTheLastBrighterPointOfAPass) {
    RecordingHost host;
    Plane p(40, 40);
    p.at(20, 20) = 1;
    p.at(22, 20) = 50; // +x, brighter but earlier in the order
    p.at(18, 20) = 10; // -x, later: it wins
    MeasurementRecord r = startAt(20, 20);
    ASSERT_EQ(refusalOf(findPeakNearStart(r, p, kQuickMethod, 20, host)), "");
    EXPECT_EQ(r.peakX, 18);
    EXPECT_EQ(r.peakY, 20);
}

TEST(FindPeakNearStart, FineTakesTheLastLargestValueAndCentresOnTheBrightCore) {
    RecordingHost host;
    // Two equal maxima: the larger x wins.
    Plane p(60, 60);
    p.at(25, 27) = 80;
    p.at(33, 27) = 80;
    p.at(30, 35) = 80; // the start's column counts like any other
    p.at(30, 30) = 40; // the start
    MeasurementRecord r = startAt(30, 30, 10);
    ASSERT_EQ(refusalOf(findPeakNearStart(r, p, kFineMethod, 99, host)), "");
    EXPECT_EQ(r.peakValue, 80.0f);
    // The maximum is the last of the three in scan order, (33, 27). The centring square around
    // it has no disc test and leaves out only the maximum's own row and column: the bright
    // pixel at (30, 35) is what reaches 99 %.
    EXPECT_EQ(r.peakX, 30);
    EXPECT_EQ(r.peakY, 35);
}

TEST(FindPeakNearStart, FineCentroidFollowsTheFineTuningLevel) {
    RecordingHost host;
    const Plane p = cone(80, 80, 40, 40);
    for (const int level : {1, 50, 99}) {
        MeasurementRecord r = startAt(37, 38, 10);
        ASSERT_EQ(refusalOf(findPeakNearStart(r, p, kFineMethod, level, host)), "") << level;
        EXPECT_NEAR(r.peakX, 40, 1) << level;
        EXPECT_NEAR(r.peakY, 40, 1) << level;
    }
}

TEST(FindPeakNearStart, FineAtTheBorderKeepsToTheClampedRange) {
    RecordingHost host;
    const Plane p = cone(50, 50, 2, 20);
    // Two pixels from the edge the range clamps to 1: the disc holds only the start.
    MeasurementRecord r = startAt(2, 20, 200);
    std::int32_t shown = -99;
    ASSERT_EQ(refusalOf(findPeakNearStart(r, p, kFineMethod, 20, host,
                                          [&](std::int32_t v) { shown = v; })),
              "");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(r.range, 1);
    EXPECT_EQ(r.peakValue, 100.0f);
    // One pixel from the edge it clamps to 0 and no pixel qualifies.
    MeasurementRecord edge = startAt(1, 20, 200);
    EXPECT_EQ(refusalOf(findPeakNearStart(edge, p, kFineMethod, 20, host)), kNothingFoundMessage);
    EXPECT_EQ(edge.range, 0);
}

TEST(FindPeakNearStart, FineCentringSquareStopsAtTheEdge) {
    RecordingHost host;
    Plane p(50, 50);
    p.at(3, 21) = 10; // the maximum lies next to the left edge
    p.at(1, 19) = 10;
    MeasurementRecord r = startAt(10, 20, 9);
    ASSERT_EQ(refusalOf(findPeakNearStart(r, p, kFineMethod, 20, host)), "");
    EXPECT_EQ(r.peakValue, 10.0f);
    EXPECT_EQ(r.peakX, 1);
    EXPECT_EQ(r.peakY, 19);
}

TEST(FindPeakNearStart, StartsOutsideThePlaneAndLayersWithoutAPeakFindNothing) {
    const Plane zero(64, 48);
    const Plane equal = makePlane(64, 48, [](int, int) { return 7.0; });
    struct Case {
        const Plane* plane;
        PeakMethod method;
        int x, y;
    };
    const Case cases[] = {
        {&zero, kQuickMethod, 64, 48}, {&zero, kFineMethod, 64, 48},
        {&zero, kGaussMethod, 64, 48}, {&zero, kQuickMethod, 0, 0},
        {&zero, kGaussMethod, 30, 20}, {&equal, kGaussMethod, 30, 20},
        {&zero, kQuickMethod, 30, 20},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        MeasurementRecord r = startAt(c.x, c.y);
        EXPECT_EQ(refusalOf(findPeakNearStart(r, *c.plane, c.method, 20, host)),
                  kNothingFoundMessage)
            << c.method << " " << c.x;
    }
}

TEST(FindPeakNearStart, GaussFitsCentreAndWidthAndItsRadiusFollowsTheLevel) {
    RecordingHost host;
    // A Gaussian of height 100, standard deviation 3, centred between pixels.
    const Plane p = makePlane(80, 60, [](int x, int y) {
        const double dx = x - 40.3, dy = y - 30.8;
        return 100.0 * std::exp(-(dx * dx + dy * dy) / (2 * 3.0 * 3.0));
    });
    MeasurementRecord r = startAt(37, 28, 12);
    ASSERT_EQ(refusalOf(findPeakNearStart(r, p, kGaussMethod, 20, host)), "");
    EXPECT_EQ(r.peakX, 40);
    EXPECT_EQ(r.peakY, 31);
    EXPECT_NEAR(r.gaussWidth, 3.0, 0.05);
    // Level 20 (2 % of the peak): 3 x sqrt(2 ln 50) = 8.4 pixels.
    findRadii(r, p, kGaussMethod, 20, host);
    EXPECT_EQ(r.innerRadius, 8);
    EXPECT_EQ(r.outerRadius, 11);
    EXPECT_TRUE(host.messages.empty());

    // Nothing above 0 in the disc: nothing found, as with Fine.
    const Plane dark = makePlane(80, 60, [](int, int) { return -1.0; });
    MeasurementRecord none = startAt(37, 28, 12);
    EXPECT_EQ(refusalOf(findPeakNearStart(none, dark, kGaussMethod, 20, host)),
              kNothingFoundMessage);
}

TEST(FindPeakNearStart, GaussNeverPutsThePeakOutsideThePlane) {
    // A spot centred beyond the right edge: the fit's centre lies at x = 64.4 of a 64-pixel row.
    const Plane p = makePlane(64, 48, [](int x, int y) {
        const double dx = x - 64.4, dy = y - 24.0;
        return 100.0 * std::exp(-(dx * dx + dy * dy) / (2 * 3.0 * 3.0));
    });
    RecordingHost host;
    MeasurementRecord r = startAt(60, 24, 12);
    ASSERT_EQ(refusalOf(findPeakNearStart(r, p, kGaussMethod, 20, host)), "");
    EXPECT_GE(r.peakX, 60);
    EXPECT_LT(r.peakX, 64);
    EXPECT_EQ(r.peakY, 24);
}

TEST(FindPeakNearStart, NoMethodKeepsTheStart) {
    RecordingHost host;
    const Plane p = cone(50, 50, 25, 25);
    MeasurementRecord none = startAt(20, 22);
    none.peakValue = -5;
    EXPECT_EQ(refusalOf(findPeakNearStart(none, p, kNoMethod, 20, host)), "");
    EXPECT_EQ(none.peakX, 20);
    EXPECT_EQ(none.peakY, 22);
    EXPECT_EQ(none.peakValue, -5.0f);
}
