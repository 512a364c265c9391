/*
 * Builds the named groups of trades that a list is narrowed to, from a proposed rule, a set of
 * rules, a check-in or an alert id. Each builder collects trip ids, the ids of proposed rules to
 * replay and the list to show. The rule ids are resolved against the book again when results are
 * asked for, so a focus holds no replays itself and needs the matching book at that point.
 */
#include "Trades/TradeFocus.h"

#include <algorithm>

#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"
#include "RuleBooks/ReplayResults.h"

namespace qx {
namespace {

bool focusIsReviewOld(const std::optional<RuleSpec>& spec) { return spec && spec->kind() == RuleSpec::Case::reviewOld; }

}  // namespace

TradeFocus TradeFocus::forRule(const RuleBook::Rule& rule) {
  TradeFocus focus;
  focus.title = rule.fullName();
  focus.trips = rule.trips;
  // A rule without a replay still narrows the list to its trips, but it adds no id here and so has
  // no effect on the replayed results.
  if (rule.insight.replay) focus.rules.insert(rule.id());
  // A review rule concerns positions held past an age, so its focus opens the open-positions list.
  focus.list = focusIsReviewOld(rule.insight.spec) ? List::positions : List::trades;
  return focus;
}

TradeFocus TradeFocus::replaying(const RuleBook::RuleIDs& ids, const RuleBook& book) {
  // The title counts the rules the book returns here, not the ids passed in.
  const auto rules = book.replayed(ids);
  TradeFocus focus;
  // A chip over the trades that rules switched on together change.
  focus.title = rules.size() == 1 ? rules.front().fullName()
                                  : Inflection::inflected("Replay with ^[%lld rule](inflect: true)",
                                                          {static_cast<long long>(rules.size())});
  for (const auto& rule : rules) {
    // The set merges overlaps: rules touching {A, B} and {B, C} give the three trips A, B and C.
    focus.trips.insert(rule.trips.begin(), rule.trips.end());
    focus.rules.insert(rule.id());
  }
  return focus;
}

TradeFocus TradeFocus::breaks(const CheckIn& checkIn, const RuleBook& book) {
  const AdoptedRule& adopted = checkIn.rule;
  const bool old = adopted.spec.kind() == RuleSpec::Case::reviewOld;
  TradeFocus focus;
  if (old) {
    // A chip over the positions past a review rule's age. The placeholder is a time, such
    // as "3 days".
    focus.title = L10n("Open longer than %@", {adopted.spec.setting()});
  } else if (!adopted.network) {
    // A chip over the trades that broke a rule. The placeholder is a rule's name.
    focus.title = L10n("Not followed: %@", {lowercased(adopted.name)});
  } else {
    // A chip over the trades that broke a rule. The placeholders are a rule's name and a
    // network.
    focus.title = L10n("Not followed: %@ on %@", {lowercased(adopted.name), adopted.network->name()});
  }
  for (const auto& broke : checkIn.breaks) focus.trips.insert(broke.trip.id());
  // An adopted rule may have no counterpart in the book. The focus then keeps its trips and has no
  // rule to replay.
  if (auto rule = book.rule(adopted)) focus.rules.insert(rule->id());
  focus.list = old ? List::positions : List::trades;
  return focus;
}

std::optional<TradeFocus> TradeFocus::alert(std::string_view id, std::string title, const std::vector<RoundTrip>& trips,
                                            const RuleBook& book, const std::vector<AdoptedRule>& adopted) {
  std::vector<std::string_view> fields;
  // Splits by hand so that empty fields survive: "closed||T1" gives "closed", "" and "T1", which
  // still counts as three. The pieces are views into `id` and are not kept beyond this call.
  for (std::size_t start = 0;;) {
    const std::size_t bar = id.find('|', start);
    fields.push_back(id.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  // Checked before the fields are indexed below; an id with fewer or more bars gives no focus.
  if (fields.size() != 3) return std::nullopt;
  auto trip = std::find_if(trips.begin(), trips.end(), [&](const RoundTrip& each) { return each.id() == fields[2]; });
  if (trip == trips.end()) return std::nullopt;

  TradeFocus focus;
  focus.title = std::move(title);
  const std::string tripID = trip->id();
  auto rule = std::find_if(adopted.begin(), adopted.end(), [&](const AdoptedRule& each) { return each.id == fields[1]; });
  if (rule != adopted.end()) {
    // The rule is added only when its replay touches this very trip. In other cases the focus
    // shows the trip without a replayed result.
    if (auto proposed = book.rule(*rule); proposed && proposed->insight.replay &&
                                          proposed->insight.replay->effects.contains(tripID))
      focus.rules.insert(proposed->id());
  }
  focus.trips.insert(tripID);
  // The trip's present state picks the list, whatever the first field of the alert id says.
  focus.list = trip->isClosed() ? List::trades : List::positions;
  focus.selected = tripID;
  return focus;
}

// Uses the same replays as `change`, so the results per trip and the total rest on the same set of
// rules.
std::map<std::string, double> TradeFocus::replayed(const std::vector<RoundTrip>& trips, const RuleBook& book) const {
  return ReplayResults::apply(book.replays(rules), trips);
}

// Without rules in the focus, no replay is requested by id.
double TradeFocus::change(const std::vector<RoundTrip>& trips, const RuleBook& book) const {
  return ReplayResults::delta(book.replays(rules), trips);
}

}  // namespace qx

std::size_t std::hash<qx::TradeFocus>::operator()(const qx::TradeFocus& focus) const noexcept {
  std::size_t h = std::hash<std::string>{}(focus.title);
  auto mix = [&](std::size_t part) { h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  // The sets are ordered, so equal sets feed the same sequence whatever order they were
  // filled in.
  mix(focus.trips.size());
  for (const auto& trip : focus.trips) mix(std::hash<std::string>{}(trip));
  // The counts mark where one set ends and the next begins. Without them, an id held in `trips`
  // and the same id held in `rules` would feed the same sequence.
  mix(focus.rules.size());
  for (const auto& rule : focus.rules) mix(std::hash<std::string>{}(rule));
  mix(static_cast<std::size_t>(focus.list));
  // Adding 1 keeps a selected trip whose text hashes to 0 from looking like no selection.
  mix(focus.selected ? std::hash<std::string>{}(*focus.selected) + 1 : 0);
  return h;
}
