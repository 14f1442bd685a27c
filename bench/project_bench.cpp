// Writing and reading a one-layer 6000 x 4000 project, against the plain way of doing the
// same job: a printf("%g,") loop that writes the same text and a strtod loop that reads it.
#include "base/host.h"
#include "bench_table.h"
#include "document/image_document.h"
#include "io/open_series.h"
#include "io/project.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

// The layer's size; setBytes counts 4 bytes for each of its pixels, so every entry here reports
// 6000 * 4000 * 4 = 96,000,000 bytes per iteration, whichever format it writes or reads.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Every file these benchmarks write or read lives in the system's temporary directory under a
// "fringel-bench-" prefix, e.g. scratch("p.mdt") names .../fringel-bench-p.mdt.
std::string scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("fringel-bench-" + name)).string();
}

// A connected-looking layer: values over many decades, as the merge produces.
fringel::ImageDocument& document() {
    // Static, so the document is built on the first call only; the empty-planes check keeps later
    // calls from filling it again.
    static fringel::SilentHost host;
    static fringel::ImageDocument doc(host);
    if (doc.planes().length() == 0) {
        doc.resizePlanes(1, 1, kWidth, kHeight);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(0, 1);
        fringel::Plane& p = doc.plane(0, 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                p.row(y)[x] = std::pow(10.0f, 5 * u(rng)) * (1 + 0.01f * std::sin(x * 0.1f));
        // A 24-bit bitmap of the layer's size is set up for the one layer.
        doc.sizeLayerBitmaps(1);
        doc.bitmaps()[0]->reset(kWidth, kHeight, fringel::PixelFormat::Bgr24);
    }
    return doc;
}

// Both writers start without an earlier file: freeing its pages is the file system's work,
// not the writer's, and varies a lot from run to run.
void removeOld(const std::string& name) {
    // Removing a file that does not exist just returns false, so the first iteration needs no
    // special case.
    std::filesystem::remove(scratch(name + ".mdt"));
    std::filesystem::remove(scratch(name + "_0.bmp"));
}

void setBytes(benchmark::State& state) {
    // The same byte count for writers and readers, so their bytes per second compare directly.
    state.SetBytesProcessed(state.iterations() * std::int64_t{kWidth} * kHeight * 4);
}

void fringelWrite(benchmark::State& state) {
    fringel::ImageDocument& doc = document();
    fringel::SilentHost host;
    for (auto _ : state) {
        // The deletions are kept out of the timed part.
        state.PauseTiming();
        removeOld("p");
        state.ResumeTiming();
        // The name has no extension; the readers below open "p.mdt".
        fringel::writeProject(host, doc, scratch("p"));
    }
    setBytes(state);
}

void printfLoopWrite(benchmark::State& state) {
    const fringel::Plane& p = document().plane(0, 0);
    for (auto _ : state) {
        state.PauseTiming();
        removeOld("printf");
        state.ResumeTiming();
        std::FILE* f = std::fopen(scratch("printf.mdt").c_str(), "wb");
        // The three header lines (version, sizes, layer number) are the ones strtodLoopRead skips.
        std::fprintf(f, "1\n1,1,%d,%d\n0\n", kWidth, kHeight);
        // Values go out column by column: x outside, y inside, a comma after each value and a
        // newline after each column. strtodLoopRead reads them in that same order.
        for (int x = 0; x < kWidth; ++x) {
            for (int y = 0; y < kHeight; ++y)
                std::fprintf(f, "%g,", static_cast<double>(p.row(y)[x]));
            std::fputc('\n', f);
        }
        std::fclose(f);
    }
    setBytes(state);
}

void fringelRead(benchmark::State& state) {
    fringel::SilentHost host;
    // Written once, untimed, so every iteration reads the same file.
    fringel::writeProject(host, document(), scratch("p"));
    for (auto _ : state) {
        // A new document each iteration, so the timing includes building its planes.
        fringel::ImageDocument doc(host);
        fringel::NoOpenWindow window(doc);
        fringel::readProject(doc, window, scratch("p.mdt"));
        benchmark::DoNotOptimize(doc.plane(0, 0).row(0));
    }
    setBytes(state);
}

void strtodLoopRead(benchmark::State& state) {
    fringel::SilentHost host;
    fringel::writeProject(host, document(), scratch("p"));
    for (auto _ : state) {
        std::ifstream in(scratch("p.mdt"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        const std::string text = s.str();
        fringel::Plane plane(kWidth, kHeight);
        const char* c = text.c_str();
        char* end = nullptr;
        // Assumes each of the three header lines ends in a newline.
        for (int line = 0; line < 3; ++line) // the version, the sizes, the layer number
            c = std::strchr(c, '\n') + 1;
        for (int x = 0; x < kWidth; ++x)
            for (int y = 0; y < kHeight; ++y) {
                // end + 1 steps over the comma; after a column's last value it lands on the
                // newline, which the next strtod skips as leading whitespace.
                plane.row(y)[x] = static_cast<float>(std::strtod(c, &end));
                c = end + 1;
            }
        benchmark::DoNotOptimize(plane.row(0));
    }
    setBytes(state);
}

const bool registered = [] {
    const char* size = "6000 x 4000, 1 layer";
    bench::add("project write", size, bench::kFringel, fringelWrite);
    // Replaces the five repetitions that add sets with three.
    bench::add("project write", size, "printf(\"%g\") loop", printfLoopWrite)->Repetitions(3);
    bench::add("project read", size, bench::kFringel, fringelRead);
    bench::add("project read", size, "strtod loop", strtodLoopRead)->Repetitions(3);
    return true;
}();

} // namespace
