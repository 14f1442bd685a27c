/*
 * Tests the bounds-checked array and the allocator for large buffers. Every out-of-range access,
 * through a mutable or a const reference, must raise an exception that carries the index and the
 * length. New elements start at zero, and resizing keeps the prefix that fits. `share()` aliases
 * storage until that array's own `setLength` gives it outer storage of its own, while `copy()`
 * duplicates everything, inner arrays included. The last test requires that an allocation too
 * large to satisfy becomes an error naming its byte count.
 */
#include "base/dynamic_array.h"
#include "base/errors.h"
#include "base/large_buffer_allocator.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <utility>

namespace fringel {
namespace {

// Runs `access` and returns the DynArrayOutOfRange it must raise.
template <typename F> DynArrayOutOfRange outOfRange(F access) {
    try {
        access();
    } catch (const DynArrayOutOfRange& e) {
        return e;
    }
    // The helper must return a value, so it records the failure without leaving the test and hands
    // back a sentinel of -999, which no case uses; the caller's comparisons then fail as well.
    ADD_FAILURE() << "no DynArrayOutOfRange raised";
    return DynArrayOutOfRange(-999, -999);
}

// One out-of-range probe: the array's length and the index tried on it.
struct BadIndexCase {
    std::int64_t length;
    std::int64_t index;
};

class DynamicArrayBadIndex : public ::testing::TestWithParam<BadIndexCase> {};

TEST_P(DynamicArrayBadIndex, RaisesWithIndexAndLength) {
    const std::int64_t length = GetParam().length;
    const std::int64_t index = GetParam().index;
    DynamicArray<int> a(length);
    const DynamicArray<int>& ca = a;

    // The message must contain the index and the text "length N", so both can be read from a log
    // without the exception object.
    const DynArrayOutOfRange e = outOfRange([&] { a[index] = 1; });
    EXPECT_EQ(e.index(), index);
    EXPECT_EQ(e.length(), length);
    const std::string what = e.what();
    EXPECT_NE(what.find(std::to_string(index)), std::string::npos) << what;
    EXPECT_NE(what.find("length " + std::to_string(length)), std::string::npos) << what;

    // The const subscript is a separate overload, so it is probed separately; a failed access must
    // also leave the length as it was.
    const DynArrayOutOfRange ce = outOfRange([&] { (void)ca[index]; });
    EXPECT_EQ(ce.index(), index);
    EXPECT_EQ(ce.length(), length);
    EXPECT_EQ(a.length(), length);
}

// The cases cover one below zero, exactly at the length, past it, any index into an empty array,
// and the most negative index an int64 holds.
INSTANTIATE_TEST_SUITE_P(Indices, DynamicArrayBadIndex,
                         ::testing::Values(BadIndexCase{5, -1}, BadIndexCase{5, 5},
                                           BadIndexCase{5, 6}, BadIndexCase{0, 0},
                                           BadIndexCase{0, -1}, BadIndexCase{1, 1},
                                           BadIndexCase{3, INT64_MIN}));

TEST(DynamicArray, DefaultIsEmptyAndFirstAndLastIndicesWork) {
    DynamicArray<int> empty;
    EXPECT_EQ(empty.length(), 0);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.begin(), empty.end());

    DynamicArray<int> a(4);
    a[0] = 10;
    a[3] = 13;
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a[3], 13);
}

TEST(DynamicArray, NewElementsAreZero) {
    DynamicArray<double> a(6);
    for (double v : a)
        EXPECT_EQ(v, 0.0);
}

// An array is never copied by accident: a copy that shares and one that does not are spelled
// out, and only the shared one is written through.
static_assert(!std::is_copy_constructible_v<DynamicArray<int>>);
static_assert(!std::is_copy_assignable_v<DynamicArray<int>>);
// Moving must not throw, because moving is the only way to transfer an array that cannot be
// copied.
static_assert(std::is_nothrow_move_constructible_v<DynamicArray<int>>);

TEST(DynamicArray, ShareWritesThroughAndCopyDoesNot) {
    DynamicArray<int> a(3);
    DynamicArray<int> shared = a.share();
    shared[1] = 42;
    EXPECT_EQ(a[1], 42);
    EXPECT_TRUE(a.sharesWith(shared));

    DynamicArray<int> own = a.copy();
    own[2] = 7;
    EXPECT_EQ(a[2], 0);
    EXPECT_EQ(own[1], 42);
    EXPECT_FALSE(own.sharesWith(a));
    // Copying an empty array gives an empty array, not an error.
    EXPECT_TRUE(DynamicArray<int>().copy().empty());
}

TEST(DynamicArrayNested, ACopyCopiesTheInnerArraysToo) {
    DynamicArray<DynamicArray<int>> a(2);
    a[0].setLength(2);
    DynamicArray<DynamicArray<int>> own = a.copy();
    own[0][1] = 8;
    EXPECT_EQ(a[0][1], 0);
    EXPECT_EQ(own[0].length(), 2);
    EXPECT_TRUE(own[1].empty());
}

TEST(DynamicArray, AMovedFromArrayIsEmpty) {
    DynamicArray<int> a(3);
    a[0] = 5;
    DynamicArray<int> b = std::move(a);
    EXPECT_EQ(b[0], 5);
    EXPECT_TRUE(a.empty()); // NOLINT(bugprone-use-after-move): the state a move leaves
}

TEST(DynamicArray, SetLengthKeepsTheFittingPrefixAndZeroFillsTheRest) {
    DynamicArray<int> a(4);
    for (int i = 0; i < 4; ++i)
        a[i] = i + 1;

    a.setLength(2);
    ASSERT_EQ(a.length(), 2);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 2);

    // Growing again must not bring back the values cut off before.
    a.setLength(5);
    ASSERT_EQ(a.length(), 5);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 2);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(a[i], 0) << "element " << i;

    // Once shrunk to zero, index 0 is out of range like any other.
    a.setLength(0);
    EXPECT_TRUE(a.empty());
    EXPECT_THROW(a[0], DynArrayOutOfRange);
}

TEST(DynamicArray, NegativeLengthIsRefusedAndChangesNothing) {
    DynamicArray<int> a(2);
    a[1] = 9;
    // A refused length leaves both the length and the stored values untouched; a negative length
    // in the constructor is refused the same way.
    EXPECT_THROW(a.setLength(-1), DynArrayOutOfRange);
    ASSERT_EQ(a.length(), 2);
    EXPECT_EQ(a[1], 9);
    EXPECT_THROW(DynamicArray<int>(-3), DynArrayOutOfRange);
}

// Resizing one copy gives it storage of its own; the other copy keeps its length and values.
class SharedCopies : public ::testing::Test {
protected:
    void SetUp() override {
        original.setLength(4);
        for (int i = 0; i < 4; ++i)
            original[i] = 10 * (i + 1);
        // Each test starts from two arrays that share storage holding 10, 20, 30, 40.
        copy = original.share();
    }
    void expectOriginalUntouched() {
        ASSERT_EQ(original.length(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(original[i], 10 * (i + 1));
    }
    DynamicArray<int> original;
    DynamicArray<int> copy;
};

TEST_F(SharedCopies, GrowingACopyDetachesIt) {
    // Growing to 6 keeps 10..40 and zero-fills indices 4 and 5; the write to index 0 that follows
    // must not reach the original.
    copy.setLength(6);
    ASSERT_EQ(copy.length(), 6);
    EXPECT_EQ(copy[3], 40);
    EXPECT_EQ(copy[4], 0);
    EXPECT_EQ(copy[5], 0);
    copy[0] = -1;
    expectOriginalUntouched();
    EXPECT_FALSE(copy.sharesWith(original));
}

TEST_F(SharedCopies, ShrinkingACopyDetachesIt) {
    copy.setLength(2);
    copy[0] = -1;
    EXPECT_EQ(copy[1], 20);
    expectOriginalUntouched();
}

TEST_F(SharedCopies, SameLengthDetachesToo) {
    // Even a call that does not change the length detaches, so any `setLength` is enough to give a
    // copy private storage.
    copy.setLength(4);
    copy[2] = -1;
    expectOriginalUntouched();
}

TEST_F(SharedCopies, EmptyingACopyLeavesTheOther) {
    copy.setLength(0);
    EXPECT_TRUE(copy.empty());
    expectOriginalUntouched();
}

TEST_F(SharedCopies, ResizingTheOriginalLeavesTheCopy) {
    // Detaching works from either side: the original shrinks to 1 while the copy keeps all 4
    // values.
    original.setLength(1);
    ASSERT_EQ(copy.length(), 4);
    EXPECT_EQ(copy[3], 40);
}

TEST(DynamicArrayNested, NewInnerArraysAreEmptyAndCheckedByTheirOwnLength) {
    DynamicArray<DynamicArray<float>> outer(3);
    for (const auto& inner : outer)
        EXPECT_TRUE(inner.empty());

    outer[1].setLength(2);
    outer[1][1] = 2.5f;
    EXPECT_EQ(outer[1][1], 2.5f);

    // Each inner index is checked against the inner array's own length (2), not the outer length
    // (3).
    const DynArrayOutOfRange e = outOfRange([&] { (void)outer[1][2]; });
    EXPECT_EQ(e.index(), 2);
    EXPECT_EQ(e.length(), 2);
    const DynArrayOutOfRange emptyInner = outOfRange([&] { (void)outer[0][0]; });
    EXPECT_EQ(emptyInner.length(), 0);
    const DynArrayOutOfRange outerMiss = outOfRange([&] { (void)outer[3]; });
    EXPECT_EQ(outerMiss.index(), 3);
    EXPECT_EQ(outerMiss.length(), 3);
}

TEST(DynamicArrayNested, GrowingTheOuterArrayKeepsTheInnerArrays) {
    DynamicArray<DynamicArray<int>> outer(1);
    outer[0].setLength(3);
    outer[0][2] = 5;
    // Growing the outer array carries the existing inner arrays over intact and adds empty ones.
    outer.setLength(3);
    ASSERT_EQ(outer[0].length(), 3);
    EXPECT_EQ(outer[0][2], 5);
    EXPECT_TRUE(outer[1].empty());
    EXPECT_TRUE(outer[2].empty());
}

TEST(DynamicArrayNested, ASharedOuterArrayResizedStillSharesTheInnerArrays) {
    DynamicArray<DynamicArray<int>> a(2);
    a[0].setLength(2);
    DynamicArray<DynamicArray<int>> b = a.share();
    b.setLength(3); // b now has an outer array of its own
    b[0][1] = 8;    // but its first inner array is still the one a holds
    EXPECT_EQ(a[0][1], 8);
    EXPECT_EQ(a.length(), 2);
}

} // namespace
} // namespace fringel

// Huge requests must come back as a null pointer under AddressSanitizer too, so the allocator
// can say what it could not get.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace fringel {
namespace {

TEST(LargeBufferAllocator, MemoryThatCannotBeHadIsAnErrorNamingTheSize) {
    LargeBufferAllocator<float> allocator;
    // 2^46 floats are 2^48 bytes, which is 281,474,976,710,656 bytes. The message shows this as
    // 281 TB, so it counts in powers of 1000.
    const std::size_t values = std::size_t{1} << 46; // 256 TB
    try {
        allocator.allocate(values);
        FAIL() << "allocated 256 TB";
    } catch (const OutOfMemoryError& e) {
        EXPECT_EQ(e.bytes(), values * sizeof(float));
        EXPECT_STREQ(e.what(), "Not enough memory for a picture or layer: it needs 281 TB");
    }
    // Small sizes stay in bytes, and the caller's noun fills the "for x" slot.
    const OutOfMemoryError small(900, "x");
    EXPECT_STREQ(small.what(), "Not enough memory for x: it needs 900 bytes");
}

} // namespace
} // namespace fringel
