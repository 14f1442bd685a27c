// renderLayer at camera size (6000 x 4000), one channel (Standard) and three (Photo).
#include "base/host.h"
#include "bench_table.h"
#include "document/render.h"

namespace {

// Fills one or three planes with the ramp (x + y + c) mod 300, so values run 0 to 299, and sets
// photo mode to match the channel count.
void renderLayer(benchmark::State& state, bool photo) {
    fringel::SilentHost host;
    fringel::ImageDocument doc(host);
    const int channels = photo ? 3 : 1;
    doc.resizePlanes(1, channels, 6000, 4000);
    for (int c = 0; c < channels; ++c)
        for (int y = 0; y < 4000; ++y) {
            float* row = doc.plane(0, c).row(y);
            for (int x = 0; x < 6000; ++x)
                row[x] = static_cast<float>((x + y + c) % 300);
        }
    doc.setPhotoMode(photo);
    // The target is allocated once, outside the loop, so only the rendering is timed.
    fringel::Bitmap target(6000, 4000);
    for (auto _ : state) {
        fringel::renderLayer(doc, 0, 0, 0, target);
        benchmark::ClobberMemory();
    }
    // Bytes read (floats) plus bytes written (24-bit pixels).
    const std::int64_t perRun = std::int64_t{6000} * 4000 * (4 * channels + 3);
    // For three channels: 24,000,000 pixels * (12 + 3) = 360,000,000 bytes per run; for one
    // channel, 168,000,000.
    state.SetBytesProcessed(state.iterations() * perRun);
}

void copyRegion(benchmark::State& state) {
    fringel::SilentHost host;
    const fringel::Bitmap source(6000, 4000, fringel::PixelFormat::Gray8);
    fringel::Bitmap dest(6000, 4000);
    for (auto _ : state) {
        // Copies the whole frame from 8-bit grey into the default-format bitmap; the bytes counted
        // below are 1 read plus 3 written per pixel.
        fringel::copyRegion(host, 0, 0, 6000, 4000, source, dest);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{6000} * 4000 * 4);
}

const bool registered = [] {
    bench::add("render layer, 1 channel", "6000 x 4000", bench::kFringel,
               [](benchmark::State& s) { renderLayer(s, false); });
    bench::add("render layer, 3 channels", "6000 x 4000", bench::kFringel,
               [](benchmark::State& s) { renderLayer(s, true); });
    bench::add("copy region, 8-bit to 24-bit", "6000 x 4000", bench::kFringel, copyRegion);
    return true;
}();

} // namespace
