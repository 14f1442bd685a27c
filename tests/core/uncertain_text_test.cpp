#include "base/uncertain_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace fringel {
namespace {

struct RoundingCase {
    double value;
    double sigma;
    const char* valueText;
    const char* sigmaText;
};

// The rule: the sigma to two significant digits, the value to the sigma's last digit, halves
// away from zero, no sign on a rounded zero, the comma on screen.
TEST(FormatValueSigma, RoundsTheValueToTheSigmasTwoSignificantDigits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const RoundingCase cases[] = {
        {0.09157624841, 0.0149, "0,092", "0,015"}, // the read-out of a merged layer
        {3530.8681640625, 59.2, "3531", "59"},     // an energy
        {3530.8681640625, 0.000123, "3530,86816", "0,00012"},
        {123456, 2345, "123500", "2300"},
        {-0.5, 0.25, "-0,50", "0,25"},
        {0.125, 0.125, "0,13", "0,13"},          // exact halves go up, as by hand
        {1.05, 0.1, "1,05", "0,10"},             // the sigma's trailing zero is a digit
        {2.5, 99.7, "0", "100"},                 // 99.7 is 1.0E2: the value to the tens
        {7.2, 9.96, "7", "10"},                  // 9.96 is 10 (two digits: 1.0E1)
        {0.0004, 0.3, "0,00", "0,30"},           // a value below its sigma
        {-0.0004, 0.3, "0,00", "0,30"},          // no "-0,00"
        {12.5, 1, "12,5", "1,0"},                // one: two digits are 1,0
        {5e-11, 2.5e-12, "5,00E-11", "2,5E-12"}, // too many decimals: a mantissa
        {12345678, 250, "1,234568E7", "250"},    // too many digits before the separator
        {-0.0, 0.5, "0,00", "0,50"},
        {1.5, 0, "1,5", "0"}, // no sigma: six digits
        {1.0 / 3, 0, "0,333333", "0"},
        {1.0 / 3, nan, "0,333333", "NAN"},
        {1.0 / 3, -1, "0,333333", "-1"},
        {nan, 0.1, "NAN", "0,1"},
        {inf, 0.1, "INF", "0,1"},
    };
    for (const RoundingCase& c : cases) {
        const ValueWithSigma texts = formatValueSigma(c.value, c.sigma);
        EXPECT_EQ(texts.value, c.valueText) << c.value << " +- " << c.sigma;
        EXPECT_EQ(texts.sigma, c.sigmaText) << c.value << " +- " << c.sigma;
    }
}

TEST(FormatValueSigma, FilesTakeAPointAndTheSignJoinsBoth) {
    EXPECT_EQ(formatValueSigma(0.09157624841, 0.0149, '.').value, "0.092");
    EXPECT_EQ(formatPlusMinus(0.09157624841, 0.0149), "0,092 \u00b1 0,015");
}

TEST(FormatMeasured, KeepsSixSignificantDigits) {
    EXPECT_EQ(formatMeasured(3530.8681640625), "3530,87");
    EXPECT_EQ(formatMeasured(0.0333333350), "0,0333333");
    EXPECT_EQ(formatMeasured(2e20), "2E20");
    EXPECT_EQ(formatMeasured(1234567, '.'), "1.23457E6");
}

} // namespace
} // namespace fringel
