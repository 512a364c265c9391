// Reading a large exchange trade file: the import's one check of the file (rows counted, not
// kept), the same from disk through the import store, and the review's read that keeps the rows.
// Each reports the file's size and the process's peak memory so far; run one at a time
// (--benchmark_filter) for a peak of its own.
#include <benchmark/benchmark.h>

#include "Guard.h"

#include <sys/resource.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Foundation/AtomicFile.h"
#include "Venues/ExchangeCSV.h"
#include "Venues/ImportStore.h"

namespace {

// None of the three has a goal: the guard runs each once, over a hundredth of the rows.
const int kRows = static_cast<int>(qx::bench::unjudged(1'000'000, 10'000));

/// A Binance trade history of `rows` rows over a few pairs, one a ticker that starts with digits.
std::string binanceFile(int rows) {
  struct Pair {
    const char* name;
    const char* base;
    const char* quote;
    double price;
  };
  static constexpr std::array<Pair, 5> pairs = {{{"BTCUSDT", "BTC", "USDT", 61'234.5},
                                                 {"ETHUSDT", "ETH", "USDT", 3'012.25},
                                                 {"SOLUSDT", "SOL", "USDT", 148.37},
                                                 {"1INCHUSDT", "1INCH", "USDT", 0.512},
                                                 {"ETHBTC", "ETH", "BTC", 0.0492}}};
  std::string text = "Date(UTC),Pair,Side,Price,Executed,Amount,Fee\n";
  text.reserve(static_cast<std::size_t>(rows) * 80);  // room for every row: no second buffer
  char line[160];
  for (int i = 0; i < rows; ++i) {
    const auto& pair = pairs[static_cast<std::size_t>(i) % pairs.size()];
    const int second = i % 86'400;
    const int day = 1 + (i / 86'400) % 28;
    const int month = 1 + (i / (86'400 * 28)) % 12;
    const double qty = 0.001 * (1 + i % 997);
    const int written =
        std::snprintf(line, sizeof line, "2024-%02d-%02d %02d:%02d:%02d,%s,%s,%.4f,%.3f%s,%.6f%s,%.6fBNB\n", month, day,
                      second / 3600, second / 60 % 60, second % 60, pair.name, i % 3 == 0 ? "SELL" : "BUY", pair.price,
                      qty, pair.base, qty * pair.price, pair.quote, qty * pair.price * 0.001);
    text.append(line, static_cast<std::size_t>(written));
  }
  return text;
}

double peakMegabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void report(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
  state.counters["file_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_MB"] = peakMegabytes();
}

/// The import's check: every row read and counted, none kept.
void importCheckOneMillionRows(benchmark::State& state) {
  const auto text = binanceFile(kRows);
  for (auto _ : state) {
    auto summary = qx::ImportParser::read(text, {});
    if (!summary || summary->rows != kRows) state.SkipWithError("the file did not read whole");
    benchmark::DoNotOptimize(summary);
  }
  report(state, text.size());
}
BENCHMARK(importCheckOneMillionRows)->Unit(benchmark::kMillisecond)->Iterations(qx::bench::guarded() ? 1 : 3);

/// The same from disk, as an import runs it: the file's bytes read once and checked.
void importLoadOneMillionRows(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / ("qx-bench-import-" + std::to_string(::getpid()));
  const auto path = folder / "binance.csv";
  std::size_t bytes = 0;
  {
    const auto text = binanceFile(kRows);
    bytes = text.size();
    qx::AtomicFile::write(path, text);
  }
  for (auto _ : state) {
    auto loaded = qx::ImportStore::load(path);
    if (!loaded.summary || loaded.summary->rows != kRows) state.SkipWithError("the file did not read whole");
    benchmark::DoNotOptimize(loaded);
  }
  report(state, bytes);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(importLoadOneMillionRows)->Unit(benchmark::kMillisecond)->Iterations(qx::bench::guarded() ? 1 : 3);

/// The review's read: every row kept.
void parseOneMillionRows(benchmark::State& state) {
  const auto text = binanceFile(kRows);
  for (auto _ : state) {
    auto parsed = qx::ImportParser::parse(text);
    if (!parsed || parsed->rows.size() != static_cast<std::size_t>(kRows)) state.SkipWithError("the file did not read whole");
    benchmark::DoNotOptimize(parsed);
  }
  report(state, text.size());
}
BENCHMARK(parseOneMillionRows)->Unit(benchmark::kMillisecond)->Iterations(qx::bench::guarded() ? 1 : 3);

}  // namespace
