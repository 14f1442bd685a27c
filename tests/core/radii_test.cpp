/*
 * Exercises findRadii with the quick and fine methods on synthetic planes made by makePlane,
 * checking the radii it writes into a record placed by startAt and what it reports through a
 * RecordingHost. The quick cases build crosses of ones with known arm lengths. The fine cases use
 * a cone and flat planes to check where the ring search stops, and that a record keeps its radii
 * when a ring leaves the plane.
 */
#include "base/errors.h"
#include "core/plane_fixtures.h"
#include "core/recording_host.h"
#include "energy/radii.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

using namespace fringel;
using namespace fringel::test;

// The four arm lengths are averaged and rounded half up: 3,4,4,4 gives 3.75 and so 4; 3,3,4,4
// gives exactly 3.5 and so 4; 3,3,3,4 gives 3.25 and so 3. The expected outer radius follows the
// inner one: 10 gives 14, 4 gives 5 and 3 gives 4.
TEST(FindRadii, QuickAveragesTheEdgeDistancesRoundingHalfUp) {
    struct Case {
        int plusX, minusX, plusY, minusY, r, outer;
    };
    const Case cases[] = {
        {10, 10, 10, 10, 10, 14},
        {3, 4, 4, 4, 4, 5},
        {3, 3, 4, 4, 4, 5},
        {3, 3, 3, 4, 3, 4},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        // A cross of ones whose arms end at the given distances.
        const Plane p = makePlane(60, 60, [&](int x, int y) {
            // Offsets from (30,30), where startAt places the record; the centre pixel itself falls
            // in the first branch and is always one.
            const int dx = x - 30, dy = y - 30;
            if (dy == 0 && dx >= 0) return dx <= c.plusX ? 1.0 : 0.0;
            if (dy == 0 && dx < 0) return -dx <= c.minusX ? 1.0 : 0.0;
            if (dx == 0 && dy > 0) return dy <= c.plusY ? 1.0 : 0.0;
            if (dx == 0 && dy < 0) return -dy <= c.minusY ? 1.0 : 0.0;
            return 0.0;
        });
        MeasurementRecord r = startAt(30, 30);
        r.peakValue = 1;
        findRadii(r, p, kQuickMethod, 20, host);
        EXPECT_EQ(r.innerRadius, c.r) << c.plusX << c.minusX << c.plusY << c.minusY;
        EXPECT_EQ(r.outerRadius, c.outer);
        // Every arm ends at most 10 pixels from the centre of the 60-pixel plane, so no message is
        // expected.
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST(FindRadii, QuickOnANegativePeakGivesZeroAndWarnsWhenTheRingLeavesThePlane) {
    RecordingHost host;
    const Plane negative = makePlane(40, 40, [](int, int) { return -1.0; });
    MeasurementRecord r = startAt(20, 20);
    r.peakValue = -1;
    // A negative peak gives zero radii without a message, because both calls share one host and
    // the single message checked below comes from the near-edge record alone.
    findRadii(r, negative, kQuickMethod, 20, host);
    EXPECT_EQ(r.innerRadius, 0);
    EXPECT_EQ(r.outerRadius, 0);

    const Plane wide = makePlane(40, 40, [](int, int) { return 1.0; });
    // Five pixels from the left border of a plane of ones, where nothing falls off, the ring
    // reaches outside the plane.
    MeasurementRecord nearEdge = startAt(5, 20);
    nearEdge.peakValue = 1;
    findRadii(nearEdge, wide, kQuickMethod, 20, host);
    EXPECT_EQ(host.messages, std::vector<std::string>{kRadiusTooLargeMessage});
}

TEST(FindRadii, FineStartsAtHalfTheRangeAndStopsWhereTheRingFallsBelowTheLevel) {
    RecordingHost host;
    const Plane p = cone(200, 200, 100, 100, 2.0); // falls to 2 % (level 20) at 49 pixels
    // The fine search starts at half of this 25, which is 12 by integer division, as the second
    // case below relies on.
    MeasurementRecord r = startAt(100, 100, 25);
    r.peakValue = 100;
    findRadii(r, p, kFineMethod, 20, host);
    // The cone reaches the level at 49 pixels, and the expected outer radius lies 20 beyond it.
    EXPECT_EQ(r.innerRadius, 49);
    EXPECT_EQ(r.outerRadius, 69);

    MeasurementRecord small = startAt(100, 100, 25);
    small.peakValue = 1e-6f; // every ring is above the level: the first ring, 12, stands
    Plane flat = makePlane(200, 200, [](int x, int) { return 1.0 + x * 1e-3; });
    findRadii(small, flat, kFineMethod, 20, host);
    // No log line here, unlike the 40-pixel plane below where the growing ring no longer fits.
    EXPECT_EQ(host.logLines, std::vector<std::string>{});
    EXPECT_GE(small.innerRadius, 12);
}

TEST(FindRadii, FineRingThatNoLongerFitsKeepsTheRadii) {
    RecordingHost host;
    const Plane p = makePlane(40, 40, [](int, int) { return 1.0; });
    MeasurementRecord r = startAt(20, 20, 25);
    r.peakValue = 1;
    // Preset radii that the call must leave untouched when it gives up.
    r.innerRadius = 7;
    r.outerRadius = 9;
    findRadii(r, p, kFineMethod, 20, host); // flat: never below the level, rings grow out
    EXPECT_EQ(host.logLines,
              std::vector<std::string>{"Indexes out of Array dimentions. Nothig found"});
    EXPECT_EQ(r.innerRadius, 7);
    EXPECT_EQ(r.outerRadius, 9);
}
