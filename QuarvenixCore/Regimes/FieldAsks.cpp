#include "Regimes/FieldAsks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "Rules/FactBook.h"
#include "Rules/RuleTruth.h"
#include "Rules/TripSets.h"

namespace qx::Field {
namespace {

using Op = RuleProgram::Op;

constexpr double kInt64Edge = 9'223'372'036'854'775'808.0;  // 2^63
constexpr double kHorizonPercentile = 0.9;

/// The rule text of one condition, as the type's text writes it.
std::string conditionText(const TradeType::Condition& condition) {
  TradeType single;
  single.conditions = {condition};
  return single.text();
}

bool isUpper(Op op) { return op == Op::le || op == Op::lt; }
bool isLower(Op op) { return op == Op::ge || op == Op::gt; }

/// The bounds and leftovers of one type's conditions.
struct Sorted {
  std::optional<double> ageMin{};
  std::optional<double> ageMax{};
  std::optional<std::int64_t> lineMin{};
  std::optional<std::int64_t> lineMax{};
  std::vector<TradeType::Condition> windowConditions{};
  std::vector<std::string> dropped{};
};

Sorted sortConditions(const std::vector<TradeType::Condition>& conditions) {
  Sorted out;
  for (const auto& condition : conditions) {
    const Fact& fact = condition.fact;
    if (isWindowFact(fact)) {
      out.windowConditions.push_back(condition);
      continue;
    }
    const double value = condition.value;
    if (fact.kind == Fact::Case::tokenAge && std::isfinite(value) && (isUpper(condition.op) || isLower(condition.op))) {
      if (isUpper(condition.op)) {
        out.ageMax = out.ageMax ? std::min(*out.ageMax, value) : value;
      } else {
        out.ageMin = std::max(out.ageMin.value_or(0), value);
      }
      continue;
    }
    // A place that does not fit a whole number cannot be asked; it stays a dropped condition.
    if (fact.kind == Fact::Case::lineRank && std::isfinite(value) && value < kInt64Edge && value >= -kInt64Edge &&
        (isUpper(condition.op) || isLower(condition.op))) {
      const auto place = static_cast<std::int64_t>(std::trunc(value));
      if (isUpper(condition.op)) {
        out.lineMax = out.lineMax ? std::min(*out.lineMax, place) : place;
      } else {
        out.lineMin = std::max<std::int64_t>(out.lineMin.value_or(0), place);
      }
      continue;
    }
    out.dropped.push_back(conditionText(condition));
  }
  return out;
}

bool passes(const std::vector<TradeType::Condition>& conditions, const FactBook& book, Date at) {
  FactBook::Probe probe;
  probe.at = at;
  for (const auto& condition : conditions) {
    const auto value = book.value(condition.fact, probe);
    if (!value || !RuleTruth::holds(condition.op, *value, condition.value)) return false;
  }
  return true;
}

struct Span {
  Date from{};
  Date to{};
};

/// The runs of passing probes in one session, walked a minute at a time from its start.
void sessionSpans(Date start, Date end, const std::vector<TradeType::Condition>& conditions, const FactBook& book,
                  std::vector<Span>& into) {
  std::optional<Date> run;
  // Counting steps rather than adding them keeps late probes on the minute grid.
  for (std::int64_t step = 0;; ++step) {
    const Date probe = start + static_cast<double>(step) * probeStep;
    if (!(probe <= end)) break;
    if (passes(conditions, book, probe)) {
      if (!run) run = probe;
    } else if (run) {
      into.push_back(Span{*run, probe});
      run.reset();
    }
  }
  if (run) into.push_back(Span{*run, std::max(*run + probeStep, end)});
}

}  // namespace

bool isWindowFact(const Fact& fact) {
  switch (fact.kind) {
    case Fact::Case::hour:
    case Fact::Case::sinceLoss:
    case Fact::Case::sinceTrade:
    case Fact::Case::openCount:
    case Fact::Case::dayTrades:
      return true;
    default:
      return false;
  }
}

double horizon(std::vector<double> holds) {
  if (holds.empty()) return shortestHorizon;
  std::sort(holds.begin(), holds.end());
  const std::size_t count = holds.size();
  const auto at = std::min(count - 1, static_cast<std::size_t>(std::floor(static_cast<double>(count) * kHorizonPercentile)));
  const double h = holds[at];
  const double held = h <= shortestHorizon ? shortestHorizon : std::min(h, longestHorizon);
  return std::ceil(held / 60) * 60;
}

namespace {

/// Where each of the trader's sessions of `scored` starts and ends; sessions whose bounds are
/// not finite are left out.
std::vector<Span> sessionBounds(TripView scored) {
  std::vector<Span> out;
  for (const auto& session : TripSets::sessionOrder(scored, sessionGap)) {
    if (session.empty()) continue;
    const RoundTrip& first = scored[session.front()];
    Date start = first.openedAt;
    Date end = first.closedAt.value_or(first.openedAt);
    for (const std::size_t at : session) {
      const RoundTrip& trip = scored[at];
      start = std::min(start, trip.openedAt);
      end = std::max(end, trip.closedAt.value_or(trip.openedAt));
    }
    if (!std::isfinite(start) || !std::isfinite(end)) continue;
    out.push_back(Span{start, end});
  }
  return out;
}

std::vector<Window> windowsOver(const std::vector<Span>& sessions, const std::vector<TradeType::Condition>& conditions,
                                const FactBook& book, const Calendar& calendar) {
  // 1–4. The passing runs of each session.
  std::vector<Span> spans;
  for (const Span& session : sessions) sessionSpans(session.from, session.to, conditions, book, spans);
  // 5.
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
  // 6–7. Whole hours of the calendar, merged while they overlap or touch.
  std::vector<Window> out;
  for (const Span& span : spans) {
    const auto startHourEnd = calendar.endOfHour(span.from);
    const auto to = calendar.endOfHour(span.to - 1);
    if (!startHourEnd || !to) continue;
    const Date from = *startHourEnd - 3600;
    if (!out.empty() && from <= out.back().to) {
      out.back().to = std::max(out.back().to, *to);
    } else {
      out.push_back(Window{from, *to});
    }
  }
  // 8.
  if (out.size() > maxWindows) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(maxWindows));
  return out;
}

/// What the questions of the types over one scope (the trips of one network, or all) share:
/// its trips read in place, its scored ones, their sessions, its fact book and the windows
/// found for each set of window conditions. Types over one scope ask most of this alike,
/// and walking every session a minute at a time is most of what a question costs.
struct Scope {
  std::vector<const RoundTrip*> trips{};
  std::optional<std::vector<const RoundTrip*>> scored{};
  std::optional<std::vector<Span>> sessions{};
  std::shared_ptr<const FactBook> book{};
  std::vector<std::pair<std::vector<TradeType::Condition>, std::vector<Window>>> windows{};

  Scope(const std::vector<RoundTrip>& all, const std::optional<Network>& network) {
    trips.reserve(all.size());
    for (const auto& trip : all) {
      if (!network || trip.asset.network == *network) trips.push_back(&trip);
    }
  }

  const FactBook& facts(const Calendar& calendar) {
    if (!book) book = FactBook::build(TripView(trips), calendar, {}, {});
    return *book;
  }

  const std::vector<Window>& windowsFor(const std::vector<TradeType::Condition>& conditions, const Calendar& calendar) {
    for (const auto& [asked, found] : windows)
      if (asked == conditions) return found;
    if (!scored) {
      scored.emplace();
      for (const RoundTrip* trip : trips)
        if (trip->isScored()) scored->push_back(trip);
    }
    if (!sessions) sessions = sessionBounds(TripView(*scored));
    auto found = windowsOver(*sessions, conditions, facts(calendar), calendar);
    return windows.emplace_back(conditions, std::move(found)).second;
  }
};

std::optional<Ask> askIn(Scope& scope, const TypeStats& stats, const Calendar& calendar) {
  // 2–3. Its scored members, and the network most of them are on (the first met on ties).
  std::vector<std::pair<Network, std::vector<const RoundTrip*>>> groups;
  std::vector<double> holds;
  for (const RoundTrip* trip : scope.trips) {
    if (!trip->isScored() || !stats.ids.contains(trip->id())) continue;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == trip->asset.network; });
    if (group == groups.end()) group = groups.insert(groups.end(), {trip->asset.network, {}});
    group->second.push_back(trip);
  }
  if (groups.empty()) return std::nullopt;
  const auto* largest = &groups.front();
  for (const auto& group : groups) {
    if (group.second.size() > largest->second.size()) largest = &group;
  }
  // 4.
  auto chain = duneChain(largest->first);
  if (!chain) return std::nullopt;
  // 5–6.
  Sorted sorted = sortConditions(stats.type.conditions);
  // 7. Every member counts toward the horizon, whichever network it is on.
  for (const auto& group : groups) {
    for (const RoundTrip* trip : group.second) holds.push_back(trip->closedAt.value_or(trip->openedAt) - trip->openedAt);
  }
  // 8.
  const auto& found = scope.windowsFor(sorted.windowConditions, calendar);
  if (found.empty()) return std::nullopt;
  // 9.
  Ask out;
  out.type = stats.id();
  out.letter = stats.type.letter;
  out.text = stats.type.text();
  out.chain = std::move(*chain);
  out.windows = found;
  out.ageMin = sorted.ageMin;
  out.ageMax = sorted.ageMax;
  out.lineMin = sorted.lineMin;
  out.lineMax = sorted.lineMax;
  out.horizon = horizon(std::move(holds));
  out.dropped = std::move(sorted.dropped);
  return out;
}

}  // namespace

std::vector<Window> windows(TripView scored, const std::vector<TradeType::Condition>& conditions, const FactBook& book,
                            const Calendar& calendar) {
  return windowsOver(sessionBounds(scored), conditions, book, calendar);
}

std::optional<Ask> ask(const std::vector<RoundTrip>& trips, const TypeStats& stats, const Calendar& calendar) {
  // 1. The trips of the type's scope.
  Scope scope(trips, stats.network);
  return askIn(scope, stats, calendar);
}

std::vector<Ask> asks(const std::vector<RoundTrip>& trips, const std::vector<TypeStats>& types,
                      const Calendar& calendar) {
  // 1. The trips of each type's scope, shared by the types over the same one.
  std::vector<std::pair<std::optional<Network>, Scope>> scopes;
  std::vector<Ask> out;
  for (const auto& stats : types) {
    auto scope = std::find_if(scopes.begin(), scopes.end(), [&](const auto& s) { return s.first == stats.network; });
    if (scope == scopes.end()) scope = scopes.emplace(scopes.end(), stats.network, Scope(trips, stats.network));
    if (auto found = askIn(scope->second, stats, calendar)) out.push_back(std::move(*found));
  }
  return out;
}

}  // namespace qx::Field
