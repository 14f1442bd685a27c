/*
 * Turns a document's buffered exposure series into a new layer and a rendered bitmap. connect
 * checks the document, holds it busy and calls connectExposures. That function checks format,
 * sizes, region, channel and shutter table, then dispatches to mergeSingleChannel (gray pictures,
 * or one byte of bgr24) or mergeRGB (bgr24 under RGB order) and frees the buffer. Each merge
 * appends a layer and runs row bands in parallel through forRowBands while the calling thread
 * moves the progress bar. Per-band value ranges are combined in a SharedRange, and the values are
 * then mapped onto 0..255. Band-miss counts land in members that connect reports back.
 */
#include "connect/series_connector.h"

#include "base/background.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/number_text.h"
#include "base/parallel.h"
#include "base/progress.h"
#include "connect/connect_texts.h"
#include "connect/merge_rows.h"
#include "document/render.h"
#include "filters/median.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace fringel {

namespace {

// Where the searches for the smallest value start: far above any value the merges store.
constexpr float kDisplayMinStart = 1000000.0f;
constexpr float kRgbMinStart = 1000.0f;

std::string describe(const Bitmap& b) {
    return std::to_string(b.width()) + " x " + std::to_string(b.height()) + " at " +
           std::to_string(bitsPerPixel(b.format())) + " bits per pixel";
}

// A line that says why the exposures cannot be merged, or nothing when they can.
std::optional<std::string> exposureMismatch(const DynamicArray<BitmapRef>& exposures) {
    // Exposure 0 is read unchecked: connect refuses an empty buffer before connectExposures calls
    // this. Only the first exposure that differs from exposure 0 is reported.
    const Bitmap& first = *exposures[0];
    for (std::int64_t i = 1; i < exposures.length(); ++i) {
        const Bitmap& b = *exposures[i];
        if (b.width() != first.width() || b.height() != first.height() ||
            b.format() != first.format())
            return "Exposure " + std::to_string(i) + " is " + describe(b) + ", exposure 0 is " +
                   describe(first) + ": nothing connected.";
    }
    return std::nullopt;
}

Region readRegion(const ConnectSettings& settings, const Bitmap& first) {
    // settings.trimming is tested as a flag and then called; without it the region is the whole
    // picture.
    if (!settings.trimming) return {0, 0, first.width(), first.height()};
    return settings.trimming();
}

bool regionInside(const Region& r, const Bitmap& first) {
    // The sums are widened to 64 bits so x plus width cannot overflow before the compare. x = 10
    // and width = 100 fit a picture 110 wide exactly.
    return r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 &&
           std::int64_t{r.x} + r.width <= first.width() &&
           std::int64_t{r.y} + r.height <= first.height();
}

} // namespace

std::vector<float> SeriesConnector::exposureFactors(const ImageDocument& document,
                                                    std::int32_t timeIndex) const {
    // One factor per buffered exposure, read from exposureTimes() from timeIndex on. The merges
    // run only after shutterTableRefusal returned an empty line for this count and timeIndex.
    std::vector<float> factors;
    for (std::int64_t i = 0; i < document.bufferBitmaps().length(); ++i)
        factors.push_back(document.exposureTimes()[timeIndex + i]);
    return factors;
}

Refusal SeriesConnector::refuse(std::string line) {
    host_.log(line);
    return Refusal{std::move(line), true};
}

Refusable<ConnectOutcome> SeriesConnector::connect(ImageDocument& document,
                                                   const ConnectSettings& settings) {
    // Both refusals come before BusyScope, so a refused call leaves the busy state and photo mode
    // untouched.
    if (document.busy()) return refuse(busyRefusal("connect again"));
    if (document.bufferBitmaps().empty())
        return refuse("This document holds no exposures to connect: nothing connected.");
    ImageDocument::BusyScope busy(document);
    // Photo mode follows the requested order during the merge and is set again below from the
    // layer actually produced.
    document.setPhotoMode(settings.colorOrder == ColorOrder::Rgb);
    // The plane count from before the merge lets the out-of-memory handler cut the document back
    // to it.
    const std::int64_t layersBefore = document.planes().length();
    try {
        if (std::optional<Refusal> refusal = connectExposures(document, settings))
            return std::move(*refusal);
    } catch (const OutOfMemoryError& e) {
        // No half layer stays behind; the message says what the merge needed.
        document.keepLayers(layersBefore);
        // Rethrown with the same byte count, naming the number of exposures and exposure 0's size.
        const Bitmap& first = *document.bufferBitmaps()[0];
        throw OutOfMemoryError(e.bytes(), "connecting the " +
                                              std::to_string(document.bufferBitmaps().length()) +
                                              " exposures of " + std::to_string(first.width()) +
                                              " x " + std::to_string(first.height()) + " pixels");
    }
    // The merge appended its layer last, so the newest plane index is the merged layer.
    const std::int32_t layer = static_cast<std::int32_t>(document.planes().length() - 1);
    // An 8-bit series merged under "RGB" still gives a single-channel layer.
    const bool photo = document.planes()[layer].length() == 3;
    document.setPhotoMode(photo);
    const Plane& first = document.planes()[layer][0];

    // A bitmap is appended and sized to the merged plane in Bgr24 before renderLayer draws the
    // layer into it.
    document.growByOneLayer();
    Bitmap& bitmap = *document.bitmaps()[document.bitmaps().length() - 1];
    bitmap.reset(first.width(), first.height(), PixelFormat::Bgr24);
    renderLayer(document, layer, 0, 0, bitmap);
    // keepChannels runs only after renderLayer, so a single-channel layer is drawn while it still
    // holds both its linear and display channels; afterwards only channel 0 stays.
    if (!photo) document.keepChannels(layer, 1);
    document.markUnsaved();
    // The miss counts are the members that mergeSingleChannel sets.
    return ConnectOutcome{static_cast<std::int32_t>(document.bitmaps().length() - 1), photo,
                          noSampleAbove_, noSampleBelow_};
}

std::optional<Refusal> SeriesConnector::connectExposures(ImageDocument& document,
                                                         const ConnectSettings& settings) {
    host_.log(kCreatingVariablesLine);
    const ClockStart started = startClock();
    const DynamicArray<BitmapRef>& exposures = document.bufferBitmaps();
    const Bitmap& first = *exposures[0];

    std::optional<Refusal> refusal;
    const PixelFormat format = first.format();
    if (format != PixelFormat::Gray8 && format != PixelFormat::Bgr24) {
        // The old line first, then which file holds which pixels.
        const std::string holder =
            document.fileNames().empty() ? "exposure 0" : document.fileNames().front();
        // The holder is the first file name or, when the document has none, "exposure 0".
        refusal = refuse(std::string(kUnsupportedPixelFormatLine) + " (" + holder + " holds " +
                         pixelFormatName(format) +
                         " pixels; only gray8 and bgr24 pictures can be connected)");
    } else if (const auto mismatch = exposureMismatch(exposures)) {
        refusal = refuse(*mismatch);
    } else {
        // Only a bgr24 series is merged in three channels; a gray8 series under RGB order goes to
        // the single-channel merge.
        const bool rgb = format == PixelFormat::Bgr24 && settings.colorOrder == ColorOrder::Rgb;
        // The three-channel merge always takes the whole picture; a trimming region applies only
        // to single-channel merges.
        const Region region =
            rgb ? Region{0, 0, first.width(), first.height()} : readRegion(settings, first);
        const std::optional<int> channel = channelByte(settings.colorOrder);
        if (!regionInside(region, first)) {
            refusal = refuse("Trimming region (" + std::to_string(region.x) + ", " +
                             std::to_string(region.y) + ", " + std::to_string(region.width) +
                             " x " + std::to_string(region.height) +
                             ") lies outside the exposures (" + std::to_string(first.width()) +
                             " x " + std::to_string(first.height()) + "): nothing connected.");
        } else if (format == PixelFormat::Bgr24 && !rgb && !channel) {
            refusal = refuse("No colour channel chosen: nothing connected.");
        } else if (const std::string past =
                       shutterTableRefusal(exposures.length(), settings.timeIndex);
                   !past.empty()) {
            refusal = refuse(past);
        } else {
            // Gray pictures read every byte (step 1, offset 0). One channel of bgr24 reads every
            // third byte from the offset channelByte gave.
            if (format == PixelFormat::Gray8)
                mergeSingleChannel(document, settings, region, 1, 0, true);
            else if (rgb)
                mergeRGB(document, settings);
            else
                mergeSingleChannel(document, settings, region, 3, *channel, false);
            // The buffer is freed only after a merge; every refusal keeps the exposures.
            document.freeBuffer();
        }
    }
    // Reached on refusals as well as merges, so the time is logged and the bar reset either way.
    host_.log(kConnectingTimeLine + formatGeneral(elapsedSeconds(started)) + " s");
    host_.setProgressPosition(0);
    return refusal;
}

namespace {

// Splits rows 0..rows-1 into bands across the cores. band(begin, end, rowDone) works on one
// band and calls rowDone() after each row; the calling thread meanwhile moves the progress
// bar to progressBase + finished rows x unitsPerRow and lets events run.
template <typename Band>
void forRowBands(Host& host, PixelProgress& progress, std::int64_t rows, std::int64_t progressBase,
                 std::int64_t unitsPerRow, Band band) {
    // A relaxed counter is enough: it only feeds the progress bar and orders no other data.
    std::atomic<std::int64_t> finished{0};
    const auto rowDone = [&finished] { finished.fetch_add(1, std::memory_order_relaxed); };
    runWithEvents(
        host,
        [&] {
            parallelRows(0, rows, 8, [&](std::int64_t b, std::int64_t e) { band(b, e, rowDone); });
        },
        [&] {
            // A row 1000 pixels wide over 3 exposures counts 3000 units, so after 10 rows the bar
            // stands at progressBase + 30000.
            progress.update(progressBase + finished.load(std::memory_order_relaxed) * unitsPerRow);
        });
}

// A value range the bands merge their own ranges into.
class SharedRange {
public:
    explicit SharedRange(ValueRange start) : range_(start) {}
    // Each band merges once at its end, so the lock is taken once per band, not once per pixel.
    void merge(const ValueRange& band) {
        const std::lock_guard lock(lock_);
        range_.merge(band);
    }
    // get() takes no lock; the callers here read it only after forRowBands has returned.
    ValueRange get() const { return range_; }

private:
    std::mutex lock_;
    ValueRange range_;
};

} // namespace

std::string bandMissesLine(std::int64_t above, std::int64_t below) {
    return "No sample inside the band: " + std::to_string(above) +
           " pixels above it (given the lower bound of their shortest exposure), " +
           std::to_string(below) + " below it (left 0)";
}

void SeriesConnector::mergeSingleChannel(ImageDocument& document, const ConnectSettings& settings,
                                         const Region& region, int step, int byteOffset,
                                         bool eightBit) {
    const DynamicArray<BitmapRef>& exposures = document.bufferBitmaps();
    const int n = static_cast<int>(exposures.length());
    // Plane 0 receives the merged linear values; plane 1 receives the display values, which
    // scaleDisplay later maps onto 0..255.
    const std::int32_t layer = document.appendLayer(2, region.width, region.height);
    host_.log(kRelaxLine);
    if (eightBit) {
        // An 8-bit series only logs that the median is unavailable. For bgr24, each buffered
        // exposure is median-filtered in place before merging.
        if (settings.medianInCalculations) host_.log(kEightBitMedianLine);
    } else if (settings.medianInCalculations) {
        for (int i = 0; i < n; ++i)
            medianFilter(host_, settings.medianRadius, settings.colorOrder, *exposures[i]);
    }

    const std::int32_t width = region.width;
    const std::int32_t height = region.height;
    const std::int64_t area = std::int64_t{width} * height;
    // The merge counts n units per pixel (0 to area x n), and scaleDisplay one per pixel from area
    // x (n + 1). The share that calibrateScale's search pass would take is skipped. With area 100
    // and n = 3, the merge ends at 300 and scaling runs from 400 to 500.
    PixelProgress progress(host_, area * (n + 2));
    const SingleMergeTables tables(exposureFactors(document, settings.timeIndex), settings.band.low,
                                   settings.band.top);
    std::vector<const std::uint8_t*> origins;
    for (int i = 0; i < n; ++i)
        origins.push_back(exposures[i]->bits() + std::int64_t{region.x} * step + byteOffset);
    // Exposure 0's stride serves every exposure, all of which were checked to share width, height
    // and format.
    const std::int64_t stride = exposures[0]->stride();
    Plane& linear = document.plane(layer, 0);
    Plane& display = document.plane(layer, 1);

    // The display range is gathered while merging, which saves the scale its search pass.
    SharedRange displayRange(ValueRange(kDisplayMinStart, 0.0f));
    std::mutex missesLock;
    BandMisses misses;
    forRowBands(host_, progress, height, 0, std::int64_t{width} * n,
                [&](std::int64_t begin, std::int64_t end, auto rowDone) {
                    // Scratch rows, row pointers, range and misses belong to the band, so bands
                    // share nothing while merging; only the two merges at the end touch shared
                    // state.
                    std::vector<double> sum(static_cast<std::size_t>(width));
                    std::vector<std::int32_t> count(static_cast<std::size_t>(width));
                    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(n));
                    // The range starts as the shared one does: min far above any value and max 0,
                    // so the top of the range is never below 0.
                    ValueRange band(kDisplayMinStart, 0.0f);
                    BandMisses bandMisses;
                    for (std::int64_t y = begin; y < end; ++y) {
                        for (int i = 0; i < n; ++i)
                            rows[i] = origins[i] + (region.y + y) * stride;
                        const auto row = static_cast<std::int32_t>(y);
                        mergeSingleRow(rows.data(), n, step, width, tables, sum.data(),
                                       count.data(), linear.row(row), display.row(row), band,
                                       bandMisses);
                        rowDone();
                    }
                    displayRange.merge(band);
                    const std::lock_guard hold(missesLock);
                    misses.merge(bandMisses);
                });
    // These members are set only here; connect returns them in ConnectOutcome.
    noSampleAbove_ = misses.above;
    noSampleBelow_ = misses.below;
    if (misses.above > 0 || misses.below > 0) host_.log(bandMissesLine(misses.above, misses.below));
    host_.log(kCalibratingScaleLine);
    scaleDisplay(display, displayRange.get(), progress, area * (n + 1));
}

void SeriesConnector::calibrateScale(Planes& planes, std::int32_t layer, PixelProgress& progress,
                                     std::int64_t progressDone) {
    host_.log(kCalibratingScaleLine);
    // Channel 1 is the display channel, as mergeSingleChannel lays out its layers.
    Plane& display = planes[layer][1];
    const std::int32_t width = display.width();
    SharedRange range(ValueRange(kDisplayMinStart, 0.0f));
    // The search pass adds width units per row from progressDone on; scaleDisplay then continues
    // from progressDone + width x height.
    forRowBands(host_, progress, display.height(), progressDone, width,
                [&](std::int64_t begin, std::int64_t end, auto rowDone) {
                    ValueRange band(kDisplayMinStart, 0.0f);
                    for (std::int64_t y = begin; y < end; ++y) {
                        const float* v = display.row(static_cast<std::int32_t>(y));
                        for (std::int32_t x = 0; x < width; ++x)
                            band.include(v[x]);
                        rowDone();
                    }
                    range.merge(band);
                });
    scaleDisplay(display, range.get(), progress,
                 progressDone + std::int64_t{width} * display.height());
}

void SeriesConnector::scaleDisplay(Plane& display, ValueRange range, PixelProgress& progress,
                                   std::int64_t progressDone) {
    const std::int32_t width = display.width();
    // A display channel that is the same everywhere has no scale; it shows as 0.
    const auto scale = static_cast<float>((static_cast<double>(range.max) - range.min) / 255.0);
    const double min = range.min;
    forRowBands(host_, progress, display.height(), progressDone, width,
                [&](std::int64_t begin, std::int64_t end, auto rowDone) {
                    for (std::int64_t y = begin; y < end; ++y) {
                        float* v = display.row(static_cast<std::int32_t>(y));
                        for (std::int32_t x = 0; x < width; ++x)
                            v[x] = scale > 0 ? static_cast<float>((v[x] - min) / scale) : 0.0f;
                        rowDone();
                    }
                });
}

void SeriesConnector::mergeRGB(ImageDocument& document, const ConnectSettings& settings) {
    const DynamicArray<BitmapRef>& exposures = document.bufferBitmaps();
    const int n = static_cast<int>(exposures.length());
    const std::int32_t width = exposures[0]->width();
    const std::int32_t height = exposures[0]->height();
    // Three planes (red, green, blue) and no separate display plane. The region here is always the
    // whole picture.
    const std::int32_t layer = document.appendLayer(3, width, height);
    // Progress total is area x (n + 1): n units per pixel while merging, then one per pixel for
    // scaling all three planes.
    PixelProgress progress(host_, std::int64_t{width} * height * (n + 1));
    host_.log(kRelaxLine);

    const RgbMergeTables tables(exposureFactors(document, settings.timeIndex), settings.band.low,
                                settings.band.top);
    std::vector<const std::uint8_t*> origins;
    for (int i = 0; i < n; ++i)
        origins.push_back(exposures[i]->bits());
    const std::int64_t stride = exposures[0]->stride();
    Layer& channels = document.channelsOf(layer);
    Plane& red = channels[0];
    Plane& green = channels[1];
    Plane& blue = channels[2];

    // One range spans all three channels, so they are scaled together and keep their relation to
    // each other.
    SharedRange total(ValueRange(kRgbMinStart, 0.0f));
    forRowBands(host_, progress, height, 0, std::int64_t{width} * n,
                [&](std::int64_t begin, std::int64_t end, auto rowDone) {
                    RgbScratch scratch(width);
                    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(n));
                    ValueRange band(kRgbMinStart, 0.0f);
                    for (std::int64_t y = begin; y < end; ++y) {
                        for (int i = 0; i < n; ++i)
                            rows[i] = origins[i] + y * stride;
                        const auto row = static_cast<std::int32_t>(y);
                        mergeRgbRow(rows.data(), n, width, tables, scratch, red.row(row),
                                    green.row(row), blue.row(row), band);
                        rowDone();
                    }
                    total.merge(band);
                });

    host_.log(kCalibratingScaleLine);
    // Without a usable sample, or with one value everywhere, there is no range: show 0.
    const ValueRange found = total.get();
    // With nothing written, the range stays at min 1000 and max 0, so range is -1000 and every
    // value becomes 0.
    const double range = static_cast<double>(found.max) - found.min;
    const double low = found.min;
    // Scaling progress starts at area x n, where the merge's share ended.
    forRowBands(host_, progress, height, std::int64_t{width} * height * n, width,
                [&](std::int64_t begin, std::int64_t end, auto rowDone) {
                    for (std::int64_t y = begin; y < end; ++y) {
                        // With low 1 and max 3 (range 2), a value of 2 maps to 255 x 1 / 2 =
                        // 127.5.
                        for (Plane* plane : {&red, &green, &blue}) {
                            float* v = plane->row(static_cast<std::int32_t>(y));
                            for (std::int32_t x = 0; x < width; ++x)
                                v[x] = range > 0 ? static_cast<float>(255.0 * (v[x] - low) / range)
                                                 : 0.0f;
                        }
                        rowDone();
                    }
                });
}

} // namespace fringel
