// ostrell_host_bench: the module's two pieces of pure computation against the host C library,
// with Google Benchmark, as ratios:
// - the number reader (ostrell::ReadDecimalNumber) against strtod_l in the "C" locale, on the
//   texts Firefox registers as its version;
// - the identifier search (ostrell::ContainsExtensionIdentifier) against memmem, on an ordinary
//   extensions.cache, on an extensions.json and on adversarial bytes, at two sizes to show that
//   both grow linearly.
//
//   ostrell_host_bench [ROUNDS]
//
// Each benchmark is run once a round, the rounds interleaved (A, B, ..., then ..., B, A), and
// every figure is the median over the rounds. The module's sources are compiled as the DLL
// compiles them (-Os, see CMakeLists.txt), for this host's processor.
#include <benchmark/benchmark.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cache_text.h"
#include "extension_identifier.h"
#include "extension_list.h"
#include "version_number.h"

namespace {

// Whether Google Benchmark skipped `run` for an error: 1.8 and later (Debian 13) say so by
// `skipped`, 1.7 (Debian 12) by `error_occurred`.
template <typename Run, typename = void>
struct TellsBySkipped : std::false_type {};
template <typename Run>
struct TellsBySkipped<Run, std::void_t<decltype(std::declval<const Run&>().skipped)>>
    : std::true_type {};
template <typename Run>
bool Failed(const Run& run) {
    if constexpr (TellsBySkipped<Run>::value) {
        return static_cast<bool>(run.skipped);
    } else {
        return run.error_occurred;
    }
}

// Keeps the time of every run, by benchmark name, instead of printing it.
class Collector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || Failed(run)) continue;
            // "name/min_time:0.050": the name as registered is the part before the slash.
            const std::string name = run.benchmark_name();
            seconds_[name.substr(0, name.find('/'))].push_back(
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
        }
    }
    // Median seconds per iteration.
    double Median(const std::string& name) const {
        const auto found = seconds_.find(name);
        if (found == seconds_.end() || found->second.empty()) return 0;
        std::vector<double> values = found->second;
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
};

// Names are plain words, so each can be asked for alone.
std::vector<std::string> order;

void Register(const std::string& name, std::function<void(benchmark::State&)> body) {
    benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) { body(state); })
        ->Unit(benchmark::kNanosecond)
        ->MinTime(0.05);
    order.push_back(name);
}

// ---------------------------------------------------------------------------------------------
// The number reader

struct VersionText {
    const char* name;
    const char* text;
};

const VersionText kVersionTexts[] = {
    {"firefox2", "2.0.0.20 (en-US)"},      {"firefox15", "1.5.0.12"},
    {"firefox36", "3.6.28 (en-US)"},       {"long", "1.49999999999999999999999999999"},
    {"largest", "1.7976931348623157e308"},  // a double written with 17 digits, at the range's end
};

// The registry value as the module holds it: 256 bytes, zero after the text.
struct ValueBuffer {
    char bytes[256];
};

ValueBuffer BufferOf(const char* text) {
    ValueBuffer buffer = {};
    strncpy(buffer.bytes, text, sizeof buffer.bytes - 1);
    return buffer;
}

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

void RegisterNumberReader() {
    for (const VersionText& v : kVersionTexts) {
        const ValueBuffer buffer = BufferOf(v.text);
        Register(std::string("reader_") + v.name, [buffer](benchmark::State& state) {
            for (auto _ : state) {
                const char* text = buffer.bytes;
                benchmark::DoNotOptimize(text);
                benchmark::DoNotOptimize(ostrell::ReadDecimalNumber(text, sizeof buffer.bytes));
            }
        });
        Register(std::string("strtod_") + v.name, [buffer](benchmark::State& state) {
            const locale_t c = CLocale();
            for (auto _ : state) {
                const char* text = buffer.bytes;
                benchmark::DoNotOptimize(text);
                char* end = nullptr;
                benchmark::DoNotOptimize(strtod_l(text, &end, c));
                benchmark::DoNotOptimize(end);
            }
        });
    }
}

// ---------------------------------------------------------------------------------------------
// The identifier search

constexpr size_t kLargest = 262143;  // the largest cache the module reads
constexpr size_t kQuarter = 65536;

struct Contents {
    const char* name;
    const char* description;
    std::string unit;  // repeated to the size
    // Searched as extensions.json is, zero bytes counting as bytes
    // (ostrell::BytesHoldExtensionIdentifier); else as a cache's text, which ends at its first
    // zero byte (ostrell::ContainsExtensionIdentifier). Both are the one search; without a zero
    // byte they look at the same bytes.
    bool list = false;
};

bool ModuleSearch(bool list, const char* bytes, DWORD size) {
    return list ? ostrell::BytesHoldExtensionIdentifier(bytes, size)
                : ostrell::ContainsExtensionIdentifier(bytes, size);
}

std::vector<Contents> SearchContents() {
    std::string near = bench::kIdentifier;
    near[36] = '6';  // all but the last hexadecimal digit: the closing brace matches, then 37 bytes
    return {
        {"ordinary", "Firefox's cache lines, repeated", bench::FirefoxCache()},
        {"list", "extensions.json as Firefox 128 writes it, its first bytes",
         bench::ExtensionList(kLargest), true},
        {"braces", "all \"{\"", "{"},
        {"near", "near-matches: the identifier with its last digit changed, repeated", near},
        {"fives", "all \"5\" (a byte-wise search moves on by one place here)", "5"},
    };
}

// Every buffer ends with a zero byte beyond the searched size, as the module's read buffer does.
void RegisterSearch() {
    for (const Contents& contents : SearchContents()) {
        for (const size_t size : {kQuarter, kLargest}) {
            const std::string text = bench::Repeated(contents.unit, size);
            const std::string suffix = std::string(contents.name) + "_" + std::to_string(size);
            const bool list = contents.list;
            Register("search_" + suffix, [text, list](benchmark::State& state) {
                for (auto _ : state) {
                    const char* bytes = text.data();
                    benchmark::DoNotOptimize(bytes);
                    benchmark::DoNotOptimize(
                        ModuleSearch(list, bytes, static_cast<DWORD>(text.size())));
                }
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                                        static_cast<int64_t>(text.size()));
            });
            Register("memmem_" + suffix, [text](benchmark::State& state) {
                for (auto _ : state) {
                    const char* bytes = text.data();
                    benchmark::DoNotOptimize(bytes);
                    benchmark::DoNotOptimize(memmem(bytes, text.size(), bench::kIdentifier,
                                                    sizeof bench::kIdentifier - 1));
                }
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                                        static_cast<int64_t>(text.size()));
            });
        }
    }
}

// Both must agree on every content before any of it is timed.
bool SearchesAgree() {
    bool agree = true;
    for (const Contents& contents : SearchContents()) {
        for (const bool withIdentifier : {false, true}) {
            std::string text = bench::Repeated(contents.unit, kLargest);
            if (withIdentifier) text.replace(text.size() - 38, 38, bench::kIdentifier);
            const bool module =
                ModuleSearch(contents.list, text.data(), static_cast<DWORD>(text.size()));
            const bool library =
                memmem(text.data(), text.size(), bench::kIdentifier, 38) != nullptr;
            if (module != withIdentifier || library != withIdentifier) {
                std::printf("the searches disagree on %s (identifier %s): module %d memmem %d\n",
                            contents.name, withIdentifier ? "at the end" : "absent", module,
                            library);
                agree = false;
            }
        }
    }
    return agree;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    if (argc == 2) rounds = std::max(1, atoi(argv[1]));
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!SearchesAgree()) return 1;
    int noArguments = 1;
    char* programName[] = {argv[0], nullptr};
    benchmark::Initialize(&noArguments, programName);

    RegisterNumberReader();
    RegisterSearch();
    Collector collector;
    // Every other round in the opposite order, so neither of a pair always runs first.
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < order.size(); ++k) {
            const std::string& name = order[round % 2 == 0 ? k : order.size() - 1 - k];
            benchmark::RunSpecifiedBenchmarks(&collector, "^" + name + "(/|$)");
        }
    }

    std::printf(
        "Number reader: ostrell::ReadDecimalNumber against strtod_l in the \"C\" locale "
        "(host, median of %d interleaved rounds)\n",
        rounds);
    for (const VersionText& v : kVersionTexts) {
        const double reader = collector.Median(std::string("reader_") + v.name);
        const double library = collector.Median(std::string("strtod_") + v.name);
        std::printf(
            "  %-36s reader %7.1f ns   strtod_l %7.1f ns   ratio %.2f  "
            "(goal: reader <= strtod_l: %s)\n",
            ("\"" + std::string(v.text) + "\"").c_str(), reader * 1e9, library * 1e9,
            reader / library, Verdict(reader <= library));
    }

    std::printf(
        "Identifier search: ostrell::ContainsExtensionIdentifier against memmem "
        "(host, median of %d interleaved rounds)\n",
        rounds);
    for (const Contents& contents : SearchContents()) {
        const auto seconds = [&](const char* who, size_t size) {
            return collector.Median(std::string(who) + "_" + contents.name + "_" +
                                    std::to_string(size));
        };
        const double search = seconds("search", kLargest);
        const double library = seconds("memmem", kLargest);
        const double throughput = library / search;  // the search's bytes/s over memmem's
        std::printf(
            "  %-9s 262,143 bytes: search %7.1f us (%5.2f GB/s)   memmem %7.1f us "
            "(%5.2f GB/s)   throughput %.2f of memmem's  (goal >= 0.90: %s)\n",
            contents.name, search * 1e6, kLargest / search / 1e9, library * 1e6,
            kLargest / library / 1e9, throughput, Verdict(throughput >= 0.9));
        // Linear: the time per byte stays the same when the size is four times larger.
        const double searchGrowth = (search / kLargest) / (seconds("search", kQuarter) / kQuarter);
        const double libraryGrowth =
            (library / kLargest) / (seconds("memmem", kQuarter) / kQuarter);
        std::printf(
            "            time per byte at 262,143 over that at 65,536 bytes: search "
            "%.2f, memmem %.2f (1.00 is linear)   [%s]\n",
            searchGrowth, libraryGrowth, contents.description);
    }
    benchmark::Shutdown();
    return 0;
}
