// The stop words, the minutes left of a wait, and the alerts the standing watch makes from
// what changed between two looks: standing changes, trades opened during a wait or a stop,
// trades that broke a followed rule, and deposits made during a reload wait.
#include "Standings/Alerts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "Capital/ReloadHabit.h"
#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"
#include "Records/ManualStop.h"
#include "RuleBooks/Adoption.h"
#include "Rules/RuleChecker.h"

namespace qx::Alerts {
namespace {

std::string idOf(std::string_view word, const std::string& ruleID, const std::string& last) {
  std::string id(word);
  id += '|';
  id += ruleID;
  id += '|';
  id += last;
  return id;
}

// "Your rule: …" with the first sentence of the rule's advice.
std::string ruleBody(const AdoptedRule& rule) {
  return L10n("Your rule: %@", {Standings::reminder(rule.advice.rule)});
}

// The trips sorted by opening, oldest first; one instant keeps the given order.
std::vector<RoundTrip> byOpening(std::vector<RoundTrip> trips) {
  std::stable_sort(trips.begin(), trips.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return a.openedAt < b.openedAt; });
  return trips;
}

// The end of a wait or a stop, none for any other state.
std::optional<Date> heldUntil(const Standing::State& state) {
  if (const auto* wait = std::get_if<Standing::Wait>(&state)) return wait->until;
  if (const auto* stop = std::get_if<Standing::Stop>(&state)) return stop->until;
  return std::nullopt;
}

}  // namespace

std::string done(Date until, const Calendar& calendar, Date now) {
  // The same next midnight the stop for today runs to, so that stop always reads "for today".
  if (until == ManualStop::today(now, calendar).until) {
    // TRANSLATORS: Headline: no more trades today.
    return L10n("Stop for today");
  }
  // TRANSLATORS: Headline: no trades until a time of day.
  return L10n("Stop until %@", {Fmt::time(until, calendar)});
}

double left(Date until, Date now) { return std::ceil((until - now) / 60.0) * 60.0; }

Changes changes(const std::vector<RoundTrip>& from, const std::vector<RoundTrip>& to) {
  std::map<std::string, bool> wasClosed;
  for (const RoundTrip& trip : from) wasClosed.try_emplace(trip.id(), trip.isClosed());
  Changes result;
  for (const RoundTrip& trip : to) {
    const auto known = wasClosed.find(trip.id());
    if (known == wasClosed.end()) {
      result.newTrips.push_back(trip);
    } else if (trip.isClosed() && !known->second) {
      result.closed.push_back(trip);
    }
  }
  return result;
}

std::vector<Alert> diff(const std::optional<StandingSummary>& before, const StandingSummary& after,
                        const std::vector<RoundTrip>& newTrips, const std::vector<RoundTrip>& closedTrips,
                        const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips,
                        const Calendar& calendar, Date now) {
  // The first summary the watch sees is only remembered.
  if (!before) return {};
  std::map<std::string, const Standing*> old;
  for (const Standing& standing : before->each) old.try_emplace(standing.id(), &standing);

  std::vector<Alert> stops, waits, during, broke, acts, clears;
  const bool overallFree = std::holds_alternative<StandingSummary::Act>(after.overall) ||
                           std::holds_alternative<StandingSummary::Clear>(after.overall);
  for (const Standing& current : after.each) {
    const auto found = old.find(current.id());
    // A rule adopted since the last look is only remembered.
    if (found == old.end()) continue;
    const Standing& was = *found->second;
    const std::string& ruleID = current.id();
    if (const auto* wait = std::get_if<Standing::Wait>(&current.state)) {
      // An end beyond any calendar gives no id, and so no alert that could be remembered.
      const auto end = wholeSecondsText(wait->until);
      if (end && was.state != current.state) {
        // TRANSLATORS: Alert title: how long until the trader can trade again.
        waits.emplace_back(idOf("wait", ruleID, *end), Alert::Kind::wait,
                           L10n("Wait %@", {Fmt::duration(left(wait->until, now))}), current.line);
      }
    } else if (const auto* stop = std::get_if<Standing::Stop>(&current.state)) {
      // A stop whose end moves is the same stop.
      const auto end = wholeSecondsText(stop->until);
      if (end && !std::holds_alternative<Standing::Stop>(was.state)) {
        stops.emplace_back(idOf("stop", ruleID, *end), Alert::Kind::stop,
                           done(stop->until, calendar, now), current.line);
      }
    } else if (std::holds_alternative<Standing::Clear>(current.state)) {
      const auto* ended = std::get_if<Standing::Wait>(&was.state);
      // A wait that ended while another rule still holds the trader back says nothing.
      const auto end = ended ? wholeSecondsText(ended->until) : std::nullopt;
      if (end && overallFree) {
        // TRANSLATORS: Alert title.
        clears.emplace_back(idOf("clear", ruleID, *end), Alert::Kind::clear, L10n("You can trade"),
                            // TRANSLATORS: The placeholder is a rule's name, for example cooldown.
                            L10n("Your %@ stopped.", {lowercased(current.rule.name)}));
      }
    } else if (std::holds_alternative<Standing::Act>(current.state)) {
      std::set<std::string> asked;
      if (std::holds_alternative<Standing::Act>(was.state)) {
        for (const RoundTrip& trip : was.trips) asked.insert(trip.id());
      }
      for (const RoundTrip& trip : current.trips) {
        const std::string tripID = trip.id();
        if (asked.contains(tripID)) continue;
        // TRANSLATORS: Alert title. The placeholder is a token symbol.
        acts.emplace_back(idOf("act", ruleID, tripID), Alert::Kind::act, L10n("%@: decision necessary", {trip.symbol}),
                          current.line, tripID);
      }
    }
  }

  // Only trips opened at or after the moment the last look's trades were read can have been
  // opened during what that look showed; older trips new to the list (a wallet read for the
  // first time, history read further back) were made before it and are not announced.
  const auto openedSinceLastRead = [&](const RoundTrip& trip) { return trip.openedAt >= before->asOf; };

  std::vector<const AdoptedRule*> watched;
  for (const AdoptedRule& rule : rules) {
    if (old.contains(rule.id)) watched.push_back(&rule);
  }

  std::set<std::pair<std::string, std::string>> announced;
  for (const AdoptedRule* rule : watched) {
    const auto until = heldUntil(old.at(rule->id)->state);
    if (!until) continue;
    for (const RoundTrip& trip : byOpening(tripsOn(newTrips, rule->network))) {
      if (!(trip.openedAt < *until) || !openedSinceLastRead(trip)) continue;
      const std::string tripID = trip.id();
      announced.emplace(rule->id, tripID);
      // TRANSLATORS: The placeholders are a token symbol and a rule's name, for example cooldown.
      during.emplace_back(idOf("during", rule->id, tripID), Alert::Kind::during,
                          L10n("You opened %@ during your %@", {trip.symbol, lowercased(rule->name)}), ruleBody(*rule));
    }
  }
  if (const auto& manual = before->manual) {
    for (const RoundTrip& trip : newTrips) {
      if (!manual->holds(trip.openedAt) || !openedSinceLastRead(trip)) continue;
      // TRANSLATORS: Alert title.
      during.emplace_back("during|manual|" + trip.id(), Alert::Kind::during,
                          L10n("You opened %@ during your stop", {trip.symbol}), manual->line(calendar));
    }
  }

  if (!newTrips.empty() || !closedTrips.empty()) {
    std::set<std::string> touched;
    for (const RoundTrip& trip : newTrips) touched.insert(trip.id());
    for (const RoundTrip& trip : closedTrips) touched.insert(trip.id());
    for (const AdoptedRule* rule : watched) {
      std::vector<RoundTrip> breaks;
      for (auto& [trip, effect] : Adoption::compare(*rule, trips, calendar, now).breaks) breaks.push_back(std::move(trip));
      for (const RoundTrip& trip : byOpening(std::move(breaks))) {
        const std::string tripID = trip.id();
        if (!touched.contains(tripID) || !trip.isScored() || announced.contains({rule->id, tripID})) continue;
        // TRANSLATORS: The placeholders are a token symbol and a rule's name, for example cooldown.
        broke.emplace_back(idOf("broke", rule->id, tripID), Alert::Kind::broke,
                           L10n("%@: %@ not followed", {trip.symbol, lowercased(rule->name)}), ruleBody(*rule), tripID);
      }
    }
  }

  std::vector<Alert> result;
  for (auto* kind : {&stops, &waits, &during, &broke, &acts, &clears})
    result.insert(result.end(), std::make_move_iterator(kind->begin()), std::make_move_iterator(kind->end()));
  return result;
}

std::vector<Alert> deposits(const CapitalFlows* previous, const CapitalFlows* current,
                            const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips,
                            const std::vector<Date>& stopStarts, const Calendar& calendar) {
  if (!current) return {};
  std::set<std::string> known;
  if (previous) {
    for (const Tranche& tranche : previous->tranches) known.insert(tranche.id());
  }
  const std::optional<std::string> text = reloadText(*current);
  std::vector<Alert> alerts;
  for (const AdoptedRule& rule : rules) {
    // A reload wait, or a written deposit rule of one comparison whose literal is the wait;
    // any other rule holds back no deposits.
    const auto wait = RuleChecker::reload(rule.spec, trips, calendar);
    if (!wait) continue;
    for (const Tranche& tranche : ReloadHabit::depositsInWait(*current, rule, trips, stopStarts, calendar)) {
      if (known.contains(tranche.id())) continue;
      alerts.emplace_back(idOf("reload", rule.id, tranche.flow.txID), Alert::Kind::reload,
                          L10n("You deposited %@ during your reload wait", {Fmt::usd(tranche.flow.usd)}),
                          text ? *text
                               : L10n("Your rule: after a bad day, don't deposit for %@.", {Fmt::duration(wait->window)}));
    }
  }
  return alerts;
}

std::optional<std::string> reloadText(const CapitalFlows& flows) {
  if (!flows.reload || flows.reload->reloads.empty()) return std::nullopt;
  const auto& reloads = flows.reload->reloads;
  double total = 0;
  for (const Tranche& tranche : reloads) total += tranche.flow.usd;
  if (!(total > 0)) return std::nullopt;

  const std::size_t taken = std::min<std::size_t>(reloads.size(), 6);
  double paid = 0;
  double worth = 0;
  for (auto tranche = reloads.end() - static_cast<std::ptrdiff_t>(taken); tranche != reloads.end(); ++tranche) {
    paid += tranche->flow.usd;
    worth += tranche->valueNow;
  }
  std::string text = Inflection::inflected("You deposited ^[%lld time](inflect: true) shortly after a bad day.",
                                           {static_cast<long long>(reloads.size())});
  // Should the last ones add up to exactly nothing there is no share to show.
  if (paid == 0 || !std::isfinite(worth / paid)) return text;
  return text + " " +
         L10n("Today, the last %lld of these are worth %@ of what you deposited.",
              {static_cast<long long>(taken), Fmt::pct(worth / paid)});
}

}  // namespace qx::Alerts
