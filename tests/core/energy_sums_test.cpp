/*
 * Checks sumEnergy and the diode reading on synthetic planes from makePlane, with a RecordingHost
 * that keeps every message sent to it so the tests can compare them.
 */
#include "base/errors.h"
#include "core/plane_fixtures.h"
#include "core/recording_host.h"
#include "energy/energy_sums.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

using namespace fringel;
using namespace fringel::test;

TEST(SumEnergy, DiscMinusRingAndTheNoisePercentage) {
    RecordingHost host;
    const Plane ones = makePlane(30, 30, [](int, int) { return 1.0; });
    MeasurementRecord r = startAt(15, 15);
    r.innerRadius = 2; // 9 pixels with d^2 < 4
    r.outerRadius = 3; // 25 pixels with d^2 < 9
    const EnergySums sums = sumEnergy(r, ones, host);
    EXPECT_TRUE(sums.fitted);
    EXPECT_EQ(r.energyNoise, 16.0f);
    // The energy is the disc less the ring: the ring holds 25 - 9 = 16 pixels, so 9 - 16 = -7, and
    // that ring sum is stored in r.energyNoise.
    EXPECT_EQ(sums.energy, -7.0f);
    ASSERT_TRUE(sums.noisePercent);
    EXPECT_DOUBLE_EQ(*sums.noisePercent, 100.0 * 16 / 9);

    MeasurementRecord dark = startAt(15, 15);
    dark.innerRadius = 0;
    dark.outerRadius = 3;
    // An inner radius of 0 leaves no pixel with d^2 < 0, so there is no disc to take a percentage
    // of.
    EXPECT_FALSE(sumEnergy(dark, ones, host).noisePercent);

    // Centred at x = 2, an outer radius of 3 reaches past the left edge: the fit is refused,
    // energy stays 0 and exactly one message is recorded.
    MeasurementRecord edge = startAt(2, 15);
    edge.innerRadius = 2;
    edge.outerRadius = 3;
    const EnergySums outside = sumEnergy(edge, ones, host);
    EXPECT_FALSE(outside.fitted);
    EXPECT_EQ(outside.energy, 0.0f);
    EXPECT_EQ(host.messages, std::vector<std::string>{kRadiusTooLargeMessage});
}

TEST(ReadDiode, AveragesAndPaintsTheOddSquare) {
    const Plane p = makePlane(40, 40, [](int x, int y) { return x + 100.0 * y; });
    // Sizes 10 and 11 both paint 11 x 11 = 121 pixels spanning 15..25, so an even size gives the
    // next odd square.
    for (const int size : {10, 11}) {
        MeasurementRecord r = startAt(20, 20);
        r.diodeSize = size;
        std::set<std::pair<int, int>> painted;
        forEachDiodePixel(r, p, [&](int x, int y) { painted.insert({x, y}); });
        readDiode(r, p);
        EXPECT_EQ(painted.size(), 121u) << size;
        EXPECT_EQ(painted.begin()->first, 15);
        EXPECT_EQ(painted.rbegin()->second, 25);
        // On the plane x + 100 y, a square centred on (20, 20) averages to its centre value, 2020.
        EXPECT_FLOAT_EQ(r.diodeReading, 20 + 100.0f * 20);
    }
    EXPECT_TRUE([&] {
        MeasurementRecord inside = startAt(20, 20);
        inside.diodeSize = 10;
        return readDiode(inside, p);
    }());
    // Over the edge only the pixels inside count: columns 0..7 of rows 15..25.
    MeasurementRecord border = startAt(2, 20);
    border.diodeSize = 10;
    int painted = 0;
    forEachDiodePixel(border, p, [&](int, int) { ++painted; });
    EXPECT_FALSE(readDiode(border, p));
    EXPECT_EQ(painted, 8 * 11);
    // Columns 0..7 average 3.5 and rows 15..25 average 20; readDiode returns false whenever the
    // square is clipped.
    EXPECT_FLOAT_EQ(border.diodeReading, 3.5f + 100.0f * 20);
    MeasurementRecord huge = startAt(0, 0);
    huge.diodeSize = 200;
    EXPECT_FALSE(readDiode(huge, p));
    // A 200 pixel square covers the whole 40 x 40 plane, whose mean is 19.5 along each axis.
    EXPECT_FLOAT_EQ(huge.diodeReading, 19.5f + 100.0f * 19.5f);
}
