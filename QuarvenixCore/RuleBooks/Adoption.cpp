/*
 * Judges how well adopted rules were kept: which trades count for a rule, which broke it, which
 * were sold at its line, and what the breaks cost. The rule checker runs over a rule's whole trip
 * list, and compareIn then sorts trips and violations into a time window. assembleAdoption runs
 * compareIn again for the stretch before adoption, then derives the comparison, the day list and
 * the range. checkIns adds totals over several rules that count a trip once. The current time and
 * the calendar come from the caller.
 */
#include "RuleBooks/Adoption.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Stats.h"
#include "Records/RuleProgram.h"
#include "Records/RuleSpec.h"
#include "Foundation/DayStarts.h"
#include "RuleBooks/ReplayResults.h"
#include "Rules/RuleChecker.h"

namespace qx {
namespace {


// Which trips count as a rule's trades: those still open, none at all, or the scored ones. With
// none, no day of the check-in has a trade, so it gets neither a comparison nor a range.
enum class Trades { open, none, scored };

// Among programs, only one on the deposit event has no trades. A kind the switch does not name is
// judged on scored trips.
Trades tradesOf(const RuleSpec& spec) {
  switch (spec.kind()) {
    case RuleSpec::Case::reviewOld: return Trades::open;
    case RuleSpec::Case::reloadWait:
    case RuleSpec::Case::allowance: return Trades::none;
    case RuleSpec::Case::program:
      return spec.as<RuleProgram>()->event() == RuleProgram::Event::deposit ? Trades::none : Trades::scored;
    default: return Trades::scored;
  }
}

// The start belongs to the window and the end does not, so a trip opened at the very moment of
// adoption falls in the later stretch alone. An experiment also drops trips opened on its off
// days.
bool inWindow(const AdoptedRule& rule, const RoundTrip& trip, Date start, Date end, const Calendar& calendar) {
  if (trip.openedAt < start || trip.openedAt >= end) return false;
  return !(rule.experiment && rule.experiment->isOffDay(trip.openedAt, calendar));
}

const RuleProgram* sellingProgram(const RuleSpec& spec) {
  const auto* program = spec.as<RuleProgram>();
  return program && program->action().kind == RuleProgram::Action::Kind::sellAt ? program : nullptr;
}

/// Whether a flagged trip was sold at the rule's own line (a stop or target kept), rather
/// than breaking the rule: an exit the rule would have made itself, within a second, or a
/// loss no deeper than the stop plus 3 points of slippage.
bool soldAtTheLine(const RuleSpec& spec, const RoundTrip& trip, const std::optional<Replay::Effect>& effect) {
  if (!trip.closedAt || !effect) return false;
  if (const auto* exit = std::get_if<Replay::ExitAt>(&*effect)) {
    // An exit more than a second before the close means the line was missed. With a close at 1000,
    // an exit at 998 leaves a break, while one at 999.5 passes on to the check of the rule's kind.
    if (exit->time < *trip.closedAt - 1) return false;
    return spec.kind() == RuleSpec::Case::priceStop || spec.kind() == RuleSpec::Case::takeProfit || sellingProgram(spec);
  }
  std::optional<double> line;
  // The line is a positive depth. A selling program has one only when its value is negative: -0.2
  // becomes 0.2, while a program that sells at a gain leaves `line` empty and returns false below.
  if (const auto* stop = spec.as<RuleSpec::PriceStop>()) line = stop->stop;
  else if (const auto* program = sellingProgram(spec); program && program->action().value < 0)
    line = std::abs(program->action().value);
  if (!line || !std::holds_alternative<Replay::Floor>(*effect) || trip.costOfSold <= 0) return false;
  // With a stop of 0.2 the limit is -0.23. A cost of 100 sold for 78 gives -0.22 and counts as the
  // line; sold for 75 it gives -0.25 and stays a break.
  return (trip.proceeds - trip.costOfSold) / trip.costOfSold >= -(*line + 0.03);
}

template <class T>
void latestOpeningFirst(std::vector<T>& items, auto&& openedAt) {
  std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return openedAt(a) > openedAt(b); });
}

CheckIn::Comparison::Side side(const Adoption::Compared& compared) {
  CheckIn::Comparison::Side out;
  out.trades = static_cast<std::int64_t>(compared.trades.size());
  out.broke = static_cast<std::int64_t>(compared.breaks.size());
  double sum = 0;
  double losses = 0;
  std::int64_t losers = 0;
  for (const auto& trip : compared.trades) {
    const double result = trip.realizedPnL();
    sum += result;
    if (result < 0) {
      losses += result;
      ++losers;
    }
  }
  // The average loss is taken over losing trades alone and stays none without one, while perTrade
  // spreads the sum over all trades and is 0 for an empty side.
  if (losers > 0) out.averageLoss = losses / static_cast<double>(losers);
  out.perTrade = out.trades > 0 ? sum / static_cast<double>(out.trades) : 0;
  return out;
}

/// The trips a rule is judged over: the caller's own list for a rule on every network, else
/// those on its network, kept in `storage`.
const std::vector<RoundTrip>& tripsOfRule(const AdoptedRule& rule, const std::vector<RoundTrip>& trips,
                                          std::vector<RoundTrip>& storage) {
  if (!rule.network) return trips;
  // The returned reference can point into `storage`, so the caller's vector must live as long as
  // the result is used.
  storage = tripsOn(trips, rule.network);
  return storage;
}

/// The rule's trades, breaks and sells at the line opened in [start, end), from its trips and
/// its violations over all of them.
Adoption::Compared compareIn(const AdoptedRule& rule, const std::vector<RoundTrip>& ruleTrips,
                             const RuleSpec::Violations& violations, const Calendar& calendar, Date start, Date end) {
  Adoption::Compared out;
  const auto kind = tradesOf(rule.spec);
  for (const auto& trip : ruleTrips) {
    if (!inWindow(rule, trip, start, end, calendar)) continue;
    if ((kind == Trades::open && !trip.closedAt) || (kind == Trades::scored && trip.isScored())) out.trades.push_back(trip);
  }
  // Violations are not filtered by the trade kind above, so a break can be a trip that is missing
  // from `trades`, such as one still open under a rule judged on scored trips.
  for (const auto& [trip, effect] : violations) {
    if (!inWindow(rule, trip, start, end, calendar)) continue;
    if (soldAtTheLine(rule.spec, trip, effect)) out.soldAtLine.push_back(trip);
    else out.breaks.emplace_back(trip, effect);
  }
  latestOpeningFirst(out.breaks, [](const Adoption::Pair& pair) { return pair.first.openedAt; });
  latestOpeningFirst(out.soldAtLine, [](const RoundTrip& trip) { return trip.openedAt; });
  return out;
}

/// One rule's check-in from its trips and its violations, worked out once for the stretch
/// since adoption and the one before it alike.
CheckIn assembleAdoption(const AdoptedRule& rule, const Adoption::Compared& since, const std::vector<RoundTrip>& ruleTrips,
                         const RuleSpec::Violations& violations, const Calendar& calendar, Date now) {
  CheckIn out;
  out.rule = rule;
  out.trades = static_cast<std::int64_t>(since.trades.size());
  const Date adopted = rule.adoptedAt;
  // The earlier window is as long as the time since adoption: adopted on day 100 and asked on day
  // 130, it runs from day 70 to day 100. An adoption date after `now` gives an empty window rather
  // than a reversed one.
  const Adoption::Range window{adopted - std::max(0.0, now - adopted), adopted};
  const auto before = compareIn(rule, ruleTrips, violations, calendar, window.start, window.end);
  out.tradesBefore = static_cast<std::int64_t>(before.trades.size());

  if (rule.spec.kind() != RuleSpec::Case::reviewOld && out.trades >= Adoption::tradesToCompare &&
      out.tradesBefore >= Adoption::tradesToCompare) {
    Date first = window.start;
    bool any = false;
    for (const auto& trip : ruleTrips)
      if (!any || trip.openedAt < first) {
        first = trip.openedAt;
        any = true;
      }
    // Time before the first trip is left out of the day count. With a window from day 70 to day
    // 100 and a first trip on day 85, `days` is 15; a stretch that rounds to 0 is stored as 1.
    const Date effectiveStart = std::max(window.start, any ? first : window.start);
    auto days = static_cast<std::int64_t>(std::round((adopted - effectiveStart) / kSecondsPerDay));
    out.comparison = CheckIn::Comparison{side(before), side(since), std::max<std::int64_t>(days, 1)};
  }

  bool floor = false;
  for (const auto& [trip, effect] : since.breaks) {
    CheckIn::Break entry{trip, std::nullopt};
    if (effect) {
      // A trade that made -50 and would have made -20 under the rule costs 30. A negative cost
      // means that breaking the rule paid off.
      entry.cost = ReplayResults::outcome(trip, {*effect}) - trip.realizedPnL();
      floor = floor || std::holds_alternative<Replay::Floor>(*effect);
    }
    out.breaks.push_back(std::move(entry));
  }

  std::set<std::string> breakIDs;
  for (const auto& entry : out.breaks) breakIDs.insert(entry.trip.id());
  std::map<Date, std::pair<std::int64_t, std::int64_t>> perDay;
  for (const auto& trip : since.trades) {
    // A day's breaks are counted among its counted trades, so a break outside `since.trades` stays
    // in `breaks` but does not mark its day.
    auto& [count, broke] = perDay[calendar.startOfDay(trip.openedAt)];
    ++count;
    if (breakIDs.contains(trip.id())) ++broke;
  }
  for (Date start : dayStarts(adopted, now, calendar)) {
    auto it = perDay.find(start);
    out.days.push_back(it == perDay.end() ? CheckIn::Day{start, 0, 0} : CheckIn::Day{start, it->second.first, it->second.second});
  }

  std::vector<Date> tradingDays;
  for (const auto& day : out.days)
    if (day.trades > 0) tradingDays.push_back(day.start);
  if (tradingDays.size() >= 2) {
    std::vector<std::pair<Date, double>> priced;
    double value = 0;
    for (const auto& entry : out.breaks)
      if (entry.cost) {
        priced.emplace_back(entry.trip.openedAt, *entry.cost);
        value += *entry.cost;
      }
    std::vector<std::vector<double>> series{Stats::byDay(priced, tradingDays, calendar)};
    // The constant seed keeps the bounds the same from call to call on the same data.
    const auto bounds = Stats::bootstrapDraws(series, 1000, Stats::seed("quarvenix.ranges"), 0.9).front();
    Estimate range(value, bounds.low, bounds.high, static_cast<std::int64_t>(tradingDays.size()), floor);
    if (range.excludesZero()) {
      range.known = Known::now();
    } else {
      // The sign is due once the daily costs clear zero at 1.645 standard errors, at the
      // pace trading days have come since adoption; due at once still means tomorrow.
      Known known = Stats::knownBy(series.front(), adopted, adopted + std::max(0.0, now - adopted), now, calendar);
      if (known.kind == Known::Kind::now) known = Known::by(calendar.startOfDay(now + kSecondsPerDay));
      range.known = known;
    }
    out.range = range;
  }

  out.soldAtLine = since.soldAtLine;
  for (const auto& trip : since.trades) out.judged.insert(trip.id());
  return out;
}

}  // namespace

double CheckIn::cost() const {
  double total = 0;
  for (const auto& entry : breaks) total += entry.cost.value_or(0);
  return total;
}

std::optional<std::int64_t> CheckIn::run() const {
  std::optional<std::int64_t> streak;
  for (const auto& day : days) {
    if (day.trades <= 0) continue;
    // A day with a break resets the streak to 0 and a day without trades leaves it alone: kept,
    // broke, kept, no trades, kept gives 1, 0, 1, 1, 2.
    streak = day.broke == 0 ? streak.value_or(0) + 1 : 0;
  }
  return streak;
}

std::optional<CheckIn::AfterLine> CheckIn::afterLine() const {
  std::vector<double> moves;
  for (const auto& trip : soldAtLine)
    if (trip.moveAfterExit) moves.push_back(*trip.moveAfterExit);
  if (moves.size() < 3) return std::nullopt;
  return AfterLine{static_cast<std::int64_t>(moves.size()), *Stats::quantileOne(moves, 0.5)};
}

namespace Adoption {

Compared compare(const AdoptedRule& rule, const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now,
                 const std::optional<Range>& range) {
  const Date start = range ? range->start : rule.adoptedAt;
  const Date end = range ? range->end : std::numeric_limits<double>::infinity();
  std::vector<RoundTrip> storage;
  const auto& ruleTrips = tripsOfRule(rule, trips, storage);
  // The checker sees every trip of the rule, so rules that look back at earlier trades
  // judge the window's trades as they would have then.
  return compareIn(rule, ruleTrips, RuleChecker::violations(rule.spec, ruleTrips, calendar, now), calendar, start, end);
}

CheckIn checkIn(const AdoptedRule& rule, const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now) {
  std::vector<RoundTrip> storage;
  const auto& ruleTrips = tripsOfRule(rule, trips, storage);
  const auto violations = RuleChecker::violations(rule.spec, ruleTrips, calendar, now);
  const auto since =
      compareIn(rule, ruleTrips, violations, calendar, rule.adoptedAt, std::numeric_limits<double>::infinity());
  return assembleAdoption(rule, since, ruleTrips, violations, calendar, now);
}

All checkIns(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now) {
  All all;
  std::set<std::string> tradeIDs;
  // Keyed by trip id, so a trip that broke two rules counts once in `broken`, and the effects from
  // both rules gather in one list.
  std::map<std::string, RoundTrip> breakTrips;
  std::map<std::string, std::vector<Replay::Effect>> effects;
  for (const auto& rule : rules) {
    std::vector<RoundTrip> storage;
    const auto& ruleTrips = tripsOfRule(rule, trips, storage);
    const auto violations = RuleChecker::violations(rule.spec, ruleTrips, calendar, now);
    const auto since =
        compareIn(rule, ruleTrips, violations, calendar, rule.adoptedAt, std::numeric_limits<double>::infinity());
    for (const auto& trip : since.trades) tradeIDs.insert(trip.id());
    for (const auto& [trip, effect] : since.breaks) {
      const auto id = trip.id();
      breakTrips.insert_or_assign(id, trip);
      if (effect) effects[id].push_back(*effect);
    }
    all.each.push_back(assembleAdoption(rule, since, ruleTrips, violations, calendar, now));
  }
  all.trades = static_cast<std::int64_t>(tradeIDs.size());
  all.broken = static_cast<std::int64_t>(breakTrips.size());
  for (const auto& [id, list] : effects) {
    const auto& trip = breakTrips.at(id);
    // A trip's effects are priced together, so the total can differ from the sum of the rules' own
    // costs when one trip broke several rules.
    all.cost += ReplayResults::outcome(trip, list) - trip.realizedPnL();
  }
  return all;
}

std::map<std::string, AdoptedRule> soldAtLine(const std::vector<RoundTrip>& look, const std::vector<AdoptedRule>& rules,
                                              const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now) {
  std::map<std::string, AdoptedRule> claimed;
  for (const auto& rule : rules) {
    std::set<std::string> candidates;
    // A trip claimed by an earlier rule is no longer a candidate, which gives the first rule in
    // the list precedence.
    for (const auto& trip : look)
      if (trip.closedAt && !claimed.contains(trip.id()) && inWindow(rule, trip, rule.adoptedAt, std::numeric_limits<double>::infinity(), calendar))
        candidates.insert(trip.id());
    if (candidates.empty()) continue;
    std::set<std::string> seen;
    for (const auto& [trip, effect] : RuleChecker::violations(rule.spec, tripsOn(trips, rule.network), calendar, now)) {
      const auto id = trip.id();
      // Only a trip's first violation decides. A later one for the same trip is skipped, even when
      // the first was not at the line.
      if (!candidates.contains(id) || !seen.insert(id).second || !trip.closedAt) continue;
      if (soldAtTheLine(rule.spec, trip, effect)) claimed.emplace(id, rule);
    }
  }
  return claimed;
}

}  // namespace Adoption
}  // namespace qx
