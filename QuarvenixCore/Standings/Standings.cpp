#include "Standings/Standing.h"

#include <algorithm>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Records/Advice.h"
#include "Rules/TripSets.h"
#include "Standings/Session.h"

namespace qx {

double Gauge::share() const { return limit > 0 ? value / limit : 0; }

int Standing::rank(const State& state) {
  // Indexed by the cases' order: wait, stop, clear, caution, act, standing.
  static constexpr int ranks[] = {1, 0, 4, 3, 2, 5};
  return ranks[state.index()];
}

namespace {

/// The distinct trips (by id) named by the `act` standings, less the given ones.
long long actingTrips(const std::vector<Standing>& each, const std::set<std::string>& settled) {
  std::set<std::string> ids;
  for (const auto& standing : each) {
    if (!std::holds_alternative<Standing::Act>(standing.state)) continue;
    for (const auto& trip : standing.trips) {
      auto id = trip.id();
      if (!settled.contains(id)) ids.insert(std::move(id));
    }
  }
  return static_cast<long long>(ids.size());
}

}  // namespace

StandingSummary StandingSummary::settling(const std::set<std::string>& keys) const {
  StandingSummary result = *this;
  if (!std::holds_alternative<Act>(overall)) return result;
  auto remaining = actingTrips(each, keys);
  result.overall = remaining > 0 ? Overall{Act{remaining}} : Overall{Clear{}};
  return result;
}

namespace Standings {

StandingSummary now(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips, Date asOf,
                    const Calendar& calendar, Date now, const std::optional<ManualStop>& manual) {
  std::vector<Standing> each;
  each.reserve(rules.size());
  for (const auto& rule : rules) each.push_back(standing(rule, trips, calendar, now, manual));
  return summary(std::move(each), asOf, now, manual);
}

StandingSummary summary(std::vector<Standing> each, Date asOf, Date now, const std::optional<ManualStop>& manual) {
  std::stable_sort(each.begin(), each.end(),
                   [](const Standing& a, const Standing& b) { return Standing::rank(a.state) < Standing::rank(b.state); });

  StandingSummary result;
  if (manual && manual->holds(now)) result.manual = manual;

  // A wait or stop whose end has already come holds nothing back any more: its time left is
  // zero, so it adds no instant.
  std::optional<Date> stopUntil;
  std::optional<Date> waitUntil;
  auto latest = [now](std::optional<Date>& slot, Date until) {
    if (until <= now) return;
    if (!slot || until > *slot) slot = until;
  };
  for (const auto& standing : each) {
    if (const auto* stop = std::get_if<Standing::Stop>(&standing.state)) latest(stopUntil, stop->until);
    if (const auto* wait = std::get_if<Standing::Wait>(&standing.state)) latest(waitUntil, wait->until);
  }
  if (result.manual) latest(stopUntil, result.manual->until);

  if (stopUntil) {
    result.overall = StandingSummary::Stop{*stopUntil};
  } else if (waitUntil) {
    result.overall = StandingSummary::Wait{*waitUntil};
  } else if (auto acting = actingTrips(each, {}); acting > 0) {
    result.overall = StandingSummary::Act{acting};
  } else {
    result.overall = StandingSummary::Clear{};
  }
  result.each = std::move(each);
  result.asOf = asOf;
  return result;
}

Standing standing(const AdoptedRule& rule, const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now,
                  const std::optional<ManualStop>& manual) {
  auto scoped = tripsOn(trips, rule.network);

  // The test schedule: on an off day a rule that does not watch positions rests; one that
  // does keeps watching, every day, only the positions opened on the test's on days (or
  // outside the schedule).
  if (const auto& experiment = rule.experiment) {
    const bool watches = watchesPositions(rule.spec);
    if (!watches && experiment->isOffDay(now, calendar)) {
      return Standing{rule, Standing::Clear{}, L10n("Today is an off day of your test."), {}, std::nullopt};
    }
    if (watches) {
      std::erase_if(scoped, [&](const RoundTrip& trip) {
        return !trip.closedAt && experiment->isOffDay(trip.openedAt, calendar);
      });
    }
  }

  std::vector<RoundTrip> closedByNow;
  for (std::size_t index : TripSets::countedClosedOrder(scoped)) {
    if (*scoped[index].closedAt <= now) closedByNow.push_back(scoped[index]);
  }
  std::vector<RoundTrip> openByNow;
  for (const auto& trip : scoped) {
    if (!trip.closedAt && trip.openedAt <= now) openByNow.push_back(trip);
  }
  std::stable_sort(openByNow.begin(), openByNow.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return a.openedAt < b.openedAt; });
  std::vector<RoundTrip> lossesByNow;
  for (const auto& trip : closedByNow) {
    if (trip.realizedPnL() <= 0) lossesByNow.push_back(trip);
  }
  const RoundTrip* lastLoss = nullptr;
  for (const auto& trip : lossesByNow) {
    if (!lastLoss || *trip.closedAt > *lastLoss->closedAt) lastLoss = &trip;
  }

  // Where a stop for today ends: the next local midnight (one elapsed day on from the day's
  // start should the calendar not form it).
  const Date tomorrow = ManualStop::today(now, calendar).until;
  const StandingContext context{rule,         scoped,   closedByNow, openByNow, lossesByNow, lastLoss,
                                tomorrow, calendar, now, manual, trips};

  // Each group gives its own kinds, the reminder kinds among them; a kind no group knows
  // stands as its reminder.
  KindStanding kind;
  if (auto exit = exitKinds(context)) {
    kind = std::move(*exit);
  } else if (auto size = sizeKinds(context)) {
    kind = std::move(*size);
  } else if (auto day = dayKinds(context)) {
    kind = std::move(*day);
  } else if (auto entry = entryKinds(context)) {
    kind = std::move(*entry);
  } else {
    kind = reminderOf(rule);
  }
  return Standing{rule, std::move(kind.state), std::move(kind.line), std::move(kind.trips), std::move(kind.gauge)};
}

std::string names(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  if (names.size() == 1) return names.front();
  // TRANSLATORS: Between the token names of a list: "WIF, BONK and PEPE".
  const auto separator = L10n(", ");
  std::string head = names.front();
  for (std::size_t index = 1; index + 1 < names.size(); ++index) head += separator + names[index];
  // TRANSLATORS: The last token name of a list: "WIF, BONK and PEPE". The first placeholder
  // holds the names before it.
  return L10n("%@ and %@", {head, names.back()});
}

std::string reminder(const std::string& text) {
  auto plain = Advice::unlabelled(text);
  if (auto stop = plain.find(". "); stop != std::string::npos) return plain.substr(0, stop) + ".";
  static constexpr std::string_view fullStop = "\xE3\x80\x82";  // U+3002
  if (auto stop = plain.find(fullStop); stop != std::string::npos) return plain.substr(0, stop + fullStop.size());
  return plain;
}

KindStanding reminderOf(const AdoptedRule& rule) {
  return KindStanding{Standing::Reminder{}, reminder(rule.advice.rule), {}, std::nullopt};
}

}  // namespace Standings
}  // namespace qx
