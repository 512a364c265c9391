// Reading one EVM trip's pool tape from the explorer.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>

#include "Foundation/AsciiText.h"
#include "Market/PlaceInLine.h"
#include "Pools/PoolBook.h"
#include "Pools/PoolReader.h"
#include "Records/RoundTrip.h"
#include "Records/SwapOrder.h"
#include "Sources/EVMProxy.h"
#include "Sources/SwapCalls.h"

namespace qx {
namespace {

constexpr double kWindowBeforeBuy = 120;  // seconds
constexpr double kMaxBlocksBeforeBuy = 600;
constexpr double kMaxBlocksAfterSale = 20'000;
constexpr int kPages = 5;

PoolBook::Read note(std::string text) { return PoolBook::Read{std::nullopt, std::move(text)}; }

double defaultSecondsPerBlock(const Network& network) {
  if (network.id() == "ethereum") return 12;
  if (network.id() == "arbitrum") return 0.25;
  if (network.id() == "bsc") return 0.75;
  return 2;
}

// Whole blocks in `seconds`, the fraction dropped; 0 for what is not a positive number.
double wholeBlocks(double seconds, double secondsPerBlock) {
  const double blocks = std::floor(seconds / secondsPerBlock);
  return blocks > 0 ? blocks : 0;
}

// The logs read so far, each (transaction, log index) once: the sale block's own page
// repeats what the fifth page already holds of that block.
class LogSet {
 public:
  void add(const std::vector<EVMLog>& page) {
    for (const auto& log : page) {
      if (log.txID && log.index && !seen_.emplace(*log.txID, *log.index).second) continue;
      logs_.push_back(log);
    }
  }
  const std::vector<EVMLog>& logs() const { return logs_; }

 private:
  std::set<std::pair<std::string, std::int64_t>> seen_;
  std::vector<EVMLog> logs_;
};

}  // namespace

PoolBook::Read PoolBook::readEVMTape(const RoundTrip& trip, const std::vector<std::string>& pools,
                                     const EVMSource& source, double tail, std::stop_token stop) {
  const Network& network = trip.asset.network;

  // 1. The first buy and the last sale, each with its block.
  std::vector<const Fill*> buys;
  std::vector<const Fill*> sales;
  for (const auto& fill : trip.fills) {
    if (fill.qty > 0 && fill.side == Fill::Side::buy) buys.push_back(&fill);
    if (fill.qty > 0 && fill.side == Fill::Side::sell) sales.push_back(&fill);
  }
  if (buys.empty() || !buys.front()->block || sales.empty() || !sales.back()->block) return note("no block");
  const Fill& firstBuy = *buys.front();
  const Fill& lastSale = *sales.back();
  const std::int64_t buyBlock = *firstBuy.block;
  const std::int64_t saleBlock = *lastSale.block;

  // 2. The buy's Swap log decides the pool.
  const auto receipt = EVMProxy::receipt(source, firstBuy.txID, network, stop);
  if (!receipt) return note("no swap event");
  const auto picked = EVMLogs::swaps(*receipt, pools);
  if (!picked) return note("no swap event");

  // 3. The pool, the tape's kind and the filter of the logs query.
  const std::string topic = asciiLowered(picked->topics.front());
  std::string pool = picked->address;
  PoolTape::Kind kind = PoolTape::Kind::v3;
  std::vector<std::optional<std::string>> filter;
  if (topic == PlaceInLine::swapTopicV2()) {
    kind = PoolTape::Kind::v2;  // unfiltered, so that the pair's Sync events come too
  } else if (topic == PlaceInLine::swapTopicV3()) {
    filter = {topic};
  } else {
    filter = {topic};
    if (picked->topics.size() >= 2) {
      pool = asciiLowered(picked->topics[1]);
      filter.emplace_back(pool);
    }
  }

  // 4. Seconds per block, from the trip itself when it can tell.
  double secondsPerBlock = defaultSecondsPerBlock(network);
  if (buyBlock < saleBlock && lastSale.time > firstBuy.time) {
    secondsPerBlock = (lastSale.time - firstBuy.time) / static_cast<double>(saleBlock - buyBlock);
  }

  // 5. The block window: a little before the buy, the tail after the sale.
  const double blocksBefore = std::min(wholeBlocks(kWindowBeforeBuy, secondsPerBlock), kMaxBlocksBeforeBuy);
  const double tailBlocks = wholeBlocks(tail, secondsPerBlock);
  const bool tailCapped = tailBlocks > kMaxBlocksAfterSale;
  const auto blocksAfter = static_cast<std::int64_t>(std::min(tailBlocks, kMaxBlocksAfterSale));
  const std::int64_t from = std::max<std::int64_t>(0, buyBlock - static_cast<std::int64_t>(blocksBefore));
  const std::int64_t to = saleBlock > std::numeric_limits<std::int64_t>::max() - blocksAfter
                              ? std::numeric_limits<std::int64_t>::max()
                              : saleBlock + blocksAfter;

  // 6. Up to five pages of the explorer's page size; a fifth full page that ends before the
  // sale gets the sale block on its own, and the tape is then incomplete.
  const auto logsPerPage = static_cast<std::size_t>(source.paging().pageSize);
  LogSet read;
  bool complete = false;
  bool cut = false;
  for (int page = 1; page <= kPages; ++page) {
    const auto logs = EVMProxy::logs(source, picked->address, filter, from, to, page, network, stop);
    read.add(logs);
    if (logs.size() < logsPerPage) {
      complete = true;
      cut = tailCapped;
      break;
    }
    if (page < kPages) continue;
    cut = true;
    if (logs.back().block.value_or(0) > saleBlock) {
      complete = true;
      break;
    }
    read.add(EVMProxy::logs(source, picked->address, filter, saleBlock, saleBlock, 1, network, stop));
  }

  // 7. The buy's own raw swaps.
  const auto raws = PoolReader::raws(read.logs());
  const std::string buyTx = asciiLowered(firstBuy.txID);
  std::vector<const PoolReader::Raw*> buyRaws;
  for (const auto& raw : raws) {
    if (raw.log.txID && asciiLowered(*raw.log.txID) == buyTx) buyRaws.push_back(&raw);
  }
  if (buyRaws.empty()) return note("buy not in the pool's events");

  // 8. The token's side is the one that left the pool in the buy; its units become whole
  // tokens by the buy's own quantity.
  const bool tokenIsToken0 = buyRaws.front()->in0 < 0;
  double tokensOut = 0;
  for (const auto* raw : buyRaws) tokensOut += std::fabs(tokenIsToken0 ? raw->in0 : raw->in1);
  if (!(tokensOut > 0)) return note("no tokens out");
  const double scale = firstBuy.qty / tokensOut;

  // 9. The swaps, timed by the explorer or by the blocks since the buy.
  const auto timeOf = [&](const EVMLog& log) {
    if (log.time) return *log.time;
    return firstBuy.time + secondsPerBlock * static_cast<double>(log.block.value_or(buyBlock) - buyBlock);
  };
  std::vector<PoolSwap> swaps = PoolReader::swaps(raws, tokenIsToken0, timeOf, scale);

  // 10. The router and tolerance of each own transaction, read once.
  std::map<std::string, SwapOrder> orders;
  std::set<std::string> tried;
  std::vector<std::pair<const Fill*, bool>> own;
  for (const Fill* fill : buys) own.emplace_back(fill, true);
  for (const Fill* fill : sales) own.emplace_back(fill, false);
  for (const auto& [fill, isBuy] : own) {
    if (!tried.insert(fill->txID).second) continue;
    const auto transaction = EVMProxy::transaction(source, fill->txID, network, stop);
    if (!transaction) continue;
    const std::string tx = asciiLowered(fill->txID);
    double received = 0;
    for (const auto& swap : swaps) {
      if (asciiLowered(swap.txID.str()) != tx || (isBuy ? !(swap.tokenIn < 0) : swap.tokenIn < 0)) continue;
      received += isBuy ? std::fabs(swap.tokenIn) / scale : std::fabs(swap.cashIn);
    }
    const auto minimum = SwapCalls::minimumOut(transaction->input);
    std::optional<double> tolerance;
    if (minimum && received > 0 && *minimum <= received) tolerance = 1 - *minimum / received;
    orders[fill->txID] = SwapOrder{transaction->to, tolerance};
  }

  // 11. The tape.
  PoolTape tape{.pool = pool, .kind = kind, .swaps = std::move(swaps), .complete = complete, .orders = std::move(orders)};
  if (complete && !cut) tape.covered = lastSale.time + tail;
  return Read{std::move(tape), std::nullopt};
}

}  // namespace qx
