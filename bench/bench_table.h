// Benchmarks that take part in the comparison table `make bench` prints: each is registered
// under a job (what is measured), a size, and who runs it (Fringel or a peer). Rows pair the
// Fringel entry of a job and size with each peer's entry.
#pragma once

#include <benchmark/benchmark.h>
#include <functional>
#include <string>
#include <string_view>

namespace bench {

inline constexpr std::string_view kFringel = "Fringel";

// A benchmark's name in the table's terms ("job @ size : who").
std::string entryName(std::string_view job, std::string_view size, std::string_view who);

// Registers `run` under that name, timed in real (wall-clock) milliseconds.
benchmark::internal::Benchmark* add(std::string_view job, std::string_view size,
                                    std::string_view who,
                                    std::function<void(benchmark::State&)> run);

// A benchmark that times only part of the job (for example a strip of rows) reports how many
// times larger the whole job is; the table scales its time and marks it as an estimate.
void setWholeJobFactor(benchmark::State& state, double factor);

} // namespace bench
