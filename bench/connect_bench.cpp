// Connecting 3, 5 and 10 exposures of 6000 x 4000, one channel (Green) and RGB: Fringel's
// connect, the same formula as a plain single-threaded loop, and OpenCV's MergeDebevec with
// a linear response on the same exposures (another weighting, the same job and size).
// Bytes per second count the exposure bytes read.
#include "base/host.h"
#include "bench_table.h"
#include "connect/series_connector.h"
#include "core/merge_reference.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#ifdef FRINGEL_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>
#endif

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kTimeIndex = 5;
constexpr int kCutoffLow = 0;
constexpr int kCutoffTop = 190;

// Exposures one stop apart of a smooth pattern with noise, kept for all runs.
const std::vector<fringel::BitmapRef>& exposures(int n) {
    static std::vector<fringel::BitmapRef> cache;
    while (static_cast<int>(cache.size()) < n) {
        const int i = static_cast<int>(cache.size());
        auto b = std::make_shared<fringel::Bitmap>(kWidth, kHeight, fringel::PixelFormat::Bgr24);
        std::mt19937 rng(static_cast<unsigned>(i));
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = b->row(y);
            for (int x = 0; x < kWidth * 3; ++x) {
                const double level =
                    (1 << i) * (20.0 + 15.0 * std::sin(x * 0.01) * std::cos(y * 0.013));
                row[x] = static_cast<std::uint8_t>(std::min(255.0, level + (rng() & 7)));
            }
        }
        cache.push_back(std::move(b));
    }
    return cache;
}

void setBytes(benchmark::State& state, int n, int channels) {
    state.SetBytesProcessed(state.iterations() * std::int64_t{kWidth} * kHeight * channels * n);
}

void loadBuffer(fringel::ImageDocument& doc, int n) {
    const auto& all = exposures(n);
    doc.createBuffer(n);
    for (int i = 0; i < n; ++i)
        doc.setBufferBitmap(i, all[static_cast<std::size_t>(i)]);
    doc.keepLayers(0);
}

void fringelConnect(benchmark::State& state, int n, bool rgb) {
    fringel::SilentHost host;
    fringel::ImageDocument doc(host);
    fringel::ConnectSettings settings;
    settings.timeIndex = kTimeIndex;
    settings.band = {kCutoffLow, kCutoffTop};
    settings.colorOrder = rgb ? fringel::ColorOrder::Rgb : fringel::ColorOrder::Green;
    // One untimed run first: the first touch of fresh memory on a virtual machine costs far
    // more than the merge and is not what a user sees on the second connect of a session.
    loadBuffer(doc, n);
    fringel::SeriesConnector(host).connectExposures(doc, settings);
    for (auto _ : state) {
        state.PauseTiming();
        loadBuffer(doc, n);
        state.ResumeTiming();
        fringel::SeriesConnector(host).connectExposures(doc, settings);
        benchmark::ClobberMemory();
    }
    setBytes(state, n, rgb ? 3 : 1);
}

// Scales `values` into 0..255 between their smallest and largest value, as the connect does.
void scaleDisplay(std::vector<float>& values, float min, float max) {
    const double range = static_cast<double>(max) - min;
    for (float& v : values)
        v = range > 0 ? static_cast<float>(255.0 * (v - min) / range) : 0.0f;
}

// The single-channel formula the plain way: one pixel at a time, one thread, then the scaling.
void plainLoopGreen(benchmark::State& state, int n) {
    const auto& all = exposures(n);
    fringel::SilentHost host;
    fringel::ImageDocument doc(host);
    std::vector<float> linear(std::size_t{kWidth} * kHeight);
    std::vector<float> display(std::size_t{kWidth} * kHeight);
    for (auto _ : state) {
        const double inverse = 1.0 / doc.exposureTimes()[kTimeIndex];
        float max = 0, min = 1000000;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                double sum = 0;
                std::int32_t count = 0;
                for (int i = 0; i < n; ++i)
                    fringel::test::accumulateSample(all[i]->row(y)[3 * x + 1], sum, count,
                                                    kCutoffLow, kCutoffTop, kTimeIndex, i,
                                                    doc.exposureTimes());
                const auto at = static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
                linear[at] = display[at] = 0;
                if (count > 0 && sum > 0) {
                    const double e = sum / count;
                    linear[at] = static_cast<float>(e);
                    display[at] = static_cast<float>(std::log(inverse * e));
                }
                max = std::max(max, display[at]);
                min = std::min(min, display[at]);
            }
        scaleDisplay(display, min, max);
        benchmark::DoNotOptimize(display.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, n, 1);
}

// The three-channel formula the plain way: a pixel counts only when all three of its bytes lie
// in the band; each channel's mean is taken as log10 of the first factor times the mean.
void plainLoopRgb(benchmark::State& state, int n) {
    const auto& all = exposures(n);
    fringel::SilentHost host;
    fringel::ImageDocument doc(host);
    std::vector<float> channels[3];
    for (auto& c : channels)
        c.assign(std::size_t{kWidth} * kHeight, 0.0f);
    const auto inBand = [](int v) { return kCutoffLow <= v && v <= kCutoffTop; };
    for (auto _ : state) {
        const double first = doc.exposureTimes()[kTimeIndex];
        float max = 0, min = 1000;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                float sum[3] = {0, 0, 0};
                std::int32_t count[3] = {0, 0, 0};
                for (int i = 0; i < n; ++i) {
                    const std::uint8_t* p = all[i]->row(y) + 3 * x;
                    if (!inBand(p[0]) || !inBand(p[1]) || !inBand(p[2])) continue;
                    const double f = doc.exposureTimes()[kTimeIndex + i];
                    for (int k = 0; k < 3; ++k) {
                        const int v = p[2 - k]; // red, green, blue
                        sum[k] = static_cast<float>(sum[k] + f * v * v);
                        count[k] += v;
                    }
                }
                const auto at = static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
                for (int k = 0; k < 3; ++k) {
                    if (count[k] <= 0) continue;
                    const auto a = static_cast<float>(static_cast<double>(sum[k]) / count[k]);
                    const float v = a > 0 ? static_cast<float>(std::log10(first * a)) : 0.0f;
                    channels[k][at] = v;
                    max = std::max(max, v);
                    min = std::min(min, v);
                }
            }
        for (auto& c : channels)
            scaleDisplay(c, min, max);
        benchmark::DoNotOptimize(channels[0].data());
        benchmark::ClobberMemory();
    }
    setBytes(state, n, 3);
}

#ifdef FRINGEL_BENCH_OPENCV
// MergeDebevec on the same exposures (the Green bytes alone for one channel), with exposure
// times one stop apart and a linear response. The response is passed explicitly: OpenCV 4.6
// builds its default one for three channels and corrupts the heap on one-channel images.
void openCvMergeDebevec(benchmark::State& state, int n, bool rgb) {
    const auto& all = exposures(n);
    std::vector<cv::Mat> images;
    std::vector<float> times;
    for (int i = 0; i < n; ++i) {
        const cv::Mat bgr(kHeight, kWidth, CV_8UC3, all[i]->bits(),
                          static_cast<std::size_t>(all[i]->stride()));
        if (rgb) {
            images.push_back(bgr);
        } else {
            cv::Mat green;
            cv::extractChannel(bgr, green, 1);
            images.push_back(green);
        }
        times.push_back(static_cast<float>(1 << i));
    }
    // Linear, with 0 taken as 1 so that its logarithm stays finite (as OpenCV's default does).
    const int channels = rgb ? 3 : 1;
    cv::Mat response(256, 1, CV_MAKETYPE(CV_32F, channels));
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < channels; ++c)
            response.ptr<float>(v)[c] = static_cast<float>(std::max(v, 1));
    const cv::Ptr<cv::MergeDebevec> merge = cv::createMergeDebevec();
    cv::Mat hdr;
    merge->process(images, hdr, times, response); // untimed: first touch of the output memory
    for (auto _ : state) {
        merge->process(images, hdr, times, response);
        benchmark::ClobberMemory();
    }
    setBytes(state, n, rgb ? 3 : 1);
}
#endif

const bool registered = [] {
    for (const bool rgb : {false, true})
        for (const int n : {3, 5, 10}) {
            const std::string job = std::string(rgb ? "connect RGB, " : "connect Green, ") +
                                    std::to_string(n) + " exposures";
            const std::string size = "6000 x 4000";
            bench::add(job, size, bench::kFringel,
                       [=](benchmark::State& s) { fringelConnect(s, n, rgb); });
            bench::add(job, size, "plain loop, 1 thread", [=](benchmark::State& s) {
                rgb ? plainLoopRgb(s, n) : plainLoopGreen(s, n);
            })->Repetitions(3);
#ifdef FRINGEL_BENCH_OPENCV
            bench::add(job, size, "cv::MergeDebevec",
                       [=](benchmark::State& s) { openCvMergeDebevec(s, n, rgb); });
#endif
        }
    return true;
}();

} // namespace
