// The live tapes of recent open Solana trips and the rooms built from them.

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "DataSources/DataSources.h"
#include "Foundation/ReadStop.h"
#include "Market/PlaceInLine.h"
#include "Pools/PoolBook.h"
#include "Pools/PoolReader.h"
#include "Pools/SolanaReads.h"
#include "Pools/TradeRooms.h"
#include "Records/RoundTrip.h"
#include "Solana/SolanaSource.h"

namespace qx {
namespace {

constexpr int kRoomPages = 5;
constexpr int kBeforeBuy = 5;

/// The signatures of a listing that did not fail, oldest first (listings come newest first).
std::vector<std::string> succeededOldestFirst(const std::vector<SolanaSource::Signature>& listed) {
  std::vector<std::string> out;
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
    if (!it->failed) out.push_back(it->signature);
  }
  return out;
}

}  // namespace

PoolTape PoolBook::Live::tape() const {
  PoolTape out;
  out.pool = listed;
  out.kind = kind;
  out.swaps = swaps;
  out.complete = true;
  return out;
}

std::optional<PoolBook::Live> PoolBook::readLive(const std::optional<Live>& prior, const RoundTrip& trip,
                                                 const std::set<std::string, std::less<>>& own,
                                                 const SolanaSource& solana, std::stop_token stop,
                                                 int signaturesPerPage) {
  // 1. The trip's first buy, with its venue.
  const Fill* buy = firstBuy(trip);
  if (buy == nullptr || !buy->venue) return std::nullopt;
  const std::string& mint = trip.asset.address;

  // 2. The state to extend: the one held, or the pool found anew.
  Live state;
  if (prior) {
    state = *prior;
  } else if (*buy->venue == Venue::pumpCurve) {
    const auto curve = PlaceInLine::curve(mint);
    if (!curve) return std::nullopt;
    state.listed = *curve;
    state.kind = PoolTape::Kind::curve;
    state.newest = buy->txID;
  } else {
    const auto transaction = solana.transaction(buy->txID, stop);
    if (!transaction) return std::nullopt;
    std::set<std::string, std::less<>> cashMints = trip.asset.network.nativeAliases();
    cashMints.insert(trip.asset.network.stablecoins().begin(), trip.asset.network.stablecoins().end());
    const auto pool = PoolReader::poolOfBuy(*transaction, mint, cashMints, own);
    if (!pool) return std::nullopt;
    state.listed = pool->tokenVault;
    state.cash = pool->cashVault;
    state.kind = PoolTape::Kind::product;
    state.newest = buy->txID;
  }

  // 3. What was listed since the newest signature seen, page by page, newest first; a fifth
  // full page means the pool moves too fast to follow.
  std::vector<SolanaSource::Signature> listed;
  std::optional<std::string> before;
  for (int page = 1; page <= kRoomPages; ++page) {
    const auto entries = solana.signatures(state.listed, before, state.newest, signaturesPerPage, stop);
    listed.insert(listed.end(), entries.begin(), entries.end());
    if (entries.size() < static_cast<std::size_t>(signaturesPerPage)) break;
    if (page == kRoomPages) return std::nullopt;
    before = entries.back().signature;
  }

  // 4. and 5. The list to read, oldest first; a first read starts a few before the buy.
  std::vector<std::string> toRead;
  const bool firstRead = state.swaps.empty();
  if (firstRead) {
    toRead = succeededOldestFirst(solana.signatures(state.listed, buy->txID, std::nullopt, kBeforeBuy, stop));
    toRead.push_back(buy->txID);
  }
  for (auto& signature : succeededOldestFirst(listed)) toRead.push_back(std::move(signature));

  // 6. Too much to read.
  const std::size_t limit = solana.isPublic() ? 60 : 300;
  if (toRead.size() > limit) return std::nullopt;

  // 7. Order numbers carry on from the last swap held; a signature listed twice is read once,
  // under its first number.
  const std::int64_t base = firstRead ? -1 : state.swaps.back().index;
  std::vector<std::string> signatures;
  std::vector<std::int64_t> numbers;
  std::set<std::string_view> seen;
  for (std::size_t k = 0; k < toRead.size(); ++k) {
    if (!seen.insert(toRead[k]).second) continue;
    signatures.push_back(toRead[k]);
    numbers.push_back(base + 1 + static_cast<std::int64_t>(k));
  }

  // 8. The transactions, one at a time on the public endpoint, eight at once on another.
  std::vector<std::optional<PoolSwap>> read(signatures.size());
  SolanaReads::each(solana, signatures, solana.isPublic() ? 1 : 8, stop,
                    [&](std::size_t at, const nlohmann::json& transaction) {
                      read[at] = state.kind == PoolTape::Kind::curve
                                     ? PoolReader::curveSwap(transaction, mint, signatures[at], numbers[at])
                                     : PoolReader::vaultSwap(transaction, state.listed, state.cash, signatures[at],
                                                             numbers[at]);
                    });

  // 9. The new swaps in order, after those held.
  std::vector<PoolSwap> swaps;
  for (auto& swap : read) {
    if (swap) swaps.push_back(std::move(*swap));
  }
  std::stable_sort(swaps.begin(), swaps.end(), [](const PoolSwap& a, const PoolSwap& b) { return a.index < b.index; });
  state.swaps.insert(state.swaps.end(), std::make_move_iterator(swaps.begin()), std::make_move_iterator(swaps.end()));

  // 10. The newest signature listed, failed or not, is where the next read starts.
  if (!listed.empty()) state.newest = listed.front().signature;
  return state;
}

std::map<std::string, Room> PoolBook::rooms(const std::vector<RoundTrip>& trips,
                                            const std::set<std::string, std::less<>>& own, const DataSources& sources,
                                            double budgetSeconds, const ReadStop* stop) {
  // 1. The served trips: open Solana trips of the last seven days, newest first, ten of them.
  const Date now = clock_->now();
  std::vector<const RoundTrip*> served;
  for (const auto& trip : trips) {
    if (trip.closedAt || trip.asset.network.family() != Network::Family::solana || !readable(trip)) continue;
    if (!(now - trip.openedAt <= liveAge)) continue;
    served.push_back(&trip);
  }
  std::stable_sort(served.begin(), served.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt > b->openedAt; });
  if (served.size() > liveLimit) served.resize(liveLimit);
  std::vector<std::string> keys;
  for (const RoundTrip* trip : served) keys.push_back(trip->id());

  // 2. Live tapes of trips no longer served are dropped, whatever the budget.
  {
    std::lock_guard lock(mutex_);
    std::erase_if(live_, [&keys](const auto& entry) {
      return std::find(keys.begin(), keys.end(), entry.first) == keys.end();
    });
  }

  // 3. and 4.
  const double deadline = monotonicNow() + budgetSeconds;
  std::map<std::string, Room> result;
  if (served.empty()) return result;

  // 5. One trip after another; a read that has begun runs to its end.
  for (std::size_t i = 0; i < served.size(); ++i) {
    const RoundTrip& trip = *served[i];
    const std::string& key = keys[i];
    std::optional<Live> prior;
    bool resting = false;
    {
      std::lock_guard lock(mutex_);
      if (const auto found = live_.find(key); found != live_.end()) prior = found->second;
      if (const auto mark = busy_.find(key); mark != busy_.end()) resting = clock_->now() - mark->second < busyPause;
    }
    if (monotonicNow() < deadline && !(stop && stop->stopped()) && !resting) {
      try {
        auto extended = readLive(prior, trip, own, sources.solana, {}, signaturesPerPage_);
        std::lock_guard lock(mutex_);
        if (extended) {
          live_[key] = std::move(*extended);
          busy_.erase(key);
        } else {
          live_.erase(key);
          busy_[key] = clock_->now();
        }
      } catch (...) {
        // A failed node read changes nothing: the held tape and its room stay, and the next
        // call tries again.
      }
    }
    std::optional<PoolTape> tape;
    {
      std::lock_guard lock(mutex_);
      if (const auto found = live_.find(key); found != live_.end()) tape = found->second.tape();
    }
    if (!tape) continue;
    if (auto room = TradeRooms::from(*tape, trip, own)) result.emplace(key, std::move(*room));
  }
  return result;
}

std::map<std::string, PoolBook::Live> PoolBook::live() const {
  std::lock_guard lock(mutex_);
  return live_;
}

std::map<std::string, Date> PoolBook::busy() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

}  // namespace qx
