// The measurement-grade merge of five 16-bit 6000 x 4000 grey exposures into value, sigma,
// sample count and flags, against cv::MergeDebevec on the same series reduced to 8 bits.
// Bytes per second count the bytes the merge must move: the exposures read and the four
// float planes written, so the table's share of the memory bandwidth says how close the merge
// comes to the memory floor.
#include "base/host.h"
#include "bench_table.h"
#include "radiance/radiance_merge.h"

#include <cmath>
#include <map>
#include <random>
#include <vector>

#ifdef FRINGEL_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>
#endif

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kExposures = 5;

// A 12-bit pattern one stop apart, with a little noise, clipped at the top: kept for all runs.
const std::vector<std::vector<std::uint16_t>>& exposures(int count = kExposures) {
    static std::map<int, std::vector<std::vector<std::uint16_t>>> series;
    std::vector<std::vector<std::uint16_t>>& frames = series[count];
    if (!frames.empty()) return frames;
    std::mt19937 rng(11);
    for (int i = 0; i < count; ++i) {
        std::vector<std::uint16_t> frame(std::size_t{kWidth} * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const double level = 64 + std::ldexp(1.0, count - i) * 40 *
                                              (1.2 + std::sin(x * 0.01) * std::cos(y * 0.013));
                frame[static_cast<std::size_t>(y) * kWidth + x] =
                    static_cast<std::uint16_t>(std::min(4095.0, level + (rng() & 15)));
            }
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::int64_t bytesMoved() {
    return std::int64_t{kWidth} * kHeight * (kExposures * 2 + 4 * 4);
}

// The merge of `count` exposures; `reject` leaves outlying samples out, as a series' merge does.
void fringelMergeOf(benchmark::State& state, int count, bool reject) {
    fringel::SilentHost host;
    fringel::ExposureStack stack;
    stack.width = kWidth;
    stack.height = kHeight;
    stack.rejectOutliers = reject;
    for (int i = 0; i < count; ++i) {
        stack.frames.push_back(exposures(count)[static_cast<std::size_t>(i)].data());
        stack.times.push_back(1.0 / (1 << i));
    }
    const fringel::SensorModel model{64, 4000, 5, 2};
    // One untimed merge first: the first touch of fresh memory costs more than the merge (see
    // BENCHMARKS.md for that figure); OpenCV's entry likewise writes into its output again.
    fringel::RadianceLayer layer = fringel::mergeRadiance(host, stack, model);
    for (auto _ : state) {
        fringel::mergeRadianceInto(host, stack, model, layer);
        benchmark::DoNotOptimize(layer.value.row(0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kWidth} * kHeight *
                            (count * 2 + 4 * 4));
}

void fringelMerge(benchmark::State& state) {
    fringelMergeOf(state, kExposures, true);
}

#ifdef FRINGEL_BENCH_OPENCV
// The same series reduced to 8 bits (v / 16), merged with a linear response.
void openCvMergeDebevec(benchmark::State& state) {
    std::vector<cv::Mat> images;
    std::vector<float> times;
    for (int i = 0; i < kExposures; ++i) {
        const cv::Mat wide(
            kHeight, kWidth, CV_16UC1,
            const_cast<std::uint16_t*>(exposures()[static_cast<std::size_t>(i)].data()));
        cv::Mat narrow;
        wide.convertTo(narrow, CV_8UC1, 1.0 / 16);
        images.push_back(narrow);
        times.push_back(1.0f / static_cast<float>(1 << i));
    }
    cv::Mat response(256, 1, CV_32F);
    for (int v = 0; v < 256; ++v)
        response.at<float>(v) = static_cast<float>(std::max(v, 1));
    const cv::Ptr<cv::MergeDebevec> merge = cv::createMergeDebevec();
    cv::Mat hdr;
    merge->process(images, hdr, times, response); // untimed: first touch of the output memory
    for (auto _ : state) {
        merge->process(images, hdr, times, response);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytesMoved());
}
#endif

const bool registered = [] {
    const char* job = "radiance merge, 5 exposures of 16 bits";
    bench::add(job, "6000 x 4000", bench::kFringel, fringelMerge);
#ifdef FRINGEL_BENCH_OPENCV
    bench::add(job, "6000 x 4000", "cv::MergeDebevec (8 bits)", openCvMergeDebevec);
#endif
    // Eight exposures, a camera's usual series, with and without leaving outlying samples out:
    // the row pair is what the rejection costs.
    const char* eight = "radiance merge, 8 exposures of 16 bits";
    bench::add(eight, "6000 x 4000", bench::kFringel,
               [](benchmark::State& s) { fringelMergeOf(s, 8, true); });
    bench::add(eight, "6000 x 4000", "Fringel keeping every sample (no outliers left out)",
               [](benchmark::State& s) { fringelMergeOf(s, 8, false); });
    return true;
}();

} // namespace
