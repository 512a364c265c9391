/*
 * Reads what the open book needs from pools, price sources and Solana, and keeps it in four
 * caches: sales by trip id; week samples, day samples and holders by token. Each token read checks
 * the age of its entry, reads with the lock released, then stores the result stamped with the
 * caller's `now`. `load` runs these reads for the newest positions within a time budget, prunes
 * the caches and returns what is still recent enough. `bets` and `exitImpact` answer for a single
 * planned buy, the first by running the book analysis with and without it.
 */
#include "OpenBook/BookReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Foundation/ReadStop.h"
#include "OpenBook/BookAnalysis.h"
#include "Pools/PoolNow.h"
#include "Prices/PriceBook.h"
#include "Prices/PriceTape.h"
#include "Records/RoundTrip.h"
#include "Reports/Holders.h"
#include "Solana/SolanaSource.h"

namespace qx {
namespace {

/// An open position in a token that is neither the network's coin nor a dollar.
bool isOpenPosition(const RoundTrip& trip) {
  return !trip.closedAt && trip.held > 0 && !trip.asset.isNative() && !trip.asset.isStable();
}

// Walks the fills from the back, so it finds the last buy in list order. The pointer is into the
// trip's own fills; null when there is no buy.
const Fill* lastBuy(const RoundTrip& trip) {
  for (auto fill = trip.fills.rbegin(); fill != trip.fills.rend(); ++fill) {
    if (fill->side == Fill::Side::buy) return &*fill;
  }
  return nullptr;
}

bool isSolanaAsset(const AssetID& asset) { return asset.network.id() == Network::solana().id(); }

}  // namespace

// Both clocks are kept as plain pointers and must outlive the reader. Without a monotonic clock,
// the steady clock measures the budget.
BookReader::BookReader(std::shared_ptr<PoolNow> pools, const Clock& clock, const Clock* monotonic)
    : pools_(std::move(pools)), clock_(&clock), monotonic_(monotonic) {}

// Only differences between two readings mean anything; budgets use this rather than `clock_` so
// that a change of the system time cannot stretch or cut them.
double BookReader::monotonicNow() const {
  if (monotonic_) return monotonic_->now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- Token reads -----------------------------------------------------------------------

void BookReader::readSamples(Window window, const AssetID& asset, const PriceBook& prices, const PriceTape* tape,
                             Date now) {
  const bool weekly = window == Window::series;
  const double stale = weekly ? seriesStale : recentStale;
  {
    // The lock covers only this look at the cache, not the slow read below. Two threads may thus
    // read the same token at once; the later store replaces the earlier.
    std::lock_guard lock(mutex_);
    const SampleCache& cache = weekly ? series_ : recent_;
    if (const auto found = cache.find(asset); found != cache.end() && now - found->second.at < stale) return;
  }

  // The first source that applies: the coin prices for a coin, else the recorded tape.
  const Date from = now - (weekly ? seriesWindow : recentWindow);
  std::vector<PricePath::Sample> samples;
  const std::string key = asset.priceKey();
  if (const auto& coins = prices.coins(); coins && coins->isCoin(key)) {
    try {
      samples = coins->series(key, from, now, weekly ? seriesStep : recentStep, {});
    } catch (const std::exception&) {
      // A failed coin read gives no samples; the tape is not asked in its place.
    }
  } else if (tape != nullptr) {
    samples = tape->samples(asset, from, now);
  }
  // An empty answer is not stored: an older entry keeps its samples and its old stamp, so the next
  // call tries again.
  if (samples.empty()) return;

  std::lock_guard lock(mutex_);
  (weekly ? series_ : recent_).insert_or_assign(asset, Stamped<std::vector<PricePath::Sample>>{now, std::move(samples)});
}

void BookReader::readHolders(const AssetID& asset, const SolanaSource& solana, const Texts& own, Date now) {
  if (!isSolanaAsset(asset)) return;
  {
    std::lock_guard lock(mutex_);
    if (const auto found = holders_.find(asset); found != holders_.end() && now - found->second.at < holdersStale) {
      return;
    }
  }
  auto top = Holders::top(asset.address, solana, own, holdersTimeout);
  // A read without an answer leaves the previous holders in place until `load` finds them too old.
  if (!top) return;
  std::lock_guard lock(mutex_);
  holders_.insert_or_assign(asset, Stamped<std::map<std::string, double>>{now, std::move(*top)});
}

void BookReader::readSale(const RoundTrip& trip, const std::map<AssetID, TokenInfo>& info,
                          const std::map<AssetID, double>& usd, const Texts& own, Date now) {
  // 1.
  const Fill* buy = lastBuy(trip);
  // Gives the reference below something lasting to bind to when the token is not listed, without
  // copying a pool list.
  static const std::vector<TokenInfo::Pool> none;
  const auto listed = info.find(trip.asset);
  const std::vector<TokenInfo::Pool>& pools = listed == info.end() ? none : listed->second.pools;
  // 2-3. The state comes from the pool reader's 30-second cache that the quote just filled.
  const auto quote = pools_->exit(trip.asset, trip.held, buy, own, pools, now);
  // Each early return here leaves an earlier sale of this trip in the cache; `load` decides by age
  // and quantity whether it may still be used.
  if (!quote) return;
  const auto state = pools_->state(trip.asset, buy, own, pools, now);
  if (!state) return;
  // 4.
  const auto cashUSD = Realizable::cashPrice(quote->cashAsset, usd);
  if (!cashUSD) return;
  // 5.
  const double sale = quote->cash * *cashUSD;
  const double atMid = quote->atMid * *cashUSD;
  // If the sale brings less than the `markAtSaleBelow` share of the value at the mid price, that
  // mid price is not believed and the position is marked at the sale itself.
  const double marked = sale < markAtSaleBelow * atMid ? sale : atMid;
  // 6.
  std::lock_guard lock(mutex_);
  // Keyed by trip rather than token, because the proceeds hold only for the quantity sold; that
  // quantity is stored for the later check.
  sales_.insert_or_assign(trip.id(), Realizable{trip.held, sale, marked, quote->method, *state, *cashUSD});
}

// ---- Calls -----------------------------------------------------------------------------

void BookReader::refresh(const AssetID& asset, const PriceBook& prices, const PriceTape* tape,
                         const SolanaSource& solana, const Texts& own, Date now) {
  // Each read skips itself while its cached entry is fresh, so repeated calls for one token cost
  // little. No budget or stop flag applies here.
  readSamples(Window::series, asset, prices, tape, now);
  readSamples(Window::recent, asset, prices, tape, now);
  readHolders(asset, solana, own, now);
}

BookReader::Read BookReader::cached() const {
  Read read;
  std::lock_guard lock(mutex_);
  // Copies are handed out, so the caller can work on them without the lock. Age is not checked
  // here, unlike in `load`.
  for (const auto& [asset, entry] : series_) read.series.emplace(asset, entry.value);
  for (const auto& [asset, entry] : recent_) read.recent.emplace(asset, entry.value);
  for (const auto& [asset, entry] : holders_) read.holders.emplace(asset, entry.value);
  return read;
}

std::map<std::string, Realizable> BookReader::sales() const {
  std::lock_guard lock(mutex_);
  return sales_;
}

BookReader::Read BookReader::load(const std::vector<RoundTrip>& trips, const std::map<AssetID, TokenInfo>& info,
                                  const std::map<AssetID, double>& usd, const PriceBook& prices,
                                  const PriceTape* tape, const SolanaSource& solana, const Texts& own,
                                  double budgetSeconds, const ReadStop* stop, Date now) {
  // 1. The most recently opened positions.
  std::vector<const RoundTrip*> chosen;
  for (const RoundTrip& trip : trips) {
    if (isOpenPosition(trip)) chosen.push_back(&trip);
  }
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt > b->openedAt; });
  // Cut after the sort, so the oldest positions are the ones dropped.
  if (chosen.size() > most) chosen.resize(most);

  // 2. Once the budget is spent or the flag set no read starts, in this stage or a later one.
  const double deadline = monotonicNow() + budgetSeconds;
  // Asked before each read, not during one: a read already under way is finished and may run past
  // the deadline. A null `stop` means only the budget counts.
  const auto mayRead = [&] { return monotonicNow() < deadline && !(stop && stop->stopped()); };

  // 3-6.
  for (const RoundTrip* trip : chosen) {
    // Going stage by stage over all positions, not position by position, spends a short budget on
    // every sale first, before any price history or holders.
    if (mayRead()) readSale(*trip, info, usd, own, now);
  }
  for (const RoundTrip* trip : chosen) {
    if (mayRead()) readSamples(Window::series, trip->asset, prices, tape, now);
  }
  for (const RoundTrip* trip : chosen) {
    if (mayRead()) readSamples(Window::recent, trip->asset, prices, tape, now);
  }
  for (const RoundTrip* trip : chosen) {
    if (isSolanaAsset(trip->asset) && mayRead()) readHolders(trip->asset, solana, own, now);
  }

  // 7-8.
  std::set<std::string> ids;
  // Separate sets because the sales are keyed by trip and the other caches by token, and two trips
  // may hold the same token.
  std::set<AssetID> tokens;
  for (const RoundTrip* trip : chosen) {
    ids.insert(trip->id());
    tokens.insert(trip->asset);
  }
  Read read;
  // Held to the end, so pruning and collecting see the same caches.
  std::lock_guard lock(mutex_);
  std::erase_if(sales_, [&](const auto& entry) { return !ids.contains(entry.first); });
  const auto notHeld = [&](const auto& entry) { return !tokens.contains(entry.first); };
  // Also drops what `refresh` cached for a token that is not among the chosen positions.
  std::erase_if(series_, notHeld);
  std::erase_if(recent_, notHeld);
  std::erase_if(holders_, notHeld);

  for (const RoundTrip* trip : chosen) {
    const std::string id = trip->id();
    if (const auto sale = sales_.find(id); sale != sales_.end()) {
      const Realizable& value = sale->second;
      // The stale limits decide when to read again; the kept limits decide how long an old reading
      // may stand in when that did not succeed. A sale must also match the quantity now held,
      // within a tolerance relative to it, since a partial sell or a further buy changes the
      // proceeds.
      if (now - value.at() <= saleKept && std::fabs(value.qty - trip->held) <= saleQtyTolerance * trip->held) {
        read.realizable.insert_or_assign(id, value);
      }
    }
    const AssetID& asset = trip->asset;
    if (const auto found = series_.find(asset); found != series_.end() && now - found->second.at <= seriesKept) {
      read.series.insert_or_assign(asset, found->second.value);
    }
    if (const auto found = recent_.find(asset); found != recent_.end() && now - found->second.at <= recentKept) {
      read.recent.insert_or_assign(asset, found->second.value);
    }
    if (const auto found = holders_.find(asset); found != holders_.end() && now - found->second.at <= holdersKept) {
      read.holders.insert_or_assign(asset, found->second.value);
    }
  }
  return read;
}

// ---- Card reads ------------------------------------------------------------------------

RoundTrip BookReader::trialPosition(const AssetID& asset, double usd, Date now) {
  RoundTrip trial;
  trial.asset = asset;
  trial.openedAt = now;
  // One token priced at the whole amount: a buy of 50 dollars becomes 1 × 50, so the analysis
  // weighs it at 50 without needing the real price or quantity.
  trial.held = 1;
  trial.peak = 1;
  trial.markPrice = usd;
  return trial;
}

std::pair<std::optional<double>, std::optional<double>> BookReader::bets(
    const AssetID& adding, double usd, const std::vector<RoundTrip>& trips, const PriceBook& prices,
    const PriceTape* tape, const SolanaSource& solana, const Texts& own, Date now) {
  // Must come before `cached`, or the added token would have no signals and its pairs would be
  // unknown.
  refresh(adding, prices, tape, solana, own, now);
  const Read reads = cached();
  // Both runs use the same copy of the readings and the same `now`, so a difference between them
  // comes from the added buy alone. Either figure may be absent when too many pairs are unknown.
  const auto before = BookAnalysis::make(trips, reads.series, reads.recent, reads.holders, now).effectiveBets;
  std::vector<RoundTrip> withBuy = trips;
  withBuy.push_back(trialPosition(adding, usd, now));
  const auto after = BookAnalysis::make(withBuy, reads.series, reads.recent, reads.holders, now).effectiveBets;
  return {before, after};
}

std::optional<double> BookReader::exitImpact(const AssetID& asset, double usd, std::optional<double> price,
                                             const std::vector<TokenInfo::Pool>& pools) {
  if (!price || !(*price > 0)) return std::nullopt;
  const double qty = usd / *price;
  // 100 dollars at a price of 0.02 asks for the sale of 5,000 tokens. A zero amount, or a price so
  // small that the division overflows, gives no answer instead of a meaningless quote.
  if (!(qty > 0) || !std::isfinite(qty)) return std::nullopt;
  const auto quote = pools_->exit(asset, qty, nullptr, {}, pools, clock_->now());
  if (!quote) return std::nullopt;
  // Both amounts are in the pool's cash, so no dollar price of it is needed.
  return quote->haircut();
}

}  // namespace qx
