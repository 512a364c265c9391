// libFuzzer target: the market services' replies the price paths, the Dune queries and the
// pool tapes read. The first byte picks the reader: GeckoTerminal's token, pool and candle
// replies; the Dune client's whole exchange (start, wait, pages), each reply the next piece
// of the input (split at NUL bytes); or the pool readers over a node's logs and a Solana
// node's parsed transaction. A reader either reads or refuses without a fault, and every
// swap it reads has finite amounts and reads back from its written form as it was.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Clock.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Http.h"
#include "FuzzReplies.h"
#include "Paths/GeckoReplies.h"
#include "Pools/PoolReader.h"
#include "Records/PoolSwap.h"
#include "Venues/Dune.h"

namespace {

using namespace qx;
using Json = nlohmann::json;

class NoWait final : public Sleeper {
 public:
  bool sleep(double, std::stop_token stop = {}) const override { return !stop.stop_requested(); }
};

class StillClock final : public Clock {
 public:
  Date now() const override { return 1'000; }
};

void sound(const PoolSwap& swap) {
  for (const double value : {swap.time, swap.tokenIn, swap.cashIn, swap.token, swap.cash})
    if (!std::isfinite(value)) std::abort();
  const Json written = swap;
  if (!(written.get<PoolSwap>() == swap)) std::abort();
}

void gecko(std::string_view body) {
  (void)GeckoTokens::decode(body);
  (void)GeckoPools::decode(body);
  (void)GeckoCandles::decode(body);
}

void dune(const std::uint8_t* data, std::size_t size, bool firstPage) {
  static const NoWait noWait;
  static const StillClock clock;
  auto http = std::make_shared<fuzz::ScriptedHttp>(data, size);
  const Dune client("key", http, "https://dune.test/api/v1/", noWait, clock);
  try {
    const auto result = client.all(42, Json::object(), 0, firstPage);
    for (const Json& row : result.rows) {
      if (!row.is_object()) std::abort();  // rows are objects only
      for (const auto& cell : row.items()) (void)Dune::cellNumber(row, cell.key());
    }
  } catch (const Dune::Failure&) {
  } catch (const TransportError&) {
  } catch (const DecodingError&) {
    // A reply of 200 whose body is no JSON: the pull that asked ends with the reason.
  }
}

/// The text under `key`, or `otherwise`.
std::string textOf(const Json& item, const char* key, std::string otherwise = {}) {
  const auto found = item.find(key);
  return found != item.end() && found->is_string() ? found->get<std::string>() : otherwise;
}

/// A node's logs, as far as the input gives them.
std::vector<EVMLog> logs(const Json& list) {
  std::vector<EVMLog> out;
  for (const Json& item : list) {
    if (!item.is_object()) continue;
    EVMLog log;
    log.address = textOf(item, "address");
    if (const auto topics = item.find("topics"); topics != item.end() && topics->is_array())
      for (const Json& topic : *topics)
        if (topic.is_string()) log.topics.push_back(topic.get<std::string>());
    log.data = textOf(item, "data", "0x");
    if (const auto block = item.find("block"); block != item.end() && block->is_number_integer())
      log.block = block->get<std::int64_t>();
    if (const auto index = item.find("index"); index != item.end() && index->is_number_integer())
      log.index = index->get<std::int64_t>();
    if (const auto tx = item.find("tx"); tx != item.end() && tx->is_string()) log.txID = tx->get<std::string>();
    out.push_back(std::move(log));
  }
  return out;
}

void pools(std::string_view body) {
  const Json parsed = Json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return;
  if (parsed.is_array()) {
    const auto raws = PoolReader::raws(logs(parsed));
    for (const bool token0 : {true, false})
      for (const auto& swap : PoolReader::swaps(raws, token0, [](const EVMLog& log) { return log.block.value_or(0) * 2.0; }, 1e-18))
        sound(swap);
    for (std::int64_t k = 0; k < 4; ++k) (void)PoolReader::word(body, k, k % 2 == 0);
    return;
  }
  const std::string mint = "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV";
  if (auto swap = PoolReader::curveSwap(parsed, mint, "signature", 3)) sound(*swap);
  if (auto swap = PoolReader::vaultSwap(parsed, "TokenVault1111111111111111111111111111111", "CashVault11111111111111111111111111111111",
                                         "signature", 3))
    sound(*swap);
  const std::set<std::string, std::less<>> cash{"So11111111111111111111111111111111111111112"};
  const std::set<std::string, std::less<>> own{"Own1111111111111111111111111111111111111111"};
  if (const auto pool = PoolReader::poolOfBuy(parsed, mint, cash, own); pool && own.contains(pool->owner)) std::abort();
  (void)PoolReader::accountKeys(parsed);
  if (const auto meta = parsed.find("meta"); meta != parsed.end()) {
    (void)PoolReader::tokenBalances(*meta, "preTokenBalances");
    (void)PoolReader::tokenBalances(*meta, "postTokenBalances");
  }
  (void)PoolReader::blockTime(parsed);
  (void)PoolReader::slot(parsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: gecko(body); break;
    case 1: dune(data + 1, size - 1, data[0] % 2 == 0); break;
    default: pools(body); break;
  }
  return 0;
}
