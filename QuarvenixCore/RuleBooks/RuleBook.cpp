/*
 * Turns a review into an ordered list of rules, each with what it would have changed on the closed
 * trades, and answers what a given selection of them adds up to. The constructor does this in a
 * fixed order: closed trades first, since the rules are weighed against them, then the rules,
 * their sorting, and last the index from trade to rule positions. State questions take the
 * trader's choices and adoptions as arguments and return new ones, leaving the book as it is.
 * Results go from a set of rule ids through `replays` to `ReplayResults` and `Ranges`, with the
 * figures cached in `memo` by that set. The free functions at the end create and reword adoptions.
 */
#include "RuleBooks/RuleBook.h"

#include <algorithm>
#include <limits>

#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"
#include "Records/People.h"
#include "Records/Review.h"
#include "RuleBooks/Ranges.h"
#include "RuleBooks/ReplayResults.h"
#include "Rules/RuleChecker.h"

namespace qx {
namespace {

using Adopted = std::vector<AdoptedRule>;

// The constructor puts lower ranks first, so the numeric order of `Trust::Grade` decides the order
// of the list. A rule without a trust entry ranks 0.
int gradeRank(const RuleBook::Rule& rule) { return rule.trust ? static_cast<int>(rule.trust->grade) : 0; }

// Without a figure a rule ranks at minus infinity, so within its grade it comes after even a rule
// that would have lost money.
double keepsRank(const RuleBook::Rule& rule) { return rule.keeps.value_or(-std::numeric_limits<double>::infinity()); }

// `closed` must be complete before this runs, because `keeps` is summed over it. An insight
// without advice gives no rule.
std::optional<RuleBook::Rule> makeRule(const Insight& insight, const Review& review, const std::vector<RoundTrip>& closed,
                                       const std::set<std::string>& networkIDs, const std::optional<Network>& onlyNetwork,
                                       const Calendar& calendar) {
  if (!insight.advice) return std::nullopt;
  RuleBook::Rule rule;
  rule.insight = insight;
  rule.advice = *insight.advice;
  rule.name = insight.spec ? insight.spec->name() : insight.title;
  rule.text = RuleBook::text(rule.advice.rule);
  // Translator: Kind of rule, for a rule of no other kind
  rule.kind = insight.spec ? insight.spec->group() : L10n("Rule");
  if (insight.replay) {
    rule.keeps = ReplayResults::deltaOf(*insight.replay, closed);
    // Counts the replay's entries, whether or not each trade is among `closed`.
    rule.touches = static_cast<std::int64_t>(insight.replay->effects.size());
    for (const auto& [id, effect] : insight.replay->effects) rule.trips.insert(id);
  } else if (insight.spec) {
    // With no replay to name the trades, the checker finds them, as of the time the review was
    // made and on the insight's network. It reads the review's trips, not `closed`, and `keeps` is
    // not set on this path.
    for (const auto& [trip, effect] : RuleChecker::violations(*insight.spec, tripsOn(review.trips, insight.network), calendar, review.generatedAt))
      rule.trips.insert(trip.id());
  }
  if (auto it = review.trust.find(insight.id); it != review.trust.end()) rule.trust = it->second;
  if (auto it = review.ranges.find(insight.id); it != review.ranges.end()) rule.range = it->second;
  if (review.people) {
    if (auto it = review.people->blends.find(insight.id); it != review.people->blends.end()) rule.blend = it->second;
  }
  // The insight's own network wins. Otherwise a spec that is not personal gets a home when the
  // review's trades lie on exactly one network; with two networks `home` stays empty and `pinID`
  // falls back to the rule's id.
  if (insight.network) rule.home = insight.network;
  else if (insight.spec && !insight.spec->isPersonal() && networkIDs.size() == 1) rule.home = onlyNetwork;
  return rule;
}

}  // namespace

std::string_view toString(RuleState state) {
  switch (state) {
    case RuleState::off: return "off";
    case RuleState::trying: return "trying";
    case RuleState::following: return "following";
  }
  return "off";
}

std::optional<RuleState> ruleStateFromString(std::string_view text) {
  // Goes through `toString`, so the two directions cannot drift apart; a new state must be added
  // to this list to be read back.
  for (auto state : {RuleState::off, RuleState::trying, RuleState::following})
    if (toString(state) == text) return state;
  return std::nullopt;
}

std::string RuleBook::Rule::fullName() const {
  if (!insight.network) return name;
  // Translator: A rule's name and the network it covers: Price stop on Solana
  return L10n("%@ on %@", {name, insight.network->name()});
}

// The id an adoption is stored under. With home "solana" and a spec whose key is "stop" it is
// "solana.stop", independent of the insight's id.
std::string RuleBook::Rule::pinID() const {
  if (!home) return id();
  return home->id() + "." + (insight.spec ? insight.spec->key() : id());
}

// A rule without a trust entry starts on, like a solid one; every other grade starts off.
bool RuleBook::Rule::startsOn() const { return !trust || trust->grade == Trust::Grade::solid; }

RuleBook::RuleBook(const Review& review, const Calendar& calendar) {
  for (const auto& trip : review.trips)
    if (trip.closedAt) closed.push_back(trip);
  // The filter above makes the dereferences valid. The sort is stable, so trades closed at the
  // same moment keep the review's order, and `series` relies on this order for its running totals.
  std::stable_sort(closed.begin(), closed.end(), [](const RoundTrip& a, const RoundTrip& b) { return *a.closedAt < *b.closedAt; });
  validation = review.validation;
  std::set<std::string> networkIDs;
  // Ends as the last network newly met, so it is meaningful only when `networkIDs` holds exactly
  // one id, which `makeRule` checks.
  std::optional<Network> onlyNetwork;
  for (const auto& trip : review.trips)
    if (networkIDs.insert(trip.asset.network.id()).second) onlyNetwork = trip.asset.network;
  for (const auto& insight : review.insights)
    if (auto rule = makeRule(insight, review, closed, networkIDs, onlyNetwork, calendar)) rules.push_back(std::move(*rule));
  // Names compare as code points after composition, so "é" typed two ways sorts alike.
  std::vector<std::pair<std::string, Rule>> keyed;
  // `std::move` is just a cast here: the name is normalised before `emplace_back` moves the rule
  // into the pair.
  for (auto& rule : rules) keyed.emplace_back(nfc(rule.name), std::move(rule));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (gradeRank(a.second) != gradeRank(b.second)) return gradeRank(a.second) < gradeRank(b.second);
    // Larger gains first: within one grade, rules keeping 120, 40 and no figure come in that
    // order, and equal figures fall back to the name.
    if (keepsRank(a.second) != keepsRank(b.second)) return keepsRank(a.second) > keepsRank(b.second);
    return a.first < b.first;
  });
  rules.clear();
  for (auto& [name, rule] : keyed) rules.push_back(std::move(rule));
  // The index stores positions in `rules`, so it must be built after the final order is set, and
  // reordering `rules` later would break it. Rules without a replay are not in it, even where
  // `trips` names trades for them.
  for (std::size_t i = 0; i < rules.size(); ++i)
    if (rules[i].insight.replay)
      for (const auto& [id, effect] : rules[i].insight.replay->effects) brokenIndex[id].push_back(i);
}

std::string RuleBook::text(std::string_view sentence) { return Advice::unlabelled(sentence); }

RuleBook::RuleIDs RuleBook::startOn() const {
  RuleIDs ids;
  for (const auto& rule : rules)
    if (rule.startsOn()) ids.insert(rule.id());
  return ids;
}

// Matches by pin id alone, not by spec, so an adoption whose setting was changed with `moved`
// still counts as following this rule.
std::optional<AdoptedRule> RuleBook::followed(const Rule& rule, const Adopted& adopted) const {
  if (!rule.insight.spec) return std::nullopt;
  const auto pin = rule.pinID();
  for (const auto& adoption : adopted)
    if (adoption.id == pin) return adoption;
  return std::nullopt;
}

// An adoption outranks a choice, and a choice outranks the default: a rule chosen off but adopted
// is still following.
RuleState RuleBook::state(const Rule& rule, const Choices& choices, const Adopted& adopted) const {
  if (followed(rule, adopted)) return RuleState::following;
  if (auto it = choices.find(rule.id()); it != choices.end()) return it->second ? RuleState::trying : RuleState::off;
  return rule.startsOn() ? RuleState::trying : RuleState::off;
}

RuleBook::RuleIDs RuleBook::on(const Choices& choices, const Adopted& adopted) const {
  RuleIDs ids;
  for (const auto& rule : rules)
    if (state(rule, choices, adopted) != RuleState::off) ids.insert(rule.id());
  return ids;
}

bool RuleBook::hasChoices(const Choices& choices) const {
  return std::any_of(rules.begin(), rules.end(), [&](const Rule& rule) { return choices.contains(rule.id()); });
}

// Choices for ids that are not in this book are kept.
RuleBook::Choices RuleBook::defaults(const Choices& choices) const {
  Choices out = choices;
  for (const auto& rule : rules) out.erase(rule.id());
  return out;
}

std::pair<RuleBook::Choices, Adopted> RuleBook::setting(const Rule& rule, RuleState to, const Choices& choices,
                                                         const Adopted& adopted, Date at) const {
  if (state(rule, choices, adopted) == to) return {choices, adopted};
  Choices newChoices = choices;
  Adopted newAdopted;
  if (to == RuleState::following) {
    if (!rule.insight.spec) return {choices, adopted};
    newAdopted = pinning({rule}, adopted, at);
    // Recorded as on, so the rule falls back to trying rather than off if its adoption is later
    // gone.
    newChoices[rule.id()] = true;
    return {newChoices, newAdopted};
  }
  // The adoption has to go as well as the choice being set, since `state` looks at adoptions first
  // and would still report following.
  const auto pin = rule.pinID();
  for (const auto& adoption : adopted)
    if (adoption.id != pin) newAdopted.push_back(adoption);
  newChoices[rule.id()] = to == RuleState::trying;
  return {newChoices, newAdopted};
}

std::vector<RuleBook::Rule> RuleBook::trying(const Choices& choices, const Adopted& adopted) const {
  std::vector<Rule> out;
  for (const auto& rule : rules)
    if (rule.insight.spec && state(rule, choices, adopted) == RuleState::trying) out.push_back(rule);
  return out;
}

// The list of rules is fixed at the start, while each step builds on the previous result, so
// earlier adoptions are not lost.
std::pair<RuleBook::Choices, Adopted> RuleBook::followingAll(const Choices& choices, const Adopted& adopted, Date at) const {
  std::pair<Choices, Adopted> current{choices, adopted};
  for (const auto& rule : trying(choices, adopted))
    current = setting(rule, RuleState::following, current.first, current.second, at);
  return current;
}

Adopted RuleBook::orphans(const Adopted& adopted) const {
  std::set<std::string> pins;
  for (const auto& rule : rules) pins.insert(rule.pinID());
  Adopted out;
  for (const auto& adoption : adopted)
    if (!pins.contains(adoption.id)) out.push_back(adoption);
  return out;
}

// Stricter than `followed`: the spec must be equal too, so an adoption moved to another setting
// finds no rule whose replay would describe the old one.
std::optional<RuleBook::Rule> RuleBook::rule(const AdoptedRule& replaying) const {
  for (const auto& rule : rules)
    if (rule.pinID() == replaying.id && rule.insight.spec && *rule.insight.spec == replaying.spec && rule.insight.replay)
      return rule;
  return std::nullopt;
}

RuleBook::Broken RuleBook::broken(const RoundTrip& trip) const { return broken(trip.id()); }

RuleBook::Broken RuleBook::broken(const std::string& tripID) const {
  if (auto it = brokenIndex.find(tripID); it != brokenIndex.end()) return Broken(rules, it->second);
  return {};
}

// MARK: Results

std::vector<RuleBook::Rule> RuleBook::replayed(const RuleIDs& on) const {
  std::vector<Rule> out;
  for (const auto& rule : rules)
    if (on.contains(rule.id()) && rule.insight.replay) out.push_back(rule);
  return out;
}

// Book order matters: the effects on a trade are gathered in this order, and
// `ReplayResults::outcomeOf` lets the last trimmed effect win.
std::vector<Replay> RuleBook::replays(const RuleIDs& on) const {
  std::vector<Replay> out;
  for (const auto& rule : rules)
    if (on.contains(rule.id()) && rule.insight.replay) out.push_back(*rule.insight.replay);
  return out;
}

// Each cached figure: look up under the map's lock, compute with no lock held, store under
// the lock again. Two callers missing at once both compute the same value; the later wins.
std::map<std::string, double> RuleBook::withRules(const RuleIDs& on) const {
  if (auto hit = memo->withRules.find(on)) return *hit;
  auto value = ReplayResults::apply(replays(on), closed);
  memo->withRules.store(on, value);
  return value;
}

double RuleBook::delta(const RuleIDs& on) const {
  if (auto hit = memo->delta.find(on)) return *hit;
  auto value = ReplayResults::delta(replays(on), closed);
  memo->delta.store(on, value);
  return value;
}

std::map<std::string, double> RuleBook::kept(const RuleIDs& on) const {
  std::map<std::string, double> out;
  auto results = withRules(on);
  if (results.empty()) return out;
  // Untouched trades get no entry. A trade that made −40 and would have made −20 is entered as
  // +20.
  for (const auto& trip : closed)
    if (auto it = results.find(trip.id()); it != results.end()) out[it->first] = it->second - trip.realizedPnL();
  return out;
}

std::map<std::string, Replay::Change> RuleBook::changes(const RuleIDs& on) const {
  if (auto hit = memo->changes.find(on)) return *hit;
  std::map<std::string, Replay::Change> out;
  auto rs = replays(on);
  if (rs.empty()) {
    memo->changes.store(on, out);
    return out;
  }
  for (const auto& trip : closed) {
    const auto id = trip.id();
    std::vector<Replay::Effect> effects;
    for (const auto& replay : rs)
      if (auto it = replay.effects.find(id); it != replay.effects.end()) effects.push_back(it->second);
    if (!effects.empty()) out[id] = ReplayResults::change(trip, effects);
  }
  memo->changes.store(on, out);
  return out;
}

std::optional<Estimate> RuleBook::estimate(const RuleIDs& on, const Calendar& calendar, Date now) const {
  // Keyed by day, so a call at 09:00 and one at 17:00 of the same day share the first one's
  // estimate. A missing estimate is stored too.
  Memo::Key key{on, calendar.startOfDay(now)};
  if (auto hit = memo->estimate.find(key)) return *hit;
  std::optional<Estimate> value;
  if (auto rs = replays(on); !rs.empty()) value = Ranges::estimates({rs}, closed, calendar, now).front();
  memo->estimate.store(key, value);
  return value;
}

// One point per closed trade with both running totals. If trades made −40 and +10 and a rule skips
// the first, actual runs −40, −30 and replayed runs 0, 10.
std::vector<RuleBook::Point> RuleBook::series(const RuleIDs& on) const {
  if (auto hit = memo->series.find(on)) return *hit;
  auto results = withRules(on);
  std::vector<Point> points;
  double actual = 0;
  double replayed = 0;
  for (std::size_t i = 0; i < closed.size(); ++i) {
    const auto& trip = closed[i];
    actual += trip.proceeds - trip.costOfSold - trip.feeUSD;
    auto it = results.find(trip.id());
    replayed += it != results.end() ? it->second : trip.realizedPnL();
    points.push_back(Point{static_cast<std::int64_t>(i), *trip.closedAt, actual, replayed});
  }
  memo->series.store(on, points);
  return points;
}

std::string RuleBook::playbook(const RuleIDs& on, const std::optional<std::string>& span, const Adopted& adopted) const {
  // Translator: The placeholder is a span of dates
  std::string out = span ? L10n("Vornacle playbook: trades from %@", {*span}) : L10n("Vornacle playbook");
  out += "\n";
  std::size_t number = 0;
  for (const auto& rule : rules) {
    if (!on.contains(rule.id())) continue;
    // An adopted rule is printed with the wording it was adopted with, which may carry another
    // setting than the book's. The pointer refers into `rules` or `adopted`, both of which outlive
    // the loop.
    const Advice* advice = &rule.advice;
    const auto pin = rule.pinID();
    for (const auto& adoption : adopted)
      if (adoption.id == pin) {
        advice = &adoption.advice;
        break;
      }
    out += "\n" + std::to_string(++number) + ". " + advice->rule;
    // Translator: How to tell whether a rule works
    out += "\n   " + L10n("Measure: %@", {advice->measure});
  }
  return out;
}

// MARK: Adoptions

std::optional<AdoptedRule> adopting(const RuleBook::Rule& rule, Date at) {
  if (!rule.insight.spec) return std::nullopt;
  return AdoptedRule::make(rule.pinID(), *rule.insight.spec, rule.home, rule.name, rule.advice, at);
}

// An adoption with the same id is replaced in its place, taking the new spec, advice and time;
// others are appended. Rules without a spec are skipped.
Adopted pinning(const std::vector<RuleBook::Rule>& rules, Adopted adopted, Date at) {
  for (const auto& rule : rules) {
    auto adoption = adopting(rule, at);
    if (!adoption) continue;
    auto it = std::find_if(adopted.begin(), adopted.end(), [&](const AdoptedRule& a) { return a.id == adoption->id; });
    if (it != adopted.end()) *it = std::move(*adoption);
    else adopted.push_back(std::move(*adoption));
  }
  return adopted;
}

// The id is kept, so the book still recognises the adoption. A `RuleProgram` supplies its own
// advice; for other specs the old setting is replaced within the sentences.
AdoptedRule moved(const AdoptedRule& rule, const RuleSpec& to, Date at) {
  AdoptedRule out = AdoptedRule::make(rule.id, to, rule.network, rule.name, rule.advice, at);
  if (const auto* program = to.as<RuleProgram>()) {
    out.advice = program->advice();
    return out;
  }
  const auto old = rule.spec.setting();
  const auto next = to.setting();
  auto sentence = replacingSetting(rule.advice.rule, old, next);
  // The old setting was not found in the text, so the sentence is replaced as a whole instead of
  // being left without the new setting. The measure has no such fallback.
  if (old != next && sentence == rule.advice.rule)
    // Translator: A rule's name and its setting, as the rule's text: Price stop: 15%.
    sentence = L10n("%@: %@.", {rule.name, next});
  out.advice.rule = sentence;
  out.advice.measure = replacingSetting(rule.advice.measure, old, next);
  return out;
}

std::string replacingSetting(const std::string& sentence, const std::string& old, const std::string& replacement) {
  // An empty search text would match at every position without advancing, and the loop would not
  // end.
  if (old.empty()) return sentence;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out;
  std::size_t i = 0;
  while (i < sentence.size()) {
    if (sentence.compare(i, old.size(), old) == 0) {
      // Matches inside a longer number are left alone: replacing "15%" with "20%" turns "15%, not
      // 115%" into "20%, not 115%", and "5%" is not matched within "0.5%".
      bool before = i > 0 && (digit(sentence[i - 1]) || sentence[i - 1] == '.' || sentence[i - 1] == ',');
      std::size_t end = i + old.size();
      bool after = end < sentence.size() && digit(sentence[end]);
      if (!before && !after) {
        out += replacement;
        // Continues after the match in the original sentence, so the replacement is not searched
        // again, even where it contains the old setting, as "15%" contains "5%".
        i = end;
        continue;
      }
    }
    out += sentence[i++];
  }
  return out;
}

}  // namespace qx
