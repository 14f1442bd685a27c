/*
 * Averages a bitmap over blocks. reduceByBlocks settles the pixel format, sizes the output by
 * rounding up the division, and hands bands of output rows to parallelRows. For each output row,
 * reduceRows adds up the samples of its source rows, then divides each block by the number of
 * pixels it really holds. Every call of reduceRows keeps its own sums and writes only its own
 * output rows, so the bands share nothing but the source, which they only read.
 */
#include "image/reduce.h"

#include "base/parallel.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fringel {

namespace {

// Output rows [begin, end) of `out`: the block sums of `channels` interleaved bytes, row by row
// of the source, then the rounded means.
void reduceRows(const Bitmap& source, Bitmap& out, int factor, int channels, std::int64_t begin,
                std::int64_t end) {
    const std::int64_t width = source.width();
    const std::int64_t height = source.height();
    const std::int64_t outWidth = out.width();
    // One running sum per output column and channel, cleared and reused for each output row of the
    // band.
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(outWidth * channels));
    for (std::int64_t oy = begin; oy < end; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const std::int64_t top = oy * factor;
        // The last block row can be shorter: with height 10 and factor 4, output row 2 covers
        // source rows 8 and 9.
        const std::int64_t bottom = std::min(top + factor, height);
        for (std::int64_t y = top; y < bottom; ++y) {
            const std::uint8_t* row = source.row(static_cast<std::int32_t>(y));
            for (std::int64_t ox = 0; ox < outWidth; ++ox) {
                const std::int64_t left = ox * factor;
                const std::int64_t right = std::min(left + factor, width);
                std::uint32_t* sum = &sums[static_cast<std::size_t>(ox * channels)];
                for (std::int64_t x = left; x < right; ++x)
                    for (int c = 0; c < channels; ++c)
                        sum[c] += row[x * channels + c];
            }
        }
        std::uint8_t* target = out.row(static_cast<std::int32_t>(oy));
        const std::int64_t rows = bottom - top;
        for (std::int64_t ox = 0; ox < outWidth; ++ox) {
            // The block's actual width: with width 10 and factor 4, column 2 gives min(12, 10) - 8
            // = 2, so the count is rows × 2.
            const std::int64_t columns = std::min((ox + 1) * factor, width) - ox * factor;
            const std::uint32_t count = static_cast<std::uint32_t>(rows * columns);
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t sum = sums[static_cast<std::size_t>(ox * channels + c)];
                // Adding count / 2 rounds halves up: a sum of 5 over 2 pixels gives (5 + 1) / 2 =
                // 3.
                target[ox * channels + c] = static_cast<std::uint8_t>((sum + count / 2) / count);
            }
        }
    }
}

} // namespace

Bitmap reduceByBlocks(const Bitmap& source, int factor) {
    if (source.format() != PixelFormat::Gray8 && source.format() != PixelFormat::Bgr24)
        return reduceByBlocks(toBgr24(source), factor);
    // Returns a copy of the source unchanged.
    if (factor <= 1 || source.isEmpty()) return source;
    const int channels = source.format() == PixelFormat::Gray8 ? 1 : 3;
    const auto outWidth = static_cast<std::int32_t>((source.width() + factor - 1) / factor);
    const auto outHeight = static_cast<std::int32_t>((source.height() + factor - 1) / factor);
    Bitmap out(outWidth, outHeight, source.format());
    // Splits output rows 0 to outHeight into [begin, end) bands, each reduced by one call.
    parallelRows(0, outHeight, 8, [&](std::int64_t begin, std::int64_t end) {
        reduceRows(source, out, factor, channels, begin, end);
    });
    return out;
}

} // namespace fringel
