/*
 * Tests Plane, a 2-D grid of floats, and Planes, nested dynamic arrays of planes. Out-of-range
 * access must throw DynArrayOutOfRange carrying the missed coordinate and that dimension's length,
 * through both the const and the non-const at. Rows must be contiguous from left to right. resize
 * must keep the top-left overlap and zero-fill the rest, while a bad size throws FringelError and
 * changes nothing. Planes cannot be copied implicitly: share() makes a plane that writes through
 * to the same samples, copy() makes an independent one, and resizing a shared plane ends the
 * sharing.
 */
#include "base/errors.h"
#include "document/planes.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <type_traits>

namespace fringel {
namespace {

// A 4 x 3 plane whose sample at (x, y) is 10 * y + x + 1, so every sample is told apart.
class NumberedPlane : public ::testing::Test {
protected:
    // Each sample is distinct: (3, 2) holds 24 and (0, 1) holds 11.
    NumberedPlane() : plane(4, 3) {
        for (std::int64_t y = 0; y < 3; ++y)
            for (std::int64_t x = 0; x < 4; ++x)
                plane.at(x, y) = numbered(x, y);
    }
    static float numbered(std::int64_t x, std::int64_t y) {
        return static_cast<float>(10 * y + x + 1);
    }
    Plane plane;
};

struct MissCase {
    std::int64_t x;
    std::int64_t y;
    // When both coordinates miss, x is checked first, so the x index and the width are reported.
    std::int64_t index;  // the index the error reports
    std::int64_t length; // the length of the dimension that was missed
};

class PlaneMiss : public ::testing::TestWithParam<MissCase> {};

TEST_P(PlaneMiss, ReportsTheIndexAndLengthOfTheMissedDimension) {
    const MissCase& c = GetParam();
    Plane plane(4, 3);
    const Plane& constPlane = plane;
    // Pass 0 goes through the non-const at and pass 1 through the const at, so both overloads must
    // check their bounds.
    for (int pass = 0; pass < 2; ++pass) {
        try {
            if (pass == 0)
                plane.at(c.x, c.y) = 1;
            else
                (void)constPlane.at(c.x, c.y);
            FAIL() << "no error at (" << c.x << ", " << c.y << ")";
        } catch (const DynArrayOutOfRange& e) {
            EXPECT_EQ(e.index(), c.index);
            EXPECT_EQ(e.length(), c.length);
        }
    }
}

// (4, 0) would be flat offset 4, which is (0, 1) and exists, so the bounds are checked per
// coordinate and not by flat offset. (3, 3) passes x and reports y = 3 against height 3, while
// (100, 100) reports x = 100 against width 4.
INSTANTIATE_TEST_SUITE_P(Points, PlaneMiss,
                         ::testing::Values(MissCase{4, 0, 4, 4}, MissCase{-1, 0, -1, 4},
                                           MissCase{0, 3, 3, 3}, MissCase{0, -1, -1, 3},
                                           MissCase{3, 3, 3, 3}, MissCase{100, 100, 100, 4},
                                           MissCase{12, 0, 12, 4}));

TEST(Plane, EmptyPlaneRefusesEveryPoint) {
    Plane empty;
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.height(), 0);
    // A default plane is 0 x 0, so even (0, 0) misses, and the x check reports index 0 against
    // length 0.
    try {
        (void)empty.at(0, 0);
        FAIL() << "no error";
    } catch (const DynArrayOutOfRange& e) {
        EXPECT_EQ(e.index(), 0);
        EXPECT_EQ(e.length(), 0);
    }
}

TEST_F(NumberedPlane, LastColumnAndRowAreReachable) {
    EXPECT_EQ(plane.at(3, 0), numbered(3, 0));
    EXPECT_EQ(plane.at(0, 2), numbered(0, 2));
    EXPECT_EQ(plane.at(3, 2), numbered(3, 2));
}

TEST_F(NumberedPlane, RowsHoldTheSamplesOfOneRowLeftToRight) {
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x) {
            // Equal addresses show that each row is stored contiguously from row(y).
            EXPECT_EQ(plane.row(y) + x, &plane.at(x, y)) << x << "," << y;
            EXPECT_EQ(plane.row(y)[x], numbered(x, y));
        }
    const Plane& constPlane = plane;
    EXPECT_EQ(constPlane.row(2), plane.row(2));
}

TEST_F(NumberedPlane, GrowingKeepsSamplesInPlaceAndZeroFillsNewOnes) {
    plane.resize(6, 5);
    ASSERT_EQ(plane.width(), 6);
    ASSERT_EQ(plane.height(), 5);
    for (std::int64_t y = 0; y < 5; ++y)
        for (std::int64_t x = 0; x < 6; ++x) {
            const float expected = (x < 4 && y < 3) ? numbered(x, y) : 0.0f;
            EXPECT_EQ(plane.at(x, y), expected) << x << "," << y;
        }
}

TEST_F(NumberedPlane, ShrinkingKeepsTheTopLeftPart) {
    plane.resize(2, 2);
    ASSERT_EQ(plane.width(), 2);
    ASSERT_EQ(plane.height(), 2);
    for (std::int64_t y = 0; y < 2; ++y)
        for (std::int64_t x = 0; x < 2; ++x)
            EXPECT_EQ(plane.at(x, y), numbered(x, y));
    EXPECT_THROW(plane.at(2, 0), DynArrayOutOfRange);
}

TEST_F(NumberedPlane, NarrowerButTallerMovesEveryRowToItsNewPlace) {
    // With width 3, row 1 starts at flat offset 3, which held the old (3, 0) = 4. The new (0, 1)
    // must still hold 11, so every row has to move.
    plane.resize(3, 4);
    for (std::int64_t y = 0; y < 4; ++y)
        for (std::int64_t x = 0; x < 3; ++x) {
            const float expected = y < 3 ? numbered(x, y) : 0.0f;
            EXPECT_EQ(plane.at(x, y), expected) << x << "," << y;
        }
}

TEST_F(NumberedPlane, ResizingToNothingAndBackLeavesZeros) {
    // A zero width drops all samples, so growing back to 4 x 3 gives zeros and not the old values.
    plane.resize(0, 3);
    EXPECT_THROW(plane.at(0, 0), DynArrayOutOfRange);
    plane.resize(4, 3);
    for (std::int64_t y = 0; y < 3; ++y)
        for (std::int64_t x = 0; x < 4; ++x)
            EXPECT_EQ(plane.at(x, y), 0.0f);
}

TEST_F(NumberedPlane, SizeBeyondTheLimitsIsRefusedAndChangesNothing) {
    EXPECT_THROW(plane.resize(-1, 3), FringelError);
    // 1 << 20 squared is 2^40 samples, and this size is refused.
    EXPECT_THROW(plane.resize(1 << 20, 1 << 20), FringelError);
    EXPECT_THROW(Plane(4, -2), FringelError);
    // After the failed resize calls, the size and the samples are unchanged.
    ASSERT_EQ(plane.width(), 4);
    ASSERT_EQ(plane.height(), 3);
    EXPECT_EQ(plane.at(3, 2), numbered(3, 2));
}

// `Plane p = constPlane;` does not compile: it would write through into the const original.
static_assert(!std::is_copy_constructible_v<Plane>);
static_assert(!std::is_copy_assignable_v<Plane>);

TEST_F(NumberedPlane, ASharedPlaneWritesThroughAndACopyDoesNot) {
    const Plane& original = plane;
    // share() works even from a const reference, and the result writes through to the original
    // samples.
    Plane shared = original.share();
    EXPECT_TRUE(shared.sharesWith(plane));
    shared.at(1, 1) = -5;
    EXPECT_EQ(plane.at(1, 1), -5);

    // The copy is taken after the -5 write, so it carries that value but none of the later writes.
    Plane own = original.copy();
    EXPECT_FALSE(own.sharesWith(plane));
    own.at(2, 2) = -7;
    EXPECT_EQ(plane.at(2, 2), numbered(2, 2));
    EXPECT_EQ(own.at(1, 1), -5);
    ASSERT_EQ(own.width(), 4);
    ASSERT_EQ(own.height(), 3);
}

TEST_F(NumberedPlane, ResizingASharedPlaneLeavesTheOriginal) {
    Plane copy = plane.share();
    // The resize detaches the copy, so the later write of -1 stays out of the original.
    copy.resize(5, 3);
    copy.at(0, 0) = -1;
    EXPECT_FALSE(copy.sharesWith(plane));
    ASSERT_EQ(plane.width(), 4);
    EXPECT_EQ(plane.at(0, 0), numbered(0, 0));
    // The copy kept the old (3, 2) = 24 when it grew to width 5.
    EXPECT_EQ(copy.at(3, 2), numbered(3, 2));
}

TEST(Planes, LayersOfChannelsAreCheckedAtEveryLevel) {
    Planes planes(2);
    // Only planes[1] gets inner entries, and these start as empty planes, so planes[0] has none
    // and planes[1][0] is 0 x 0.
    planes[1].setLength(3);
    planes[1][2] = Plane(2, 2);
    planes[1][2].at(1, 1) = 4.5f;
    EXPECT_EQ(planes[1][2].at(1, 1), 4.5f);
    // Each level checks on its own: the outer index 2, the inner indices of planes[0] and
    // planes[1], and the empty plane's samples.
    EXPECT_THROW(planes[2], DynArrayOutOfRange);
    EXPECT_THROW(planes[0][0], DynArrayOutOfRange);
    EXPECT_THROW(planes[1][3], DynArrayOutOfRange);
    EXPECT_THROW(planes[1][0].at(0, 0), DynArrayOutOfRange);
}

} // namespace
} // namespace fringel
