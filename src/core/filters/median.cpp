/*
 * Runs the median filter on a 24-bit bitmap and builds the apply and preview pictures from it.
 * medianFilter reads one channel through a strided view, has medianAllRows write into a fresh
 * picture while runWithEvents polls a shared row counter for the progress bar, then swaps that
 * picture in. applyMedian and previewMedian first copy the whole exposure, or a centred region of
 * it, into a 24-bit picture, so the filter's format check passes.
 */
#include "filters/median.h"

#include "base/background.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/number_text.h"
#include "base/progress.h"
#include "document/render.h"
#include "filters/filter_texts.h"
#include "filters/median_kernel.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace fringel {

void medianFilter(Host& host, int radius, ColorOrder colorOrder, Bitmap& bitmap) {
    // Checked before the clock starts or anything is allocated, so a refused bitmap is left
    // untouched.
    if (bitmap.format() != PixelFormat::Bgr24)
        throw FringelError("The median filter needs a 24-bit picture");
    const auto started = startClock();
    const std::int32_t width = bitmap.width();
    const std::int32_t height = bitmap.height();
    radius = std::max(radius, 0);
    {
        // The block closes the progress bar's scope before the time is logged.
        PixelProgress progress(host, std::int64_t{width} * height);
        const std::optional<int> channel = channelByte(colorOrder);
        // Without a channel, or for a 0-wide or 0-high bitmap, nothing is filtered, yet the time
        // line below is still logged.
        if (channel && width > 0 && height > 0) {
            // Every window must see unfiltered values, so the result goes to a second picture
            // that then replaces the input.
            Bitmap output(width, height, PixelFormat::Bgr24);
            // Written by the worker rows and read by the progress callback; a relaxed load is
            // enough for a bar that only needs an approximate count.
            std::atomic<std::int64_t> rowsDone{0};
            const ByteChannelIn in{bitmap.bits() + *channel, bitmap.stride(), 3};
            const ByteChannelOut out{output.bits(), output.stride(), 3};
            runWithEvents(
                host, [&] { medianAllRows(in, width, height, radius, out, &rowsDone); },
                [&] { progress.update(rowsDone.load(std::memory_order_relaxed) * width); });
            // The input is replaced only after every row has finished.
            bitmap = std::move(output);
        }
    }
    host.log(kMedianTimeLine + formatGeneral(elapsedSeconds(started)) + " s");
}

Bitmap applyMedian(Host& host, const Bitmap& exposure, int radius, ColorOrder colorOrder) {
    Bitmap picture(exposure.width(), exposure.height(), PixelFormat::Bgr24);
    copyRegion(host, 0, 0, exposure.width(), exposure.height(), exposure, picture);
    medianFilter(host, radius, colorOrder, picture);
    return picture;
}

PixelRect previewRegion(std::int32_t exposureWidth, std::int32_t exposureHeight,
                        std::int32_t previewWidth, std::int32_t previewHeight) {
    PixelRect region;
    // For a 1000 x 800 exposure and a 200 x 200 preview the region is 400..600 by 300..500; an
    // exposure 150 wide gives left 0 and right 150, and an odd preview width 201 gives a region
    // only 200 wide.
    region.left = std::max(0, exposureWidth / 2 - previewWidth / 2);
    region.top = std::max(0, exposureHeight / 2 - previewHeight / 2);
    region.right = std::min(exposureWidth, exposureWidth / 2 + previewWidth / 2);
    region.bottom = std::min(exposureHeight, exposureHeight / 2 + previewHeight / 2);
    return region;
}

Bitmap previewMedian(Host& host, const Bitmap& exposure, int radius, ColorOrder colorOrder,
                     std::int32_t previewWidth, std::int32_t previewHeight) {
    const PixelRect region =
        previewRegion(exposure.width(), exposure.height(), previewWidth, previewHeight);
    // May be smaller than the preview when the exposure is.
    Bitmap part(region.right - region.left, region.bottom - region.top, PixelFormat::Bgr24);
    copyRegion(host, region.left, region.top, region.right, region.bottom, exposure, part);
    medianFilter(host, radius, colorOrder, part);

    // Starts as zero bytes, so whatever the region does not cover stays black.
    Bitmap preview(previewWidth, previewHeight, PixelFormat::Bgr24);
    const std::int32_t rows = std::min(part.height(), previewHeight);
    // Only the overlapping pixels' bytes are copied, never a row's padding.
    const std::size_t bytes = static_cast<std::size_t>(std::min(part.width(), previewWidth)) * 3;
    for (std::int32_t y = 0; y < rows; ++y)
        std::memcpy(preview.row(y), part.row(y), bytes);
    return preview;
}

} // namespace fringel
