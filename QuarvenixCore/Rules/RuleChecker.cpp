#include "Rules/RuleChecker.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "Foundation/AsciiText.h"
#include "Foundation/SharedList.h"
#include "Pools/TradeRooms.h"
#include "Records/CapitalFlows.h"
#include "Records/Fill.h"
#include "Records/Room.h"
#include "Records/RoundTrip.h"
#include "Rules/RuleChecker.h"
#include "Rules/BadDays.h"
#include "Rules/BuyAgain.h"
#include "Rules/LossIndex.h"
#include "Rules/RuleEvaluation.h"
#include "Rules/TripSets.h"

namespace qx {
namespace {

using Hits = RuleSpec::Hits;
using Effect = Replay::Effect;

/// sizeCap's tolerance: a position this little over the cap is not worth flagging.
constexpr double kSizeCapTolerance = 1.0001;

bool isLosing(const RoundTrip& trip) { return trip.realizedPnL() <= 0; }
bool isOwnBuy(const RoundTrip& trip) { return !trip.basisFromTransfer; }

std::vector<const RoundTrip*> losingOf(TripView trips) {
  std::vector<const RoundTrip*> losing;
  for (const RoundTrip& trip : trips)
    if (isLosing(trip)) losing.push_back(&trip);
  return losing;
}

/// The share of a position a size cap keeps. A position without a positive size has
/// nothing to scale, so it keeps all of it rather than dividing by zero.
double cappedShare(double cap, double invested) { return invested > 0 ? std::min(cap / invested, 1.0) : 1.0; }

/// Lists every counted trip that `breaks` accepts, with the effect it gives.
template <typename Test>
Hits flagged(TripView counted, Test breaks) {
  Hits out;
  for (const RoundTrip& trip : counted) {
    if (std::optional<std::optional<Effect>> result = breaks(trip)) out.emplace_back(&trip, *result);
  }
  return out;
}

/// Lists every counted trip for which `effect` gives something; a trip without an effect
/// is not listed.
template <typename Compute>
Hits withEffect(TripView counted, Compute effect) {
  Hits out;
  for (const RoundTrip& trip : counted) {
    if (std::optional<Effect> result = effect(trip)) out.emplace_back(&trip, *result);
  }
  return out;
}

std::optional<std::optional<Effect>> skipIf(bool breaks) {
  if (!breaks) return std::nullopt;
  return std::optional<Effect>{Replay::Skip{}};
}

std::optional<std::optional<Effect>> flagIf(bool breaks) {
  if (!breaks) return std::nullopt;
  return std::optional<Effect>{};
}

/// What the per-token checks read of a counted trip, gathered from all of them in one pass:
/// over a long history the trips lie far outside the cache, and every further pass over
/// them would wait on each trip again.
struct TokenTrip {
  Date opened = 0;
  Date close = 0;  ///< the close time; 0 while open
  /// The trip's token, numbered from 0 in order of first appearance, so that the checks
  /// group by an array index rather than by map lookups of the token's texts.
  std::uint32_t token = 0;
  bool losing = false;  ///< `isLosing`
  bool closed = false;
};

struct TokenTrips {
  std::vector<TokenTrip> of;  ///< per counted trip
  std::uint32_t count = 0;    ///< how many tokens

  /// How far ahead of the trip being read the lines holding the fields read here (its times
  /// and result up front, its token after them) are fetched.
  static constexpr std::size_t kTripsAhead = 16;

  explicit TokenTrips(TripView counted) {
    // An open-addressed table of the first trip of each token, one allocation for all. The
    // high bits of the token's hash sit beside the trip, so that a slot held by another
    // token is passed over without reading that token's trip.
    std::size_t capacity = 16;
    while (capacity < 2 * counted.size()) capacity *= 2;
    constexpr std::uint32_t kFree = ~std::uint32_t{0};
    struct Slot {
      std::uint32_t first = kFree;
      std::uint32_t tag = 0;
    };
    std::vector<Slot> slots(capacity);
    of.resize(counted.size());
    for (std::size_t i = 0; i < counted.size(); ++i) {
      if (i + kTripsAhead < counted.size()) {
        const RoundTrip& ahead = counted[i + kTripsAhead];
        __builtin_prefetch(&ahead);
        __builtin_prefetch(&ahead.asset);
        __builtin_prefetch(reinterpret_cast<const char*>(&ahead.asset + 1) - 1);
      }
      const RoundTrip& trip = counted[i];
      TokenTrip& at = of[i];
      at.opened = trip.openedAt;
      at.closed = trip.closedAt.has_value();
      at.close = trip.closedAt.value_or(0);
      at.losing = isLosing(trip);
      const std::size_t hash = std::hash<AssetID>{}(trip.asset);
      const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
      for (std::size_t slot = hash & (capacity - 1);; slot = (slot + 1) & (capacity - 1)) {
        Slot& held = slots[slot];
        if (held.first == kFree) {
          held = {static_cast<std::uint32_t>(i), tag};
          at.token = count++;
          break;
        }
        if (held.tag == tag && counted[held.first].asset == trip.asset) {
          at.token = of[held.first].token;
          break;
        }
      }
    }
  }
};

/// Each token's losing closed trips by close time (ties in counted order), as a `LossView`
/// over that token's losses orders them, laid out one token after another: the trips of
/// token k are `trips[starts[k]..starts[k + 1])`, their close and opening times beside them.
struct TokenLosses {
  std::vector<std::size_t> starts;
  std::vector<const RoundTrip*> trips;
  std::vector<Date> closes;
  std::vector<Date> opens;

  TokenLosses(TripView counted, const TokenTrips& tokens) : starts(tokens.count + 1, 0) {
    const std::vector<TokenTrip>& at = tokens.of;
    const auto counts = [](const TokenTrip& trip) { return trip.losing && trip.closed; };
    for (const TokenTrip& trip : at)
      if (counts(trip)) ++starts[trip.token + 1];
    for (std::uint32_t k = 0; k < tokens.count; ++k) starts[k + 1] += starts[k];
    std::vector<std::uint32_t> order(starts.back());  // places in `counted`
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < at.size(); ++i)
      if (counts(at[i])) order[next[at[i].token]++] = static_cast<std::uint32_t>(i);
    // The same stable sort of the same sequence of close times a token's own view makes, so
    // that even close times that do not order (NaN) come out as they do there.
    for (std::uint32_t k = 0; k < tokens.count; ++k)
      std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                       order.begin() + static_cast<std::ptrdiff_t>(starts[k + 1]),
                       [&at](std::uint32_t a, std::uint32_t b) { return at[a].close < at[b].close; });
    trips.reserve(order.size());
    closes.reserve(order.size());
    opens.reserve(order.size());
    for (const std::uint32_t i : order) {
      trips.push_back(&counted[i]);
      closes.push_back(at[i].close);
      opens.push_back(at[i].opened);
    }
  }

  /// The end of token k's losses closed at or before `opened`.
  std::size_t endBy(std::uint32_t k, Date opened) const {
    const auto from = closes.begin() + static_cast<std::ptrdiff_t>(starts[k]);
    const auto to = closes.begin() + static_cast<std::ptrdiff_t>(starts[k + 1]);
    return static_cast<std::size_t>(std::upper_bound(from, to, opened) - closes.begin());
  }

  /// Whether `LossView::lastLoss(before, window)` over token k's losses finds one, `opened`
  /// being when `before` opened and `end` the `endBy` of that time.
  bool anyWithin(std::uint32_t k, std::size_t end, Date opened, const RoundTrip& before, double window) const {
    for (std::size_t i = end; i-- > starts[k];) {
      if (opened - closes[i] > window) return false;
      // Trips opened at different moments have different ids: only a loss opened at the
      // same moment is read to tell.
      const bool sameMoment = opens[i] == opened || (std::isnan(opens[i]) && std::isnan(opened));
      if (!sameMoment || !sameID(*trips[i], before)) return true;
    }
    return false;
  }
};

/// Fetches, trips ahead of the i-th counted trip, what a walk over its fills reads: the
/// trip's list of fills, the list's header, then the fills' figures, each stage reading only
/// pointers an earlier stage brought in. Over a long history they lie far outside the cache,
/// and the walk would otherwise wait on each in turn.
void fetchFillsAhead(TripView counted, std::size_t i) {
  constexpr std::size_t kTripAhead = 12;
  constexpr std::size_t kListAhead = 6;
  constexpr std::size_t kFillsAhead = 3;
  constexpr std::size_t kFillsRead = 4;
  if (i + kTripAhead < counted.size()) __builtin_prefetch(&counted[i + kTripAhead].fills);
  if (i + kListAhead < counted.size()) counted[i + kListAhead].fills.prefetchVector();
  if (i + kFillsAhead < counted.size()) {
    const SharedList<Fill>& fills = counted[i + kFillsAhead].fills;
    for (std::size_t k = 0; k < fills.size() && k < kFillsRead; ++k) {
      __builtin_prefetch(&fills[k].side);
      __builtin_prefetch(&fills[k].feeUSD);
    }
  }
}

/// `breaks(session, i)` is asked of the i-th trip of each session, a session being the
/// positions of its trips in `counted`.
Hits sessions(TripView counted, const std::vector<std::vector<std::size_t>>& order, const auto& breaks) {
  Hits out;
  for (const auto& session : order) {
    for (std::size_t i = 0; i < session.size(); ++i)
      if (breaks(session, i)) out.emplace_back(&counted[session[i]], Replay::Skip{});
  }
  return out;
}

/// Whether the origin's key is `key`, read from its parts rather than built for every trip.
/// A labelled site's key ends in "/" and its label in lower case: an ASCII label is compared
/// letter by letter, any other builds the key.
bool originKeyIs(const Origin& origin, std::string_view key) {
  const std::string_view whole = key;
  const std::string_view kind = toString(origin.kind);
  if (!key.starts_with(kind) || key.size() <= kind.size() || key[kind.size()] != ':') return false;
  key.remove_prefix(kind.size() + 1);
  if (!key.starts_with(origin.id)) return false;
  key.remove_prefix(origin.id.size());
  if (origin.kind != Origin::Kind::site || !origin.label) return key.empty();
  const std::string& label = *origin.label;
  if (std::ranges::any_of(label, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return origin.key() == whole;
  return key.starts_with('/') && equalsLowered(label, key.substr(1));
}

Hits skipAll(TripView trips, const std::vector<std::size_t>& positions) {
  Hits out;
  for (std::size_t i : positions) out.emplace_back(&trips[i], Replay::Skip{});
  return out;
}

}  // namespace

namespace RuleChecker {

using Case = RuleSpec::Case;
using Violations = RuleSpec::Violations;
using Reload = RuleSpec::Reload;
using namespace rule_kind;

std::optional<Effect> timeStopEffect(const RoundTrip& trip, double limit, std::size_t& from) {
  if (!trip.closedAt) return std::nullopt;
  const double hold = *trip.closedAt - trip.openedAt;
  if (!(hold > limit)) return std::nullopt;  // held exactly the limit: untouched
  const Date exit = trip.openedAt + limit;
  if (trip.path) return Replay::ExitAt{trip.path->ret(exit, from), exit};
  // Without a path the kept share of the hold; a trip without a hold has none to cut.
  if (!(hold > 0)) return std::nullopt;
  return Replay::ExitEarly{limit / hold};
}

std::vector<std::optional<std::int64_t>> tokenDayLossesBefore(TripView counted, const Calendar& calendar) {
  // Only the trips of a token that lost at all need the calendar day they opened on, and
  // each of those is asked for it once.
  const TokenTrips tokens(counted);
  const std::vector<TokenTrip>& at = tokens.of;
  std::vector<char> lostAny(tokens.count, 0);
  for (const TokenTrip& trip : at)
    if (trip.losing) lostAny[trip.token] = 1;
  TripSets::DayStarts dayOf(calendar);
  std::vector<Date> days(at.size());
  for (std::size_t i = 0; i < at.size(); ++i)
    if (lostAny[at[i].token]) days[i] = dayOf(at[i].opened);
  // The losing trades as (token, day of opening, close), sorted: each token-day's closes
  // lie together in order, found by bisection among the token's rather than in a map of
  // lists. Times that are not numbers do not order, so a list holding one is counted
  // through the map below.
  struct Loss {
    std::uint32_t token;
    Date day;
    Date close;
  };
  std::vector<Loss> sorted;
  bool ordered = true;
  for (std::size_t i = 0; i < at.size(); ++i) {
    if (lostAny[at[i].token] && std::isnan(days[i])) ordered = false;
    if (!at[i].losing) continue;
    sorted.push_back({at[i].token, days[i], at[i].close});
    if (std::isnan(sorted.back().close)) ordered = false;
  }
  if (ordered) {
    const auto byDay = [](const Loss& a, const Loss& b) { return a.token != b.token ? a.token < b.token : a.day < b.day; };
    std::sort(sorted.begin(), sorted.end(),
              [&](const Loss& a, const Loss& b) { return byDay(a, b) || (!byDay(b, a) && a.close < b.close); });
    // Where each token's losses begin.
    std::vector<std::size_t> tokenStarts(tokens.count + 1, 0);
    for (const Loss& loss : sorted) ++tokenStarts[loss.token + 1];
    for (std::uint32_t k = 0; k < tokens.count; ++k) tokenStarts[k + 1] += tokenStarts[k];
    std::vector<std::optional<std::int64_t>> lost(at.size());
    for (std::size_t i = 0; i < at.size(); ++i) {
      const std::uint32_t token = at[i].token;
      if (!lostAny[token]) continue;
      const auto first = sorted.begin() + static_cast<std::ptrdiff_t>(tokenStarts[token]);
      const auto last = sorted.begin() + static_cast<std::ptrdiff_t>(tokenStarts[token + 1]);
      const auto [from, to] = std::equal_range(first, last, Loss{token, days[i], 0}, byDay);
      if (from == to) continue;
      const Date opened = at[i].opened;
      lost[i] = std::upper_bound(from, to, opened, [](Date time, const Loss& loss) { return time < loss.close; }) - from;
    }
    return lost;
  }
  // Keyed by token and the calendar day of the opening: the close times of that day's
  // losing trades on the token, sorted.
  std::map<std::pair<std::uint32_t, Date>, std::vector<Date>> closes;
  for (std::size_t i = 0; i < at.size(); ++i)
    if (at[i].losing) closes[{at[i].token, days[i]}].push_back(at[i].close);
  for (auto& [key, dates] : closes) std::sort(dates.begin(), dates.end());
  std::vector<std::optional<std::int64_t>> lost(at.size());
  for (std::size_t i = 0; i < at.size(); ++i) {
    if (!lostAny[at[i].token]) continue;
    const auto found = closes.find({at[i].token, days[i]});
    if (found == closes.end()) continue;
    const auto& dates = found->second;
    lost[i] = std::upper_bound(dates.begin(), dates.end(), at[i].opened) - dates.begin();
  }
  return lost;
}

std::optional<Effect> timeStopEffect(const RoundTrip& trip, double limit) {
  std::size_t from = 0;
  return timeStopEffect(trip, limit, from);
}

std::optional<Effect> priceStopEffect(const RoundTrip& trip, double stop, std::size_t& from) {
  // The crossing is booked even when it lies after the sale: the follow-up of adopted
  // rules relies on seeing the stop's line on the whole path.
  if (trip.path) {
    if (const auto crossing = trip.path->firstCrossBelow(stop, from)) return Replay::ExitAt{-stop, crossing->time};
  }
  const double result = trip.realizedPnL();
  const double cost = trip.costOfSold;
  const bool deeper = cost > 0 ? result / cost < -stop : stop < 0;
  if (result <= 0 && deeper) return Replay::Floor{cost * -stop - trip.feeUSD};
  return std::nullopt;
}

std::optional<Effect> priceStopEffect(const RoundTrip& trip, double stop) {
  std::size_t from = 0;
  return priceStopEffect(trip, stop, from);
}

std::optional<Replay::Trimmed> addToLoserTrim(const RoundTrip& trip, double drop) {
  if (!trip.closedAt) return std::nullopt;
  struct Position {
    double cost = 0;
    double qty = 0;
  };
  Position actual;
  Position kept;
  double soldCost = 0;
  double proceeds = 0;
  double fees = 0;
  bool hit = false;
  for (const Fill& fill : trip.fills) {
    switch (fill.side) {
      case Fill::Side::buy:
      case Fill::Side::received: {
        if (fill.side == Fill::Side::buy && actual.qty > 0) {
          const double price = fill.qty > 0 ? fill.usd / fill.qty : 0;
          if ((actual.cost / actual.qty) * (1 - drop) >= price) {
            // Averaged down: the actual position grows, the kept one does not, and the
            // buy's fee is not paid.
            actual.cost += fill.usd;
            actual.qty += fill.qty;
            hit = true;
            break;
          }
        }
        actual.cost += fill.usd;
        actual.qty += fill.qty;
        kept.cost += fill.usd;
        kept.qty += fill.qty;
        fees += fill.feeUSD;
        break;
      }
      case Fill::Side::sell:
      case Fill::Side::sent: {
        if (!(actual.qty > 0)) break;  // nothing held: ignored, fee and all
        const double share = std::min(1.0, fill.qty / actual.qty);
        if (fill.side == Fill::Side::sell) {
          soldCost += share * kept.cost;
          proceeds += fill.usd * kept.qty / actual.qty;
        }
        kept.cost *= 1 - share;
        kept.qty *= 1 - share;
        actual.cost *= 1 - share;
        actual.qty -= fill.qty;
        fees += fill.feeUSD;
        break;
      }
    }
  }
  if (!hit) return std::nullopt;
  return Replay::Trimmed{proceeds - soldCost, soldCost, fees};
}

Violations violations(const RuleSpec& spec, TripView trips, const Calendar& calendar,
                      Date now) {
  if (spec.kind() == Case::reviewOld) return violations(spec, trips, {}, calendar, now);  // reads no counted trips
  return violations(spec, trips, TripSets::countedClosedSorted(trips), calendar, now);
}

Violations violations(const RuleSpec& spec, TripView trips,
                      TripView counted, const Calendar& calendar, Date now) {
  Violations out;
  Hits found = hits(spec, trips, counted, calendar, now);
  out.reserve(found.size());
  for (auto&& [trip, effect] : found) out.emplace_back(*trip, std::move(effect));
  return out;
}

Hits hits(const RuleSpec& spec, TripView trips, TripView counted,
          const Calendar& calendar, Date now, const std::function<const FactBook&()>& bookOf) {
  if (spec.kind() == Case::program) {
    const RuleProgram& program = *spec.as<RuleProgram>();
    // An inert rule or one about other events reads no fact: no book is asked for.
    if (program.isInert() || program.event() != RuleProgram::Event::buy) return {};
    return qx::hits(program, bookOf(), counted);
  }
  return hits(spec, trips, counted, calendar, now);
}

Hits hits(const RuleSpec& spec, TripView trips, TripView counted,
          const Calendar& calendar, Date now) {
  if (spec.kind() == Case::program) return qx::hits(*spec.as<RuleProgram>(), trips, counted, calendar);
  if (spec.kind() == Case::reviewOld) {
    // The only kind over every input trip, open ones included, in their order.
    const double limit = spec.as<ReviewOld>()->limit;
    Hits out;
    for (const RoundTrip& trip : trips)
      if (!trip.isClosed() && now - trip.openedAt > limit) out.emplace_back(&trip, std::nullopt);
    return out;
  }

  const auto hold = [](const RoundTrip& trip) { return *trip.closedAt - trip.openedAt; };

  switch (spec.kind()) {
    case Case::timeStop: {
      const double limit = spec.as<TimeStop>()->limit;
      return withEffect(counted, [&](const RoundTrip& trip) { return timeStopEffect(trip, limit); });
    }
    case Case::priceStop: {
      const double stop = spec.as<PriceStop>()->stop;
      return withEffect(counted, [&](const RoundTrip& trip) { return priceStopEffect(trip, stop); });
    }
    case Case::cooldown: {
      const LossView losses(losingOf(counted));
      const double window = spec.as<Cooldown>()->window;
      return flagged(counted, [&](const RoundTrip& trip) { return skipIf(losses.lastLoss(trip, window) != nullptr); });
    }
    case Case::tokenLimit: {
      const std::int64_t losses = spec.as<TokenLimit>()->losses;
      return std::move(tokenLimitHits(std::span<const std::int64_t>(&losses, 1), counted, calendar).front());
    }
    case Case::dailyStop:
      return skipAll(counted, TripSets::openedAfterDayLimitOrder(counted, calendar, -spec.as<DailyStop>()->limit));
    case Case::feeCap: {
      const double cap = spec.as<FeeCap>()->cap;
      return flagged(counted, [&](const RoundTrip& trip) { return skipIf(trip.feeUSD > cap); });
    }
    case Case::sizeCap: {
      const double cap = spec.as<SizeCap>()->cap;
      return flagged(counted, [&](const RoundTrip& trip) -> std::optional<std::optional<Effect>> {
        if (!(trip.invested > kSizeCapTolerance * cap)) return std::nullopt;
        return std::optional<Effect>{Replay::Scale{cappedShare(cap, trip.invested)}};
      });
    }
    case Case::sizeAfterLoss: {
      const auto& rule = *spec.as<SizeAfterLoss>();
      const LossView losses(losingOf(counted));
      return flagged(counted, [&](const RoundTrip& trip) -> std::optional<std::optional<Effect>> {
        if (!(trip.invested >= rule.minSize) || !losses.lastLoss(trip, rule.window)) return std::nullopt;
        return std::optional<Effect>{Replay::Scale{cappedShare(rule.cap, trip.invested)}};
      });
    }
    case Case::entryFilter: {
      const double runUp = spec.as<EntryFilter>()->runUp;
      return flagged(counted, [&](const RoundTrip& trip) {
        return skipIf(isOwnBuy(trip) && trip.runUpBeforeEntry && *trip.runUpBeforeEntry >= runUp);
      });
    }
    case Case::tradingHours: {
      const std::int64_t block = spec.as<TradingHours>()->block;
      return flagged(counted, [&](const RoundTrip& trip) {
        const auto hour = calendar.hour(trip.openedAt);
        return skipIf(hour && *hour / 4 == block);
      });
    }
    case Case::tokenAge: {
      const double minAge = spec.as<TokenAge>()->minAge;
      return flagged(counted, [&](const RoundTrip& trip) {
        return skipIf(isOwnBuy(trip) && trip.tokenAgeAtEntry && *trip.tokenAgeAtEntry < minAge);
      });
    }
    case Case::weekday: {
      const std::int64_t day = spec.as<Weekday>()->day;
      return flagged(counted, [&](const RoundTrip& trip) {
        const auto weekday = calendar.weekday(trip.openedAt);
        return skipIf(weekday && *weekday == day);
      });
    }
    case Case::holdRule: {
      const double minHold = spec.as<HoldRule>()->minHold;
      return flagged(counted, [&](const RoundTrip& trip) { return flagIf(hold(trip) < minHold); });
    }
    case Case::takeProfit: {
      const double target = spec.as<TakeProfit>()->target;
      return withEffect(counted, [&](const RoundTrip& trip) -> std::optional<Effect> {
        if (!trip.path) return std::nullopt;
        const auto reached = trip.path->firstCrossAbove(target);
        if (!reached) return std::nullopt;
        return Replay::ExitAt{target, reached->time};  // even when reached after the sale
      });
    }
    case Case::trailingStop: {
      const auto& rule = *spec.as<TrailingStop>();
      return withEffect(counted, [&](const RoundTrip& trip) -> std::optional<Effect> {
        if (!trip.path) return std::nullopt;
        const auto exit = trip.path->trailingExit(rule.trail, rule.arm);
        if (!exit || !(exit->time < *trip.closedAt)) return std::nullopt;
        return Replay::ExitAt{exit->ret, exit->time};
      });
    }
    case Case::sessionTrades:
      return sessionHits(spec, counted, TripSets::sessionOrder(counted, spec.as<SessionTrades>()->gap));
    case Case::sessionLength:
      return sessionHits(spec, counted, TripSets::sessionOrder(counted, spec.as<SessionLength>()->gap));
    case Case::profitLock:
      return skipAll(counted, TripSets::openedAfterDayLimitOrder(counted, calendar, spec.as<ProfitLock>()->after));
    case Case::addToLoser: {
      const double drop = spec.as<AddToLoser>()->drop;
      Hits out;
      for (std::size_t i = 0; i < counted.size(); ++i) {
        fetchFillsAhead(counted, i);
        if (auto trimmed = addToLoserTrim(counted[i], drop)) out.emplace_back(&counted[i], Effect{*trimmed});
      }
      return out;
    }
    case Case::tokenWait: {
      const double window = spec.as<TokenWait>()->window;
      return std::move(tokenWaitHits(std::span<const double>(&window, 1), counted).front());
    }
    case Case::openLimit: {
      const std::int64_t positions = spec.as<OpenLimit>()->positions;
      return std::move(openLimitHits(std::span<const std::int64_t>(&positions, 1), trips, counted).front());
    }
    case Case::capLimit: {
      const double min = spec.as<CapLimit>()->min;
      return flagged(counted, [&](const RoundTrip& trip) {
        return skipIf(isOwnBuy(trip) && trip.marketCapAtEntry && *trip.marketCapAtEntry < min);
      });
    }
    case Case::lineLimit: {
      const std::int64_t max = spec.as<LineLimit>()->max;
      return flagged(counted, [&](const RoundTrip& trip) {
        return skipIf(isOwnBuy(trip) && trip.lineAtEntry && *trip.lineAtEntry >= max);
      });
    }
    case Case::roomLeft: {
      const double share = spec.as<RoomLeft>()->share;
      return withEffect(counted, [&](const RoundTrip& trip) { return TradeRooms::exitEffect(trip, share); });
    }
    case Case::tryLimit: {
      const std::int64_t tries = spec.as<TryLimit>()->tries;
      return flagged(counted, [&](const RoundTrip& trip) { return skipIf(isOwnBuy(trip) && trip.tries && *trip.tries >= tries); });
    }
    case Case::buyAgain: {
      // The setting's rules made adopted rules once for every trip rather than at each one.
      const std::vector<AdoptedRule> rules = qx::BuyAgain::adopted(spec.as<RuleSpec::BuyAgain>()->rules);
      return qx::BuyAgain::hitsOf(counted, rules, calendar);
    }
    case Case::sourceMute: {
      const std::string& source = spec.as<SourceMute>()->source;
      return flagged(counted, [&](const RoundTrip& trip) {
        return skipIf(isOwnBuy(trip) && trip.origin && originKeyIs(*trip.origin, source));
      });
    }
    case Case::knownSeller: {
      const std::int64_t links = spec.as<KnownSeller>()->links;
      return flagged(counted, [&](const RoundTrip& trip) { return skipIf(isOwnBuy(trip) && trip.links && *trip.links >= links); });
    }
    case Case::chainLimit: {
      const std::int64_t hops = spec.as<ChainLimit>()->hops;
      return flagged(counted, [&](const RoundTrip& trip) {
        return skipIf(trip.chain && trip.chain->hop >= hops && trip.chain->before < 0);
      });
    }
    case Case::driftCap: {
      const auto& rule = *spec.as<DriftCap>();
      return flagged(counted, [&](const RoundTrip& trip) -> std::optional<std::optional<Effect>> {
        const TraderState* state = trip.state();
        if (!state || !state->drift || !(*state->drift > rule.above)) return std::nullopt;
        return std::optional<Effect>{Replay::Scale{rule.scale}};
      });
    }
    case Case::reloadWait:
    case Case::allowance:
    case Case::reviewOld:
    case Case::program:
      return {};
  }
  return {};
}

std::optional<Replay> replay(const RuleSpec& spec, TripView trips, const Calendar& calendar,
                             Date now) {
  return replay(spec, trips, TripSets::countedClosedSorted(trips), calendar, now);
}

std::optional<Replay> replay(const RuleSpec& spec, TripView trips,
                             TripView counted, const Calendar& calendar, Date now) {
  RuleSpec::Hits found;
  return replayOf(spec, [&]() -> const RuleSpec::Hits& {
    found = hits(spec, trips, counted, calendar, now);
    return found;
  });
}

bool replays(const RuleSpec& spec) {
  switch (spec.kind()) {
    case Case::holdRule:
    case Case::reviewOld:
    case Case::reloadWait:
    case Case::allowance:
      return false;
    case Case::program: {
      const RuleProgram& program = *spec.as<RuleProgram>();
      return !program.isInert() && program.event() == RuleProgram::Event::buy;
    }
    default:
      return true;
  }
}

namespace {

/// The hold and loss limits of a replayable rule's replay.
std::pair<std::optional<double>, std::optional<double>> replayLimits(const RuleSpec& spec) {
  std::optional<double> holdLimit;
  std::optional<double> lossLimit;
  switch (spec.kind()) {
    case Case::timeStop:
      holdLimit = spec.as<TimeStop>()->limit;
      break;
    case Case::priceStop:
      lossLimit = spec.as<PriceStop>()->stop;
      break;
    case Case::program: {
      const RuleProgram& program = *spec.as<RuleProgram>();
      const auto& action = program.action();
      if (action.kind == RuleProgram::Action::Kind::sellAfter) holdLimit = action.value;
      if (action.kind == RuleProgram::Action::Kind::sellAt && action.value < 0) lossLimit = -action.value;
      break;
    }
    default:
      break;
  }
  return {holdLimit, lossLimit};
}

}  // namespace

std::optional<Replay> replayOf(const RuleSpec& spec, const std::function<const RuleSpec::Hits&()>& hitsOf) {
  if (!replays(spec)) return std::nullopt;
  // As ReplayResults::make builds it, from the violations in the checker's order: a trip that
  // comes again keeps its first effect.
  Replay out;
  for (const auto& [trip, effect] : hitsOf())
    if (effect) out.effects.emplace(trip->id(), *effect);
  std::tie(out.holdLimit, out.lossLimit) = replayLimits(spec);
  return out;
}

std::optional<RowReplay> rowReplayOf(const RuleSpec& spec, const std::function<const RuleSpec::Hits&()>& hitsOf,
                                     std::span<const RoundTrip> rows) {
  return rowReplayOf(spec, hitsOf, [&rows](const RuleSpec::Hits& hits) {
    std::vector<std::uint32_t> rowOfHit;
    rowOfHit.reserve(hits.size());
    for (const RoundTrip* trip : hits.trips()) rowOfHit.push_back(static_cast<std::uint32_t>(trip - rows.data()));
    return rowOfHit;
  });
}

std::optional<RowReplay> rowReplayOf(const RuleSpec& spec, const std::function<const RuleSpec::Hits&()>& hitsOf,
                                     const std::function<std::vector<std::uint32_t>(const RuleSpec::Hits&)>& rowsOf) {
  if (!replays(spec)) return std::nullopt;
  RowReplay out;
  const RuleSpec::Hits& hits = hitsOf();
  const std::vector<std::uint32_t> rowOfHit = rowsOf(hits);
  out.effects.reserve(hits.size());
  std::size_t k = 0;
  for (auto&& [trip, effect] : hits) {
    if (effect) out.effects.emplace_back(rowOfHit[k], std::move(*effect));
    ++k;
  }
  // A row hit again keeps the effect of its first hit, as an id does in `replayOf`. Hits
  // over trips in row order come sorted already, and a stable sort leaves those as they are.
  const auto byRow = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(out.effects.begin(), out.effects.end(), byRow))
    std::stable_sort(out.effects.begin(), out.effects.end(), byRow);
  out.effects.erase(std::unique(out.effects.begin(), out.effects.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    out.effects.end());
  std::tie(out.holdLimit, out.lossLimit) = replayLimits(spec);
  return out;
}

std::vector<RowReplay> trailingStopRows(std::span<const double> trails, std::span<const double> arms,
                                        TripView counted) {
  std::vector<RowReplay> replays(trails.size() * arms.size());
  PricePath::TrailGrid grid(trails, arms);
  for (std::size_t row = 0; row < counted.size(); ++row) {
    const RoundTrip& trip = counted[row];
    if (!trip.path) continue;
    const auto exits = grid.exitsOf(*trip.path);
    for (std::size_t k = 0; k < exits.size(); ++k) {
      // As `hits` has it: an exit at or after the close changes nothing.
      if (!exits[k] || !(exits[k]->time < *trip.closedAt)) continue;
      replays[k].effects.emplace_back(static_cast<std::uint32_t>(row), Replay::ExitAt{exits[k]->ret, exits[k]->time});
    }
  }
  return replays;
}

std::vector<RuleSpec::Hits> openLimitHits(std::span<const std::int64_t> positions, TripView trips, TripView counted) {
  // Positions open at a moment come from every own buy, counted or not; each counted buy's
  // count is read once for every limit.
  const TripSets::OpenCounter open(trips);
  std::vector<RuleSpec::Hits> out(positions.size());
  for (const RoundTrip& trip : counted) {
    if (!isOwnBuy(trip)) continue;
    const std::int64_t count = open(trip.openedAt);
    for (std::size_t k = 0; k < positions.size(); ++k)
      if (count >= positions[k]) out[k].emplace_back(&trip, Replay::Skip{});
  }
  return out;
}

RuleSpec::Hits sessionHits(const RuleSpec& spec, TripView counted, const std::vector<std::vector<std::size_t>>& order) {
  if (const auto* rule = spec.as<SessionTrades>()) {
    const std::size_t allowed = rule->allowed();
    return sessions(counted, order, [allowed](const auto&, std::size_t i) { return i >= allowed; });
  }
  if (const auto* rule = spec.as<SessionLength>()) {
    return sessions(counted, order, [&](const auto& session, std::size_t i) {
      return counted[session[i]].openedAt - counted[session.front()].openedAt > rule->limit;
    });
  }
  return {};
}

std::vector<RuleSpec::Hits> tokenWaitHits(std::span<const double> windows, TripView counted) {
  const TokenTrips tokens(counted);
  const TokenLosses losses(counted, tokens);
  std::vector<RuleSpec::Hits> out(windows.size());
  for (std::size_t i = 0; i < counted.size(); ++i) {
    const TokenTrip& trip = tokens.of[i];
    const std::size_t end = losses.endBy(trip.token, trip.opened);
    for (std::size_t k = 0; k < windows.size(); ++k)
      if (losses.anyWithin(trip.token, end, trip.opened, counted[i], windows[k])) out[k].emplace_back(&counted[i], Replay::Skip{});
  }
  return out;
}

std::vector<RuleSpec::Hits> tokenLimitHits(std::span<const std::int64_t> losses, TripView counted,
                                           const Calendar& calendar) {
  const auto lost = tokenDayLossesBefore(counted, calendar);
  std::vector<RuleSpec::Hits> out(losses.size());
  for (std::size_t k = 0; k < losses.size(); ++k)
    for (std::size_t i = 0; i < counted.size(); ++i)
      if (lost[i] ? *lost[i] >= losses[k] : losses[k] <= 0) out[k].emplace_back(&counted[i], Replay::Skip{});
  return out;
}

std::vector<RuleSpec::Hits> profitLockHits(std::span<const double> amounts, TripView counted, const Calendar& calendar,
                                           std::vector<std::int64_t>* daysReached) {
  std::vector<RuleSpec::Hits> out;
  out.reserve(amounts.size());
  for (const std::vector<std::size_t>& opened :
       TripSets::openedAfterDayLimitOrders(counted, calendar, amounts, daysReached))
    out.push_back(skipAll(counted, opened));
  return out;
}

std::vector<RowReplay> takeProfitRows(std::span<const double> targets, TripView counted) {
  // The targets from the lowest: the first sample at or above a target is the first at or
  // above every lower one still waiting, so the waiting targets are always the highest.
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < targets.size(); ++k)
    if (!std::isnan(targets[k])) order.push_back(k);  // no return is at or above such a level
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return targets[a] < targets[b]; });
  std::vector<RowReplay> replays(targets.size());
  for (std::size_t row = 0; row < counted.size(); ++row) {
    const RoundTrip& trip = counted[row];
    if (!trip.path) continue;
    const PricePath& path = *trip.path;
    const std::size_t count = std::min(path.samples.size(), path.returns.size());
    const double* const returns = path.returns.data();
    std::size_t i = 0;
    for (std::size_t waiting = 0; waiting < order.size();) {
      // The lowest target not yet reached, and the first sample from here at or above it.
      const double lowest = targets[order[waiting]];
      // No target above the peak is reached: the walk would read on to the end for nothing.
      if (path.peakBelow(lowest)) break;
      while (i < count && !(returns[i] >= lowest)) ++i;
      if (i == count) break;
      const double value = returns[i];
      for (; waiting < order.size() && value >= targets[order[waiting]]; ++waiting) {
        const std::size_t k = order[waiting];
        // As `hits` has it: booked even when reached after the sale.
        replays[k].effects.emplace_back(static_cast<std::uint32_t>(row), Replay::ExitAt{targets[k], path.samples[i].time});
      }
      ++i;
    }
  }
  return replays;
}

std::vector<Replay> trailingStopReplays(std::span<const double> trails, std::span<const double> arms,
                                        TripView counted) {
  const std::vector<RowReplay> rows = trailingStopRows(trails, arms, counted);
  const TripTable table = TripTable::of(counted);
  std::vector<Replay> replays;
  replays.reserve(rows.size());
  for (const RowReplay& replay : rows) replays.push_back(replayOfRows(replay, table));
  return replays;
}

std::optional<Reload> reload(const RuleSpec& spec, TripView trips, const Calendar& calendar) {
  if (const auto* rule = spec.as<ReloadWait>()) return Reload{rule->window, rule->loss};
  const auto* program = spec.as<RuleProgram>();
  if (!program || program->isInert() || program->event() != RuleProgram::Event::deposit) return std::nullopt;
  const auto& condition = program->condition();
  if (!condition || condition->kind() != RuleProgram::Expr::Kind::test || !condition->comparison().literal)
    return std::nullopt;
  return Reload{condition->comparison().literal->value,
                typicalBadDay(TripSets::countedClosedSorted(trips), calendar)};
}

bool judgesEachTripAlone(const RuleSpec& spec) {
  using Case = RuleSpec::Case;
  // Every kind named, so that a new one is a warning here until it is placed.
  switch (spec.kind()) {
    case Case::timeStop:
    case Case::priceStop:
    case Case::feeCap:
    case Case::sizeCap:
    case Case::entryFilter:
    case Case::tradingHours:
    case Case::tokenAge:
    case Case::weekday:
    case Case::holdRule:
    case Case::takeProfit:
    case Case::trailingStop:
    case Case::addToLoser:
    case Case::capLimit:
    case Case::lineLimit:
    case Case::roomLeft:
    case Case::tryLimit:
    case Case::buyAgain:
    case Case::sourceMute:
    case Case::knownSeller:
    case Case::chainLimit:
    case Case::driftCap:
    case Case::program:
      return true;
    case Case::cooldown:
    case Case::tokenLimit:
    case Case::dailyStop:
    case Case::sizeAfterLoss:
    case Case::reviewOld:
    case Case::sessionTrades:
    case Case::sessionLength:
    case Case::profitLock:
    case Case::tokenWait:
    case Case::openLimit:
    case Case::reloadWait:
    case Case::allowance:
      return false;
  }
  return false;
}

}  // namespace RuleChecker
}  // namespace qx
