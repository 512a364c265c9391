/*
 * Finds how many trades came before a buy. load picks the newest scored trips, reads those whose
 * stored answer is missing or due, one at a time, and then answers from the shared entries_ map.
 * readPick goes either to swapCount, which counts Swap events on an EVM chain, or to
 * countCurveTrades and readNear, which page back through a Solana curve account's signatures. live
 * counts a token's trades so far and stores nothing. mutex_ guards the shared maps but is released
 * during network reads, so a lookup and the later write are separate steps.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "DataSources/DataSources.h"
#include "Foundation/AsciiText.h"
#include "Foundation/Hex.h"
#include "Foundation/ReadStop.h"
#include "Market/PlaceInLine.h"
#include "Records/RoundTrip.h"
#include "Solana/SolanaSource.h"
#include "Sources/EVMProxy.h"

namespace qx {

using nlohmann::json;

// trip points into the view given to load, so a Pick must not outlive that call. key finds the buy
// in entries_ and failed_, while tripID names the line in the result.
struct PlaceInLine::Pick {
  const RoundTrip* trip = nullptr;
  Kind kind = Kind::curve;
  Fill fill{};
  std::string key{};
  std::string tripID{};
  bool wantNear = false;
};

namespace {

// An entry without a count means the read worked but found nothing to count. It is asked again
// once it is older than missAge, unlike a read that threw, which goes to failed_.
PlaceInLine::Entry miss(std::string note, Date now) {
  return PlaceInLine::Entry{.note = std::move(note), .fetchedAt = now};
}

// One 32-byte word in hex: "0x" and 64 digits make 66 characters. The length is tested first, so
// begin() + 2 is valid.
bool isTopic(std::string_view text) {
  return text.size() == 66 && text.starts_with("0x") &&
         std::all_of(text.begin() + 2, text.end(), [](char c) { return hexDigitValue(c) >= 0; });
}

}  // namespace

PlaceInLine::Loaded PlaceInLine::load(TripView trips, const std::set<std::string, std::less<>>& own,
                                      const std::map<AssetID, std::vector<std::string>>& pools,
                                      const DataSources& sources, double budgetSeconds, const ReadStop* stop) {
  // Choosing the trades: the 400 newest scored trips that have an entry fill.
  std::vector<const RoundTrip*> scored;
  for (const auto& trip : trips) {
    if (trip.isScored()) scored.push_back(&trip);
  }
  // The sort is stable, so trips opened at the same moment keep the view's order and the cut below
  // falls at the same place on each run.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt > b->openedAt; });
  if (scored.size() > tradesPerLoad) scored.resize(tradesPerLoad);
  std::vector<Pick> picks;
  std::size_t nearSet = 0;
  for (const RoundTrip* trip : scored) {
    auto entry = entryFill(*trip);
    if (!entry) continue;
    Pick pick{trip, entry->first, std::move(entry->second), {}, trip->id(), false};
    pick.key = key(trip->asset.network, pick.fill);
    // The picks run newest first, so the newest curve buys get the near reads. A buy whose near
    // read is already stored still takes one of the places.
    if (pick.kind == Kind::curve && nearSet < nearReadsPerLoad) {
      pick.wantNear = true;
      ++nearSet;
    }
    picks.push_back(std::move(pick));
  }

  // The read loop, one pick at a time.
  if (budgetSeconds > 0) {
    // The deadline is tested only between picks, so a pick that has begun may run past it.
    const double deadline = continuous_->now() + budgetSeconds;
    bool changed = false;
    for (const auto& pick : picks) {
      // Asked afresh for each pick: a second pick with the same key finds what the first one
      // stored or its failure, and is skipped.
      if (!needsRead(pick.key, pick.wantNear)) continue;
      if (continuous_->now() >= deadline || (stop && stop->stopped())) break;
      std::optional<Entry> entry;
      try {
        entry = readPick(pick, own, pools, sources);
      } catch (...) {
        // Not reported further: the buy is left alone until the process starts again.
      }
      std::lock_guard lock(mutex_);
      if (entry) {
        entries_[pick.key] = std::move(*entry);
        changed = true;
      } else {
        // An older entry under this key stays in entries_, so a count stored earlier is still
        // shown after a failed near read.
        failed_.insert(pick.key);
      }
    }
    // A cancelled run waits for nothing: what was read stays in memory, the file is left alone.
    if (changed && !ReadStop::cancelled(stop)) save();
  }

  // The results.
  Loaded loaded;
  // With no budget this is the only reading of the store, so the caller gets what is already known
  // and the number still to read.
  std::lock_guard lock(mutex_);
  const Date now = clock_->now();
  for (const auto& pick : picks) {
    if (const auto found = entries_.find(pick.key); found != entries_.end() && found->second.count) {
      loaded.lines[pick.tripID] = found->second.line();
    }
    // Failed keys and recent misses do not count as pending, although they have no line to show.
    if (needsReadLocked(pick.key, pick.wantNear, now)) ++loaded.pending;
  }
  return loaded;
}

// Exceptions from the sources pass through to load, which then marks the key as failed. A plain
// "nothing there" comes back as a miss instead.
std::optional<PlaceInLine::Entry> PlaceInLine::readPick(const Pick& pick, const std::set<std::string, std::less<>>& own,
                                                        const std::map<AssetID, std::vector<std::string>>& pools,
                                                        const DataSources& sources) {
  const Date now = clock_->now();
  const RoundTrip& trip = *pick.trip;
  if (pick.kind == Kind::evm) {
    const auto found = pools.find(trip.asset);
    return swapCount(trip.asset.network, pick.fill, sources.evm,
                     found == pools.end() ? std::vector<std::string>{} : found->second, now);
  }

  const std::string& mint = trip.asset.address;
  const auto account = curve(mint);
  if (!account) return miss("not a Solana token", now);

  // The entry is copied out so that the network reads below run without the lock. A stored count
  // is not read again: only the near part is added to the copy, which keeps its old fetchedAt.
  std::optional<Entry> stored;
  {
    std::lock_guard lock(mutex_);
    if (const auto found = entries_.find(pick.key); found != entries_.end()) stored = found->second;
  }
  Entry entry;
  if (stored && stored->count) {
    entry = *stored;
  } else if (pick.kind == Kind::graduated) {
    // Bought after the curve: its whole history comes before the buy.
    const auto counted = countCurveTrades(*account, std::nullopt, cap, sources.solana);
    if (counted.count == 0 && counted.reachedStart) return miss("not a pump.fun token", now);
    // Trades made in a pool between the end of the curve and the buy are not in this count, hence
    // the lower bound.
    entry = Entry{.count = counted.count, .atLeast = true, .fetchedAt = now};
  } else {
    // Paging starts just before the buy's own signature, so the buy is not counted: 7 successful
    // older signatures give a count of 7. If the cap stops the paging first, the count is a lower
    // bound.
    const auto counted = countCurveTrades(*account, pick.fill.txID, cap, sources.solana);
    entry = Entry{.count = counted.count, .atLeast = !counted.reachedStart, .fetchedAt = now};
    bool known = false;
    {
      std::lock_guard lock(mutex_);
      known = creators_.contains(mint);
    }
    // The account's first transaction names the token's creator, whom the sold-near read
    // then recognises among the sellers.
    if (pick.wantNear && counted.reachedStart && !known && counted.oldest) {
      // Asked only when the paging reached the start; otherwise oldest is just the last signature
      // seen, not the account's first.
      if (const auto first = sources.solana.transaction(*counted.oldest)) {
        if (auto signer = signerOf(*first)) {
          std::lock_guard lock(mutex_);
          creators_[mint] = std::move(*signer);
        }
      }
    }
  }

  if (pick.kind == Kind::curve && pick.wantNear && !entry.nearTried) {
    entry.soldNear = readNear(trip, pick.fill, *account, mint, own, sources.solana);
    // Set even when readNear gives up on a busy curve, so that the same pages are not read again
    // on each load.
    entry.nearTried = true;
  }
  return entry;
}

// Looks for other wallets' sales shortly after the buy. An empty result means too many signatures
// to look through; a quiet minute gives a SoldNear with no sellers.
std::optional<SoldNear> PlaceInLine::readNear(const RoundTrip& trip, const Fill& entry, const std::string& curveAccount,
                                              const std::string& mint, const std::set<std::string, std::less<>>& own,
                                              const SolanaSource& solana) const {
  // 1.–2. The signatures between the buy and the trader's last curve sale, at most 3 pages.
  std::optional<std::string> before;
  // Without a curve sale, before stays empty and the listing starts at the newest signature.
  for (auto fill = trip.fills.rbegin(); fill != trip.fills.rend(); ++fill) {
    if (fill->side == Fill::Side::sell && fill->venue == Venue::pumpCurve) {
      before = fill->txID;
      break;
    }
  }
  std::vector<SolanaSource::Signature> listed;
  for (int page = 1;; ++page) {
    auto signatures = solana.signatures(curveAccount, before, entry.txID, pageSize);
    const bool full = signatures.size() >= static_cast<std::size_t>(pageSize);
    // Must come before the insert below, which moves the strings out of the page.
    if (full) before = signatures.back().signature;
    listed.insert(listed.end(), std::make_move_iterator(signatures.begin()), std::make_move_iterator(signatures.end()));
    if (!full) break;
    // A last allowed page that is exactly full also gives up, since more signatures may follow.
    if (page == nearPages) return std::nullopt;  // too busy to look through
  }

  // 3. The successful transactions of the minute after the buy, oldest first.
  std::vector<SolanaSource::Signature> window;
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
    // Both ends are included: with a buy at 1000 and a window of 60, times 1000 and 1060 count.
    // Signatures without a time are dropped, which lets the sort below dereference time.
    if (!it->failed && it->time && *it->time >= entry.time && *it->time <= entry.time + nearWindow) window.push_back(*it);
  }
  std::stable_sort(window.begin(), window.end(), [](const auto& a, const auto& b) { return *a.time < *b.time; });

  // 4.–5. The first 20 of them, one at a time.
  const std::optional<std::string> creator = [&]() -> std::optional<std::string> {
    // Copied under the lock, which is released before the transactions are read.
    std::lock_guard lock(mutex_);
    const auto found = creators_.find(mint);
    return found == creators_.end() ? std::nullopt : std::optional<std::string>(found->second);
  }();
  SoldNear near{.sellers = std::vector<std::string>{}};
  double soldSum = 0;
  const std::size_t fetches = std::min(nearFetches, window.size());
  for (std::size_t i = 0; i < fetches; ++i) {
    // Counts attempts, including transactions that come back empty, because complete below
    // compares it with the window's size.
    ++near.read;
    const auto transaction = solana.transaction(window[i].signature);
    if (!transaction) continue;
    const auto sale = sellOf(*transaction, mint);
    // Written as !(sold > 0) so that a NaN amount is skipped too. The trader's own wallets are
    // left out.
    if (!sale || !(sale->sold > 0) || own.contains(sale->signer)) continue;
    // Grows with each sale, while sellers holds a wallet once: one wallet selling twice gives 2
    // sells and 1 seller.
    ++near.sells;
    // Becomes the share of the buy's quantity below: 300 sold after a buy of 1200 gives 0.25. It
    // can pass 1.
    soldSum += sale->sold;
    if (std::find(near.sellers->begin(), near.sellers->end(), sale->signer) == near.sellers->end()) {
      near.sellers->push_back(sale->signer);
    }
    if (sale->before >= bigHolder) ++near.bigHolders;
    if (creator && *creator == sale->signer) near.creatorSold = true;
  }

  // 6.
  near.share = entry.qty > 0 ? soldSum / entry.qty : 0;
  // With at most 20 fetches, a window of 12 is complete and a window of 35 is not.
  near.complete = near.read == static_cast<std::int64_t>(window.size());
  return near;
}

// Pages from before, or from the newest signature, towards the account's first. The limit is
// tested after whole pages, so count can end above it.
PlaceInLine::CurveCount PlaceInLine::countCurveTrades(const std::string& account, std::optional<std::string> before,
                                                      std::int64_t limit, const SolanaSource& solana) {
  CurveCount result;
  while (true) {
    const auto page = solana.signatures(account, before, std::nullopt, pageSize);
    result.count += std::count_if(page.begin(), page.end(), [](const auto& entry) { return !entry.failed; });
    // An empty page leaves oldest at the previous page's last signature. Failed transactions are
    // not counted but can still be the oldest.
    if (!page.empty()) {
      before = page.back().signature;
      result.oldest = before;
    }
    // Only a short page proves the start. With pages of 1000, a history of 2000 needs a third,
    // empty page.
    const bool full = page.size() >= static_cast<std::size_t>(pageSize);
    result.reachedStart = !full;
    if (!full || result.count >= limit) return result;
  }
}

// Counts the pool's Swap events that come before the buy's own event, by block and then by log
// index.
PlaceInLine::Entry PlaceInLine::swapCount(const Network& network, const Fill& entry, const EVMSource& evm,
                                          const std::vector<std::string>& pools, Date now) {
  // 1.–2. The buy's receipt and block.
  const auto receipt = EVMProxy::receipt(evm, entry.txID, network);
  if (!receipt) return miss("no receipt", now);
  const auto buyBlock = entry.block ? entry.block : receipt->block;
  if (!buyBlock) return miss("no receipt", now);

  // 3.–4. The buy's own Swap event and the filter of its pool's events. Only a contract
  // address and whole topic words go into the explorer's query.
  const auto event = EVMLogs::swaps(*receipt, pools);
  if (!event || !isContractAddress(event->address)) return miss("no swap event", now);
  std::vector<std::optional<std::string>> topics{event->topics.front()};
  // A v4 Swap event comes from a contract shared by many pools, so the pool id in the second topic
  // must narrow the query too.
  if (asciiLowered(event->topics.front()) == swapTopicV4() && event->topics.size() >= 2) {
    if (!isTopic(event->topics[1])) return miss("no swap event", now);
    topics.emplace_back(event->topics[1]);
  }

  // 5.–7. Pages of the pool's events, oldest first, until one holds the buy or the cap.
  const auto ahead = [&](const EVMLog& log) {
    // For a buy at block 100, index 5, the logs at block 99 and at block 100, index 4 are ahead;
    // index 5 itself is not.
    const std::int64_t block = log.block.value_or(0);
    if (block != *buyBlock) return block < *buyBlock;
    if (!event->index) return true;  // a buy event without an index comes after its block
    return log.index.value_or(0) < *event->index;
  };
  std::int64_t total = 0;
  bool atLeast = false;
  for (int page = 1;; ++page) {
    const auto logs = EVMProxy::logs(evm, event->address, topics, 0, *buyBlock, page, network);
    const auto before = std::count_if(logs.begin(), logs.end(), ahead);
    total += before;
    // Pages run oldest first, so a log that is not ahead means no later page can add to the count.
    // A short page is the last one.
    const bool allAhead = logs.size() >= static_cast<std::size_t>(evm.paging().pageSize) &&
                          before == static_cast<std::ptrdiff_t>(logs.size());
    if (!allAhead) break;
    if (total > cap - 1) {
      atLeast = true;
      break;
    }
  }
  return Entry{.count = total, .atLeast = atLeast, .fetchedAt = now};
}

// An empty result means no answer. The flag in LineInfo says whether the count is a lower bound.
std::optional<LineInfo> PlaceInLine::live(const AssetID& asset, std::int64_t limit, const std::vector<std::string>& pools,
                                          const DataSources& sources) {
  try {
    switch (asset.network.family()) {
      case Network::Family::hyperliquid:
      case Network::Family::venue: return std::nullopt;
      case Network::Family::solana: {
        const auto account = curve(asset.address);
        if (!account) return std::nullopt;
        const auto counted = countCurveTrades(*account, std::nullopt, limit, sources.solana);
        if (counted.count == 0 && counted.reachedStart) return std::nullopt;
        // The count is already a lower bound here, so the account need not be read.
        if (counted.count >= limit || !counted.reachedStart) return LineInfo{counted.count, true, std::nullopt};
        const auto info = sources.solana.accountInfo(*account);
        static constexpr std::size_t kCompleteAt = 48;
        // Reading byte 48 needs at least 49 bytes. Without the flag an exact count cannot be told
        // from a lower bound, so nothing is returned.
        if (!info || info->data.size() <= kCompleteAt) return std::nullopt;
        // A completed curve means trading went on in a pool: the count is only a lower bound.
        return LineInfo{counted.count, info->data[kCompleteAt] != 0, std::nullopt};
      }
      case Network::Family::evm: break;
    }
  } catch (...) {
    return std::nullopt;
  }

  const auto pool = std::find_if(pools.begin(), pools.end(), [](const std::string& text) { return isContractAddress(text); });
  if (pool == pools.end()) return std::nullopt;
  std::string topic = swapTopicV3();
  bool triedV2 = false;
  std::int64_t count = 0;
  for (int page = 1;;) {
    std::vector<EVMLog> logs;
    bool failed = false;
    try {
      logs = EVMProxy::logs(sources.evm, *pool, {topic}, 0, std::nullopt, page, asset.network);
    } catch (...) {
      failed = true;
    }
    if (!failed) {
      count += static_cast<std::int64_t>(logs.size());
      if (count >= limit) return LineInfo{count, true, std::nullopt};
      if (logs.size() >= static_cast<std::size_t>(sources.evm.paging().pageSize)) {
        ++page;
        continue;
      }
    }
    if (count > 0) return LineInfo{count, false, std::nullopt};
    // Nothing under the concentrated-liquidity topic: the pool may be a pair.
    if (triedV2) return std::nullopt;
    // count is still 0 here, so only the topic and page start over. The flag ends the loop after
    // this second topic.
    triedV2 = true;
    topic = swapTopicV2();
    page = 1;
  }
}

}  // namespace qx
