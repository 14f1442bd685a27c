// Runs every benchmark, repeats the unsteady ones, and prints one comparison table: Fringel's
// time for each job and size, each peer's time, the ratio, and the bytes per second Fringel
// reaches against the memory bandwidth measured in the same run. The same table, with a
// description of the machine, goes to the file named by --results=PATH.
#include "bench_table.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace bench {
namespace {

// Every entry gets this many repetitions through add, unless its registration changes the count.
constexpr int kRepetitions = 5;    // samples per pass
constexpr int kExtraPasses = 2;    // further passes for entries that have not settled
// An entry whose coefficient of variation exceeds 10 % runs again and gets a ± note in its table
// cell.
constexpr double kSteadyCv = 0.10; // spread (standard deviation / mean) counted as settled

} // namespace

// Builds "job @ size : who". Collector::entry splits names at the first " @ " and the last " : ",
// so a job must not contain " @ " and a peer's name must not contain " : ".
std::string entryName(std::string_view job, std::string_view size, std::string_view who) {
    return std::string(job) + " @ " + std::string(size) + " : " + std::string(who);
}

benchmark::internal::Benchmark* add(std::string_view job, std::string_view size,
                                    std::string_view who,
                                    std::function<void(benchmark::State&)> run) {
    const std::string name = entryName(job, size, who);
    // The name is copied into the registration; run is captured by value. Times are reported in
    // milliseconds of wall clock. The returned benchmark lets a caller change settings afterwards,
    // as the Repetitions(3) calls do.
    return benchmark::RegisterBenchmark(name.c_str(),
                                        [run](benchmark::State& state) { run(state); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(kRepetitions);
}

void setWholeJobFactor(benchmark::State& state, double factor) {
    // Collector copies this counter into Entry::factor, which scales the median and makes the time
    // cell start with "~".
    state.counters["whole_job_factor"] = factor;
}

namespace {

// One per registered name. Samples from every pass accumulate in seconds, because entry() finds
// the existing Entry by name.
struct Entry {
    std::string job, size, who;
    std::vector<double> seconds; // one per repetition, per run of the job
    double bytesPerSecond = 0;
    double factor = 1;
    std::string error;

    double median() const {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        const std::size_t n = s.size();
        // Median of a sorted copy, scaled by factor: {3, 1, 2, 4} gives (2 + 3) / 2 = 2.5. No
        // samples gives 0.
        return n == 0 ? 0 : (n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2) * factor;
    }
    double spread() const {
        // With fewer than two samples the spread is 0, so such an entry always counts as settled.
        if (seconds.size() < 2) return 0;
        double mean = 0;
        for (double s : seconds)
            mean += s;
        mean /= static_cast<double>(seconds.size());
        double var = 0;
        for (double s : seconds)
            var += (s - mean) * (s - mean);
        // Sample standard deviation over the mean: {9, 11} has mean 10 and variance 2, giving
        // 1.414 / 10 = 0.141, which is above kSteadyCv.
        return std::sqrt(var / static_cast<double>(seconds.size() - 1)) / mean;
    }
};

// Collects every repetition and prints one line per finished entry.
class Collector : public benchmark::BenchmarkReporter {
public:
    // Returning true lets the run go ahead; no context is printed.
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Only single repetitions are used; the library's aggregate rows are skipped, since
            // the median and spread are computed here.
            if (run.run_type != Run::RT_Iteration) continue;
            Entry& e = entry(run.run_name.function_name);
            if (run.error_occurred) {
                e.error = run.error_message;
                continue;
            }
            // Seconds per iteration; the iteration count is taken as at least 1, so the division
            // never divides by zero.
            e.seconds.push_back(
                run.real_accumulated_time /
                static_cast<double>(std::max<benchmark::IterationCount>(run.iterations, 1)));
            // Each repetition overwrites the rate, so the last successful one is kept.
            if (const auto b = run.counters.find("bytes_per_second"); b != run.counters.end())
                e.bytesPerSecond = b->second.value;
            if (const auto f = run.counters.find("whole_job_factor"); f != run.counters.end())
                e.factor = f->second.value;
            // Only successful runs set lastName_, so a call whose runs all failed prints no line.
            lastName_ = run.run_name.function_name;
        }
        if (lastName_.empty()) return;
        const Entry& e = entry(lastName_);
        std::fprintf(stderr, "  %-70s %10.3f ms  (%zu samples, spread %.1f %%)%s\n",
                     lastName_.c_str(), e.median() * 1e3, e.seconds.size(), 100 * e.spread(),
                     e.error.empty() ? "" : ("  failed: " + e.error).c_str());
        lastName_.clear();
    }

    // Finds or creates the entry for a full name. A name with neither separator gets that whole
    // name as its job and as its peer, with an empty size.
    Entry& entry(const std::string& name) {
        auto found = index_.find(name);
        if (found != index_.end()) return entries_[found->second];
        Entry e;
        const auto at = name.find(" @ ");
        const auto colon = name.rfind(" : ");
        e.job = name.substr(0, at);
        e.size = at == std::string::npos ? "" : name.substr(at + 3, colon - at - 3);
        e.who = colon == std::string::npos ? name : name.substr(colon + 3);
        // The index is the position the new entry takes in entries_.
        index_[name] = entries_.size();
        entries_.push_back(std::move(e));
        return entries_.back();
    }

    const std::vector<Entry>& entries() const { return entries_; }

    // Names of entries that have not settled yet, as an anchored filter expression.
    std::string unsteadyFilter() const {
        std::string filter;
        for (const Entry& e : entries_) {
            // Failed entries are never run again, whatever their spread.
            if (!e.error.empty() || e.spread() <= kSteadyCv) continue;
            if (!filter.empty()) filter += '|';
            // Anchored at '^' and followed by '/', so one entry's name does not also select a
            // longer name that begins with it.
            filter += '^' + escaped(entryName(e.job, e.size, e.who)) + '/';
        }
        return filter;
    }

private:
    static std::string escaped(const std::string& text) {
        std::string out;
        for (char c : text) {
            // A backslash goes before each regex metacharacter, so a name such as printf("%g")
            // loop matches literally.
            if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
            out += c;
        }
        return out;
    }

    std::vector<Entry> entries_;
    std::map<std::string, std::size_t> index_;
    std::string lastName_;
};

// Returns the rest of the first line that starts with key. Leading spaces, tabs, ':', '=' and '"'
// and trailing quotes and spaces are cut, so PRETTY_NAME="X" gives X. A missing file or key gives
// "unknown".
std::string fileLine(const char* path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) {
            std::string value = line.substr(key.size());
            value.erase(0, value.find_first_not_of(" \t:=\""));
            while (!value.empty() && (value.back() == '"' || value.back() == ' '))
                value.pop_back();
            return value;
        }
    return "unknown";
}

std::string machineDescription() {
    std::ostringstream out;
    const std::time_t now = std::time(nullptr);
    char date[64];
    // gmtime, so the time printed matches the "UTC" label.
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    out << "- date: " << date << "\n";
    out << "- processor: " << fileLine("/proc/cpuinfo", "model name") << ", "
        << std::thread::hardware_concurrency() << " logical cores\n";
    out << "- memory: " << fileLine("/proc/meminfo", "MemTotal") << "\n";
    out << "- system: " << fileLine("/etc/os-release", "PRETTY_NAME") << "\n";
#if defined(__clang__)
    out << "- compiler: clang " << __clang_version__;
#else
    out << "- compiler: GCC " << __VERSION__;
#endif
    // FRINGEL_BENCH_FLAGS and FRINGEL_BENCH_OPENCV_VERSION must be defined by the build, or this
    // does not compile.
    out << ", flags " << FRINGEL_BENCH_FLAGS << "\n";
    out << "- OpenCV: " << FRINGEL_BENCH_OPENCV_VERSION << "\n";
    return out.str();
}

std::string formatTime(double seconds, bool estimate) {
    char text[48];
    const double ms = seconds * 1e3;
    // 100 ms and above with no decimals, 1 to 100 ms with three significant digits, below that
    // with two: 0.012345 s gives "12.3 ms".
    if (ms >= 100)
        std::snprintf(text, sizeof text, "%.0f ms", ms);
    else if (ms >= 1)
        std::snprintf(text, sizeof text, "%.3g ms", ms);
    else
        std::snprintf(text, sizeof text, "%.2g ms", ms);
    std::string cell = estimate ? "~" : "";
    cell += text;
    return cell;
}

std::string formatRate(double bytesPerSecond) {
    // A rate of zero or less leaves the cell empty.
    if (bytesPerSecond <= 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f GB/s", bytesPerSecond / 1e9);
    return text;
}

std::string timeCell(const Entry& e) {
    // A failure message takes the place of the time.
    if (!e.error.empty()) return "failed: " + e.error;
    std::string cell = formatTime(e.median(), e.factor != 1);
    if (e.spread() > kSteadyCv) {
        char note[32];
        std::snprintf(note, sizeof note, " (±%.0f %%)", 100 * e.spread());
        cell += note;
    }
    return cell;
}

// Rows are grouped by job and size in the order they were first seen. The memory bandwidth entry
// is the reference, not a row. Each peer gets one row beside the Fringel time; if several entries
// are named kFringel, the last one is used.
std::string table(const std::vector<Entry>& entries, double bandwidth) {
    std::ostringstream out;
    out << "| job | size | Fringel | peer | peer time | peer / Fringel | Fringel bytes/s | of "
           "bandwidth |\n";
    out << "|---|---|---|---|---|---|---|---|\n";
    std::vector<std::string> seen;
    for (const Entry& first : entries) {
        const std::string key = first.job + '\n' + first.size;
        if (first.job == "memory bandwidth" ||
            std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(key);
        const Entry* ours = nullptr;
        std::vector<const Entry*> peers;
        for (const Entry& e : entries) {
            if (e.job != first.job || e.size != first.size) continue;
            if (e.who == kFringel)
                ours = &e;
            else
                peers.push_back(&e);
        }
        const std::string oursTime = ours ? timeCell(*ours) : "";
        std::string rate, share;
        if (ours && ours->error.empty() && ours->bytesPerSecond > 0) {
            rate = formatRate(ours->bytesPerSecond);
            if (bandwidth > 0) {
                const double percent = 100 * ours->bytesPerSecond / bandwidth;
                char text[16];
                // The doubled % prints one percent sign; shares under 1 % print as "<1 %".
                std::snprintf(text, sizeof text, percent < 1 ? "<1 %%" : "%.0f %%", percent);
                share = text;
            }
        }
        // The null placeholder gives a job with no peer one row, with "-" in the peer column.
        if (peers.empty()) peers.push_back(nullptr);
        for (const Entry* peer : peers) {
            std::string ratio;
            if (ours && peer && ours->error.empty() && peer->error.empty() && ours->median() > 0) {
                char text[16];
                // The peer's median over Fringel's: 30 ms against 12 ms prints "2.50x".
                std::snprintf(text, sizeof text, "%.2fx", peer->median() / ours->median());
                ratio = text;
            }
            out << "| " << first.job << " | " << first.size << " | " << oursTime << " | "
                << (peer ? peer->who : "-") << " | " << (peer ? timeCell(*peer) : "") << " | "
                << ratio << " | " << rate << " | " << share << " |\n";
        }
    }
    return out.str();
}

} // namespace
} // namespace bench

int main(int argc, char** argv) {
    std::string resultsPath;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string_view a(argv[i]);
        // --results= is taken out before the library sees the arguments, because
        // ReportUnrecognizedArguments would reject it. 10 is the length of "--results=".
        if (a.rfind("--results=", 0) == 0)
            resultsPath = std::string(a.substr(10));
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    // Initialize removes the flags it knows and lowers count to match.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    bench::Collector collector;
    std::fprintf(stderr,
                 "Each entry runs %d times; entries that spread more than %.0f %% run "
                 "again (up to %d more rounds).\n",
                 bench::kRepetitions, 100 * bench::kSteadyCv, bench::kExtraPasses);
    // The first pass runs everything the command line selects. Each extra pass runs only the
    // still-unsteady entries; their new samples join the old ones, so the spread is computed over
    // all samples so far.
    benchmark::RunSpecifiedBenchmarks(&collector);
    for (int pass = 0; pass < bench::kExtraPasses; ++pass) {
        const std::string unsteady = collector.unsteadyFilter();
        if (unsteady.empty()) break;
        std::fprintf(stderr, "Running the unsteady entries again:\n");
        benchmark::RunSpecifiedBenchmarks(&collector, unsteady);
    }

    if (collector.entries().empty()) return 0; // only listed, or nothing matched the filter

    double bandwidth = 0;
    for (const bench::Entry& e : collector.entries())
        if (e.job == "memory bandwidth" && e.error.empty()) bandwidth = e.bytesPerSecond;

    std::ostringstream report;
    report << "# Benchmark results\n\n" << bench::machineDescription() << "\n";
    if (bandwidth > 0)
        report << "Memory bandwidth, streaming read of a buffer far larger than the caches on "
                  "every core: "
               << bench::formatRate(bandwidth) << ".\n\n";
    report << "Times are the median of the repetitions (wall clock); \"~\" marks a time "
              "scaled up from part of the job, (± n %) an entry that stayed unsteady. The "
              "ratio is the peer's time over Fringel's, so above 1 means Fringel is faster.\n\n";
    report << bench::table(collector.entries(), bandwidth);
#ifndef FRINGEL_BENCH_SEP
    report << "\nNot measured on this machine: sep (libsep-dev was not found when the "
              "benchmarks were built).\n";
#endif
#ifndef FRINGEL_BENCH_OPENCV
    report << "\nNot measured on this machine: cv::medianBlur, cv::MergeDebevec, cv::imread and "
              "cv::imwrite (OpenCV was not found when the benchmarks were built).\n";
#endif
    std::cout << "\n" << report.str() << std::flush;
    if (!resultsPath.empty()) {
        // The report has already gone to standard output, so a failed write only changes the exit
        // code to 1.
        std::ofstream file(resultsPath);
        file << report.str();
        if (!file) {
            std::fprintf(stderr, "could not write %s\n", resultsPath.c_str());
            return 1;
        }
        std::fprintf(stderr, "\nWritten to %s\n", resultsPath.c_str());
    }
    // Not reached when the results file cannot be written, since that path returns first.
    benchmark::Shutdown();
    return 0;
}
