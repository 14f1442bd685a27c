// BMP files at camera size (6000 x 4000): Fringel's reader and writer against OpenCV's
// cv::imread and cv::imwrite on the same pictures. Reading comes from the page cache after the
// first run; an earlier file is removed outside the timed part before each write.
#include "bench_table.h"
#include "image/bmp_codec.h"

#include <filesystem>
#include <string>

#ifdef FRINGEL_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#endif

namespace {

// Every scratch file lives in the system temp directory under one "fringel-bench-" prefix, so each
// run reuses the same paths.
std::string scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("fringel-bench-" + name)).string();
}

fringel::Bitmap cameraPicture(fringel::PixelFormat format) {
    // Each byte of a row, stride padding included, gets i * 7 + y cut to 8 bits: for example byte
    // 40 of row 2 is 282, stored as 26.
    fringel::Bitmap b(6000, 4000, format);
    for (int y = 0; y < b.height(); ++y)
        for (std::int64_t i = 0; i < b.stride(); ++i)
            b.row(y)[i] = static_cast<std::uint8_t>(i * 7 + y);
    return b;
}

// The file of a picture in the given format, written once.
std::string pictureFile(fringel::PixelFormat format) {
    // Only Gray8 gets "read8.bmp"; every other format shares "read24.bmp".
    const std::string path =
        scratch(format == fringel::PixelFormat::Gray8 ? "read8.bmp" : "read24.bmp");
    // A file left by an earlier run is reused as it stands, so both readers time the same bytes.
    if (!std::filesystem::exists(path)) fringel::writeBmp(cameraPicture(format), path);
    return path;
}

void setFileBytes(benchmark::State& state, const std::string& path) {
    // Throughput counts whole file bytes, headers included, times the iterations run, so reader
    // and writer rates compare directly.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void fringelRead(benchmark::State& state, fringel::PixelFormat format) {
    const std::string path = pictureFile(format);
    benchmark::DoNotOptimize(fringel::readBmp(path)); // untimed: a fresh file settles first
    for (auto _ : state)
        benchmark::DoNotOptimize(fringel::readBmp(path));
    setFileBytes(state, path);
}

void fringelWrite(benchmark::State& state) {
    const fringel::Bitmap picture = cameraPicture(fringel::PixelFormat::Bgr24);
    const std::string path = scratch("write.bmp");
    for (auto _ : state) {
        // Deleting the earlier file is kept out of the timing, so each timed write creates a fresh
        // file rather than overwriting one.
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
        fringel::writeBmp(picture, path);
    }
    // The size has to be taken before the removal below, since file_size needs the file to exist.
    setFileBytes(state, path);
    std::filesystem::remove(path);
}

#ifdef FRINGEL_BENCH_OPENCV
void openCvRead(benchmark::State& state, fringel::PixelFormat format) {
    const std::string path = pictureFile(format);
    benchmark::DoNotOptimize(cv::imread(path, cv::IMREAD_UNCHANGED)); // untimed, as above
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::imread(path, cv::IMREAD_UNCHANGED));
    setFileBytes(state, path);
}

void openCvWrite(benchmark::State& state) {
    fringel::Bitmap picture = cameraPicture(fringel::PixelFormat::Bgr24);
    // The Mat wraps the picture's own pixels with its stride as the row step, so `picture` must
    // outlive `mat`.
    const cv::Mat mat(picture.height(), picture.width(), CV_8UC3, picture.bits(),
                      static_cast<std::size_t>(picture.stride()));
    const std::string path = scratch("write-cv.bmp");
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
        // A failed write stops this benchmark with an error instead of timing nothing.
        if (!cv::imwrite(path, mat)) state.SkipWithError("cv::imwrite failed");
    }
    setFileBytes(state, path);
    std::filesystem::remove(path);
}
#endif

// The lambda runs during static initialization, so every entry is registered before the benchmark
// main starts; the bool itself is never read.
const bool registered = [] {
    const std::string size = "6000 x 4000";
    for (const auto format : {fringel::PixelFormat::Bgr24, fringel::PixelFormat::Gray8}) {
        const std::string job =
            format == fringel::PixelFormat::Bgr24 ? "BMP read, 24-bit" : "BMP read, 8-bit";
        bench::add(job, size, bench::kFringel,
                   [=](benchmark::State& s) { fringelRead(s, format); });
#ifdef FRINGEL_BENCH_OPENCV
        bench::add(job, size, "cv::imread", [=](benchmark::State& s) { openCvRead(s, format); });
#endif
    }
    bench::add("BMP write, 24-bit", size, bench::kFringel, fringelWrite);
#ifdef FRINGEL_BENCH_OPENCV
    bench::add("BMP write, 24-bit", size, "cv::imwrite", openCvWrite);
#endif
    return true;
}();

} // namespace
