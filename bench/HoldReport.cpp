/*
 * Times HoldMap::make on a list of closed trips built from a fixed seed. The list is made before
 * the timed loop and stays unchanged, so the two registered runs differ only in the worker
 * argument.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Foundation/SplitMix64.h"
#include "Guard.h"
#include "Records/RoundTrip.h"
#include "Reports/HoldMap.h"

namespace {

// One network at the report's limit: 400 closed trips with 60 path samples inside each
// hold (so 40 sample moments) and two sales, prices wandering from a fixed seed. Under the
// guard, which only asks that the report is made, 80 of them.
std::vector<qx::RoundTrip> fullWindow() {
  qx::SplitMix64 random(2024);
  // The top 53 bits over 2^53 give a value from 0 up to but not including 1, exact in a double.
  const auto uniform = [&random] { return static_cast<double>(random.next() >> 11) / 9007199254740992.0; };
  std::vector<qx::RoundTrip> trips;
  const auto count = static_cast<int>(qx::bench::unjudged(400, 80));
  for (int i = 0; i < count; ++i) {
    qx::RoundTrip t;
    // A token comes back after 150 trips, 810,000 seconds later, while a hold lasts under 16,200,
    // so two trips in one token never overlap.
    t.asset = qx::AssetID{qx::Network::base(), "0xtoken" + std::to_string(i % 150)};
    t.openedAt = 1'700'000'000.0 + i * 5400.0;
    const double hold = 1800 + uniform() * 14400;
    std::vector<qx::PricePath::Sample> samples;
    std::vector<double> returns;
    double price = 1;
    for (int s = 0; s <= 61; ++s) {
      samples.push_back({t.openedAt + hold * s / 61, price});
      returns.push_back(price - 1);
      // Comes after the price is recorded, so the path starts at 1 with return 0. The factor lies
      // between e^-0.1 and e^0.1, which keeps the price above zero.
      price *= std::exp((uniform() - 0.5) * 0.2);
    }
    t.path = qx::PricePath::fromSamples(samples, returns);
    const auto fill = [&](qx::Fill::Side side, double at, double qty, double usd) {
      qx::Fill f;
      f.side = side;
      f.time = at;
      f.qty = qty;
      f.usd = usd;
      f.txID = std::to_string(i) + std::to_string(at);
      return f;
    };
    // The first sale, at half the hold, falls between samples 30 (30/61, about 0.492) and 31 and
    // takes the earlier one's price.
    t.fills = {fill(qx::Fill::Side::buy, t.openedAt, 2, 2), fill(qx::Fill::Side::sell, t.openedAt + hold / 2, 1, samples[30].price),
               fill(qx::Fill::Side::sell, t.openedAt + hold, 1, samples[61].price)};
    t.closedAt = t.openedAt + hold;
    t.invested = 2;
    t.costOfSold = 2;
    t.proceeds = samples[30].price + samples[61].price;
    t.peak = 2;
    trips.push_back(t);
  }
  return trips;
}

void holdReportFullWindow(benchmark::State& state) {
  const std::vector<qx::RoundTrip> trips = fullWindow();
  const auto workers = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto report = qx::HoldMap::make(trips, workers);
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(holdReportFullWindow)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
