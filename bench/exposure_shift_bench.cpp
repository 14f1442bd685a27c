// The alignment of an exposure series on 16-bit 6000 x 4000 grey exposures of a diffraction
// lattice (12-bit samples, the brightest orders clipped in the longer exposure): the shift
// between two exposures measured, with the order spacing unknown (a search of 8 px) and known
// (a search of 1.25 spacings, 47 px); the moving exposure resampled onto the reference grid,
// against OpenCV's cv::warpAffine (bilinear, constant border) on the same samples; and the
// whole job of a seven-exposure series, seven measurements and resamplings (of one pair, which
// costs what seven different ones would). Bytes per second count the samples read.
#include "base/host.h"
#include "bench_table.h"
#include "radiance/exposure_resample.h"
#include "radiance/exposure_shift.h"
#include "radiance/radiance_series.h"
#include "radiance/series_alignment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#ifdef FRINGEL_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr double kSpacing = 37.3;
constexpr double kShiftX = 3.3, kShiftY = -5.6;
constexpr double kReferenceTime = 0.25, kMovingTime = 0.125;
const fringel::SensorModel kModel{64, 4095, 10, 2};

// The lattice seen through a camera moved by (dx, dy): Gaussian spots of 2 px whose heights
// fall by 0.8 per order away from the centre, over a dim background, with shot and read noise.
std::vector<std::uint16_t> photograph(double dx, double dy, double time, std::uint32_t seed) {
    std::vector<float> light(std::size_t{kWidth} * kHeight, 5.0f);
    constexpr double sigma = 2;
    constexpr int reach = 9;
    for (int i = -90; i <= 90; ++i)
        for (int j = -60; j <= 60; ++j) {
            const double cx = 0.47 * kWidth + i * kSpacing + 0.02 * j * kSpacing + dx;
            const double cy = 0.53 * kHeight + j * kSpacing - 0.02 * i * kSpacing + dy;
            const double height = 40000 * std::pow(0.8, std::hypot(i, j));
            if (height < 1 || cx < -reach || cy < -reach || cx > kWidth + reach ||
                cy > kHeight + reach)
                continue;
            for (int y = std::max(0, static_cast<int>(cy) - reach);
                 y <= std::min(kHeight - 1, static_cast<int>(cy) + reach); ++y) {
                const double gy = height * std::exp(-(y - cy) * (y - cy) / (2 * sigma * sigma));
                for (int x = std::max(0, static_cast<int>(cx) - reach);
                     x <= std::min(kWidth - 1, static_cast<int>(cx) + reach); ++x)
                    light[std::size_t(y) * kWidth + x] += static_cast<float>(
                        gy * std::exp(-(x - cx) * (x - cx) / (2 * sigma * sigma)));
            }
        }
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0, 1);
    std::vector<std::uint16_t> samples(light.size());
    for (std::size_t k = 0; k < light.size(); ++k) {
        const double signal = light[k] * time;
        const double v = kModel.black + signal + normal(rng) * std::sqrt(kModel.variance(signal));
        samples[k] = static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 4095L));
    }
    return samples;
}

struct Pair {
    std::vector<std::uint16_t> reference, moving;
};

// Made once for all runs (the first entry makes it before its timed loop).
const Pair& pair() {
    static const Pair made{photograph(0, 0, kReferenceTime, 1),
                           photograph(kShiftX, kShiftY, kMovingTime, 2)};
    return made;
}

fringel::ShiftView referenceView() {
    return {kWidth, kHeight, pair().reference.data(), kReferenceTime};
}
fringel::ShiftView movingView() {
    return {kWidth, kHeight, pair().moving.data(), kMovingTime};
}

fringel::ShiftSettings settings(bool spacingKnown) {
    fringel::ShiftSettings s;
    s.black = kModel.black;
    s.saturation = kModel.saturation;
    s.noiseFloor = kModel.noiseFloor();
    s.model = kModel;
    if (spacingKnown) s.latticeSpacing = kSpacing;
    return s;
}

void fringelMeasure(benchmark::State& state, bool spacingKnown) {
    pair();
    const fringel::ShiftSettings s = settings(spacingKnown);
    for (auto _ : state) {
        const fringel::MeasuredShift shift =
            fringel::measureShift(referenceView(), movingView(), s);
        if (!shift.measured || std::fabs(shift.dx - kShiftX) > 0.02 ||
            std::fabs(shift.dy - kShiftY) > 0.02)
            state.SkipWithError("the shift was not measured right");
        benchmark::DoNotOptimize(shift.dx);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kWidth} * kHeight * 2 * 2);
}

void fringelResample(benchmark::State& state) {
    std::vector<std::uint16_t> out(pair().moving.size());
    // One untimed run first: the first touch of fresh memory costs more than the resampling.
    fringel::resampleShifted(movingView(), kShiftX, kShiftY, 4095, out.data());
    for (auto _ : state) {
        fringel::resampleShifted(movingView(), kShiftX, kShiftY, 4095, out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kWidth} * kHeight * 2);
}

void fringelSeries(benchmark::State& state) {
    const fringel::ShiftSettings s = settings(false);
    std::vector<std::uint16_t> out(pair().moving.size());
    fringel::resampleShifted(movingView(), kShiftX, kShiftY, 4095, out.data()); // first touch
    for (auto _ : state) {
        for (int i = 0; i < 7; ++i) {
            const fringel::MeasuredShift shift =
                fringel::measureShift(referenceView(), movingView(), s);
            fringel::resampleShifted(movingView(), shift.dx, shift.dy, 4095, out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 7 * std::int64_t{kWidth} * kHeight * 2 * 3);
}

// Eight exposures one stop apart, alternately the pair's two.
std::vector<fringel::ExposureFrame> series(std::vector<double>& times) {
    std::vector<fringel::ExposureFrame> frames(8);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].fileName = "exposure" + std::to_string(i);
        frames[i].width = kWidth;
        frames[i].height = kHeight;
        frames[i].borrowed = (i % 2 ? pair().moving : pair().reference).data();
        frames[i].eightBit = false;
        frames[i].largest = 65535;
        times.push_back(std::ldexp(1.0, -static_cast<int>(i)));
    }
    return frames;
}

// The series aligned as the merge aligns it.
void fringelAlignSeries(benchmark::State& state) {
    std::vector<double> times;
    const std::vector<fringel::ExposureFrame> frames = series(times);
    fringel::SilentHost host;
    for (auto _ : state) {
        const fringel::SeriesAlignment aligned =
            fringel::alignSeries(host, frames, times, kModel, nullptr);
        benchmark::DoNotOptimize(aligned.samples.data());
    }
    state.SetBytesProcessed(state.iterations() * 8 * std::int64_t{kWidth} * kHeight * 2);
}

// The whole merge of the series from frames in memory (times and black given), aligned or as
// the exposures lie: the pair of rows is what the alignment adds to a merge.
void fringelMergeSeries(benchmark::State& state, bool align) {
    fringel::MergeSettings settings;
    std::vector<double> times;
    const std::vector<fringel::ExposureFrame> frames = series(times);
    settings.times = times;
    settings.black = kModel.black;
    settings.align = align;
    fringel::SilentHost host;
    for (auto _ : state) {
        const fringel::RadianceMerge merged =
            fringel::mergeExposureFrames(host, frames, {}, settings);
        benchmark::DoNotOptimize(merged.layer.value.row(0));
    }
    state.SetBytesProcessed(state.iterations() * 8 * std::int64_t{kWidth} * kHeight * 2);
}

#ifdef FRINGEL_BENCH_OPENCV
// out(x, y) = moving(x + dx, y + dy): the inverse map of a translation by (-dx, -dy).
void openCvWarpAffine(benchmark::State& state) {
    const cv::Mat moving(kHeight, kWidth, CV_16UC1,
                         const_cast<std::uint16_t*>(pair().moving.data()));
    const cv::Mat translation = (cv::Mat_<double>(2, 3) << 1, 0, -kShiftX, 0, 1, -kShiftY);
    cv::Mat out(kHeight, kWidth, CV_16UC1);
    cv::warpAffine(moving, out, translation, out.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT,
                   cv::Scalar(4095)); // untimed: first touch of the output memory
    for (auto _ : state) {
        cv::warpAffine(moving, out, translation, out.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT,
                       cv::Scalar(4095));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kWidth} * kHeight * 2);
}
#endif

const bool registered = [] {
    const char* size = "6000 x 4000";
    bench::add("exposure shift measured, spacing unknown", size, bench::kFringel,
               [](benchmark::State& s) { fringelMeasure(s, false); });
    bench::add("exposure shift measured, spacing known", size, bench::kFringel,
               [](benchmark::State& s) { fringelMeasure(s, true); });
    const char* resample = "exposure resampled by a sub-pixel shift";
    bench::add(resample, size, bench::kFringel, fringelResample);
#ifdef FRINGEL_BENCH_OPENCV
    bench::add(resample, size, "cv::warpAffine (cubic)", openCvWarpAffine);
#endif
    bench::add("7 exposures aligned (measured and resampled)", size, bench::kFringel,
               fringelSeries);
    bench::add("8 exposures aligned as the merge aligns them", size, bench::kFringel,
               fringelAlignSeries);
    const char* merge = "series merge of 8 exposures, from memory";
    bench::add(merge, size, bench::kFringel,
               [](benchmark::State& s) { fringelMergeSeries(s, true); });
    bench::add(merge, size, "Fringel merging them as they lie (--no-align)",
               [](benchmark::State& s) { fringelMergeSeries(s, false); });
    return true;
}();

} // namespace
