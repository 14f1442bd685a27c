/*
 * Tests the merge of an exposure series into a linear radiance layer. Each sample inside the band
 * low..top adds F x v^2 to a sum and v to a count, where F is the shutter-table factor at
 * timeIndex plus the exposure's index, so a pixel's value is the v-weighted mean of F x v.
 * mergeSingleRow and mergeRgbRow do this one row at a time. SeriesConnector::connect drives them
 * over the document's buffered exposures, appends the result as a layer, rescales its display
 * channel with calibrateScale into a shown bitmap and frees the buffer. The ConnectTest fixture
 * fills the buffer as an opened series does, and referenceMerge recomputes each pixel one sample
 * at a time for comparison.
 */
#include "base/errors.h"
#include "base/number_text.h"
#include "base/progress.h"
#include "connect/merge_rows.h"
#include "connect/series_connector.h"
#include "core/merge_reference.h"
#include "core/recording_host.h"
#include "document/render.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

using namespace fringel;
using fringel::test::accumulateSample;
using fringel::test::RecordingHost;

namespace {

// The settings of a connect with the band of levels low..top, from shutter-table index
// `timeIndex`.
ConnectSettings bandSettings(int low, int top, int colorOrder = 1, std::int32_t timeIndex = 0) {
    ConnectSettings s;
    s.timeIndex = timeIndex;
    s.band = {low, top};
    // The integer is cast straight to ColorOrder; the tests use 0 to 2 to pick one byte of a
    // 24-bit pixel (byte 2 - order, so 1 is green) and 3 for the three-channel photo merge.
    s.colorOrder = static_cast<ColorOrder>(colorOrder);
    return s;
}

// A trimming region as the window gives it: its four box texts, converted when the connect
// asks for the region.
std::function<Region()> trimmingTexts(std::string x, std::string y, std::string w, std::string h) {
    // The lambda copies the texts and parses them only when called, so a text that is no integer
    // throws during connect, not when the settings are built.
    return [=] { return Region{parseInt(x), parseInt(y), parseInt(w), parseInt(h)}; };
}

class ConnectTest : public ::testing::Test {
public:
    // Puts `count` exposures of w x h pixels in the given format into the buffer, as an
    // opened series leaves them.
    void makeSeries(int count, int w, int h, PixelFormat format = PixelFormat::Bgr24) {
        // createBuffer makes the slots and each bitmap is then sized; clearing the log lets the
        // tests check log lines from index 0.
        doc.createBuffer(count);
        for (int i = 0; i < count; ++i)
            doc.bufferBitmaps()[i]->reset(w, h, format);
        host.logLines.clear();
    }
    // Sets byte `channel` of pixel (x, y) of exposure i (channel 0 for 8-bit exposures).
    void setSample(int i, int x, int y, int channel, int v) {
        Bitmap& b = *doc.bufferBitmaps()[i];
        // Pixels are packed at 1 byte for Gray8 and 3 otherwise, with blue at byte 0 and red at
        // byte 2, as setRgb writes them.
        const int bytes = b.format() == PixelFormat::Gray8 ? 1 : 3;
        b.row(y)[x * bytes + channel] = static_cast<std::uint8_t>(v);
    }
    void setRgb(int i, int x, int y, int r, int g, int b) {
        setSample(i, x, y, 2, r);
        setSample(i, x, y, 1, g);
        setSample(i, x, y, 0, b);
    }
    // Fills every byte of every row up to the stride, padding included, from a seeded generator,
    // so each case repeats exactly.
    void fillRandom(std::uint32_t seed) {
        std::mt19937 rng(seed);
        for (std::int64_t i = 0; i < doc.bufferBitmaps().length(); ++i) {
            Bitmap& b = *doc.bufferBitmaps()[i];
            for (int y = 0; y < b.height(); ++y)
                for (std::int64_t k = 0; k < b.stride(); ++k)
                    b.row(y)[k] = static_cast<std::uint8_t>(rng());
        }
    }
    RecordingHost host;
    // The document reports log lines and progress through host, so host is declared, and built,
    // before doc.
    ImageDocument doc{host};
};

// The merged value of one pixel computed the plain way, one sample after the other; `count`
// gets 1 for a value to store. A pixel without a sample in the band whose samples lie above
// it gets the largest F(i) x v of those (a lower bound of its radiance).
double referenceMerge(const ImageDocument& doc, std::int32_t timeIndex,
                      const std::vector<Bitmap>& exposures, int x, int y, int byte,
                      int bytesPerPixel, int low, int top, std::int32_t& count) {
    double sum = 0.0;
    count = 0;
    bool inBand = false;
    double bound = 0;
    // Exposure i is read with the factor at timeIndex + i, so the series starts at that entry of
    // the shutter table.
    for (std::size_t i = 0; i < exposures.size(); ++i) {
        const int v = exposures[i].row(y)[x * bytesPerPixel + byte];
        accumulateSample(v, sum, count, low, top, timeIndex, static_cast<int>(i),
                         doc.exposureTimes());
        const double factor = doc.exposureTimes()[timeIndex + static_cast<std::int64_t>(i)];
        // Only samples above top feed the lower bound; samples below low feed nothing.
        if (v > top) bound = std::max(bound, factor * v);
        inBand = inBand || (low <= v && v <= top);
    }
    if (count > 0) return sum / count;
    // A sample of 0 inside the band leaves count at 0 but sets inBand, so such a pixel gets no
    // bound and the caller stores 0; only a pixel with no in-band sample and a positive bound gets
    // count 1.
    count = !inBand && bound > 0 ? 1 : 0;
    return bound;
}

// Copies the exposures before connect, because a successful connect empties the buffer.
std::vector<Bitmap> copyExposures(const ImageDocument& doc) {
    std::vector<Bitmap> out;
    for (std::int64_t i = 0; i < doc.bufferBitmaps().length(); ++i)
        out.push_back(*doc.bufferBitmaps()[i]);
    return out;
}

} // namespace

TEST(AccumulateSample, AddsOnlySamplesInsideTheBandBothEndsIncluded) {
    RecordingHost host;
    ImageDocument doc(host);
    struct Case {
        int v;
        bool used;
    };
    // With band 0..190 both ends count and 191 does not; a used sample v = 10 adds 2 x 100 = 200
    // to the sum and 10 to the count.
    const Case cases[] = {{0, true}, {10, true}, {190, true}, {191, false}, {255, false}};
    for (const Case& c : cases) {
        double sum = 1.0;
        std::int32_t count = 1;
        accumulateSample(c.v, sum, count, 0, 190, 5, 1, doc.exposureTimes()); // F = 2
        EXPECT_EQ(sum, c.used ? 1.0 + 2.0 * c.v * c.v : 1.0) << c.v;
        EXPECT_EQ(count, c.used ? 1 + c.v : 1) << c.v;
    }
    double sum = 0;
    std::int32_t count = 0;
    // 9 lies below the band 10..20, so the count stays 0.
    accumulateSample(9, sum, count, 10, 20, 5, 0, doc.exposureTimes());
    EXPECT_EQ(count, 0);
}

TEST(MergeSingleRow, GivesTheWeightedMeanOfTheNormalisedSamples) {
    // Factors 1 and 2 (time index 5), band 0..190.
    const SingleMergeTables tables({1.0f, 2.0f}, 20, 190);
    struct Case {
        std::uint8_t first, second;
        float linear;
        std::int64_t above, below;
    };
    // The tables take the factors directly with band 20..190; a pixel left without any in-band
    // sample counts one miss above if some sample lay above the band, else one miss below.
    const Case cases[] = {
        {100, 60, 107.5f, 0, 0},  // (1 x 100^2 + 2 x 60^2) / 160
        {200, 120, 240.0f, 0, 0}, // 200 lies above the band
        // Saturated in both: the lower bound of the shorter exposure (factor 2), not 0.
        {200, 250, 500.0f, 1, 0},
        {255, 255, 510.0f, 1, 0},
        {10, 250, 500.0f, 1, 0}, // one below, one above: the bound of the saturated one
        {10, 5, 0.0f, 0, 1},     // below the band in both: 0
        {20, 0, 20.0f, 0, 0},    // 0 lies below the band
    };
    for (const Case& c : cases) {
        const std::uint8_t a[] = {c.first};
        const std::uint8_t b[] = {c.second};
        const std::uint8_t* rows[] = {a, b};
        double sum[1];
        std::int32_t count[1];
        float linear = -1, display = -1;
        ValueRange range(1e6f, 0.0f);
        BandMisses misses;
        mergeSingleRow(rows, 2, 1, 1, tables, sum, count, &linear, &display, range, misses);
        // With a single pixel the range minimum equals its display value, the natural log of the
        // linear value, or 0 where that is 0.
        EXPECT_EQ(range.min, display);
        EXPECT_EQ(linear, c.linear) << int(c.first) << " " << int(c.second);
        EXPECT_EQ(display, c.linear > 0 ? static_cast<float>(std::log(double(c.linear))) : 0.0f);
        EXPECT_EQ(misses.above, c.above) << int(c.first) << " " << int(c.second);
        EXPECT_EQ(misses.below, c.below) << int(c.first) << " " << int(c.second);
    }
}

TEST(MergeSingleRow, OneExposureGivesFactorTimesSample) {
    // Factor 8 with band 0..255 keeps every sample, so linear is 8 x v and display is ln(v), the
    // linear value over the first factor; v = 1 displays 0, and v = 0 gives 0 because it adds
    // nothing to the count.
    const SingleMergeTables tables({8.0f}, 0, 255);
    std::uint8_t samples[256];
    for (int v = 0; v < 256; ++v)
        samples[v] = static_cast<std::uint8_t>(v);
    const std::uint8_t* rows[] = {samples};
    std::vector<double> sum(256);
    std::vector<std::int32_t> count(256);
    std::vector<float> linear(256), display(256);
    ValueRange range(1e6f, 0.0f);
    BandMisses misses;
    mergeSingleRow(rows, 1, 1, 256, tables, sum.data(), count.data(), linear.data(), display.data(),
                   range, misses);
    EXPECT_EQ(misses.above + misses.below, 0);
    EXPECT_EQ(range.min, 0.0f); // sample 0 and sample 1 both give 0
    EXPECT_EQ(range.max, display[255]);
    for (int v = 1; v < 256; ++v) {
        EXPECT_EQ(linear[v], 8.0f * v);
        EXPECT_EQ(display[v], static_cast<float>(std::log(1.0 / 8.0 * (8.0 * v))));
    }
    EXPECT_EQ(linear[0], 0.0f);
}

TEST(MergeRgbRow, TakesTheDecimalLogOfEachChannelAndSkipsSamplesOutOfBand) {
    // A pixel is skipped in an exposure when any of its three channels lies outside 0..190: pixel
    // 0 uses only the second exposure, giving red 2 x 120^2 / 120 = 240, and pixel 1 has an
    // out-of-band channel in both.
    const RgbMergeTables tables({1.0f, 2.0f}, 0, 190);
    RgbScratch scratch(3);
    // Pixel 0: only the second sample is in the band. Pixel 1: no sample is. Pixel 2: both.
    const std::uint8_t first[] = {50, 100, 200, 0, 0, 255, 10, 50, 100};
    const std::uint8_t second[] = {30, 60, 120, 191, 0, 0, 10, 50, 100};
    const std::uint8_t* rows[] = {first, second};
    float red[3] = {-7, -7, -7}, green[3] = {-7, -7, -7}, blue[3] = {-7, -7, -7};
    ValueRange range(1000.0f, 0.0f);
    mergeRgbRow(rows, 2, 3, tables, scratch, red, green, blue, range);
    EXPECT_EQ(red[0], static_cast<float>(std::log10(240.0)));
    EXPECT_EQ(green[0], static_cast<float>(std::log10(120.0)));
    EXPECT_EQ(blue[0], static_cast<float>(std::log10(60.0)));
    EXPECT_EQ(red[1], -7.0f) << "a pixel without samples is not written";
    EXPECT_EQ(blue[1], -7.0f);
    // Pixel 2: A = (1 + 2) v^2 / 2v = 1.5 v, as a 32-bit float sum.
    EXPECT_EQ(red[2],
              static_cast<float>(std::log10(double(static_cast<float>(3.0 * 100 * 100 / 200)))));
    // The range spans every written channel: the smallest is blue of pixel 2, log10 15, and the
    // largest red of pixel 0, log10 240.
    EXPECT_EQ(range.min, blue[2]);
    EXPECT_EQ(range.max, red[0]);
}

TEST(MergeRgbRow, OneExposureOfFactorOneGivesTheLogOfTheSample) {
    const RgbMergeTables tables({1.0f}, 0, 190);
    RgbScratch scratch(1);
    const std::uint8_t pixel[] = {10, 50, 100};
    const std::uint8_t* rows[] = {pixel};
    float r = 0, g = 0, b = 0;
    ValueRange range(1000.0f, 0.0f);
    mergeRgbRow(rows, 1, 1, tables, scratch, &r, &g, &b, range);
    // Bytes run blue, green, red, so red is log10 100 = 2 and blue log10 10 = 1.
    EXPECT_EQ(r, 2.0f);
    EXPECT_EQ(g, static_cast<float>(std::log10(50.0)));
    EXPECT_EQ(b, 1.0f);
}

// Single-channel connects of random series give, bit for bit, the plain per-sample loop.
TEST_F(ConnectTest, SingleChannelMergeEqualsThePlainLoop) {
    struct Case {
        PixelFormat format;
        int colorOrder, exposures, timeIndex, low, top;
        bool trimming;
    };
    const Case cases[] = {
        {PixelFormat::Bgr24, 1, 3, 0, 0, 190, false},  {PixelFormat::Bgr24, 0, 5, 4, 20, 230, true},
        {PixelFormat::Bgr24, 2, 1, 18, 0, 255, false}, {PixelFormat::Gray8, 1, 4, 7, 5, 200, true},
        {PixelFormat::Gray8, 3, 2, 2, 0, 190, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorOrder * 100 + c.exposures);
        // Dropping all layers before each case keeps the new layer at index 0, as the asserts on
        // planes() need.
        doc.keepLayers(0);
        doc.sizeLayerBitmaps(0);
        makeSeries(c.exposures, 37, 29, c.format);
        fillRandom(static_cast<std::uint32_t>(c.exposures * 7 + c.timeIndex));
        const std::vector<Bitmap> exposures = copyExposures(doc);
        ConnectSettings s = bandSettings(c.low, c.top, c.colorOrder, c.timeIndex);
        // Without trimming the layer covers the whole 37 x 29 exposure; with it the layer is 30 x
        // 20 and its pixel (x, y) comes from exposure pixel (x + 3, y + 5).
        Region region{0, 0, 37, 29};
        if (c.trimming) {
            region = {3, 5, 30, 20};
            s.trimming = trimmingTexts("3", "5", "30", "20");
        }
        const auto outcome = SeriesConnector(host).connect(doc, s);
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->photo);
        EXPECT_FALSE(doc.photoMode());
        ASSERT_EQ(doc.planes().length(), 1);
        ASSERT_EQ(doc.planes()[0].length(), 1);
        const Plane& linear = doc.plane(0, 0);
        ASSERT_EQ(linear.width(), region.width);
        ASSERT_EQ(linear.height(), region.height);
        const int bytes = c.format == PixelFormat::Gray8 ? 1 : 3;
        // Gray8 reads byte 0 whatever the colour order, so order 3 on an 8-bit series still yields
        // one plane.
        const int byte = bytes == 1 ? 0 : 2 - c.colorOrder;
        for (int y = 0; y < region.height; ++y)
            for (int x = 0; x < region.width; ++x) {
                std::int32_t count = 0;
                const double e = referenceMerge(doc, c.timeIndex, exposures, x + region.x,
                                                y + region.y, byte, bytes, c.low, c.top, count);
                // A pixel holds 0 when nothing was merged or the merged value is 0; otherwise it
                // must equal the float of the double reference exactly.
                ASSERT_EQ(linear.at(x, y), count > 0 && e > 0 ? static_cast<float>(e) : 0.0f)
                    << x << "," << y;
            }
    }
}

TEST_F(ConnectTest, GreenConnectLeavesTheDocumentWithOneLinearLayerShownAsGrey) {
    makeSeries(3, 64, 48);
    fillRandom(1);
    const std::vector<Bitmap> exposures = copyExposures(doc);
    const auto outcome = SeriesConnector(host).connect(doc, bandSettings(0, 190, 1, 2));
    ASSERT_TRUE(outcome);

    // Random samples above 190 in all three exposures: those pixels are counted and logged.
    std::int64_t saturated = 0;
    // A green sample above 190 in every exposure leaves a pixel with no in-band sample and a
    // positive bound, which connect reports in noSampleAbove; a byte is never below 0, so
    // noSampleBelow is 0.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            saturated += std::all_of(exposures.begin(), exposures.end(),
                                     [&](const Bitmap& b) { return b.row(y)[3 * x + 1] > 190; });
    ASSERT_GT(saturated, 0);
    EXPECT_EQ(outcome->noSampleAbove, saturated);
    EXPECT_EQ(outcome->noSampleBelow, 0);
    // The log order is fixed: setup, merge, the miss line, scaling, the elapsed time in seconds,
    // then the mode line.
    EXPECT_EQ(host.logLines.at(0), "Creating variables...");
    EXPECT_EQ(host.logLines.at(1), "Relax...");
    EXPECT_EQ(host.logLines.at(2), bandMissesLine(saturated, 0));
    EXPECT_EQ(host.logLines.at(3), "Calibrating scale...");
    EXPECT_EQ(host.logLines.at(4).rfind("Connecting time: ", 0), 0u);
    EXPECT_EQ(host.logLines.at(4).substr(host.logLines.at(4).size() - 2), " s");
    EXPECT_EQ(host.logLines.at(5), "Running Standard Mode...");

    // After a connect the buffer is empty, the document can be saved and one shown bitmap exists
    // for layer 0.
    EXPECT_EQ(doc.bufferBitmaps().length(), 0);
    EXPECT_TRUE(doc.canSave());
    EXPECT_EQ(doc.bitmaps().length(), 1);
    EXPECT_EQ(outcome->layer, 0);
    const Bitmap& shown = *doc.bitmaps()[0];
    ASSERT_EQ(shown.width(), 64);
    ASSERT_EQ(shown.height(), 48);

    // The picture is ln(E / F(0)) scaled over the layer (0 where nothing was merged).
    std::vector<float> logs;
    float max = 0.0f, min = 1000000.0f;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            std::int32_t count = 0;
            const double e = referenceMerge(doc, 2, exposures, x, y, 1, 3, 0, 190, count);
            const float v = count > 0 && e > 0
                                ? static_cast<float>(std::log(1.0 / doc.exposureTimes()[2] * e))
                                : 0.0f;
            logs.push_back(v);
            max = std::max(max, v);
            min = std::min(min, v);
        }
    // The scale maps the layer's log range onto 0..255, and the same grey goes into all three
    // bytes of each shown pixel.
    const auto scale = static_cast<float>((double(max) - min) / 255.0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t grey =
                floatToByte(static_cast<float>((double(logs[y * 64 + x]) - min) / scale));
            const std::uint8_t* p = shown.row(y) + 3 * x;
            ASSERT_EQ(p[0], grey) << x << "," << y;
            EXPECT_EQ(p[1], grey);
            EXPECT_EQ(p[2], grey);
        }
}

TEST_F(ConnectTest, AnOrderSaturatedInEveryExposureIsNoBlackHole) {
    // A spot of radiance 40000 e^(-d^2 / 8) exposed at 1/30, 1/15 and 1/8 s (time index 0):
    // its core clips at 255 even in the shortest exposure. Band 0..190.
    makeSeries(3, 41, 41, PixelFormat::Gray8);
    // times[i] is 1 / F(i), so each sample is radiance / F(i), clipped at 255.
    const double times[] = {1.0 / doc.exposureTimes()[0], 1.0 / doc.exposureTimes()[1],
                            1.0 / doc.exposureTimes()[2]};
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < 41; ++x) {
                const double radiance =
                    40000 * std::exp(-((x - 20) * (x - 20) + (y - 20) * (y - 20)) / 8.0);
                setSample(i, x, y, 0, static_cast<int>(std::min(255.0, radiance * times[i])));
            }
    const auto outcome = SeriesConnector(host).connect(doc, bandSettings(0, 190));
    ASSERT_TRUE(outcome);
    EXPECT_GT(outcome->noSampleAbove, 0);
    EXPECT_EQ(outcome->noSampleBelow, 0);
    const Plane& layer = doc.plane(0, 0);
    // The clipped core holds the lower bound of the shortest exposure, F x 255, where it held
    // 0 before; it is no darker than any pixel around it.
    const float factors[] = {doc.exposureTimes()[0], doc.exposureTimes()[1],
                             doc.exposureTimes()[2]};
    // The largest factor belongs to the shortest exposure and gives the highest lower bound, F x
    // 255.
    const float shortest = *std::max_element(std::begin(factors), std::end(factors));
    EXPECT_EQ(layer.at(20, 20), static_cast<float>(static_cast<double>(shortest) * 255));
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
            EXPECT_LE(layer.at(x, y), layer.at(20, 20)) << x << "," << y;
}

TEST_F(ConnectTest, ProgressBarCountsMergeAndBothScalePasses) {
    makeSeries(2, 100, 10);
    host.barWidth = 10;
    SeriesConnector(host).connect(doc, bandSettings(0, 190));
    const auto maxima = host.values(RecordingHost::ProgressKind::Maximum);
    ASSERT_FALSE(maxima.empty());
    // The bar maximum is width x height x (exposures + 2) / barWidth, one pass per exposure plus
    // two scale passes: 100 x 10 x 4 / 10 = 400, and the bar ends back at 0.
    EXPECT_EQ(maxima.front(), 100 * 10 * (2 + 2) / 10);
    EXPECT_EQ(host.values(RecordingHost::ProgressKind::Position).back(), 0);
}

TEST_F(ConnectTest, TrimmingOriginIsTheRegionStart) {
    makeSeries(1, 400, 200);
    setSample(0, 100, 50, 1, 77);
    // The neighbouring exposure pixel holds a different value, so an origin off by one would show
    // 11 instead of 77 at layer (0, 0).
    setSample(0, 99, 50, 1, 11);
    ConnectSettings s = bandSettings(0, 255, 1, 5); // factor 1
    s.trimming = trimmingTexts("100", "50", "200", "100");
    ASSERT_TRUE(SeriesConnector(host).connect(doc, s));
    const Plane& layer = doc.plane(0, 0);
    EXPECT_EQ(layer.width(), 200);
    EXPECT_EQ(layer.height(), 100);
    EXPECT_EQ(layer.at(0, 0), 77.0f);
    EXPECT_EQ(doc.bitmaps()[0]->width(), 200);
}

TEST_F(ConnectTest, ConstantDisplayChannelShowsBlackInsteadOfDividingByZero) {
    // All samples are 0, so the layer holds one value and its scale would be 0; connect shows
    // black rather than dividing by it.
    makeSeries(2, 8, 8); // all exposures black
    ASSERT_TRUE(SeriesConnector(host).connect(doc, bandSettings(0, 190)));
    const Bitmap& shown = *doc.bitmaps()[0];
    for (int y = 0; y < 8; ++y)
        for (int k = 0; k < 24; ++k)
            EXPECT_EQ(shown.row(y)[k], 0);
}

TEST_F(ConnectTest, RgbConnectScalesAllThreeChannelsOverOneRange) {
    makeSeries(2, 3, 1);
    // Bytes are set in red, green, blue order through setRgb.
    setRgb(0, 0, 0, 200, 100, 50); // skipped as a whole: red above the band
    setRgb(1, 0, 0, 120, 60, 30);
    setRgb(0, 1, 0, 100, 50, 10);
    setRgb(1, 1, 0, 255, 255, 255);
    setRgb(0, 2, 0, 255, 0, 0); // no sample in the band
    setRgb(1, 2, 0, 0, 0, 255);
    // From time index 5: factors 1 and 2.
    const auto outcome = SeriesConnector(host).connect(doc, bandSettings(0, 190, 3, 5));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->photo);
    EXPECT_TRUE(doc.photoMode());
    ASSERT_EQ(doc.planes()[0].length(), 3);
    EXPECT_EQ(host.logLines.back(), "Running Photo Mode...");

    // Unscaled: pixel 0 log10 240, 120, 60; pixel 1 log10 100, 50, 10.
    const double min = static_cast<float>(std::log10(10.0));
    const double max = static_cast<float>(std::log10(240.0));
    const auto scaled = [&](double v) {
        return static_cast<float>(255.0 * (double(static_cast<float>(v)) - min) / (max - min));
    };
    // Red of pixel 0 is the maximum and so becomes 255; blue of pixel 1 is the minimum and becomes
    // 0.
    EXPECT_EQ(doc.plane(0, 0).at(0, 0), 255.0f);
    EXPECT_EQ(doc.plane(0, 1).at(0, 0), scaled(std::log10(120.0)));
    EXPECT_EQ(doc.plane(0, 2).at(1, 0), 0.0f);
    EXPECT_EQ(doc.plane(0, 0).at(1, 0), scaled(2.0));
    // A pixel without any usable sample holds 0 before scaling.
    EXPECT_EQ(doc.plane(0, 1).at(2, 0), scaled(0.0));
    const Bitmap& shown = *doc.bitmaps()[0];
    EXPECT_EQ(shown.row(0)[2], 255); // red byte of pixel 0
}

TEST_F(ConnectTest, RgbWithoutAnyUsableSampleShowsBlack) {
    makeSeries(1, 4, 4);
    // 250 lies above the band in every channel, so nothing is merged and each plane, holding one
    // value, scales to 0.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            setRgb(0, x, y, 250, 250, 250);
    ASSERT_TRUE(SeriesConnector(host).connect(doc, bandSettings(0, 190, 3)));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(doc.plane(0, k).at(1, 1), 0.0f);
}

TEST_F(ConnectTest, EightBitSeriesUnderRgbBecomesASingleChannelLayer) {
    // Colour order 3 asks for the photo merge, but a Gray8 series has one channel and yields a
    // Standard Mode layer.
    makeSeries(2, 6, 5, PixelFormat::Gray8);
    fillRandom(3);
    const auto outcome = SeriesConnector(host).connect(doc, bandSettings(0, 190, 3));
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->photo);
    EXPECT_FALSE(doc.photoMode());
    EXPECT_EQ(doc.planes()[0].length(), 1);
    EXPECT_EQ(host.logLines.back(), "Running Standard Mode...");
}

TEST_F(ConnectTest, EightBitSeriesIsMergedUnfilteredWhenTheMedianIsOn) {
    makeSeries(1, 5, 5, PixelFormat::Gray8);
    // With factor 1 the lone 100 stays 100 in the layer, because an 8-bit series skips the median
    // and logs that it does.
    setSample(0, 2, 2, 0, 200 - 100); // a lone bright pixel the median would remove
    ConnectSettings s = bandSettings(0, 190, 1, 5);
    s.medianInCalculations = true;
    s.medianRadius = 1;
    ASSERT_TRUE(SeriesConnector(host).connect(doc, s));
    EXPECT_EQ(host.logLines.at(2), "For 8bit pic median is temporary unavailible.");
    EXPECT_EQ(doc.plane(0, 0).at(2, 2), 100.0f);
}

TEST_F(ConnectTest, TwentyFourBitSeriesIsFilteredFirstWhenTheMedianIsOn) {
    makeSeries(1, 5, 5);
    // With radius 1 the median of the 3 x 3 neighbourhood around the lone 100 is 0, so the
    // filtered series merges to 0 at (2, 2).
    setSample(0, 2, 2, 1, 100);
    ConnectSettings s = bandSettings(0, 190, 1, 5);
    s.medianInCalculations = true;
    s.medianRadius = 1;
    ASSERT_TRUE(SeriesConnector(host).connect(doc, s));
    EXPECT_EQ(host.logLines.at(2).rfind("Median calcuation time: ", 0), 0u);
    EXPECT_EQ(doc.plane(0, 0).at(2, 2), 0.0f);
}

// Refusals change nothing in the document.
TEST_F(ConnectTest, UnsuitableSeriesAreRefusedBeforeAnythingChanges) {
    struct Case {
        const char* name;
        std::function<void(ConnectTest&, ConnectSettings&)> prepare;
        std::string line;
    };
    const Case cases[] = {
        {"past the shutter table", // needs entries 17, 18 and 19
         [](ConnectTest& t, ConnectSettings& s) {
             t.makeSeries(3, 4, 4);
             // The message names 18 as the last shutter index, so index 19 does not exist.
             s.timeIndex = 17;
         },
         "3 exposures from time index 17 run past the last shutter time (index 18)"},
        {"before the shutter table",
         [](ConnectTest& t, ConnectSettings& s) {
             t.makeSeries(2, 4, 4);
             s.timeIndex = -1;
         },
         "2 exposures from time index -1 start before the first shutter time (index 0)"},
        {"32-bit",
         [](ConnectTest& t, ConnectSettings&) { t.makeSeries(2, 4, 4, PixelFormat::Bgra32); },
         "Unsuported Pixel Format... (exposure 0 holds bgra32 pixels; only gray8 and bgr24 "
         "pictures can be connected)"},
        {"4-bit, named",
         [](ConnectTest& t, ConnectSettings&) {
             t.makeSeries(2, 4, 4, PixelFormat::Indexed4);
             // With series file names set, the refusal names a file instead of an exposure number.
             t.doc.setSeriesFileNames({"/pics/b.bmp", "/pics/a.bmp"});
         },
         "Unsuported Pixel Format... (/pics/a.bmp holds indexed4 pixels; only gray8 and bgr24 "
         "pictures can be connected)"},
        {"size",
         [](ConnectTest& t, ConnectSettings&) {
             t.makeSeries(3, 4, 4);
             // An exposure that differs is compared with exposure 0, and both sizes and depths go
             // into the message.
             t.doc.bufferBitmaps()[2]->reset(4, 5, PixelFormat::Bgr24);
         },
         "Exposure 2 is 4 x 5 at 24 bits per pixel, exposure 0 is 4 x 4 at 24 bits per pixel: "
         "nothing connected."},
        {"format",
         [](ConnectTest& t, ConnectSettings&) {
             t.makeSeries(2, 4, 4, PixelFormat::Gray8);
             t.doc.bufferBitmaps()[1]->reset(4, 4, PixelFormat::Bgr24);
         },
         "Exposure 1 is 4 x 4 at 24 bits per pixel, exposure 0 is 4 x 4 at 8 bits per pixel: "
         "nothing connected."},
        {"region",
         [](ConnectTest& t, ConnectSettings& s) {
             t.makeSeries(2, 10, 10);
             // 5 + 6 = 11 passes the width 10, so the region is refused; a width of 0 below gets
             // the same sentence.
             s.trimming = trimmingTexts("5", "0", "6", "10");
         },
         "Trimming region (5, 0, 6 x 10) lies outside the exposures (10 x 10): nothing "
         "connected."},
        {"empty region",
         [](ConnectTest& t, ConnectSettings& s) {
             t.makeSeries(2, 10, 10);
             s.trimming = trimmingTexts("0", "0", "0", "10");
         },
         "Trimming region (0, 0, 0 x 10) lies outside the exposures (10 x 10): nothing "
         "connected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectTest& t = *this;
        // Clears the layers left by the previous case, so planes() must be empty after a refusal.
        t.doc.keepLayers(0);
        ConnectSettings s = bandSettings(10, 200);
        c.prepare(t, s);
        const auto buffered = t.doc.bufferBitmaps().length();
        const auto outcome = SeriesConnector(host).connect(t.doc, s);
        ASSERT_TRUE(outcome.refused());
        EXPECT_EQ(outcome.refusal().message, c.line);
        // A refused connect logs exactly three lines: setup, the refusal, and the elapsed time.
        EXPECT_EQ(host.logLines.at(0), "Creating variables...");
        EXPECT_EQ(host.logLines.at(1), c.line);
        EXPECT_EQ(host.logLines.at(2).rfind("Connecting time: ", 0), 0u);
        EXPECT_EQ(host.logLines.size(), 3u);
        EXPECT_EQ(t.doc.planes().length(), 0);
        EXPECT_EQ(t.doc.bitmaps().length(), 0);
        EXPECT_EQ(t.doc.bufferBitmaps().length(), buffered);
        EXPECT_FALSE(t.doc.canSave());
    }
}

TEST_F(ConnectTest, TrimmingTextThatIsNoIntegerEndsTheConnectBeforeAnyLayer) {
    makeSeries(2, 10, 10);
    ConnectSettings s = bandSettings(0, 190, 3);
    s.colorOrder = ColorOrder::Green;
    s.trimming = trimmingTexts("1,5", "0", "5", "5");
    // parseInt throws ConversionError out of connect once the region is asked for; only the setup
    // line is logged, no layer is added, the buffer is kept and the busy flag is released.
    EXPECT_THROW(SeriesConnector(host).connect(doc, s), ConversionError);
    EXPECT_EQ(host.logLines, std::vector<std::string>{"Creating variables..."});
    EXPECT_EQ(doc.planes().length(), 0);
    EXPECT_EQ(doc.bufferBitmaps().length(), 2);
    EXPECT_FALSE(doc.busy());
}

TEST_F(ConnectTest, ADocumentWithoutExposuresIsRefusedWithASentence) {
    // An empty buffer is refused before the setup line, so the refusal is the only log line.
    const auto outcome = SeriesConnector(host).connect(doc, bandSettings(0, 190));
    ASSERT_TRUE(outcome.refused());
    EXPECT_EQ(outcome.refusal().message,
              "This document holds no exposures to connect: nothing connected.");
    EXPECT_EQ(host.logLines, std::vector<std::string>{outcome.refusal().message});
}

TEST_F(ConnectTest, ABusyDocumentIsNotConnectedAgain) {
    makeSeries(2, 4, 4);
    // The scope marks the document busy for the rest of the test; connect then returns an empty
    // outcome, logs one line and leaves layers and buffer alone.
    ImageDocument::BusyScope busy(doc);
    EXPECT_FALSE(SeriesConnector(host).connect(doc, bandSettings(0, 190)));
    EXPECT_EQ(doc.planes().length(), 0);
    EXPECT_EQ(doc.bufferBitmaps().length(), 2);
    ASSERT_EQ(host.logLines.size(), 1u);
}

TEST_F(ConnectTest, ASecondSeriesAppendsTheNextLayer) {
    makeSeries(2, 8, 6);
    fillRandom(5);
    ASSERT_TRUE(SeriesConnector(host).connect(doc, bandSettings(0, 190)));
    // share() gives a Plane on the same storage, so the check below shows a second connect appends
    // layer 1 and leaves layer 0's storage in place.
    const Plane first = doc.plane(0, 0).share();
    makeSeries(2, 8, 6);
    fillRandom(6);
    const auto outcome = SeriesConnector(host).connect(doc, bandSettings(0, 190));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(doc.planes().length(), 2);
    EXPECT_EQ(doc.bitmaps().length(), 2);
    EXPECT_EQ(outcome->layer, 1);
    EXPECT_TRUE(doc.plane(0, 0).sharesWith(first));
}

TEST(CalibrateScale, MapsTheDisplayChannelOntoZeroTo255) {
    RecordingHost host;
    Planes planes;
    // Adds one layer of two 3 x 1 planes; the values go in plane 1, the one calibrateScale
    // rescales here.
    appendLayer(2, planes, 3, 1);
    const float values[] = {-2.0f, 0.5f, 4.0f};
    for (int x = 0; x < 3; ++x)
        planes[0][1].at(x, 0) = values[x];
    PixelProgress progress(host, 6);
    SeriesConnector(host).calibrateScale(planes, 0, progress, 0);
    // From -2..4 the scale is 6 / 255 and each value becomes (v - min) / scale: 0.5 gives 2.5 /
    // scale and 4 gives 6 / scale.
    const auto scale = static_cast<float>(6.0 / 255.0);
    EXPECT_EQ(planes[0][1].at(0, 0), 0.0f);
    EXPECT_EQ(planes[0][1].at(1, 0), static_cast<float>(2.5 / scale));
    EXPECT_EQ(planes[0][1].at(2, 0), static_cast<float>(6.0 / scale));
    EXPECT_EQ(host.logLines, std::vector<std::string>{"Calibrating scale..."});

    // One value everywhere: no scale, every value becomes 0.
    for (int x = 0; x < 3; ++x)
        planes[0][1].at(x, 0) = 3.0f;
    SeriesConnector(host).calibrateScale(planes, 0, progress, 0);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(planes[0][1].at(x, 0), 0.0f);
    // Values above 0 only: min is the smallest of them (its search starts far above).
    for (int x = 0; x < 3; ++x)
        planes[0][1].at(x, 0) = 3.0f + x;
    SeriesConnector(host).calibrateScale(planes, 0, progress, 0);
    EXPECT_EQ(planes[0][1].at(0, 0), 0.0f);
    // Min 3 and max 5 give scale 2 / 255, so 4 maps to 1 / scale.
    EXPECT_EQ(planes[0][1].at(1, 0), static_cast<float>(1.0 / static_cast<float>(2.0 / 255.0)));
}

TEST(FreeBuffer, EmptiesTheBuffer) {
    RecordingHost host;
    ImageDocument doc(host);
    doc.createBuffer(3);
    // The weak pointer expires only once the last owner of the bitmap lets go, so this checks the
    // document keeps no other owner after freeBuffer.
    const std::weak_ptr<Bitmap> watch = doc.bufferBitmaps()[1];
    doc.freeBuffer();
    EXPECT_EQ(doc.bufferBitmaps().length(), 0);
    EXPECT_TRUE(watch.expired());
}

TEST(AppendLayer, AddsALayerOfZeros) {
    Planes planes;
    // Arguments are the plane count, the list, the width and the height: a layer of two 3 x 4
    // planes, then a layer of three 5 x 1 planes, all zero.
    appendLayer(2, planes, 3, 4);
    appendLayer(3, planes, 5, 1);
    ASSERT_EQ(planes.length(), 2);
    EXPECT_EQ(planes[0].length(), 2);
    EXPECT_EQ(planes[1].length(), 3);
    EXPECT_EQ(planes[1][2].width(), 5);
    EXPECT_EQ(planes[0][1].height(), 4);
    EXPECT_EQ(planes[0][1].at(2, 3), 0.0f);
}
