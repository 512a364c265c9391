// Reading one Solana trip's pool tape from the node.

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "Ledger/SolanaSwapOrder.h"
#include "Market/PlaceInLine.h"
#include "Pools/PoolBook.h"
#include "Pools/PoolReader.h"
#include "Pools/SolanaReads.h"
#include "Records/RoundTrip.h"
#include "Records/SwapOrder.h"
#include "Solana/SolanaSource.h"

namespace qx {
namespace {

constexpr int kPagesBetween = 5;
constexpr int kSignaturesBeforeBuy = 5;
constexpr std::size_t kKeptAtEachEnd = 10;

PoolBook::Read readNote(std::string text) { return PoolBook::Read{std::nullopt, std::move(text)}; }

// A listed group in the order list's order: failed transactions dropped, oldest first.
std::vector<std::string> oldestFirst(const std::vector<SolanaSource::Signature>& listed) {
  std::vector<std::string> out;
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
    if (!it->failed) out.push_back(it->signature);
  }
  return out;
}

// Which of the signatures between the buy and the sale are read when there are more than
// `limit`: the trip's own transactions and their neighbours, ten at each end, and an even
// spread of the rest.
std::vector<bool> sample(const std::vector<std::string>& between, const std::set<std::string, std::less<>>& ownTx,
                         std::size_t limit) {
  const std::size_t count = between.size();
  std::vector<bool> kept(count, false);
  std::size_t keptCount = 0;
  const auto keep = [&](std::size_t at) {
    if (at < count && !kept[at]) {
      kept[at] = true;
      ++keptCount;
    }
  };
  for (std::size_t at = 0; at < count; ++at) {
    if (!ownTx.contains(between[at])) continue;
    if (at > 0) keep(at - 1);
    keep(at);
    keep(at + 1);
  }
  for (std::size_t at = 0; at < std::min(kKeptAtEachEnd, count); ++at) {
    keep(at);
    keep(count - 1 - at);
  }
  const double room = keptCount < limit ? static_cast<double>(limit - keptCount) : 1.0;
  const double step = static_cast<double>(count) / std::max(room, 1.0);
  for (double position = 0; static_cast<std::size_t>(position) < count && keptCount < limit; position += step) {
    keep(static_cast<std::size_t>(position));
  }
  return kept;
}

struct Job {
  std::string signature;
  std::int64_t index = 0;
};

struct Decoded {
  std::optional<PoolSwap> swap;
  std::optional<SwapOrder> order;
};

}  // namespace

PoolBook::Read PoolBook::readSolanaTape(const RoundTrip& trip, const std::set<std::string, std::less<>>& own,
                                        const SolanaSource& source, double tail, std::stop_token stop,
                                        int signaturesPerPage) {
  // 1. The buys and sales, all on the first buy's venue.
  std::vector<const Fill*> buys;
  std::vector<const Fill*> sales;
  for (const auto& fill : trip.fills) {
    if (fill.qty > 0 && fill.side == Fill::Side::buy) buys.push_back(&fill);
    if (fill.qty > 0 && fill.side == Fill::Side::sell) sales.push_back(&fill);
  }
  if (buys.empty() || sales.empty() || !buys.front()->venue) return readNote("no venue");
  const Venue venue = *buys.front()->venue;
  for (const auto* list : {&buys, &sales}) {
    for (const Fill* fill : *list) {
      if (fill->venue != venue) return readNote("the token changed pools");
    }
  }
  const Fill& firstBuy = *buys.front();
  const Fill& lastSale = *sales.back();
  const std::string& mint = trip.asset.address;

  // 2. The cash tokens of the network.
  std::set<std::string, std::less<>> cash = trip.asset.network.nativeAliases();
  cash.insert(trip.asset.network.stablecoins().begin(), trip.asset.network.stablecoins().end());

  // 3. The listed account: the curve, or the pool's token vault found in the buy.
  std::string listed;
  std::string cashVault;
  PoolTape::Kind kind = PoolTape::Kind::curve;
  if (venue == Venue::pumpCurve) {
    const auto curve = PlaceInLine::curve(mint);
    if (!curve) return readNote("not a Solana token");
    listed = *curve;
  } else {
    const auto buyTransaction = source.transaction(firstBuy.txID, stop);
    const auto pool = buyTransaction ? PoolReader::poolOfBuy(*buyTransaction, mint, cash, own) : std::nullopt;
    if (!pool) return readNote("no pool in the buy");
    listed = pool->tokenVault;
    cashVault = pool->cashVault;
    kind = PoolTape::Kind::product;
  }

  const std::size_t limit = source.isPublic() ? 60 : 300;
  const std::size_t readsAtOnce = source.isPublic() ? 1 : 8;

  // 4. After the sale: the tail, unless there is too much of it.
  std::vector<SolanaSource::Signature> tailListed;
  bool tailCovered = false;
  const auto afterSale = source.signatures(listed, std::nullopt, lastSale.txID, signaturesPerPage, stop);
  if (afterSale.size() < static_cast<std::size_t>(signaturesPerPage)) {
    for (const auto& entry : afterSale) {
      if (entry.time && *entry.time <= lastSale.time + tail) tailListed.push_back(entry);
    }
    tailCovered = tailListed.size() <= limit;
    if (!tailCovered) tailListed.clear();
  }

  // 5. Between the buy and the sale, page by page. A trip bought and sold in one
  // transaction has nothing between: a listing from a signature until itself would run on
  // through the older history instead.
  std::vector<SolanaSource::Signature> betweenListed;
  if (firstBuy.txID != lastSale.txID) {
    std::string before = lastSale.txID;
    for (int page = 1; page <= kPagesBetween; ++page) {
      const auto listedPage = source.signatures(listed, before, firstBuy.txID, signaturesPerPage, stop);
      betweenListed.insert(betweenListed.end(), listedPage.begin(), listedPage.end());
      if (listedPage.size() < static_cast<std::size_t>(signaturesPerPage)) break;
      if (page == kPagesBetween) return readNote("too many transactions between the buy and the sale");
      before = listedPage.back().signature;
    }
  }

  // 6. A few before the buy.
  const auto beforeBuy = source.signatures(listed, firstBuy.txID, std::nullopt, kSignaturesBeforeBuy, stop);

  // 7. and 8. The order list, oldest first, and which of it is read.
  std::set<std::string, std::less<>> ownTx;
  for (const auto& fill : trip.fills) ownTx.insert(fill.txID);
  const auto between = oldestFirst(betweenListed);
  const bool sampled = between.size() > limit;
  const auto keptBetween = sampled ? sample(between, ownTx, limit) : std::vector<bool>(between.size(), true);

  std::vector<Job> jobs;
  std::int64_t index = 0;
  const auto add = [&](const std::string& signature, bool read) {
    if (read) jobs.push_back({signature, index});
    ++index;
  };
  for (const auto& signature : oldestFirst(beforeBuy)) add(signature, true);
  add(firstBuy.txID, true);
  for (std::size_t at = 0; at < between.size(); ++at) add(between[at], keptBetween[at]);
  if (lastSale.txID != firstBuy.txID) add(lastSale.txID, true);
  for (const auto& signature : oldestFirst(tailListed)) add(signature, true);

  // 9. The transactions, a few at once; the first read that throws ends the reader.
  std::vector<Decoded> decoded(jobs.size());
  std::vector<std::string> signatures;
  signatures.reserve(jobs.size());
  for (const Job& job : jobs) signatures.push_back(job.signature);
  SolanaReads::each(source, signatures, readsAtOnce, stop, [&](std::size_t at, const nlohmann::json& transaction) {
    const Job& job = jobs[at];
    auto swap = kind == PoolTape::Kind::curve ? PoolReader::curveSwap(transaction, mint, job.signature, job.index)
                                              : PoolReader::vaultSwap(transaction, listed, cashVault, job.signature,
                                                                      job.index);
    if (!swap) return;
    if (ownTx.contains(job.signature)) {
      SwapOrder order = SolanaSwapOrder::fromSolana(transaction, mint, *swap);
      if (order.router || order.tolerance) decoded[at].order = std::move(order);
    }
    decoded[at].swap = std::move(swap);
  });

  // 10. The swaps in list order; the buy must be among them.
  std::vector<PoolSwap> swaps;
  std::map<std::string, SwapOrder> orders;
  for (std::size_t at = 0; at < jobs.size(); ++at) {
    if (decoded[at].swap) swaps.push_back(std::move(*decoded[at].swap));
    if (decoded[at].order) orders[jobs[at].signature] = std::move(*decoded[at].order);
  }
  std::stable_sort(swaps.begin(), swaps.end(), [](const PoolSwap& a, const PoolSwap& b) { return a.index < b.index; });
  const bool hasBuy = std::any_of(swaps.begin(), swaps.end(), [&](const PoolSwap& s) { return s.txID == firstBuy.txID; });
  if (!hasBuy) return readNote("buy not in the pool's transactions");

  // 11. The tape.
  PoolTape tape{.pool = listed, .kind = kind, .swaps = std::move(swaps), .complete = !sampled,
                .orders = std::move(orders)};
  if (tailCovered && !sampled) tape.covered = lastSale.time + tail;
  return Read{std::move(tape), std::nullopt};
}

}  // namespace qx
