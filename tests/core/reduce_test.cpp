/*
 * Checks reduceByBlocks against a plain per-byte loop that averages each factor-by-factor block of
 * a random Gray8 or Bgr24 picture, including the narrower blocks at the right and bottom edges. A
 * second test covers factors of one and zero, a 32-bit source that comes out as 24-bit, and a
 * uniform picture that keeps its value.
 */
#include "image/reduce.h"

#include <gtest/gtest.h>
#include <random>

using namespace fringel;

namespace {

// The plain reference: every output byte the rounded mean of its block's bytes.
Bitmap referenceReduce(const Bitmap& source, int factor) {
    const int channels = source.format() == PixelFormat::Gray8 ? 1 : 3;
    // Output size rounds up: 7 by 5 at factor 2 gives 4 by 3, with a last column and row of
    // one-pixel-wide blocks.
    const int w = (source.width() + factor - 1) / factor;
    const int h = (source.height() + factor - 1) / factor;
    Bitmap out(w, h, source.format());
    for (int oy = 0; oy < h; ++oy)
        for (int ox = 0; ox < w; ++ox)
            for (int c = 0; c < channels; ++c) {
                unsigned sum = 0, count = 0;
                for (int y = oy * factor; y < std::min((oy + 1) * factor, source.height()); ++y)
                    for (int x = ox * factor; x < std::min((ox + 1) * factor, source.width());
                         ++x) {
                        sum += source.row(y)[x * channels + c];
                        ++count;
                    }
                // Adding half the count rounds half up: bytes 1 and 2 give (3 + 1) / 2 = 2.
                out.row(oy)[ox * channels + c] =
                    static_cast<std::uint8_t>((sum + count / 2) / count);
            }
    return out;
}

Bitmap randomPicture(int w, int h, PixelFormat format, unsigned seed) {
    Bitmap b(w, h, format);
    std::mt19937 random(seed);
    // Only the pixel bytes of each row are filled, never any row padding.
    const int bytes = w * (format == PixelFormat::Gray8 ? 1 : 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < bytes; ++x)
            b.row(y)[x] = static_cast<std::uint8_t>(random());
    return b;
}

} // namespace

TEST(ReduceByBlocks, MatchesThePlainLoopForEverySizeFactorAndFormat) {
    struct Case {
        int w, h, factor;
    };
    for (const PixelFormat format : {PixelFormat::Gray8, PixelFormat::Bgr24})
        for (const Case c :
             {Case{1, 1, 2}, Case{7, 5, 2}, Case{64, 48, 4}, Case{101, 67, 5}, Case{300, 200, 7},
              Case{13, 1, 3}, Case{10, 10, 64}, Case{1200, 800, 4}}) {
            // The seed comes from width and factor, so each case has its own picture.
            const Bitmap source = randomPicture(c.w, c.h, format, c.w * 31u + c.factor);
            EXPECT_EQ(reduceByBlocks(source, c.factor), referenceReduce(source, c.factor))
                << c.w << "x" << c.h << " / " << c.factor;
        }
}

TEST(ReduceByBlocks, AFactorOfOneCopiesAndOtherFormatsBecomeTwentyFourBits) {
    const Bitmap source = randomPicture(9, 4, PixelFormat::Bgr24, 3);
    EXPECT_EQ(reduceByBlocks(source, 1), source);
    // A factor of zero also gives an unchanged copy.
    EXPECT_EQ(reduceByBlocks(source, 0), source);
    const Bitmap wide(8, 8, PixelFormat::Bgra32);
    const Bitmap reduced = reduceByBlocks(wide, 2);
    EXPECT_EQ(reduced.format(), PixelFormat::Bgr24);
    EXPECT_EQ(reduced.width(), 4);
    // A flat block stays flat; a uniform picture keeps its value exactly.
    Bitmap flat(6, 6, PixelFormat::Gray8);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            flat.row(y)[x] = 200;
    const Bitmap flatReduced = reduceByBlocks(flat, 4);
    // 6 at factor 4 rounds up to 2; the bottom-right block is only 2 by 2 yet still averages 200.
    EXPECT_EQ(flatReduced.width(), 2);
    EXPECT_EQ(flatReduced.row(1)[1], 200);
}
