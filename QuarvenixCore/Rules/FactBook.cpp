/*
 * Sorts a trader's trips into lists by opening, close, day and token, so that what was known at a
 * given moment is found by binary search rather than by walking the history. A book is either
 * built whole through `index`, with token lists, sessions and chains worked out on first demand
 * behind locks, or grown by `append` at an opening and `appendIndexes` at a close, called in time
 * order. The lists refer to the trips instead of copying them, so the trips must stay in place
 * while the book is used. Recently built books are kept under a digest of their input and shared.
 */
#include "Rules/FactBook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <mutex>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/KeyDigest.h"
#include "Foundation/KeyedSort.h"
#include "OpenBook/PastBook.h"
#include "Records/BookReport.h"
#include "Rules/RotationLinks.h"

namespace qx {
namespace {

bool isBought(const RoundTrip& trip) { return !trip.basisFromTransfer; }

/// The trips opened strictly before `at`, in the order given.
std::vector<RoundTrip> openedBefore(TripView trips, Date at) {
  // These are copies, so `chainOf` can clear a close in them without touching the book's own
  // trips.
  std::vector<RoundTrip> out;
  for (const RoundTrip& trip : trips)
    if (trip.openedAt < at) out.push_back(trip);
  return out;
}

/// The stretch start of the newest event given the one before it.
std::size_t nextStretchStart(const std::vector<Date>& events, const std::vector<std::size_t>& starts, double gap) {
  // `events` already holds the new event while `starts` does not yet, so `starts[i - 1]` belongs
  // to the event before it. With a gap of 30 and events at 0, 20 and 100, the third lies 80 after
  // the second and starts its own stretch at 2. A difference equal to the gap still continues the
  // stretch, as in `stretches`.
  const std::size_t i = events.size() - 1;
  if (i == 0) return 0;
  return gap >= events[i] - events[i - 1] ? starts[i - 1] : i;
}

}  // namespace

// MARK: - Records

FactBook::Probe FactBook::Probe::forTrip(const RoundTrip& trip) { return Probe{trip.openedAt, trip.asset, &trip, std::nullopt}; }

// Lets one probe be reused along a list of trips. The token facts are cleared so that none from an
// earlier subject are read for this trip; the probe holds the trip's address, so the trip must
// outlive its use.
void FactBook::Probe::moveTo(const RoundTrip& trip) {
  at = trip.openedAt;
  asset = trip.asset;
  trade = &trip;
  token.reset();
}

FactBook::Probe FactBook::Probe::forToken(Date at, std::optional<TokenFacts> token) {
  Probe probe;
  probe.at = at;
  // The asset is read before the next line moves the token away.
  if (token) probe.asset = token->asset;
  probe.token = std::move(token);
  return probe;
}

// Entry i of `running`, `low` and `high` describes the day after its first i + 1 closes, so a
// lookup at any moment needs a single index. Low and high start from zero, the day's state before
// any close: results of +5, −8 and +2 give running 5, −3, −1, low 0, −3, −3 and high 5, 5, 5.
// Trips must be added in closing order.
void FactBook::Day::add(Date time, double result, const RoundTrip& trip) {
  const double previousRunning = running.empty() ? 0.0 : running.back();
  const double previousLow = low.empty() ? 0.0 : low.back();
  const double previousHigh = high.empty() ? 0.0 : high.back();
  const double now = previousRunning + result;
  times.push_back(time);
  pnl.push_back(result);
  trips.push_back(&trip);
  running.push_back(now);
  low.push_back(std::min(now, previousLow));
  high.push_back(std::max(now, previousHigh));
}

void FactBook::Day::reserve(std::size_t more) {
  const std::size_t count = times.size() + more;
  times.reserve(count);
  pnl.reserve(count);
  trips.reserve(count);
  running.reserve(count);
  low.reserve(count);
  high.reserve(count);
}

std::size_t FactBook::TokenDayHash::operator()(const TokenDay& key) const noexcept {
  std::size_t seed = std::hash<AssetID>{}(key.asset);
  // A day of −0 equals a day of 0 as a key, so both are hashed as 0; equal keys must have equal
  // hashes.
  return seed ^ (std::hash<double>{}(key.day == 0 ? 0.0 : key.day) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Makes `lastClose[i]` the latest close among positions 0 to i: closes of 10, 30 and 20 give 10,
// 30 and 30. An open position counts as far future and so does each one after it. Starting at
// `from` relies on the entries before it being current.
void FactBook::TokenPositions::refreshLastClose(std::size_t from) {
  Date latest = from == 0 ? farPast : lastClose[from - 1];
  for (std::size_t i = from; i < closes.size(); ++i) {
    latest = std::max(latest, closes[i]);
    lastClose[i] = latest;
  }
}

// MARK: - Building

FactBook::FactBook(Calendar calendar, std::vector<Date> stopStarts, std::map<std::string, DayLog> dayLogs)
    : calendar_(std::move(calendar)), dayLogs_(std::move(dayLogs)), stopStarts_(std::move(stopStarts)) {
  std::sort(stopStarts_.begin(), stopStarts_.end());
}

FactBook::FactBook(std::vector<RoundTrip> trips, Calendar calendar, Context context)
    : FactBook(std::move(calendar), std::move(context.stopStarts), std::move(context.dayLogs)) {
  all_ = std::move(trips);
  // The delegated constructor took only the stop starts and day logs out of `context`; these two
  // members are still intact here.
  chainsCarried_ = context.chainsCarried;
  ids_ = std::move(context.ids);
  index(all_);  // never resized again
}

// Builds over trips that stay with the caller: `all_` is left empty and the lists point at the
// caller's trips, which must neither move nor be destroyed while the book is read.
std::shared_ptr<const FactBook> FactBook::over(TripView trips, Calendar calendar, Context context) {
  std::shared_ptr<FactBook> book(new FactBook(std::move(calendar), std::move(context.stopStarts), std::move(context.dayLogs)));
  book->chainsCarried_ = context.chainsCarried;
  book->ids_ = std::move(context.ids);
  book->index(trips);
  return book;
}

void FactBook::index(TripView trips) {
  given_ = trips;
  // Every list below points into the trips.
  std::vector<const RoundTrip*> order;
  for (const RoundTrip& trip : trips)
    if (trip.isScored()) order.push_back(&trip);
  stableSortByKey(order, [](const RoundTrip& trip) { return trip.openedAt; });
  // Trips opened at the same moment keep the order they were given in, since the sort is stable.
  // The sort by close that follows reads `closedAt` unchecked, so it relies on a scored trip
  // having a close.
  trades_.reserve(order.size());
  for (const RoundTrip* trip : order) trades_.push_back(*trip);

  // By close, then open.
  stableSortByKey(order, [](const RoundTrip& trip) { return std::array<Date, 2>{*trip.closedAt, trip.openedAt}; });
  closed_.reserve(order.size());
  for (const RoundTrip* trip : order) closed_.push_back(*trip);
  closeTimes_.reserve(closed_.size());
  for (const RoundTrip& trip : closed_) closeTimes_.push_back(*trip.closedAt);

  // A result of exactly zero counts as a loss, and one that is not a number lands with the wins.
  // `indexTokens` and `appendIndexes` split the same way, and the three must stay in step.
  std::vector<const RoundTrip*> lossList, winList;
  for (const RoundTrip& trip : trades_) (trip.realizedPnL() <= 0 ? lossList : winList).push_back(&trip);
  losses_ = LossView(lossList);
  wins_ = LossView(winList);

  // The closes come in time order, so each day's lie together: its lists are sized once.
  std::vector<Date> closeDays;
  closeDays.reserve(closed_.size());
  for (const RoundTrip& trip : closed_) closeDays.push_back(calendar_.startOfDay(*trip.closedAt));
  // The inner loop carries `i` forward to `end`, so the header has no step. For closes on days D1,
  // D1 and D2 the first pass finds `end` at 2, sizes D1 for two trips and leaves `i` at 2 for D2.
  for (std::size_t i = 0; i < closed_.size();) {
    std::size_t end = i + 1;
    while (end < closed_.size() && closeDays[end] == closeDays[i]) ++end;
    Day& day = days_[closeDays[i]];
    day.reserve(end - i);
    for (; i < end; ++i) day.add(*closed_[i].closedAt, closed_[i].realizedPnL(), closed_[i]);
  }

  // Taken from the given trips, not from `trades_`, because open and unscored positions also count
  // towards what was held and when the trader was active.
  std::vector<const RoundTrip*> bought;
  for (const RoundTrip& trip : trips)
    if (isBought(trip)) bought.push_back(&trip);
  stableSortByKey(bought, [](const RoundTrip& trip) { return trip.openedAt; });
  opens_.reserve(bought.size());
  boughtCloses_.reserve(bought.size());
  events_.reserve(2 * bought.size());
  for (const RoundTrip* trip : bought) {
    opens_.push_back(trip->openedAt);
    events_.push_back(trip->openedAt);
    if (trip->closedAt) {
      boughtCloses_.push_back(*trip->closedAt);
      // Trips that opened and closed at one and the same moment are counted apart; `openCount`
      // explains how they show there.
      if (*trip->closedAt == trip->openedAt) ++instants_[trip->openedAt];
      // A position that ended by a transfer leaves the open count through `boughtCloses_`, but its
      // end is no event and so cannot start or prolong a session.
      if (!trip->endedByTransfer) events_.push_back(*trip->closedAt);
    }
  }
  // The closes were collected in opening order, and the events mix both kinds, so each list needs
  // its own sort before the binary searches can use it.
  std::sort(boughtCloses_.begin(), boughtCloses_.end());
  std::sort(events_.begin(), events_.end());
}

// Fills the token maps of a book built whole, on the first lookup that needs them. Walking
// `trades_` and the sorted bought trips in opening order leaves each token's lists in that order
// too.
void FactBook::indexTokens() const {
  // The losing scored trips in opening order, as `losses_` holds them, per token and per
  // token and opening day.
  std::unordered_map<AssetID, std::vector<const RoundTrip*>> lossesByToken;
  for (const RoundTrip& trip : trades_) {
    if (!(trip.realizedPnL() <= 0)) continue;
    lossesByToken[trip.asset].push_back(&trip);
    tokenDayLosses_[TokenDay{trip.asset, calendar_.startOfDay(trip.openedAt)}].push_back(trip);
  }
  for (const auto& [asset, list] : lossesByToken) tokenLosses_.emplace(asset, LossView(list));

  std::vector<const RoundTrip*> bought;
  for (const RoundTrip& trip : given_)
    if (isBought(trip)) bought.push_back(&trip);
  stableSortByKey(bought, [](const RoundTrip& trip) { return trip.openedAt; });
  for (const RoundTrip* trip : bought) {
    TokenPositions& positions = tokenPositions_[trip->asset];
    positions.trips.push_back(trip);
    positions.opens.push_back(trip->openedAt);
    // Far future stands for a position still open, so it compares as closing after any real
    // moment. The far past pushed to `lastClose` is only a placeholder until `refreshLastClose`
    // runs below.
    positions.closes.push_back(trip->closedAt.value_or(farFuture));
    positions.lastClose.push_back(farPast);
  }
  for (auto& [asset, positions] : tokenPositions_) positions.refreshLastClose(0);
}

void FactBook::requireTokens() const {
  // A growing book keeps them as it grows.
  if (!appending_) std::call_once(tokensOnce_, [this] { indexTokens(); });
}

std::shared_ptr<FactBook> FactBook::makeAppending(Calendar calendar, std::vector<Date> stopStarts,
                                                  std::map<std::string, DayLog> dayLogs) {
  std::shared_ptr<FactBook> book(new FactBook(std::move(calendar), std::move(stopStarts), std::move(dayLogs)));
  book->appending_ = true;
  return book;
}

// As `makeAppending`, but without copies: `keep` hands back the caller's own trip, so each trip
// passed to `append` or `appendIndexes` must stay alive at its address as long as the book.
std::shared_ptr<FactBook> FactBook::makeAppendingInPlace(Calendar calendar, std::vector<Date> stopStarts,
                                                         std::map<std::string, DayLog> dayLogs) {
  auto book = makeAppending(std::move(calendar), std::move(stopStarts), std::move(dayLogs));
  book->inPlace_ = true;
  return book;
}

// MARK: - Appending

void FactBook::requireAppending() const {
  if (!appending_) throw FactBookError("Only a fact book made for appending can grow; this one was built whole.");
}

// Drops what was derived from the full list of trips and is outdated by a new one. The stretch
// cache is not among them because `appendEvent` extends it instead. Each lock is released before
// the next is taken, so no two are held together.
void FactBook::clearCaches() {
  {
    std::lock_guard lock(chainMutex_);
    chainCache_.reset();
    ownPositions_.reset();
  }
  {
    std::lock_guard lock(openMutex_);
    byOpen_.reset();
  }
  std::lock_guard lock(columnMutex_);
  columnCache_.clear();
}

// Adds one start to each cached list, which keeps the lists as long as `events_`. The date must
// not be earlier than the last event, because `countBefore` searches `events_` as a sorted list.
void FactBook::appendEvent(Date date) {
  events_.push_back(date);
  std::lock_guard lock(stretchMutex_);
  for (auto& [gap, starts] : stretchCache_) starts->push_back(nextStretchStart(events_, *starts, gap));
}

const RoundTrip& FactBook::keep(const RoundTrip& trip) { return inPlace_ ? trip : kept_.emplace_back(trip); }

// Records a trip at its opening. Even if the trip already carries its close, its token position is
// entered as open until `appendIndexes` supplies the close. Calls must come in opening order,
// since `opens_` is searched but not sorted here.
void FactBook::append(const RoundTrip& trip) {
  requireAppending();
  const RoundTrip& kept = keep(trip);
  added_.push_back(kept);
  if (trip.isScored()) trades_.push_back(kept);
  if (isBought(trip)) {
    opens_.push_back(trip.openedAt);
    appendEvent(trip.openedAt);
    TokenPositions& positions = tokenPositions_[trip.asset];
    positions.trips.push_back(&kept);
    positions.opens.push_back(trip.openedAt);
    positions.closes.push_back(farFuture);
    positions.lastClose.push_back(farFuture);
  }
  clearCaches();
}

// Records the close of a trip that `append` has already taken, and does nothing for one still
// open. Calls must come in closing order, which keeps `boughtCloses_` and `closeTimes_` sorted
// without a sort.
void FactBook::appendIndexes(const RoundTrip& trip) {
  requireAppending();
  if (!trip.closedAt) return;
  const Date close = *trip.closedAt;
  if (isBought(trip)) {
    boughtCloses_.push_back(close);
    if (close == trip.openedAt) ++instants_[close];
    if (!trip.endedByTransfer) appendEvent(close);
    if (auto found = tokenPositions_.find(trip.asset); found != tokenPositions_.end()) {
      TokenPositions& positions = found->second;
      for (std::size_t i = 0; i < positions.trips.size(); ++i) {
        // Takes the first position of this id that is still open and stops there, so if two share
        // an id, each close settles one of them.
        if (positions.closes[i] != farFuture || !sameTrip(*positions.trips[i], trip)) continue;
        positions.closes[i] = close;
        // Entries before `i` cannot change. With closes of 10, open, open, settling the middle one
        // at 25 turns `lastClose` into 10, 25 and far future.
        positions.refreshLastClose(i);
        break;
      }
    }
  }
  if (trip.isScored()) {
    // The trip as closed, kept once for every list of closed trips.
    const RoundTrip& kept = keep(trip);
    closed_.push_back(kept);
    closeTimes_.push_back(close);
    if (kept.realizedPnL() <= 0) {
      losses_.append(kept);
      tokenLosses_[kept.asset].append(kept);
      // Filed under the day the trip was opened, whereas `days_` below goes by the day it was
      // closed; a trip held overnight appears under two different days.
      tokenDayLosses_[TokenDay{kept.asset, calendar_.startOfDay(kept.openedAt)}].push_back(kept);
    } else {
      wins_.append(kept);
    }
    days_[calendar_.startOfDay(close)].add(close, kept.realizedPnL(), kept);
  }
}

// MARK: - Lookups

bool FactBook::sameTrip(const RoundTrip& a, const RoundTrip& b) {
  // Compares what makes up a trip's id without building the id. Open times of 0 and −0 count as
  // different, and two that are not numbers count as equal if their signs match; plain `==` would
  // decide both the other way.
  if (a.asset.network != b.asset.network || a.asset.address != b.asset.address) return false;
  if (std::signbit(a.openedAt) != std::signbit(b.openedAt)) return false;
  return a.openedAt == b.openedAt || (std::isnan(a.openedAt) && std::isnan(b.openedAt));
}

// Counts the dates strictly before `at` in a list that must be sorted. For 5, 10, 10, 20 and a
// moment of 10 it gives 1, while `countAtOrBefore` gives 3.
std::size_t FactBook::countBefore(const std::vector<Date>& sorted, Date at) {
  return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), at) - sorted.begin());
}

std::size_t FactBook::countAtOrBefore(const std::vector<Date>& sorted, Date at) {
  return static_cast<std::size_t>(std::upper_bound(sorted.begin(), sorted.end(), at) - sorted.begin());
}

const LossView* FactBook::tokenLosses(const AssetID& asset) const {
  requireTokens();
  auto found = tokenLosses_.find(asset);
  return found == tokenLosses_.end() ? nullptr : &found->second;
}

const TripRefs* FactBook::tokenDayLosses(const TokenDay& key) const {
  requireTokens();
  auto found = tokenDayLosses_.find(key);
  return found == tokenDayLosses_.end() ? nullptr : &found->second;
}

// `dayStart` must be exactly what the calendar's `startOfDay` returns, as that is the key; a time
// later in the day finds nothing.
const FactBook::Day* FactBook::day(Date dayStart) const {
  auto found = days_.find(dayStart);
  return found == days_.end() ? nullptr : &found->second;
}

std::int64_t FactBook::instants(Date at) const {
  auto found = instants_.find(at);
  return found == instants_.end() ? 0 : found->second;
}

const FactBook::TokenPositions* FactBook::tokenPositions(const AssetID& asset) const {
  requireTokens();
  auto found = tokenPositions_.find(asset);
  return found == tokenPositions_.end() ? nullptr : &found->second;
}

// Opens strictly before `date` less closes at or before it, so a position closing at `date` no
// longer counts. A trip that both opens and closes at `date` appears on the closing side alone and
// adds −1; `instants(date)` tells how many such trips there are.
std::int64_t FactBook::openCount(Date date) const {
  return static_cast<std::int64_t>(countBefore(opens_, date)) - static_cast<std::int64_t>(countAtOrBefore(boughtCloses_, date));
}

// MARK: - Sessions

std::shared_ptr<const std::vector<std::size_t>> FactBook::stretches(double gap) const {
  // A gap that is not a number would break the cache's order; it is worked out each time.
  const bool cacheable = !std::isnan(gap);
  if (cacheable) {
    std::lock_guard lock(stretchMutex_);
    if (auto found = stretchCache_.find(gap); found != stretchCache_.end()) return found->second;
  }
  // Each entry is the place of the first event in that event's stretch. With a gap of 30, events
  // at 0, 20, 100 and 110 give 0, 0, 2, 2. The work is done outside the lock, so two threads may
  // both do it and the later one replaces an equal list.
  auto starts = std::make_shared<std::vector<std::size_t>>();
  starts->reserve(events_.size());
  for (std::size_t i = 0; i < events_.size(); ++i)
    starts->push_back(i == 0 || events_[i] - events_[i - 1] > gap ? i : starts->back());
  if (cacheable) {
    std::lock_guard lock(stretchMutex_);
    stretchCache_[gap] = starts;
  }
  return starts;
}

// Counts the trips opened in the session running at `at`, and the time since the first of them.
// With a gap of 30, opens at 0, 60 and 70, a close at 50 and a moment of 80, the session starts at
// the close, so `v` is 1, `m` is 3 and the answer is 2 trips over 20. A session with closes alone
// gives the empty result.
FactBook::SessionStats FactBook::sessionStats(double gap, Date at) const {
  const std::size_t k = countBefore(events_, at);
  if (k == 0) return {};
  // Written as a negated comparison so that a gap that is not a number also ends here, before
  // `stretches` is asked.
  if (!(gap >= at - events_[k - 1])) return {};
  const auto starts = stretches(gap);
  const Date start = events_[(*starts)[k - 1]];
  const std::size_t v = countBefore(opens_, start);
  const std::size_t m = countBefore(opens_, at);
  if (v >= m) return {};
  return SessionStats{static_cast<std::int64_t>(m - v), at - opens_[v]};
}

// The moment the current session lapses if nothing more happens: with the last event at 100 and a
// gap of 30, a date of 120 gives 130, and 131 gives none.
std::optional<Date> FactBook::sessionEnd(double gap, Date date) const {
  const std::size_t k = countBefore(events_, date);
  if (k == 0) return std::nullopt;
  const Date latest = events_[k - 1];
  if (!(gap >= date - latest)) return std::nullopt;
  return latest + gap;
}

// MARK: - Open book and chains

struct FactBook::OpenOrder {
  TripRefs trips{};
  /// A tree over `trips` by place: leaf `width + i` holds trip i's close (far future while
  /// open; far past for a close that is not a number, which is after no moment), every
  /// other node the latest of its two below.
  std::vector<Date> latest{};
  std::size_t width = 1;

  explicit OpenOrder(TripRefs order) : trips(std::move(order)) {
    while (width < trips.size()) width *= 2;
    // The width is a power of two, so each node splits into equal halves. Three trips give a width
    // of 4 and 8 slots: leaves at 4 to 7, the spare leaf left at far past so it is never visited,
    // and slot 0 unused.
    latest.assign(2 * width, farPast);
    for (std::size_t i = 0; i < trips.size(); ++i) {
      const Date close = trips[i].closedAt.value_or(farFuture);
      latest[width + i] = std::isnan(close) ? farPast : close;
    }
    // Runs from the highest inner node down to the root at 1, so both nodes below are final before
    // they are read.
    for (std::size_t node = width; node-- > 1;) latest[node] = std::max(latest[2 * node], latest[2 * node + 1]);
  }

  /// Calls `visit` with each of the first `count` trips whose close is after `at`, in order.
  template <typename Visit>
  void openAt(std::size_t count, Date at, Visit&& visit) const {
    if (count > 0) descend(1, 0, width, count, at, visit);
  }

 private:
  template <typename Visit>
  void descend(std::size_t node, std::size_t from, std::size_t span, std::size_t count, Date at, Visit& visit) const {
    // Skips a whole subtree when it lies past the first `count` trips or when its latest close is
    // not after `at`. For closes of 5, open, 8 and 20, a count of 3 and a moment of 10, only the
    // second trip is visited: 5 and 8 fail on time, 20 on place.
    if (from >= count || !(latest[node] > at)) return;
    if (span == 1) {
      visit(trips[from]);
      return;
    }
    const std::size_t half = span / 2;
    // The left half goes first, which is what keeps the visits in opening order.
    descend(2 * node, from, half, count, at, visit);
    descend(2 * node + 1, from + half, half, count, at, visit);
  }
};

// The lock is held while the tree is built, so concurrent callers share one. A caller keeps its
// tree through the returned pointer even if `clearCaches` drops it from the book.
std::shared_ptr<const FactBook::OpenOrder> FactBook::openOrder() const {
  std::lock_guard lock(openMutex_);
  if (!byOpen_) {
    std::vector<const RoundTrip*> order;
    for (const RoundTrip& trip : all()) {
      if (trip.basisFromTransfer || trip.asset.isNative() || trip.asset.network.stablecoins().contains(trip.asset.address)) continue;
      order.push_back(&trip);
    }
    stableSortByKey(order, [](const RoundTrip& trip) { return trip.openedAt; });
    TripRefs refs;
    refs.reserve(order.size());
    for (const RoundTrip* trip : order) refs.push_back(*trip);
    byOpen_ = std::make_shared<const OpenOrder>(std::move(refs));
  }
  return byOpen_;
}

std::unordered_map<Fact, double> FactBook::bookFacts(const Probe& probe) const {
  const auto order = openOrder();
  const TripRefs& trips = order->trips;
  const Date at = probe.at;
  const auto k = std::lower_bound(trips.begin(), trips.end(), at,
                                  [](const RoundTrip& trip, Date moment) { return trip.openedAt < moment; }) -
                 trips.begin();
  // The positions opened before the moment and still open at it, in opening order; the
  // probe's own trip, told by id, left out.
  std::vector<BookReport::Past> positions;
  order->openAt(static_cast<std::size_t>(k), at, [&](const RoundTrip& trip) {
    if (probe.trade && sameTrip(trip, *probe.trade)) return;
    if (auto past = PastBook::make(trip, at)) positions.push_back(std::move(*past));
  });
  std::unordered_map<Fact, double> facts;
  // A fact that cannot be worked out is absent from the map, not stored as zero.
  if (auto haircut = PastBook::haircut(positions)) facts[Fact::plain(Fact::Case::bookHaircut)] = *haircut;
  if (auto overlap = PastBook::overlap(positions)) {
    facts[Fact::plain(Fact::Case::bookEffectiveBets)] = overlap->first;
    facts[Fact::plain(Fact::Case::bookMaxOverlap)] = overlap->second;
  }
  return facts;
}

std::optional<ChainRef> FactBook::chainRef(const Probe& probe) const { return chainOf(probe, true); }

std::optional<ChainRef> FactBook::chainStanding(const Probe& probe) const { return chainOf(probe, false); }

// A growing book works the chain out afresh from the trips as they stood at the moment. A book
// built whole reads the place a trip carries, or a cache over the full list. A probe without a
// trade asks which chain a buy on its token's network would join. When `named` is false, the first
// field of a carried reference is left empty.
std::optional<ChainRef> FactBook::chainOf(const Probe& probe, bool named) const {
  if (probe.trade && appending_) {
    // The book already knows closes after the moment; as of then those trips were open.
    std::vector<RoundTrip> trips = openedBefore(all(), probe.at);
    for (RoundTrip& trip : trips)
      if (trip.closedAt && *trip.closedAt > probe.at) trip.closedAt.reset();
    return Rotation::joining(trips, probe.trade->asset.network, probe.at);
  }
  if (probe.trade) {
    std::lock_guard lock(chainMutex_);
    const TripView trips = all();
    if (chainsCarried_) {
      // One of the book's own trips carries its place; any other is looked up by its id.
      if (!ownPositions_) ownPositions_.emplace(trips);
      if (ownPositions_->of(probe.trade)) {
        const std::optional<ChainRef>& carried = probe.trade->chain;
        if (named || !carried) return carried;
        return ChainRef{{}, carried->hop, carried->before};
      }
    }
    if (!chainCache_) chainCache_.emplace(trips, ids_ ? &*ids_ : nullptr);
    // A probe most often reads one of the book's own trips: its place in the list answers
    // without working out its id.
    if (const auto position = chainCache_->positionOf(probe.trade);
        position && *position < trips.size() && trips.at(*position) == probe.trade)
      return named ? chainCache_->at(*position) : chainCache_->standingAt(*position);
    // Reached when the probe's trip is not the very object in the book's list, such as a copy, so
    // it is matched by id.
    return chainCache_->of(probe.trade->id());
  }
  if (!probe.asset) return std::nullopt;
  return Rotation::joining(openedBefore(all(), probe.at), probe.asset->network, probe.at);
}

std::optional<Date> FactBook::chainLapse(Date date, const Network& network) const {
  const auto pending = Rotation::pending(openedBefore(all(), date), date);
  auto found = pending.find(network);
  if (found == pending.end()) return std::nullopt;
  std::optional<Date> latest;
  for (const Rotation::Pending& entry : found->second) {
    // An entry exactly one window old still counts, while one whose remainder equals the floor
    // does not. The latest survivor decides: entries at 100 and 160 lapse at 160 plus the window.
    if (!(date - entry.at <= Rotation::window) || !(entry.left > Rotation::moneyFloor)) continue;
    if (!latest || entry.at > *latest) latest = entry.at;
  }
  if (!latest) return std::nullopt;
  return *latest + Rotation::window;
}

// MARK: - Columns

std::shared_ptr<const std::vector<std::optional<double>>> FactBook::cachedColumn(const Fact& fact) const {
  std::lock_guard lock(columnMutex_);
  auto found = columnCache_.find(fact);
  return found == columnCache_.end() ? nullptr : found->second;
}

void FactBook::storeColumn(const Fact& fact, std::vector<std::optional<double>> column) const {
  if (!(fact == fact)) return;  // a gap that is not a number never finds its entry again
  // Wrapped before the lock is taken, which is then held just for the map entry.
  auto stored = std::make_shared<const std::vector<std::optional<double>>>(std::move(column));
  std::lock_guard lock(columnMutex_);
  columnCache_[fact] = std::move(stored);
}

// MARK: - Shared books

namespace {

/// Seeded once per process, so that a book's key is never mistaken for anything stored.
std::uint64_t processSeed() {
  static const std::uint64_t seed = [] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  }();
  return seed;
}

std::uint64_t inputKey(TripView trips, const Calendar& calendar, const std::vector<Date>& stopStarts,
                       const std::map<std::string, DayLog>& dayLogs) {
  // Two inputs with the same key get the same book, so whatever the book's answers depend on has
  // to be added here; a field left out would let a changed trip find the earlier book.
  KeyDigest hasher(processSeed());
  hasher.add(std::string_view("gregorian"));
  hasher.add(std::string_view(calendar.timeZoneID()));
  hasher.add(static_cast<std::uint64_t>(stopStarts.size()));
  for (Date start : stopStarts) hasher.add(start);
  for (const auto& [key, log] : dayLogs) {  // the map runs in key order
    hasher.add(std::string_view(key));
    hasher.add(log.sleep);
    // Whether a mood is present is added first, so a day without one differs from a day with one.
    hasher.add(log.mood.has_value());
    if (log.mood) hasher.add(static_cast<double>(*log.mood));
  }
  for (const RoundTrip& trip : trips) {
    // A trip's id is its network, address and open time, all three added here.
    hasher.add(std::string_view(trip.asset.network.id()));
    hasher.add(std::string_view(trip.asset.address));
    hasher.add(trip.openedAt);
    hasher.add(static_cast<bool>(std::signbit(trip.openedAt)));  // the digest reads −0 as 0, the id does not
    hasher.add(trip.closedAt);
    hasher.add(trip.realizedPnL());
    hasher.add(trip.isScored());
    hasher.add(trip.basisFromTransfer);
    hasher.add(trip.endedByTransfer);
    // What the open-book facts read of a position: a buy added to an open trip keeps its
    // id and open time, but not its fill count and amounts.
    hasher.add(static_cast<std::uint64_t>(trip.fills.size()));
    for (const double amount : {trip.invested, trip.costOfSold, trip.proceeds, trip.feeUSD, trip.held, trip.peak, trip.unmatchedQty})
      hasher.add(amount);
  }
  return hasher.value();
}

// Applies separately to the copied books and to the in-place ones.
constexpr std::size_t kBuiltBooks = 4;

/// A kept book over trips its caller keeps, and the places it reads them at.
struct InPlaceBook {
  std::uint64_t key{};
  const RoundTrip* flat{};                   ///< the trips, when they lie side by side
  std::size_t size{};
  std::vector<const RoundTrip*> pointers{};  ///< otherwise where each one lies
  std::shared_ptr<const FactBook> book{};

  /// Whether the book reads these very trips, at the same places.
  bool reads(TripView trips) const {
    // An equal key only says that the contents match. The book reads particular addresses, so
    // equal trips lying elsewhere need a book of their own.
    if (trips.size() != size) return false;
    if (const RoundTrip* given = trips.contiguous()) return given == flat;
    return !flat && std::equal(pointers.begin(), pointers.end(), trips.pointers());
  }
};

struct BuiltBooks {
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const FactBook>>> newestFirst;
  std::vector<std::shared_ptr<const InPlaceBook>> inPlaceNewestFirst;
};

BuiltBooks& builtBooks() {
  static BuiltBooks books;
  return books;
}

/// The kept book of this input, or a new one over the trips `take` gives, kept.
template <typename Take>
std::shared_ptr<const FactBook> sharedBook(TripView trips, Take take, const Calendar& calendar,
                                           const std::vector<Date>& stopStarts,
                                           const std::map<std::string, DayLog>& dayLogs) {
  // The key must be taken before `take` runs, because `take` may move the trips away.
  const std::uint64_t key = inputKey(trips, calendar, stopStarts, dayLogs);
  BuiltBooks& books = builtBooks();
  {
    std::lock_guard lock(books.mutex);
    for (const auto& [entryKey, book] : books.newestFirst)
      if (entryKey == key) return book;
  }
  // Built without the lock so that other callers are not held up; two threads with the same new
  // input may each build one.
  auto book = std::make_shared<const FactBook>(take(), calendar, FactBook::Context{stopStarts, dayLogs});
  std::lock_guard lock(books.mutex);
  books.newestFirst.insert(books.newestFirst.begin(), {key, book});
  // The oldest built goes first, as a hit does not move an entry forward. Anyone still holding the
  // dropped book keeps it alive.
  if (books.newestFirst.size() > kBuiltBooks) books.newestFirst.pop_back();
  return book;
}

}  // namespace

std::shared_ptr<const FactBook> FactBook::build(TripView trips, const Calendar& calendar,
                                                const std::vector<Date>& stopStarts,
                                                const std::map<std::string, DayLog>& dayLogs) {
  return sharedBook(trips, [&] { return trips.copy(); }, calendar, stopStarts, dayLogs);
}

void FactBook::forgetBuilt() {
  BuiltBooks& books = builtBooks();
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const FactBook>>> dropped;
  std::vector<std::shared_ptr<const InPlaceBook>> droppedInPlace;
  {
    std::lock_guard lock(books.mutex);
    dropped.swap(books.newestFirst);
    droppedInPlace.swap(books.inPlaceNewestFirst);
  }
  // The books go here, outside the lock.
}

std::shared_ptr<const FactBook> FactBook::build(std::vector<RoundTrip>&& trips, const Calendar& calendar,
                                                const std::vector<Date>& stopStarts,
                                                const std::map<std::string, DayLog>& dayLogs) {
  // The trips are moved only when a new book is needed; if a kept one matches, the caller's vector
  // is left as it was.
  return sharedBook(trips, [&] { return std::move(trips); }, calendar, stopStarts, dayLogs);
}

std::shared_ptr<const FactBook> FactBook::buildInPlace(TripView trips, const Calendar& calendar) {
  const std::uint64_t key = inputKey(trips, calendar, {}, {});
  BuiltBooks& books = builtBooks();
  // The book handed out keeps the places it reads the trips at.
  const auto handed = [](const std::shared_ptr<const InPlaceBook>& entry) {
    // The returned pointer shares ownership of the whole entry while pointing at its book, so
    // `pointers` lives as long as anyone uses the book.
    return std::shared_ptr<const FactBook>(entry, entry->book.get());
  };
  {
    std::lock_guard lock(books.mutex);
    for (const std::shared_ptr<const InPlaceBook>& entry : books.inPlaceNewestFirst)
      if (entry->key == key && entry->reads(trips)) return handed(entry);
  }
  auto entry = std::make_shared<InPlaceBook>();
  entry->key = key;
  entry->size = trips.size();
  if (const RoundTrip* flat = trips.contiguous()) {
    entry->flat = flat;
    entry->book = over(trips, calendar, Context{});
  } else {
    // The addresses are copied into the entry before the book is built, since the book reads
    // through this vector and the caller's own array of pointers may go away. The vector must not
    // change afterwards.
    entry->pointers.assign(trips.pointers(), trips.pointers() + trips.size());
    entry->book = over(entry->pointers, calendar, Context{});
  }
  std::lock_guard lock(books.mutex);
  books.inPlaceNewestFirst.insert(books.inPlaceNewestFirst.begin(), entry);
  if (books.inPlaceNewestFirst.size() > kBuiltBooks) books.inPlaceNewestFirst.pop_back();
  return handed(entry);
}

}  // namespace qx
