// Turning a long explorer history into movements: 50,000 rows spread over the three lists,
// with swaps that appear in two lists, token transfers, internal payouts and failed sends.
// "allocsPerMovement" counts the heap blocks one conversion asks of operator new, over the
// movements it makes; "movementBytes" is the size of one movement without its heap parts.
#include <benchmark/benchmark.h>

#include "Guard.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "AllocationCount.h"
#include "Sources/EVMSource.h"

namespace {

const std::string kWallet = "0x1111111111111111111111111111111111111111";

std::string hexHash(int i) {
  std::string digits = std::to_string(i);
  return "0x" + std::string(64 - digits.size(), 'a') + digits;
}

qx::EVMHistory syntheticHistory(int rows) {
  qx::EVMHistory history;
  const std::string router = "0x7a250d5630b4cf539739df2c5dacb4c659f2488d";
  const std::string token = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
  for (int i = 0; i < rows; ++i) {
    int tx = i / 2;  // two rows per transaction on average
    std::string block = std::to_string(20'000'000 - tx);
    std::string time = std::to_string(1'700'000'000 + tx);
    switch (i % 5) {
      case 0:
      case 1:
        history.normal.push_back({{"hash", hexHash(tx)}, {"timeStamp", time}, {"blockNumber", block},
                                  {"from", kWallet}, {"to", router}, {"value", "250000000000000000"},
                                  {"gasUsed", "180000"}, {"gasPrice", "12000000000"},
                                  {"isError", i % 47 == 0 ? "1" : "0"}, {"input", "0x7ff36ab5"}});
        break;
      case 2:
      case 3:
        history.tokens.push_back({{"hash", hexHash(tx)}, {"timeStamp", time}, {"blockNumber", block},
                                  {"from", router}, {"to", kWallet}, {"value", "123456789000000000000"},
                                  {"contractAddress", token}, {"tokenDecimal", "18"}, {"tokenSymbol", "PEPE"}});
        break;
      default:
        history.internal_.push_back({{"hash", hexHash(tx)}, {"timeStamp", time}, {"blockNumber", block},
                                     {"from", router}, {"to", kWallet}, {"value", "1000000000000000"},
                                     {"isError", "0"}});
    }
  }
  return history;
}

void BM_ConvertHistory(benchmark::State& state) {
  const auto history = syntheticHistory(static_cast<int>(state.range(0)));
  const auto network = qx::Network::ethereum();
  std::size_t movements = 0;
  std::uint64_t allocated = 0;
  for (auto _ : state) {
    const std::uint64_t before = qx::bench::allocations.load();
    auto converted = qx::EVMSource::movements(kWallet, network, history);
    allocated += qx::bench::allocations.load() - before;
    movements = converted.size();
    benchmark::DoNotOptimize(converted.data());
  }
  state.counters["movements"] = static_cast<double>(movements);
  state.counters["allocsPerMovement"] =
      static_cast<double>(allocated) / static_cast<double>(state.iterations() * std::max<std::size_t>(movements, 1));
  state.counters["movementBytes"] = static_cast<double>(sizeof(qx::Movement));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  qx::bench::goal(state, 50, state.range(0), 50'000);
}
BENCHMARK(BM_ConvertHistory)->Arg(qx::bench::sized(50'000))->Unit(benchmark::kMillisecond);

}  // namespace
