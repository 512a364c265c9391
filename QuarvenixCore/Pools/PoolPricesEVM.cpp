// The EVM reading of the pool prices: blocks, pool facts, the own swap of a trade and the
// reserves of a listed pool at the trade's block.

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/AsciiText.h"
#include "Foundation/Hex.h"
#include "Foundation/Keccak.h"
#include "Market/PlaceInLine.h"
#include "Pools/PoolCalls.h"
#include "Pools/PoolPrices.h"

namespace qx {
namespace {

// Prices a token in USD from EVM pool events, one want at a time. A want that was not received is
// first priced from the swap in its own transaction; failing that, the price comes from the
// reserves a listed pool last stated at or before the want's block. Both paths resolve a pool's
// tokens, decimals and kind through pool(), then ask which side is cash and what that cash was
// worth. The maps of blocks, pools and non-pools are shared under one mutex, held for lookups and
// inserts but not during network calls.
constexpr std::size_t kPoolIDLength = 66;
// Tried shortest first, all ending at the same block. With 12-second blocks, 600 seconds reach
// back 50 blocks and 21,600 reach back 1,800.
constexpr double kLookBacks[] = {600, 3'600, 21'600};  // seconds

/// The address a 32-byte value holds: "0x" and its last 40 characters, lower-cased; none
/// for a text shorter than 40 characters.
std::optional<std::string> addressIn(std::string_view text) {
  if (text.size() < 40) return std::nullopt;
  // A 66-character word loses its "0x" and the 24 padding digits in front of the address.
  return "0x" + asciiLowered(text.substr(text.size() - 40));
}

/// The address in the first word of a call reply of at least one word.
std::optional<std::string> replyAddress(const std::optional<std::string>& reply) {
  if (!reply || reply->size() < 66) return std::nullopt;
  // Cut to the first word, or a longer reply would yield the tail of its last word.
  return addressIn(std::string_view(*reply).substr(0, 66));
}

std::string blockKey(const Network& network, std::int64_t seconds) {
  return network.id() + "@" + std::to_string(seconds);
}

// Refuses NaN and infinity as well as zero and negative prices, so an overflowing or vanishing
// quotient is dropped.
bool usablePrice(double price) { return std::isfinite(price) && price > 0; }

}  // namespace

// The addresses must stay lower-case, because they are compared by plain equality with lower-cased
// log addresses. On a network without an entry, v4 swaps are dropped and pool ids are not
// resolved.
const std::map<std::string, std::string, std::less<>>& PoolPrices::poolManagers() {
  static const std::map<std::string, std::string, std::less<>> managers{
      {"ethereum", "0x000000000004444c5dc75cb358380d2e3de08a90"},
      {"base", "0x498581ff718922c3f8e6a244956af099b2652b2b"},
      {"arbitrum", "0x360e68faccca8ca495c1b759fd9eee466db9fb32"},
      {"optimism", "0x9a13f98cb987694c9f086b1f5eb990eea8264ec3"},
      {"polygon", "0x67366782805870060151383f4bbff9dab53e5cd6"},
      {"bsc", "0x28e2ea090877bf75740558f6bfb36a5ffee9e9df"},
      {"avalanche", "0x06380c0e0912312b5150364b9dc4542ba0dbbc85"},
  };
  return managers;
}

// Seconds per block, with 2 for a network not named here. It sizes the look-back windows, so an
// inexact value changes how far back the search goes, not the block it ends at.
double PoolPrices::blockTime(const Network& network) {
  if (network.id() == "ethereum") return 12;
  if (network.id() == "arbitrum") return 0.25;
  if (network.id() == "bsc") return 0.75;
  return 2;
}

// The hash covers the exact text, so the signature must keep its bare types, without spaces or
// parameter names.
const std::string& PoolPrices::initializeTopic() {
  static const std::string topic =
      Keccak::hexOfText("Initialize(bytes32,address,address,uint24,int24,address,uint160,int24)");
  return topic;
}

const std::string& PoolPrices::transferTopic() {
  static const std::string topic = Keccak::hexOfText("Transfer(address,address,uint256)");
  return topic;
}

// ---- Contract calls --------------------------------------------------------------------

std::optional<std::string> PoolPrices::call(const EVMNode& node, const std::string& to, const std::string& data,
                                            std::stop_token cancel) {
  try {
    std::string reply = node.ethCall(to, data, callTimeout, std::move(cancel));
    // A bare "0x" has two characters: the call went through but returned nothing, which counts as
    // no answer.
    if (reply.size() < 3) return std::nullopt;
    return reply;
  } catch (const EVMNode::Failure& failure) {
    // The contract lacks the function or refuses it.
    if (asciiLowered(failure.message).find("revert") != std::string::npos) return std::nullopt;
    // Other failures must reach the caller. Returned as null, they would make pool() remember a
    // real pool as not being one.
    throw;
  }
}

std::optional<int> PoolPrices::decimals(const std::string& token, const EVMNode& node, std::stop_token cancel) {
  // The zero address stands for the chain's own coin, which has no contract to ask.
  if (token == zeroAddress) return 18;
  const auto reply = call(node, token, std::string(PoolCalls::decimals), std::move(cancel));
  if (!reply) return std::nullopt;
  const auto value = hexDoubleValue(*reply);
  // Tested before the cast, since converting a double too large for an int is undefined.
  if (!value || *value > largestDecimals) return std::nullopt;
  return static_cast<int>(*value);
}

// ---- Blocks and pool facts -------------------------------------------------------------

std::optional<std::int64_t> PoolPrices::block(Date at, const Network& network, std::stop_token cancel) {
  // A moment without a whole second in range has no key and no block.
  const double seconds = std::trunc(at);
  // 9e18 lies just under the largest 64-bit value, about 9.22e18, so the cast below stays defined.
  if (!std::isfinite(seconds) || std::fabs(seconds) >= 9e18) return std::nullopt;
  const std::string key = blockKey(network, static_cast<std::int64_t>(seconds));
  {
    // The lock ends with this scope, before the lookup. Two threads may therefore both fetch the
    // same second, and the later one overwrites the entry.
    std::lock_guard lock(mutex_);
    if (const auto found = blocks_.find(key); found != blocks_.end()) return found->second;
  }
  if (!chain_) return std::nullopt;
  const auto number = EVMProxy::block(chain_->evm, at, network, std::move(cancel));
  // Only a found block is remembered, so a moment without one is looked up again next time.
  if (number) {
    std::lock_guard lock(mutex_);
    blocks_[key] = *number;
  }
  return number;
}

std::optional<PoolPrices::Pool> PoolPrices::pool(std::string_view address, const Network& network,
                                                 const std::optional<EVMNode>& node, std::stop_token cancel) {
  // One key whatever case the caller wrote the address in.
  const std::string lowered = asciiLowered(address);
  const std::string key = network.id() + ":" + lowered;
  {
    std::lock_guard lock(mutex_);
    if (const auto found = pools_.find(key); found != pools_.end()) return found->second;
    if (notPools_.contains(key)) return std::nullopt;
  }
  // Nothing is remembered here, so the same address can still be resolved once a node is at hand.
  if (!node || !chain_) return std::nullopt;

  Pool facts;
  std::optional<std::string> token0;
  std::optional<std::string> token1;
  // An address has 42 characters, while a v4 pool id is a whole word of 66.
  if (lowered.size() != kPoolIDLength) {
    // A pool contract: all three calls, whatever the earlier ones gave.
    token0 = replyAddress(call(*node, lowered, std::string(PoolCalls::token0), cancel));
    token1 = replyAddress(call(*node, lowered, std::string(PoolCalls::token1), cancel));
    const auto reserves = call(*node, lowered, std::string(PoolCalls::getReserves), cancel);
    // Two words take 2 + 128 = 130 characters. A contract that reverts on getReserves or replies
    // with less is taken for v3.
    facts.kind = reserves && reserves->size() >= 130 ? Pool::Kind::v2 : Pool::Kind::v3;
  } else {
    // A pool id: its tokens from the pool manager's Initialize event.
    const auto manager = poolManagers().find(network.id());
    if (manager == poolManagers().end()) return std::nullopt;
    const auto logs = EVMProxy::logs(chain_->evm, manager->second, {initializeTopic(), lowered}, 0, std::nullopt, 1,
                                     network, cancel);
    if (!logs.empty()) {
      const auto& topics = logs.front().topics;
      // Topic 0 is the event and topic 1 the pool id, so the two tokens follow as topics 2 and 3.
      if (topics.size() >= 3) token0 = addressIn(topics[2]);
      if (topics.size() >= 4) token1 = addressIn(topics[3]);
    }
    facts.kind = Pool::Kind::v4;
  }

  // Remembers the refusal for this key, so later calls return at once. An exception from a node
  // call bypasses it and leaves the address open.
  const auto notAPool = [&] {
    std::lock_guard lock(mutex_);
    notPools_.insert(key);
    return std::nullopt;
  };
  if (!token0 || !token1) return notAPool();
  const auto decimals0 = decimals(*token0, *node, cancel);
  if (!decimals0) return notAPool();
  const auto decimals1 = decimals(*token1, *node, cancel);
  if (!decimals1) return notAPool();
  facts.token0 = *token0;
  facts.token1 = *token1;
  facts.decimals0 = *decimals0;
  facts.decimals1 = *decimals1;
  std::lock_guard lock(mutex_);
  pools_[key] = facts;
  return facts;
}

// ---- The own swap ----------------------------------------------------------------------

PoolPrices::Groups PoolPrices::poolGroups(const std::vector<PoolReader::Raw>& raws) {
  // Groups stand in order of first appearance, and swaps inside a group keep their log order.
  // swapPrice relies on that when it reads the last swap as the pool's final state.
  Groups groups;
  for (const auto& raw : raws) {
    const auto& topics = raw.log.topics;
    const bool v4 = !topics.empty() && asciiLowered(topics.front()) == PlaceInLine::swapTopicV4();
    // All v4 pools log from one manager address, so the pool id in topic 1 tells them apart; other
    // pools are keyed by their own address.
    const std::string key = v4 && topics.size() >= 2 ? asciiLowered(topics[1]) : raw.log.address;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& entry) { return entry.first == key; });
    if (group == groups.end()) group = groups.insert(groups.end(), {key, {}});
    group->second.push_back(raw);
  }
  return groups;
}

std::optional<double> PoolPrices::swapPrice(const AssetID& asset, const std::vector<EVMLog>& logs, Date at,
                                            const std::optional<EVMNode>& node, const Limits& limits) {
  // 1-2. The addresses the token went from or to in this transaction.
  const std::string token = asciiLowered(asset.address);
  // Holds senders and receivers alike, so a pool is found whether the token was bought from it or
  // sold to it.
  Texts movers;
  for (const auto& log : logs) {
    if (asciiLowered(log.address) != token || log.topics.empty() || asciiLowered(log.topics[0]) != transferTopic()) {
      continue;
    }
    for (std::size_t i = 1; i <= 2 && i < log.topics.size(); ++i) {
      if (auto address = addressIn(log.topics[i])) movers.insert(std::move(*address));
    }
  }

  // 3-4. The swaps by pool; a v4 swap counts only from the network's own pool manager.
  const auto managerEntry = poolManagers().find(asset.network.id());
  const std::optional<std::string> manager =
      managerEntry == poolManagers().end() ? std::nullopt : std::optional<std::string>(managerEntry->second);
  std::vector<PoolReader::Raw> raws = PoolReader::raws(logs);
  std::erase_if(raws, [&](const PoolReader::Raw& raw) {
    if (asciiLowered(raw.log.topics.front()) != PlaceInLine::swapTopicV4()) return false;
    return raw.log.topics.size() < 2 || !manager || asciiLowered(raw.log.address) != *manager;
  });

  // 5-12. The deepest pool the token went through with cash going the other way.
  std::optional<double> kept;
  double keptDepth = 0;
  for (const auto& [key, swaps] : poolGroups(raws)) {
    check(limits);
    const bool isPoolID = key.size() == kPoolIDLength;
    // A v4 pool has no contract of its own: its tokens sit in the manager, so the transfer names
    // the manager instead of the pool.
    const bool moved = isPoolID ? manager && movers.contains(*manager) : movers.contains(asciiLowered(key));
    if (!moved) continue;
    const auto facts = pool(key, asset.network, node, limits.cancel);
    if (!facts) continue;
    const auto side = cashSide(asset, *facts);
    if (!side) continue;
    const auto cashPrice = cashUSD(side->cash, at, limits.cancel);
    if (!cashPrice) continue;
    // The amounts are signed, so several passes through one pool net out before the price is
    // taken.
    double tokenSum = 0;
    double cashSum = 0;
    for (const auto& raw : swaps) {
      tokenSum += side->tokenIsToken0 ? raw.in0 : raw.in1;
      cashSum += side->tokenIsToken0 ? raw.in1 : raw.in0;
    }
    // Token and cash must have moved in opposite directions. The negated form also refuses NaN and
    // a zero sum, which would otherwise be divided by below.
    if (!(tokenSum * cashSum < 0)) continue;
    const double cashScale = std::pow(10.0, side->cashDecimals);
    // For example, 500e6 of a 6-decimal coin worth $1 against 1,000e18 of an 18-decimal token
    // gives 500 / 1,000 = $0.50.
    const double price =
        (std::fabs(cashSum) / cashScale) / (std::fabs(tokenSum) / std::pow(10.0, side->tokenDecimals)) * *cashPrice;
    const auto& last = swaps.back();
    const double depth = (side->tokenIsToken0 ? last.after1 : last.after0) / cashScale * *cashPrice;
    if (!usablePrice(price)) continue;
    // The first usable pool is kept whatever its depth; after that only a strictly deeper one
    // replaces it, so a tie keeps the earlier.
    if (!kept || depth > keptDepth) {
      kept = price;
      keptDepth = depth;
    }
  }
  return kept;
}

// ---- Reserves at a block ---------------------------------------------------------------

std::optional<std::pair<double, double>> PoolPrices::reserves(const EVMLog& log) {
  if (log.topics.empty()) return std::nullopt;
  const std::string topic = asciiLowered(log.topics.front());
  if (topic == PoolReader::syncTopic()) {
    const auto reserve0 = PoolReader::word(log.data, 0, false);
    const auto reserve1 = PoolReader::word(log.data, 1, false);
    if (!reserve0 || !reserve1) return std::nullopt;
    return std::pair{*reserve0, *reserve1};
  }
  // Both swap events carry the two amounts in words 0 and 1, then the root price and the liquidity
  // in words 2 and 3.
  if (topic == PlaceInLine::swapTopicV3() || topic == PlaceInLine::swapTopicV4()) {
    const auto sqrtPriceX96 = PoolReader::word(log.data, 2, false);
    const auto liquidity = PoolReader::word(log.data, 3, false);
    if (!sqrtPriceX96 || !liquidity) return std::nullopt;
    // The root price is a fixed-point number with 96 fractional bits, so a raw 2^96 means 1.
    const double sqrtPrice = std::ldexp(*sqrtPriceX96, -96);
    if (!(sqrtPrice > 0) || !(*liquidity > 0)) return std::nullopt;
    // These are virtual reserves that reproduce the pool's price, not its token balances.
    // Liquidity 1,000 at root price 2 gives 500 and 2,000, a ratio of 4, the square of 2.
    return std::pair{*liquidity / sqrtPrice, *liquidity * sqrtPrice};
  }
  return std::nullopt;
}

std::optional<std::pair<double, double>> PoolPrices::latestReserves(
    const std::string& source, const std::vector<std::optional<std::string>>& topics, std::int64_t block,
    const Network& network, const Limits& limits) {
  const auto query = [&](std::int64_t from) {
    check(limits);
    return EVMProxy::logs(chain_->evm, source, topics, from, block, 1, network, limits.cancel);
  };
  // A page as long as the explorer's page size is full.
  const auto fullPage = static_cast<std::size_t>(chain_->evm.paging().pageSize);
  for (const double window : kLookBacks) {
    const auto blocks = static_cast<std::int64_t>(std::trunc(window / blockTime(network)));
    // Clamped so that a window longer than the chain starts at block 0.
    const std::int64_t from = std::max<std::int64_t>(0, block - blocks);
    auto logs = query(from);
    if (logs.size() >= fullPage) {
      // Narrow toward the block until one page holds the newest events: a full page may
      // not reach the block's own.
      std::int64_t lo = from;
      // Throughout the search a query from lo fills a page and one from hi finds nothing; hi
      // starts past the last block, where that holds by itself. With lo 100 and hi 150, the first
      // probe is 125: a full page moves lo there, an empty one moves hi.
      std::int64_t hi = block + 1;
      while (true) {
        // With lo and hi adjacent, the events of block lo alone fill a page, so the newest cannot
        // be singled out.
        if (hi - lo < 2) throw Crowded{};
        const std::int64_t mid = lo + (hi - lo) / 2;
        logs = query(mid);
        if (logs.size() >= fullPage) {
          lo = mid;
        } else if (logs.empty()) {
          hi = mid;
        } else {
          break;
        }
      }
    }
    // Walks from the back, where the newest event stands. Logs that state no usable reserves are
    // skipped, and if none does, the next longer window is tried.
    for (auto log = logs.rbegin(); log != logs.rend(); ++log) {
      if (auto found = reserves(*log)) return found;
    }
  }
  return std::nullopt;
}

// ---- Wants -----------------------------------------------------------------------------

PoolPrices::Result PoolPrices::evmPrices(const std::vector<PriceWant>& wants, const PoolLists& pools,
                                         const Limits& limits) {
  Result result;
  if (!chain_) return result;
  const std::vector<TokenInfo::Pool> none;
  for (const auto& want : wants) {
    const Network& network = want.asset.network;
    if (!chain_->evm.status(network).available) continue;  // tried again once a key is set
    // Ends the loop but keeps the prices found so far.
    if (cutShort(limits)) break;
    const auto listed = pools.find(want.asset);
    const auto node = chain_->node ? chain_->node(network) : std::nullopt;
    // A token without listed pools still gets its turn with an empty list, as its own swap may
    // price it.
    take(result, want, [&] { return evmPrice(want, listed == pools.end() ? none : listed->second, node, limits); });
  }
  return result;
}

std::optional<double> PoolPrices::evmPrice(const PriceWant& want, const std::vector<TokenInfo::Pool>& pools,
                                           const std::optional<EVMNode>& node, const Limits& limits) {
  if (!chain_) return std::nullopt;
  const Network& network = want.asset.network;

  // 1-2. The own transaction: its swap for a bought token, its block when unknown.
  check(limits);
  std::optional<std::int64_t> block = want.block;
  // The receipt is fetched only when it can add something: a received token with a known block
  // needs neither the swap nor the block.
  if (want.txID && (!want.received || !want.block)) {
    const auto receipt = EVMProxy::receipt(chain_->evm, *want.txID, network, limits.cancel);
    if (receipt) {
      if (!want.received) {
        if (auto price = swapPrice(want.asset, receipt->logs, want.at, node, limits)) return price;
      }
      // The transaction's own block is exact and spares the search by time below.
      if (!block) block = receipt->block;
    }
  }

  // 3. The first two listed pools that existed at the moment.
  std::vector<const TokenInfo::Pool*> candidates;
  for (const auto& listed : pools) {
    if (candidates.size() == poolsTried) break;
    // A pool whose creation time is unknown stays a candidate.
    if (!listed.created || *listed.created <= want.at) candidates.push_back(&listed);
  }
  if (candidates.empty()) return std::nullopt;

  // 4. The block of the moment.
  if (!block) {
    check(limits);
    // The local variable hides the method of the same name, hence the explicit this.
    block = this->block(want.at, network, limits.cancel);
    if (!block) return std::nullopt;
  }

  // 5. The reserves each candidate stated last at that block.
  for (const TokenInfo::Pool* candidate : candidates) {
    check(limits);
    const std::string address = asciiLowered(candidate->address);
    const auto facts = pool(address, network, node, limits.cancel);
    if (!facts) continue;
    const auto side = cashSide(want.asset, *facts);
    if (!side) continue;

    std::string source = address;
    std::vector<std::optional<std::string>> topics;
    switch (facts->kind) {
      case Pool::Kind::v2: topics = {PoolReader::syncTopic()}; break;
      case Pool::Kind::v3: topics = {PlaceInLine::swapTopicV3()}; break;
      case Pool::Kind::v4: {
        const auto manager = poolManagers().find(network.id());
        // This continue moves on to the next candidate; it does not merely leave the switch.
        if (manager == poolManagers().end()) continue;
        source = manager->second;
        // The manager logs the swaps of all its pools, so the pool id as second topic narrows them
        // to this one.
        topics = {PlaceInLine::swapTopicV4(), address};
        break;
      }
    }
    const auto stated = latestReserves(source, topics, *block, network, limits);
    if (!stated) continue;
    const double tokenReserve = side->tokenIsToken0 ? stated->first : stated->second;
    const double cashReserve = side->tokenIsToken0 ? stated->second : stated->first;
    if (!(tokenReserve > 0) || !(cashReserve > 0)) continue;
    const auto cashPrice = cashUSD(side->cash, want.at, limits.cancel);
    if (!cashPrice) continue;
    const double cashAmount = cashReserve / std::pow(10.0, side->cashDecimals);
    const double tokenAmount = tokenReserve / std::pow(10.0, side->tokenDecimals);
    // Cash of 50,000 units at $1 against 200,000 tokens gives $0.25.
    const double price = *cashPrice * cashAmount / tokenAmount;
    if (!usablePrice(price)) continue;
    // A received token has no swap of its own to vouch for the price, so the pool must be deep.
    // For v3 and v4 the cash figure comes from virtual reserves, so the listed liquidity must
    // reach the floor too; an unknown one fails.
    if (want.received) {
      const bool deep = *cashPrice * cashAmount >= floor;
      const bool listedDeep =
          facts->kind == Pool::Kind::v2 || (candidate->liquidityUSD && *candidate->liquidityUSD >= floor);
      if (!deep || !listedDeep) continue;
    }
    // The first candidate that passes wins, in list order; unlike in swapPrice, depths are not
    // compared.
    return price;
  }
  return std::nullopt;
}

}  // namespace qx
