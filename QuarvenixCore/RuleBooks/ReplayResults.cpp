#include "RuleBooks/ReplayResults.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Records/RoundTrip.h"

namespace qx::ReplayResults {

using Effect = Replay::Effect;
using Skip = Replay::Skip;
using ExitEarly = Replay::ExitEarly;
using Floor = Replay::Floor;
using Scale = Replay::Scale;
using ExitAt = Replay::ExitAt;
using Trimmed = Replay::Trimmed;

namespace {

template <typename Case>
bool holds(const std::vector<Replay::Effect>& effects) {
  return std::any_of(effects.begin(), effects.end(), [](const Replay::Effect& e) { return std::holds_alternative<Case>(e); });
}

std::vector<Replay::Effect> withoutFloors(const std::vector<Replay::Effect>& effects) {
  std::vector<Replay::Effect> out;
  for (const auto& effect : effects)
    if (!std::holds_alternative<Replay::Floor>(effect)) out.push_back(effect);
  return out;
}

/// An amount as the sentences show it: zero without sign, "+" before a gain, "−" before a loss.
std::string amount(double usd) {
  if (std::abs(usd) < 0.005) return Fmt::zeroUSD();
  return usd > 0 ? "+" + Fmt::usd(usd) : Fmt::usd(usd);
}

std::string phrase(const RoundTrip& trip, const std::vector<Replay::Effect>& effects) {
  const double with = outcome(trip, effects);
  const std::string withText = amount(with);
  const std::string actualText = amount(trip.realizedPnL());
  // Translator: what a rule would have made of a trade, then what it made: "+$4.00, not −$40.00."
  if (holds<Replay::Skip>(effects)) return L10n("%@, not %@.", {withText, actualText});
  // Translator: the most a floor could have kept, then what the trade made: "up to −$20.00, not −$40.00."
  if (!trip.path && with != outcome(trip, withoutFloors(effects))) return L10n("up to %@, not %@.", {withText, actualText});
  // Translator: what an earlier sale would roughly have made, then what the trade made: "about +$4.00, not −$40.00."
  if (holds<Replay::ExitEarly>(effects) && !holds<Replay::ExitAt>(effects)) return L10n("about %@, not %@.", {withText, actualText});
  return L10n("%@, not %@.", {withText, actualText});
}

/// A trip of the list that some replay touches: its place, id and effects (the replays'
/// in their order), and the replays' entry for its id in the first replay that has one,
/// which trips of one id share.
struct TouchedTrip {
  std::size_t position{};
  std::string id{};
  std::vector<Effect> effects{};
  const void* entry{};
};

/// The touched trips in the list's order: for weighing a few replays over a list once,
/// without numbering the whole list's ids.
std::vector<TouchedTrip> touchedTrips(std::span<const Replay> replays, TripView trips) {
  std::vector<TouchedTrip> touched;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    TouchedTrip trip;
    trip.id = trips[i].id();
    for (const Replay& replay : replays) {
      if (auto found = replay.effects.find(trip.id); found != replay.effects.end()) {
        if (!trip.entry) trip.entry = &*found;
        trip.effects.push_back(found->second);
      }
    }
    if (trip.effects.empty()) continue;
    trip.position = i;
    touched.push_back(std::move(trip));
  }
  return touched;
}

/// Each touched trip's result under the effects; where trips share an id, the last of them
/// gives every one of them its result, as the id's one result.
std::vector<double> touchedResults(const std::vector<TouchedTrip>& touched, TripView trips) {
  std::vector<double> results;
  results.reserve(touched.size());
  for (const TouchedTrip& trip : touched) results.push_back(outcome(trips[trip.position], trip.effects));
  std::vector<std::pair<const void*, std::size_t>> byEntry;
  byEntry.reserve(touched.size());
  for (std::size_t k = 0; k < touched.size(); ++k) byEntry.emplace_back(touched[k].entry, k);
  std::sort(byEntry.begin(), byEntry.end(), [](const auto& a, const auto& b) {
    return std::less<const void*>()(a.first, b.first) || (a.first == b.first && a.second < b.second);
  });
  for (std::size_t k = 0; k < byEntry.size();) {
    std::size_t end = k + 1;
    while (end < byEntry.size() && byEntry[end].first == byEntry[k].first) ++end;
    for (std::size_t j = k; j + 1 < end; ++j) results[byEntry[j].second] = results[byEntry[end - 1].second];
    k = end;
  }
  return results;
}

std::map<std::string, double> resultsOfAll(std::span<const Replay> replays, TripView trips) {
  const std::vector<TouchedTrip> touched = touchedTrips(replays, trips);
  const std::vector<double> results = touchedResults(touched, trips);
  std::map<std::string, double> out;
  for (std::size_t k = 0; k < touched.size(); ++k) out[touched[k].id] = results[k];
  return out;
}

double changeOfAll(std::span<const Replay> replays, TripView trips) {
  // The changes are summed in the trips' order.
  const std::vector<TouchedTrip> touched = touchedTrips(replays, trips);
  const std::vector<double> results = touchedResults(touched, trips);
  double sum = 0;
  for (std::size_t k = 0; k < touched.size(); ++k) sum += results[k] - trips[touched[k].position].realizedPnL();
  return sum;
}

}  // namespace

Replay make(const std::vector<std::pair<RoundTrip, Effect>>& pairs, std::optional<double> holdLimit,
            std::optional<double> lossLimit) {
  Replay replay;
  for (const auto& [trip, effect] : pairs) replay.effects.emplace(trip.id(), effect);  // the first effect of a trip stays
  replay.holdLimit = holdLimit;
  replay.lossLimit = lossLimit;
  return replay;
}

double outcome(const RoundTrip& trip, const std::vector<Effect>& effects) {
  return outcomeOf(trip, effects);
}

double outcomeOf(const RoundTrip& trip, std::span<const Effect> effects) {
  double gross = trip.realizedPnL() + trip.feeUSD;
  double cost = trip.costOfSold;
  double fee = trip.feeUSD;
  double floor = -std::numeric_limits<double>::infinity();
  double kept = 1;
  double size = 1;
  std::optional<ExitAt> exit;
  for (const Effect& effect : effects) {
    if (std::holds_alternative<Skip>(effect)) return 0;
    if (const auto* e = std::get_if<ExitEarly>(&effect)) kept = std::min(kept, e->fraction);
    if (const auto* e = std::get_if<Floor>(&effect)) floor = std::max(floor, e->usd);
    if (const auto* e = std::get_if<Scale>(&effect)) size = std::min(size, e->factor);
    if (const auto* e = std::get_if<ExitAt>(&effect); e && (!exit || e->time < exit->time)) exit = *e;
    if (const auto* e = std::get_if<Trimmed>(&effect)) {
      gross = e->gross;
      cost = e->cost;
      fee = e->fee;
    }
  }
  const double result = exit ? exit->ret * cost : kept * gross;
  // The floor is a loss on the trip as it was; carried over to the trimmed cost and fees.
  const double lowest = trip.costOfSold > 0 && std::isfinite(floor) ? (trip.feeUSD + floor) * cost / trip.costOfSold - fee : floor;
  return size * std::max(result - fee, lowest);
}

// One-off weighings go over the list once; a caller weighing many replays over one list
// keeps its `TripKeys`.
std::map<std::string, double> apply(const std::vector<Replay>& replays, TripView trips) {
  return resultsOfAll(replays, trips);
}

std::map<std::string, double> applyOf(const Replay& replay, TripView trips) {
  return resultsOfAll(std::span<const Replay>(&replay, 1), trips);
}

double delta(const std::vector<Replay>& replays, TripView trips) {
  const bool none = std::all_of(replays.begin(), replays.end(), [](const Replay& replay) { return replay.effects.empty(); });
  if (none) return 0;
  return changeOfAll(replays, trips);
}

double deltaOf(const Replay& replay, TripView trips) {
  if (replay.effects.empty()) return 0;
  return changeOfAll(std::span<const Replay>(&replay, 1), trips);
}

Replay::Change change(const RoundTrip& trip, const std::vector<Effect>& effects) {
  if (holds<Skip>(effects)) return Replay::Change::notBought;
  const bool soldEarly = std::any_of(effects.begin(), effects.end(), [](const Effect& e) {
    const auto* early = std::get_if<ExitEarly>(&e);
    return (early && early->fraction < 1) || std::holds_alternative<ExitAt>(e);
  });
  if (soldEarly) return Replay::Change::soldSooner;
  if (holds<Floor>(effects) && HalfCent::away(outcome(trip, effects) - outcome(trip, withoutFloors(effects))))
    return Replay::Change::soldSooner;
  if (holds<Trimmed>(effects)) return Replay::Change::fewerBuys;
  const bool smaller = std::any_of(effects.begin(), effects.end(), [](const Effect& e) {
    const auto* scale = std::get_if<Scale>(&e);
    return scale && scale->factor < 1;
  });
  return smaller ? Replay::Change::smaller : Replay::Change::none;
}

std::string sentence(const Effect& effect, const RoundTrip& trip) {
  const std::string result = phrase(trip, {effect});
  return std::visit(
      [&](const auto& e) -> std::string {
        using Case = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Case, ExitEarly>) {
          const double hold = trip.closedAt ? *trip.closedAt - trip.openedAt : 0;
          // Translator: an earlier sale and what it would have made: "sold after 2 hours: about +$4.00, not −$40.00."
          return L10n("sold after %@: %@", {Fmt::duration(e.fraction * hold), result});
        } else if constexpr (std::is_same_v<Case, Floor>) {
          const double level = trip.costOfSold > 0 ? (e.usd + trip.feeUSD) / trip.costOfSold : 0;
          // Translator: a stop and what it would have made: "sold at −15%: −$77.00, not −$202."
          return L10n("sold at %@: %@", {Fmt::pct(level, true), result});
        } else if constexpr (std::is_same_v<Case, Scale>) {
          // Translator: a smaller position and what it would have made: "a $50.00 position, not $100: −$20.00, not −$40.00."
          return L10n("a %@ position, not %@: %@", {Fmt::usd(e.factor * trip.invested), Fmt::usd(trip.invested), result});
        } else if constexpr (std::is_same_v<Case, ExitAt>) {
          // Translator: a sale at a price move and what it would have made: "sold after 3 hours at +40%: +$40.00, not −$10.00."
          return L10n("sold after %@ at %@: %@", {Fmt::duration(e.time - trip.openedAt), Fmt::pct(e.ret, true), result});
        } else if constexpr (std::is_same_v<Case, Trimmed>) {
          // Translator: a trade without the buys that averaged down: "without averaging down: −$20.00, not −$60.00."
          return L10n("without averaging down: %@", {result});
        } else {
          // Translator: a buy the rule would have stopped: "not opened: $0, not −$40.00."
          return L10n("not opened: %@", {result});
        }
      },
      effect);
}

std::string together(const std::vector<Effect>& effects, const RoundTrip& trip) {
  // Translator: what several rules together would have made of a trade: "Together: +$4.00, not −$40.00."
  return L10n("Together: %@", {phrase(trip, effects)});
}

}  // namespace qx::ReplayResults
