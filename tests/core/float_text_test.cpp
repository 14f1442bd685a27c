/*
 * Tests the float text helpers against the standard library, bit for bit, so that signed zeros and
 * last-bit rounding show. writeFloatC6 must print exactly what printf's "%g" prints,
 * parseFloatFast must stop where std::from_chars stops and read the same float, and readFloatText
 * must sort text into a value, a number beyond float range, a non-finite word or no number at all.
 * Each is run on hand-picked edge cases, then on hundreds of thousands of random bit patterns,
 * runs of neighbouring floats and random short decimals.
 */
#include "base/float_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

using namespace fringel;

namespace {

// The reference text: widening a float to double is exact, so "%g" rounds the float's own value to
// six significant digits.
std::string viaPrintf(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// writeFloatC6 returns the end of what it wrote, so the string is built from [buf, end) and needs
// no terminator.
std::string viaWriter(float v) {
    char buf[kFloatC6MaxChars];
    return std::string(buf, writeFloatC6(buf, v));
}

// Both readers on the same text: where they stop and what they read, bit for bit, for every
// finite float; texts from_chars finds out of range are checked by their own table below.
void expectSameParse(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    // Both outputs start at -7 rather than 0, so a reader that stores nothing cannot pass for one
    // that read zero.
    float expected = -7.0f;
    const auto res = std::from_chars(first, last, expected);
    if (res.ec == std::errc::result_out_of_range) return;
    float actual = -7.0f;
    const char* end = parseFloatFast(first, last, actual);
    // Every text from_chars refuses ("", "-", "1e-x"?) or reads as inf or nan must make the fast
    // parser return nullptr, since it reads finite values only.
    if (res.ec != std::errc() || !std::isfinite(expected)) {
        EXPECT_EQ(end, nullptr) << text;
        return;
    }
    ASSERT_NE(end, nullptr) << text;
    // The stop must agree too: for "1e" from_chars reads "1" and stops before the bare 'e', so
    // parseFloatFast must also consume one character.
    EXPECT_EQ(end - first, res.ptr - first) << text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(actual), std::bit_cast<std::uint32_t>(expected)) << text;
}

} // namespace

// The values sit on format switches: 0.0001f stays fixed while 1e-05f goes to exponent form,
// 999999.5f rounds up to seven digits and so prints as 1e+06, and 1.5e-45f is the smallest
// subnormal.
TEST(FloatText, WriterMatchesPrintfOnKnownValues) {
    const float values[] = {0.0f,
                            -0.0f,
                            4.0f,
                            107.5f,
                            0.1f,
                            0.0001f,
                            123456.0f,
                            1234567.0f,
                            1e-05f,
                            -2.5f,
                            3.14159274f,
                            999999.5f,
                            9999995.0f,
                            0.000099999f,
                            100000.0f,
                            999999.0f,
                            1e6f,
                            1.5e-45f,
                            1.17549435e-38f,
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(),
                            16777216.0f,
                            0.3f,
                            2.5e-5f};
    for (const float v : values)
        EXPECT_EQ(viaWriter(v), viaPrintf(v)) << viaPrintf(v);
    // 1234567 has decimal exponent 6, not below the default precision 6, so "%g" switches to
    // exponent form.
    EXPECT_EQ(viaWriter(3.14159274f), "3.14159");
    EXPECT_EQ(viaWriter(1234567.0f), "1.23457e+06");
}

TEST(FloatText, WriterMatchesPrintfOnRandomAndNeighbouringFloats) {
    std::mt19937 rng(11);
    for (int i = 0; i < 300000; ++i) {
        // Random 32-bit patterns cover every exponent about equally; patterns with an all-ones
        // exponent are inf or nan and are skipped.
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(viaWriter(v), viaPrintf(v)) << std::bit_cast<std::uint32_t>(v);
    }
    // Runs of consecutive floats cross many six-digit rounding boundaries, half-way cases
    // among them.
    for (const float start : {1.0f, 107.0f, 0.001234f, 98765.4f, 3.0e12f}) {
        float v = start;
        // Each step is the next representable float upward, so every six-digit rounding boundary
        // in the run is met.
        for (int i = 0; i < 60000; ++i, v = std::nextafter(v, 1e30f))
            ASSERT_EQ(viaWriter(v), viaPrintf(v)) << std::bit_cast<std::uint32_t>(v);
    }
}

TEST(FloatText, ParserMatchesFromChars) {
    // Malformed and partial texts are included on purpose: "1e", "1e+", "5.", "2,5" and a 25-digit
    // exponent test where each reader stops.
    for (const char* text : {"0",
                             "-0",
                             "4",
                             "107.5",
                             "0.1",
                             "0.0001",
                             "123456",
                             "1.23457e+06",
                             "1e-05",
                             "-2.5",
                             "3.14159",
                             "5.",
                             ".5",
                             "1e",
                             "1e+",
                             "1e-x",
                             "1E5",
                             "-",
                             "",
                             "inf",
                             "nan",
                             "1e40",
                             "1e-50",
                             "00012.50",
                             "16777217",
                             "16777216",
                             "123456789012345678901234",
                             "0.00000000001",
                             "9.99999e-11",
                             "1.5e10",
                             "2,5",
                             "7e0000000000000000000000001"})
        expectSameParse(text);
    std::mt19937 rng(5);
    char buf[64];
    for (int i = 0; i < 300000; ++i) {
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (!std::isfinite(v)) continue;
        // Odd steps write six digits followed by a comma, even steps nine digits, enough to pin
        // any float, followed by a newline, so the stop before a trailing character is checked
        // with both lengths.
        std::snprintf(buf, sizeof buf, i % 2 ? "%g," : "%.9g\n", static_cast<double>(v));
        expectSameParse(buf);
    }
    // Short decimals of every shape the fast path takes.
    for (int i = 0; i < 200000; ++i) {
        const auto mantissa = rng() % 20000000;
        const int places = static_cast<int>(rng() % 12);
        std::string t = std::to_string(mantissa);
        // The point goes inside the digits only, e.g. 1234567 with 3 places becomes "1234.567";
        // one text in three gets an exponent from -12 to 12.
        if (places > 0 && places < static_cast<int>(t.size()))
            t.insert(t.size() - static_cast<std::size_t>(places), ".");
        if (rng() % 3 == 0) t += "e" + std::to_string(static_cast<int>(rng() % 25) - 12);
        expectSameParse(t);
    }
}

TEST(FloatText, ReadsEveryFiniteFloatTextAndTellsTheOthersApart) {
    using Status = FloatTextStatus;
    struct Case {
        const char* text;
        Status status;
        std::size_t length; // of the number text
    };
    // A 0 with 60 zeros after the point and then a 1, far below the smallest subnormal: it must
    // read as a value of 0, consuming all 63 characters, and not count as beyond range.
    const std::string manyZeros = "0." + std::string(60, '0') + "1";
    const Case cases[] = {
        {"3.4028235e38,", Status::kValue, 12}, // the largest float, as usually written
        {"-3.4028235e38", Status::kValue, 13},
        {"3.40282347e+38", Status::kValue, 14},
        {"340282356779733661637539395458142568447", Status::kValue, 39}, // just below the edge
        {"1.17549435e-38", Status::kValue, 14}, // the smallest normal float
        {"1.4e-45", Status::kValue, 7},         // the smallest subnormal
        {"1e-45", Status::kValue, 5},
        {"-2.8e-45", Status::kValue, 8},
        {"1e-40", Status::kValue, 5},
        {"7.1e-46", Status::kValue, 7}, // above half the smallest subnormal: rounds up to it
        {"7e-46", Status::kValue, 5},   // below half of it: 0
        {"1e-50,", Status::kValue, 5},
        {"-1e-50", Status::kValue, 6},
        {"1e-99999999", Status::kValue, 11},
        {manyZeros.c_str(), Status::kValue, manyZeros.size()},
        {"3.4028236e38", Status::kBeyondRange, 12},
        {"3.5e38,", Status::kBeyondRange, 6},
        {"-3.5e38", Status::kBeyondRange, 7},
        {"1e400", Status::kBeyondRange, 5},
        {"123456789012345678901234567890123456789012", Status::kBeyondRange, 42},
        {"0.00001e99999", Status::kBeyondRange, 13},
        {"inf,", Status::kNotFinite, 3},
        {"-INF", Status::kNotFinite, 4},
        {"Infinity", Status::kNotFinite, 8},
        {"-infinity", Status::kNotFinite, 9},
        {"nan", Status::kNotFinite, 3},
        {"NaN(1)", Status::kNotFinite, 6},
        {"-nan", Status::kNotFinite, 4},
        {"x", Status::kNone, 0},
        {"", Status::kNone, 0},
        {"-", Status::kNone, 0},
        {"+1", Status::kNone, 0}, // a plus sign is the caller's to skip
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        float value = -7.0f;
        const FloatTextRead read = readFloatText(text.data(), text.data() + text.size(), value);
        EXPECT_EQ(read.status, c.status) << text;
        // With no number, the end is null and the value is not checked.
        if (c.status == Status::kNone) {
            EXPECT_EQ(read.end, nullptr) << text;
            continue;
        }
        EXPECT_EQ(read.end - text.data(), static_cast<std::ptrdiff_t>(c.length)) << text;
        // Values as strtod rounds them to float (C locale); everything else reads 0.
        const float expected = c.status == Status::kValue
                                   ? static_cast<float>(std::strtof(text.c_str(), nullptr))
                                   : 0.0f;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(expected))
            << text;
        // The fast parser must accept exactly the kValue texts and stop at the same place; the
        // others give nullptr.
        const char* fast = parseFloatFast(text.data(), text.data() + text.size(), value);
        EXPECT_EQ(fast, c.status == Status::kValue ? read.end : nullptr) << text;
    }
}
