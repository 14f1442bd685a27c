// The machine's memory bandwidth: every core streams through its share of a 1 GiB buffer,
// far larger than any cache, summing 64-bit words. Kernels that only read and write memory
// once cannot run faster than this.
#include "bench_table.h"

#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kWords = (std::size_t{1} << 30) / sizeof(std::uint64_t);

std::uint64_t sumWords(const std::uint64_t* w, std::size_t n) {
    // Four independent sums keep several loads in flight.
    std::uint64_t a = 0, b = 0, c = 0, d = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        a += w[i];
        b += w[i + 1];
        c += w[i + 2];
        d += w[i + 3];
    }
    for (; i < n; ++i)
        a += w[i];
    return a + b + c + d;
}

void streamRead(benchmark::State& state) {
    std::vector<std::uint64_t> buffer(kWords);
    for (std::size_t i = 0; i < kWords; ++i)
        buffer[i] = i; // touches every page before timing
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::uint64_t> sums(cores);
    for (auto _ : state) {
        std::vector<std::thread> threads;
        const std::size_t share = kWords / cores;
        for (unsigned t = 0; t < cores; ++t)
            threads.emplace_back([&, t] {
                const std::size_t begin = t * share;
                const std::size_t end = t + 1 == cores ? kWords : begin + share;
                sums[t] = sumWords(buffer.data() + begin, end - begin);
            });
        for (std::thread& t : threads)
            t.join();
        benchmark::DoNotOptimize(sums.data());
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(kWords * sizeof(std::uint64_t)));
}

const bool registered = [] {
    bench::add("memory bandwidth", "1 GiB", "stream read", streamRead);
    return true;
}();

} // namespace
