// The value of every fact at a moment, read from the fact book's indexes, the probe and the
// readings bound to the running thread.

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "Records/DayLog.h"
#include "Records/MarketFamily.h"
#include "Records/Regime.h"
#include "Records/TraderState.h"
#include "Rules/FactBook.h"

namespace qx {
namespace {

using C = Fact::Case;

/// Past trips know their place in line only as recorded; a place known only as a lower
/// bound counts from 3,000 up, below which it says too little.
std::optional<double> placeInLine(std::optional<std::int64_t> count, bool atLeast) {
  if (!count) return std::nullopt;
  // An exact place passes at any size, a lower bound only from 3,000: "at least 2,999" gives
  // nothing, "at least 3,000" gives 3000, and an exact 12 gives 12.
  if (atLeast && *count < 3'000) return std::nullopt;
  return static_cast<double>(*count);
}

std::optional<double> number(const std::optional<std::int64_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

// Reads only what the trip recorded at its entry. A field the record lacks stays missing and is
// not made up from other sources.
std::optional<double> entryOfTrip(const Fact& fact, const RoundTrip& trip) {
  // A position that came in by a transfer has no buy to describe.
  if (trip.basisFromTransfer) return std::nullopt;
  switch (fact.kind) {
    case C::tokenAge: return trip.tokenAgeAtEntry;
    case C::tokenCap: return trip.marketCapAtEntry;
    case C::tokenRunup: return trip.runUpBeforeEntry;
    case C::tokenOnCurve: {
      const auto stage = trip.launchStage();
      // An unknown stage is missing rather than 0, so 0 means the stage is known and is not the
      // curve.
      if (!stage) return std::nullopt;
      return *stage == LaunchStage::curve ? 1.0 : 0.0;
    }
    case C::lineRank: return placeInLine(trip.lineAtEntry, trip.lineAtLeast);
    case C::buyTries: return number(trip.tries);
    case C::tokenLinks: return number(trip.links);
    default: return std::nullopt;
  }
}

// The same facts for a token not yet bought, worked out from its current figures. The moment
// matters only for the age.
std::optional<double> entryOfToken(const Fact& fact, const TokenFacts& token, Date at) {
  switch (fact.kind) {
    case C::tokenAge:
      if (!token.firstTraded) return std::nullopt;
      // A first trade stamped after the moment (clock skew) is a token just born.
      return std::max(0.0, at - *token.firstTraded);
    case C::tokenCap: return token.marketCap;
    case C::tokenRunup:
      // The negated test also turns away a week-ago price that is not a number, and a zero one
      // that would divide by zero. A price of 3 against 2 a week ago gives 0.5.
      if (!token.price || !token.weekAgo || !(*token.weekAgo > 0)) return std::nullopt;
      return *token.price / *token.weekAgo - 1;
    case C::tokenOnCurve: return std::nullopt;
    case C::lineRank:
      if (!token.line) return std::nullopt;
      return placeInLine(token.line->count, token.line->atLeast);
    case C::buyTries: return number(token.tries);
    case C::tokenLinks: return number(token.links);
    default: return std::nullopt;
  }
}

/// The latest close at or before `at` of an entry other than the trip `own` (none: any
/// entry), told apart by id without building one.
std::optional<Date> lastCloseBesides(const LossView& index, Date at, const RoundTrip* own) {
  const std::vector<Date>& closes = index.closes();
  const TripView trips = index.trips();
  // The bisection counts the closes at or before the moment and the walk goes back from the last
  // of them. With closes 10, 20, 20, 30 and the moment 20 it starts at index 2; a second step is
  // needed only when the entry is the trip itself. Closes and trips are parallel lists, so one
  // index serves both.
  for (auto i = static_cast<std::size_t>(std::upper_bound(closes.begin(), closes.end(), at) - closes.begin()); i-- > 0;)
    if (!own || !FactBook::sameTrip(trips[i], *own)) return closes[i];
  return std::nullopt;
}

// These kinds must match the cases of entryOfTrip and entryOfToken: one left out here falls
// through to the last switch of valueAsRead and reads as missing.
bool isEntry(C kind) {
  return kind == C::tokenAge || kind == C::tokenCap || kind == C::tokenRunup || kind == C::tokenOnCurve ||
         kind == C::lineRank || kind == C::buyTries || kind == C::tokenLinks;
}
bool isBook(C kind) { return kind == C::bookEffectiveBets || kind == C::bookHaircut || kind == C::bookMaxOverlap; }
bool isState(C kind) {
  return kind == C::stateScanVelocity || kind == C::stateSwitchRate || kind == C::stateTimeframe ||
         kind == C::stateSlippageX || kind == C::stateFeeX || kind == C::stateHrDelta || kind == C::stateHrvZ ||
         kind == C::stateSleepDebt || kind == C::stateDrift;
}

// Sorts the fact by group first (session, entry, book or state), then by kind. It expects a moment
// that is a number and may return a value that is not one; FactBook::value takes care of both.
std::optional<double> valueAsRead(const FactBook& book, const Fact& fact, const FactBook::Probe& probe) {
  using Day = FactBook::Day;
  using TokenDay = FactBook::TokenDay;
  using TokenPositions = FactBook::TokenPositions;
  using Readings = FactBook::Readings;
  const auto countBefore = &FactBook::countBefore;
  const auto countAtOrBefore = &FactBook::countAtOrBefore;
  const Date at = probe.at;
  const RoundTrip* trip = probe.trade;
  const auto dayStart = [&] { return book.calendar().startOfDay(at); };

  if (fact.isSession()) {
    const FactBook::SessionStats stats = book.sessionStats(fact.gap, at);
    return fact.kind == C::sessionTrades ? static_cast<double>(stats.trades) : stats.length;
  }
  if (isEntry(fact.kind)) {
    // A probe with a trip answers from the trip alone: a field missing there is not looked up in
    // the probe's token.
    if (trip) return entryOfTrip(fact, *trip);
    if (!probe.token) return std::nullopt;
    return entryOfToken(fact, *probe.token, at);
  }
  if (isBook(fact.kind) || isState(fact.kind)) {
    if (trip) {
      if (isBook(fact.kind)) {
        const auto facts = book.bookFacts(probe);
        const auto entry = facts.find(fact);
        if (entry == facts.end()) return std::nullopt;
        return entry->second;
      }
      const TraderState* state = trip->state();
      if (!state) return std::nullopt;
      return state->value(fact);
    }
    // Readings belong to the running thread, so without a binding on this very thread these facts
    // are missing. Their freshness is judged against the probe's moment, not the current time.
    const Readings* bound = FactBook::readings();
    if (!bound) return std::nullopt;
    return bound->freshValue(fact, at);
  }

  switch (fact.kind) {
    case C::marketRegime: {
      if (trip) {
        if (!trip->regime) return std::nullopt;
        return static_cast<double>(rawValue(*trip->regime));
      }
      std::optional<Network> network;
      // Without an asset the network is that of the last trip as given to the book, which need not
      // be the last one opened.
      if (probe.asset) network = probe.asset->network;
      else if (!book.all().empty()) network = book.all().back().asset.network;
      if (!network) return std::nullopt;
      const auto family = marketFamily(*network);
      const Readings* bound = FactBook::readings();
      if (!family || !bound) return std::nullopt;
      const auto regime = bound->freshRegime(*family, at);
      if (!regime) return std::nullopt;
      return static_cast<double>(rawValue(*regime));
    }
    case C::hour: {
      const auto hour = book.calendar().hour(at);
      if (!hour) return std::nullopt;
      return static_cast<double>(*hour);
    }
    case C::weekday: {
      const auto weekday = book.calendar().weekday(at);
      if (!weekday) return std::nullopt;
      return static_cast<double>(*weekday);
    }
    case C::chainHops:
    case C::chainPnL: {
      const auto ref = book.chainStanding(probe);
      // With a token but no chain to join, hops and result are a real 0; without a token there is
      // nothing to ask about, so the fact is missing.
      if (!ref) {
        if (!probe.asset) return std::nullopt;
        return 0.0;
      }
      return fact.kind == C::chainHops ? static_cast<double>(ref->hop) : ref->before;
    }
    case C::sinceLoss:
    case C::sinceWin: {
      const LossView& index = fact.kind == C::sinceLoss ? book.losses() : book.wins();
      const auto close = lastCloseBesides(index, at, trip);
      if (!close) return std::nullopt;
      return at - *close;
    }
    case C::sinceTrade: {
      // Strictly before, so the probe's own buy, opened at this very moment, is not its own
      // predecessor. With openings 10, 25, 40 and the moment 40, n is 2 and the answer is 15.
      const std::size_t n = countBefore(book.opens(), at);
      if (n == 0) return std::nullopt;
      return at - book.opens()[n - 1];
    }
    case C::sinceStop: {
      // A stop that starts at this very moment counts and gives 0.
      const std::size_t n = countAtOrBefore(book.stopStarts(), at);
      if (n == 0) return std::nullopt;
      return at - book.stopStarts()[n - 1];
    }
    case C::streakLosses: {
      double streak = 0;
      // Walks back from the latest close until a win. A result of 0 extends the streak, and the
      // probe's own trip neither extends nor ends it: results 5, -2, 0, -1 in close order give 3,
      // or 2 when the last is the probe's own.
      for (std::size_t i = countAtOrBefore(book.closeTimes(), at); i-- > 0;) {
        const RoundTrip& closedTrip = book.closed()[i];
        if (trip && FactBook::sameTrip(closedTrip, *trip)) continue;
        if (closedTrip.realizedPnL() > 0) break;
        ++streak;
      }
      return streak;
    }
    case C::dayPnL:
    case C::dayLow:
    case C::dayHigh: {
      const Day* today = book.day(dayStart());
      double running = 0, low = 0, high = 0;
      if (today) {
        // The stored entry k - 1 sums up all closes before the moment; those at the moment are
        // added one by one because the probe's own may be among them. After closes of 50 and -80
        // the entry holds running -30, low -30, high 50; a further 10 at the moment makes running
        // -20 and leaves low and high.
        std::size_t k = countBefore(today->times, at);
        if (k > 0) {
          running = today->running[k - 1];
          low = today->low[k - 1];
          high = today->high[k - 1];
        }
        // Closes at the very moment count, all but the probe's own.
        for (; k < today->times.size() && today->times[k] == at; ++k) {
          if (trip && FactBook::sameTrip(*trip, *today->trips[k])) continue;
          running += today->pnl[k];
          high = std::max(high, running);
          low = std::min(low, running);
        }
      }
      return fact.kind == C::dayPnL ? running : fact.kind == C::dayLow ? low : high;
    }
    case C::dayTrades:
    case C::dayFirstTrade: {
      // Buys from the day's start up to, not including, the moment, so a trip does not count
      // itself and the day's first reads 0 trades. The counts are unsigned, which relies on the
      // day's start not lying after the moment.
      const auto trades = countBefore(book.opens(), at) - countBefore(book.opens(), dayStart());
      if (fact.kind == C::dayTrades) return static_cast<double>(trades);
      return trades == 0 ? 1.0 : 0.0;
    }
    // A trip opened and closed at this very instant is taken off by openCount as a close but never
    // added as an opening, so instants puts it back. Three earlier openings, one earlier close and
    // one such trip give 3 - 2 + 1 = 2.
    case C::openCount: return static_cast<double>(book.openCount(at) + book.instants(at));
    case C::tokenLossesToday: {
      if (!probe.asset) return std::nullopt;
      // The list is keyed by the day a trip opened, so a loss opened yesterday and closed today is
      // not in it. It also holds losses that close after the moment, hence the test on each close.
      const auto* list = book.tokenDayLosses(TokenDay{*probe.asset, dayStart()});
      double count = 0;
      if (list)
        for (const RoundTrip& loss : *list)
          if (loss.closedAt && *loss.closedAt <= at && !(trip && FactBook::sameTrip(loss, *trip))) ++count;
      return count;
    }
    case C::tokenSinceLoss: {
      if (!probe.asset) return std::nullopt;
      const LossView* index = book.tokenLosses(*probe.asset);
      // No loss on the token is missing, not 0, which would read as a loss closed just now.
      if (!index) return std::nullopt;
      const auto close = lastCloseBesides(*index, at, trip);
      if (!close) return std::nullopt;
      return at - *close;
    }
    case C::tokenHeld: {
      if (!probe.asset) return std::nullopt;
      const TokenPositions* positions = book.tokenPositions(*probe.asset);
      if (!positions || positions->opens.empty()) return 0.0;
      const std::size_t m = countBefore(positions->opens, at);
      if (m == 0) return 0.0;
      // The latest close among the first m trips settles it without a walk, since an open trip
      // counts as closing in the far future. Closes 20 and 8 give latest closes 20 and 20, so at
      // 10 the token is held through the first trip. A close at the moment itself no longer holds
      // it.
      return positions->lastClose[m - 1] > at ? 1.0 : 0.0;
    }
    case C::tradeSize: return trip ? std::optional(trip->invested) : std::nullopt;
    case C::tradeFees: return trip ? std::optional(trip->feeUSD) : std::nullopt;
    case C::tradeToll: {
      if (!trip) return std::nullopt;
      // Stays missing until some fill carries a toll, which keeps "no toll known" apart from a
      // toll of 0. Impacts of 2 and 1 with one sandwich of 0.5 give 3.5.
      std::optional<double> total;
      for (const Fill& fill : trip->fills)
        if (fill.toll) total = total.value_or(0) + fill.toll->impact + fill.toll->sandwich.value_or(0);
      return total;
    }
    case C::tradeHold:
      if (!trip || !trip->closedAt) return std::nullopt;
      return *trip->closedAt - trip->openedAt;
    case C::daySleep:
    case C::dayMood: {
      // The log is looked up by the calendar day of the moment, in the book's own calendar.
      const auto log = book.dayLogs().find(DayLog::key(at, book.calendar()));
      if (log == book.dayLogs().end()) return std::nullopt;
      if (fact.kind == C::daySleep) return log->second.sleep;
      return number(log->second.mood);
    }
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<double> FactBook::value(const Fact& fact, const Probe& probe) const {
  // No moment, no fact: bisections over a moment that is not a number mean nothing.
  if (std::isnan(probe.at)) return std::nullopt;
  const std::optional<double> found = valueAsRead(*this, fact, probe);
  // A value that is not a number says nothing; a test on it is undecided, not false.
  if (found && std::isnan(*found)) return std::nullopt;
  return found;
}

std::shared_ptr<const std::vector<std::optional<double>>> FactBook::column(const Fact& fact) const {
  // Entry i belongs to trades_[i]. Callers that miss the cache at the same time may each compute
  // the column; the last one stored is kept.
  if (auto cached = cachedColumn(fact)) return cached;
  std::vector<std::optional<double>> column;
  column.reserve(trades_.size());
  Probe probe;
  for (const RoundTrip& trip : trades_) {
    probe.moveTo(trip);
    column.push_back(value(fact, probe));
  }
  // Copied before the column is moved into the cache, as afterwards it can no longer be read; this
  // copy is the answer when the cache keeps none.
  auto made = std::make_shared<const std::vector<std::optional<double>>>(column);
  storeColumn(fact, std::move(column));
  // The kept column, so later callers share it; a fact the cache cannot key keeps none.
  if (auto kept = cachedColumn(fact)) return kept;
  return made;
}

std::shared_ptr<const FactBook> FactBook::forMoment(TripView trips, Date moment,
                                                    const Calendar& calendar, const std::optional<ManualStop>& stop) {
  std::vector<RoundTrip> asThen;
  for (const RoundTrip& trip : trips) {
    // Negated so that an opening time that is not a number is dropped too.
    if (!(trip.openedAt <= moment)) continue;
    // The caller's trip must stay as it is, so the close is cleared on a copy. A trip closed
    // exactly at the moment stays closed.
    RoundTrip copy = trip;
    // Still open then.
    if (copy.closedAt && *copy.closedAt > moment) copy.closedAt.reset();
    asThen.push_back(std::move(copy));
  }
  std::vector<Date> stopStarts;
  if (stop) stopStarts.push_back(stop->setAt);
  // No day logs are passed, so sleep and mood are missing in this book.
  return build(std::move(asThen), calendar, stopStarts, {});
}

}  // namespace qx
