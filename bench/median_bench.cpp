// The median filter on one 8-bit channel at r = 1, 5, 25 and 100, on 640 x 480 and
// 3000 x 2000: Fringel's kernel, OpenCV's cv::medianBlur (ksize 2r + 1) and the naive filter
// that sorts every window. Bytes per second count the channel's bytes read.
#include "bench_table.h"
#include "filters/median_kernel.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#ifdef FRINGEL_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Bright disks on a ramp, like the spots of a diffraction picture, plus noise.
std::vector<std::uint8_t> makePlane(int width, int height) {
    std::vector<std::uint8_t> plane(std::size_t(width) * height);
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int dx = x % 200 - 100, dy = y % 160 - 80;
            const int v = 40 + (x + y) * 100 / (width + height) +
                          (dx * dx + dy * dy < 2500 ? 80 : 0) + noise(rng);
            plane[std::size_t(y) * width + x] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        }
    return plane;
}

void setBytes(benchmark::State& state, int width, int height) {
    state.SetBytesProcessed(state.iterations() * std::int64_t{width} * height);
}

void fringelMedian(benchmark::State& state, int w, int h, int r) {
    const std::vector<std::uint8_t> in = makePlane(w, h);
    std::vector<std::uint8_t> out(in.size());
    for (auto _ : state) {
        fringel::medianAllRows({in.data(), w, 1}, w, h, r, {out.data(), w, 1});
        benchmark::ClobberMemory();
    }
    setBytes(state, w, h);
}

// Sorts each clipped window: the obvious method. Large windows make it far too slow for a
// whole picture, so it filters a band of rows from the middle (windows there are whole) and
// the table scales the time to the picture.
void naiveMedian(benchmark::State& state, int w, int h, int r) {
    const std::vector<std::uint8_t> in = makePlane(w, h);
    std::vector<std::uint8_t> out(in.size());
    std::vector<std::uint8_t> window;
    const std::int64_t windowSize = std::int64_t{2 * r + 1} * (2 * r + 1);
    const int rows = static_cast<int>(
        std::clamp<std::int64_t>(100'000'000 / (std::int64_t{w} * windowSize), 1, h));
    const int first = (h - rows) / 2;
    for (auto _ : state) {
        for (int y = first; y < first + rows; ++y)
            for (int x = 0; x < w; ++x) {
                window.clear();
                for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
                    for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx)
                        window.push_back(in[std::size_t(yy) * w + xx]);
                const auto k = static_cast<std::ptrdiff_t>((window.size() - 1) / 2);
                std::nth_element(window.begin(), window.begin() + k, window.end());
                out[std::size_t(y) * w + x] = window[static_cast<std::size_t>(k)];
            }
        benchmark::ClobberMemory();
    }
    if (rows < h) bench::setWholeJobFactor(state, static_cast<double>(h) / rows);
    setBytes(state, w, rows);
}

#ifdef FRINGEL_BENCH_OPENCV
// Its borders replicate the edge pixels, so border results differ from Fringel's clipped
// windows; inside the picture both must agree, which is checked before timing.
void openCvMedianBlur(benchmark::State& state, int w, int h, int r) {
    std::vector<std::uint8_t> in = makePlane(w, h);
    const cv::Mat src(h, w, CV_8UC1, in.data());
    cv::Mat dst(h, w, CV_8UC1);
    cv::medianBlur(src, dst, 2 * r + 1);
    std::vector<std::uint8_t> ours(in.size());
    fringel::medianAllRows({in.data(), w, 1}, w, h, r, {ours.data(), w, 1});
    for (int y = r; y < h - r; ++y)
        for (int x = r; x < w - r; ++x)
            if (dst.at<std::uint8_t>(y, x) != ours[std::size_t(y) * w + x]) {
                state.SkipWithError("cv::medianBlur and Fringel differ inside the picture");
                return;
            }
    for (auto _ : state) {
        cv::medianBlur(src, dst, 2 * r + 1);
        benchmark::ClobberMemory();
    }
    setBytes(state, w, h);
}
#endif

const bool registered = [] {
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{3000, 2000}})
        for (const int r : {1, 5, 25, 100}) {
            const std::string job = "median 8-bit, r = " + std::to_string(r);
            const std::string size = std::to_string(w) + " x " + std::to_string(h);
            bench::add(job, size, bench::kFringel,
                       [=](benchmark::State& s) { fringelMedian(s, w, h, r); });
#ifdef FRINGEL_BENCH_OPENCV
            bench::add(job, size, "cv::medianBlur",
                       [=](benchmark::State& s) { openCvMedianBlur(s, w, h, r); });
#endif
            bench::add(job, size, "naive window sort", [=](benchmark::State& s) {
                naiveMedian(s, w, h, r);
            })->Repetitions(3);
        }
    return true;
}();

} // namespace
