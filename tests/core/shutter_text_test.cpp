/*
 * Checks that shutterTimeText writes times as whole seconds, as 1/n fractions, or with a decimal
 * comma, and gives empty text for zero, negative or infinite input.
 */
#include "base/shutter_text.h"
#include "document/image_document.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace fringel {
namespace {

TEST(ShutterTimeText, WritesTimesAsAPhotographerDoes) {
    // Each case pairs seconds with the expected text; 1/2.5 is no 1/n fraction, so it reads as the
    // decimal 0,4 s.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {30, "30 s"},
        {1, "1 s"},
        {0.5, "1/2 s"},
        {1.0 / 125, "1/125 s"},
        {1.0 / 8000, "1/8000 s"},
        {0.3, "0,3 s"},
        {2.5, "2,5 s"},
        {1.0 / 2.5, "0,4 s"},
        {0.0, ""},
        {-1, ""},
        {std::numeric_limits<double>::infinity(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shutterTimeText(c.seconds), c.text) << c.seconds;
}

// The shutter table holds factors 1/t in float32: every entry reads as its nominal time.
TEST(ShutterTimeText, EveryEntryOfTheShutterTableReadsAsItsNominalTime) {
    const char* nominal[ImageDocument::kExposureTimeCount] = {
        "30 s",    "15 s",     "8 s",      "4 s",      "2 s",     "1 s",     "1/2 s",
        "1/4 s",   "1/8 s",    "1/15 s",   "1/30 s",   "1/60 s",  "1/125 s", "1/250 s",
        "1/500 s", "1/1000 s", "1/2000 s", "1/4000 s", "1/8000 s"};
    // The table holds float32 factors 1/t, so inverting an entry gives a time only near its
    // nominal value.
    for (int i = 0; i < ImageDocument::kExposureTimeCount; ++i)
        EXPECT_EQ(shutterTimeText(1.0 / ImageDocument::exposureTable()[i]), nominal[i]) << i;
}

} // namespace
} // namespace fringel
