#include "Pools/PoolPrices.h"

#include <chrono>
#include <cmath>
#include <future>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/ReadStop.h"
#include "Records/PriceSnapshot.h"

namespace qx {
namespace {

using nlohmann::json;

/// The coin price bucket of a cash leg, in seconds.
constexpr double kCashGranularity = 300;

}  // namespace

// ---- Kinds and coding ------------------------------------------------------------------

std::string_view toString(PoolPrices::Pool::Kind kind) {
  switch (kind) {
    case PoolPrices::Pool::Kind::v2: return "v2";
    case PoolPrices::Pool::Kind::v3: return "v3";
    case PoolPrices::Pool::Kind::v4: return "v4";
  }
  return "v2";
}

std::optional<PoolPrices::Pool::Kind> poolKindFromString(std::string_view text) {
  for (const auto kind : {PoolPrices::Pool::Kind::v2, PoolPrices::Pool::Kind::v3, PoolPrices::Pool::Kind::v4}) {
    if (toString(kind) == text) return kind;
  }
  return std::nullopt;
}

void to_json(json& out, const PoolPrices::Pool& pool) {
  out = json{{"kind", toString(pool.kind)},
             {"token0", pool.token0},
             {"token1", pool.token1},
             {"decimals0", pool.decimals0},
             {"decimals1", pool.decimals1}};
}

namespace {

int decodeDecimals(const json& object, std::string_view key) {
  const std::int64_t value = json_coding::integer(object, key);
  if (value < 0 || value > PoolPrices::largestDecimals) {
    throw DecodingError::dataCorrupted("decimals out of range: " + std::string(key));
  }
  return static_cast<int>(value);
}

}  // namespace

void from_json(const json& in, PoolPrices::Pool& pool) {
  json_coding::requireObject(in, "pool");
  const auto kind = poolKindFromString(json_coding::text(in, "kind"));
  if (!kind) throw DecodingError::dataCorrupted("unknown pool kind");
  PoolPrices::Pool read;
  read.kind = *kind;
  read.token0 = json_coding::text(in, "token0");
  read.token1 = json_coding::text(in, "token1");
  read.decimals0 = decodeDecimals(in, "decimals0");
  read.decimals1 = decodeDecimals(in, "decimals1");
  pool = std::move(read);
}

void to_json(json& out, const PoolPrices::Saved& saved) {
  json pools = json::object();
  for (const auto& [key, pool] : saved.pools) pools[key] = pool;
  json blocks = json::object();
  for (const auto& [key, number] : saved.blocks) blocks[key] = number;
  out = json{{"pools", std::move(pools)}, {"blocks", std::move(blocks)}};
}

void from_json(const json& in, PoolPrices::Saved& saved) {
  json_coding::requireObject(in, "facts");
  const json& pools = json_coding::member(in, "pools");
  const json& blocks = json_coding::member(in, "blocks");
  json_coding::requireObject(pools, "pools");
  json_coding::requireObject(blocks, "blocks");
  PoolPrices::Saved read;
  for (auto entry = pools.begin(); entry != pools.end(); ++entry) {
    PoolPrices::Pool pool;
    from_json(entry.value(), pool);
    read.pools.emplace(entry.key(), std::move(pool));
  }
  for (auto entry = blocks.begin(); entry != blocks.end(); ++entry) {
    read.blocks.emplace(entry.key(), json_coding::toInt(entry.value(), entry.key()));
  }
  saved = std::move(read);
}

// ---- Building and the facts file -------------------------------------------------------

namespace {

PoolPrices::Saved decodeFacts(const std::string& text) {
  const auto parsed = json_coding::parseBounded(text);
  if (!parsed) throw DecodingError::dataCorrupted("not JSON");
  PoolPrices::Saved saved;
  from_json(*parsed, saved);
  return saved;
}

}  // namespace

PoolPrices::PoolPrices(EVMSource evm, SolanaSource solana, std::shared_ptr<PriceBook::Coins> coins, NodeResolver node,
                       std::optional<std::filesystem::path> cacheURL, const Clock* monotonic)
    : chain_(Chain{std::move(evm), std::move(solana), std::move(coins), std::move(node)}),
      cacheURL_(std::move(cacheURL)),
      monotonic_(monotonic) {
  if (!cacheURL_) return;
  file_ = std::make_unique<StoreFile>(*cacheURL_, StoreFile::Options{.area = "pools", .title = "The pool facts file"});
  // All or nothing: a file of another shape, or one that cannot be read at all, gives empty
  // tables. It is moved aside, not written over, so that nothing another version of the
  // program kept is lost; when it cannot be moved, the next save sets it aside first.
  auto read = file_->loadOrSetAside<Saved>(decodeFacts);
  if (!read.value) return;
  base_ = *read.value;
  pools_ = std::move(read.value->pools);
  blocks_ = std::move(read.value->blocks);
}

PoolPrices::PoolPrices(Fixed fixed) : fixed_(std::move(fixed)) {}

std::optional<std::filesystem::path> PoolPrices::cacheURLBeside(
    const std::optional<std::filesystem::path>& priceBookFile) {
  if (!priceBookFile) return std::nullopt;
  return priceBookFile->parent_path() / std::string(fileName);
}

PoolPrices::NodeResolver PoolPrices::publicNodes(std::shared_ptr<const HttpClient> session, EVMPublicNodes nodes) {
  return [session = std::move(session), nodes = std::move(nodes)](const Network& network) {
    return EVMNode::publicNode(network, session, nodes);
  };
}

void PoolPrices::save() {
  if (!file_) return;
  std::lock_guard writing(saveMutex_);
  Saved mine;
  {
    std::lock_guard lock(mutex_);
    mine.pools = pools_;
    mine.blocks = blocks_;
  }
  if (mine == base_) return;
  // On failure the tables stay in memory; the next pass tries again.
  const auto written = file_->update<Saved>(
      decodeFacts,
      [&](Saved& current) {
        StoreMerge::apply(current.pools, base_.pools, mine.pools);
        StoreMerge::apply(current.blocks, base_.blocks, mine.blocks);
        return true;
      },
      [](const Saved& saved) { return json(saved).dump(); });
  if (!written) return;
  base_ = *written;
  // What other objects learnt is taken in; facts never change, so nothing is overwritten.
  std::lock_guard lock(mutex_);
  for (const auto& [key, pool] : written->pools) pools_.try_emplace(key, pool);
  for (const auto& [key, block] : written->blocks) blocks_.try_emplace(key, block);
}

std::map<std::string, PoolPrices::Pool> PoolPrices::pools() const {
  std::lock_guard lock(mutex_);
  return pools_;
}

std::set<std::string> PoolPrices::notPools() const {
  std::lock_guard lock(mutex_);
  return notPools_;
}

std::map<std::string, std::int64_t> PoolPrices::blocks() const {
  std::lock_guard lock(mutex_);
  return blocks_;
}

// ---- Limits ----------------------------------------------------------------------------

double PoolPrices::monotonicNow() const {
  if (monotonic_) return monotonic_->now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool PoolPrices::cutShort(const Limits& limits) const {
  if (limits.cancel.stop_requested()) return true;
  if (limits.stop && limits.stop->stopped()) return true;
  return limits.deadline && !(monotonicNow() < *limits.deadline);
}

void PoolPrices::check(const Limits& limits) const {
  if (cutShort(limits)) throw Cut{};
}

// ---- The pricing pass ------------------------------------------------------------------

void PoolPrices::take(Result& result, const PriceWant& want, const std::function<std::optional<double>()>& read) {
  try {
    if (const auto price = read()) {
      result.found.insert_or_assign(want, *price);
    } else {
      result.missed.push_back(want);
    }
  } catch (const Crowded&) {
    // No later run sees more of that block: a miss the price book remembers, not a
    // failure read again on every run.
    result.missed.push_back(want);
  } catch (const std::exception&) {
    // Neither found nor missed: a later pass asks again.
  }
}

PoolPrices::Result PoolPrices::prices(const std::vector<PriceWant>& wants, const PoolLists& pools, const Texts& own,
                                      std::optional<double> budgetSeconds, const ReadStop* stop,
                                      std::stop_token cancel) {
  Result result;
  if (fixed_) {
    // A want without a price is missed unless an equal one got a price; a want with one
    // never is.
    std::vector<const PriceWant*> unpriced;
    for (const auto& want : wants) {
      const auto price = fixed_(want.asset, want.at);
      if (price && std::isfinite(*price)) {
        result.found.insert_or_assign(want, *price);
      } else {
        unpriced.push_back(&want);
      }
    }
    for (const PriceWant* want : unpriced) {
      if (!result.found.contains(*want)) result.missed.push_back(*want);
    }
    return result;
  }

  // 1. Nothing to read: no time at all, or no wants.
  if ((budgetSeconds && !(*budgetSeconds > 0)) || wants.empty()) return result;

  // 2. The deadline, on the monotonic clock.
  Limits limits{.deadline = std::nullopt, .stop = stop, .cancel = cancel};
  if (budgetSeconds) limits.deadline = monotonicNow() + *budgetSeconds;

  // 3. The two batches, each in input order; other networks take part in neither.
  std::vector<PriceWant> evmWants;
  std::vector<PriceWant> solanaWants;
  for (const auto& want : wants) {
    if (want.asset.network.family() == Network::Family::evm) {
      evmWants.push_back(want);
    } else if (want.asset.network.id() == "solana") {
      solanaWants.push_back(want);
    }
  }

  // 4-5. The EVM batch on a thread of its own while this one reads the Solana wants; the
  // batches catch every failure of a want themselves.
  Result evm;
  Result solana;
  if (!evmWants.empty()) {
    auto evmBatch = std::async(std::launch::async, [&] { return evmPrices(evmWants, pools, limits); });
    try {
      solana = solanaPrices(solanaWants, pools, own, limits);
    } catch (...) {
      evmBatch.wait();
      throw;
    }
    evm = evmBatch.get();
  } else {
    solana = solanaPrices(solanaWants, pools, own, limits);
  }

  // 6. The facts file, whether or not anything was learnt; not for a cancelled run, which
  // waits for nothing (what was read stays in memory).
  if (!limits.cancel.stop_requested() && !ReadStop::cancelled(limits.stop)) save();

  // 7. Found and missed of both; the batches never share a want.
  result.found = std::move(evm.found);
  for (auto& [want, price] : solana.found) result.found.insert_or_assign(want, price);
  result.missed = std::move(evm.missed);
  result.missed.insert(result.missed.end(), solana.missed.begin(), solana.missed.end());
  return result;
}

// ---- Cash ------------------------------------------------------------------------------

std::optional<PoolPrices::CashSide> PoolPrices::cashSide(const AssetID& token, const Pool& pool) {
  const Network& network = token.network;
  const auto turned = [&](const std::string& address) {
    if (address == zeroAddress) return AssetID::native(network);
    return AssetID::token(network, address);
  };
  const auto isCash = [&](const AssetID& asset) {
    return asset.isNative() || network.stablecoins().contains(asset.address);
  };
  const AssetID token0 = turned(pool.token0);
  const AssetID token1 = turned(pool.token1);
  if (token.address == token0.address && isCash(token1)) {
    return CashSide{true, token1, pool.decimals0, pool.decimals1};
  }
  if (token.address == token1.address && isCash(token0)) {
    return CashSide{false, token0, pool.decimals1, pool.decimals0};
  }
  return std::nullopt;
}

std::optional<double> PoolPrices::cashUSD(const AssetID& cash, Date at, std::stop_token cancel) {
  if (cash.isStable()) return 1.0;
  if (!chain_) return std::nullopt;
  const auto bucket = PriceSnapshot::bucket(at, kCashGranularity);
  if (!bucket) return std::nullopt;
  const std::string& key = cash.network.nativePriceKey();
  const auto prices = chain_->coins->prices({{key, {*bucket}}}, std::move(cancel));
  const auto coin = prices.find(key);
  if (coin == prices.end()) return std::nullopt;
  const auto price = coin->second.find(*bucket);
  if (price == coin->second.end()) return std::nullopt;
  return price->second;
}

}  // namespace qx
