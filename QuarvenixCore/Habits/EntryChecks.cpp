// What the trader buys, judged from facts attached at entry: a run-up over the week before,
// the token's age and its market cap. A trade whose position came in by a transfer never
// counts: its entry was not the trader's choice.

#include <functional>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/Stats.h"
#include "Habits/Checks.h"

namespace qx::Checks {
namespace {

using Fact = std::function<std::optional<double>(const RoundTrip&)>;

// Keeps the trades that have the fact, which lets the helpers below dereference it without another
// test. Presence is what counts, not the value: a fact of 0 is known.
TripRefs knownTrades(const Context& context, const Fact& fact) {
  TripRefs known;
  for (const RoundTrip& trip : context.scored)
    if (fact(trip) && !trip.basisFromTransfer) known.push_back(trip);
  return known;
}

// The trades whose fact lies below the cut, and the others.
std::pair<TripRefs, TripRefs> splitAt(TripView known, const Fact& fact, double cut) {
  std::pair<TripRefs, TripRefs> split;
  // The comparison is strict, so a value equal to the cut goes to the second list. With a cut of
  // 100,000, a cap of 99,999 is below and 100,000 is not. Each trade must have the fact, as
  // knownTrades ensures.
  for (const RoundTrip& trip : known) (*fact(trip) < cut ? split.first : split.second).push_back(trip);
  return split;
}

// Pairs each fact with the trade's realized result, the form in which the cut searches take their
// input. The fact must be present in each trade passed in.
std::vector<std::pair<double, double>> pairsOf(TripView known, const Fact& fact) {
  std::vector<std::pair<double, double>> pairs;
  for (const RoundTrip& trip : known) pairs.emplace_back(*fact(trip), trip.realizedPnL());
  return pairs;
}

}  // namespace

// Uses a fixed threshold instead of searching for one. The same figures then lead either to a leak
// with a rule or to a plain note, depending on how the flagged trades did.
std::vector<Insight> chase(const Context& context) {
  const Fact runUp = [](const RoundTrip& trip) { return trip.runUpBeforeEntry; };
  const TripRefs known = knownTrades(context, runUp);
  if (!enough(context, 3, known.size(), Examined::Unit::known)) return {};
  // The 0.3 is the 30% named in the texts. It also appears in the selection of the other trades
  // below, and all of these have to change together.
  const RuleSpec spec{RuleSpec::EntryFilter{0.3}};
  const TripRefs flagged = context.violators(spec);
  if (flagged.size() < 3) return {};
  // At least a fifth of the known entries must be flagged: 3 of 16 is 0.1875 and ends the check,
  // while 4 of 16 goes on.
  if (static_cast<double>(flagged.size()) / static_cast<double>(known.size()) < 0.2) return {};

  TripRefs others;
  for (const RoundTrip& trip : known)
    if (*trip.runUpBeforeEntry < 0.3) others.push_back(trip);
  // The flagged trades come from the rule, not from the known list, so the fact is tested again
  // before it is read.
  std::vector<double> runUps;
  for (const RoundTrip& trip : flagged)
    if (trip.runUpBeforeEntry) runUps.push_back(*trip.runUpBeforeEntry);
  const double medianRunUp = Stats::quantileOne(runUps, 0.5).value_or(0);

  const std::string flaggedTally = tally(flagged);
  std::string detail = Inflection::inflected(
      "%lld of ^[%lld entry](inflect: true) came after a %@ median run-up over the prior week. Those trades: %@.",
      {countOf(flagged), countOf(known), Fmt::pct(medianRunUp, true), flaggedTally});
  if (!others.empty()) detail += " " + L10n("The other trades: %@.", {tally(others)});

  const double total = sumRealized(flagged);
  // A profitable group still counts as a leak when it earns less per trade than the others. Five
  // flagged trades making 50 average 10; if the others average 30, the leak is reported, but its
  // impact is capped at 0, not shown as a gain of 50.
  if (total < 0 || meanRealized(others) > meanRealized(flagged)) {
    return only(ruleLeak("chase", L10n("You buy tokens after a 30% run-up in a week"), std::move(detail), std::min(0.0, total),
                         Advice{L10n("Entry filter: don't buy a token up 30% or more over the prior week."),
                                L10n("Entries after a run-up: %@.", {flaggedTally}),
                                L10n("No entries after a 30% weekly run-up.")},
                         spec, context));
  }
  // Reached when the flagged trades did not lose in total and the others did not average more. The
  // note carries no advice or rule, and detail is still intact because the move above happens only
  // on the returning path.
  Insight note;
  note.id = "momentum";
  note.kind = Insight::Kind::note;
  note.title = L10n("You buy after run-ups, and those trades make money");
  note.detail = std::move(detail);
  return only(std::move(note));
}

// Looks first for an age below which buying cost money. Only if no such cut is found does it ask
// whether new tokens are a strength, so the two findings never appear together.
std::vector<Insight> tokenAge(const Context& context) {
  const Fact age = [](const RoundTrip& trip) { return trip.tokenAgeAtEntry; };
  const TripRefs known = knownTrades(context, age);
  if (!enough(context, knownNeed(context), known.size(), Examined::Unit::known)) return {};
  const auto pairs = pairsOf(known, age);

  // The tallies are written once for the detail and the advice alike.
  const auto detailOf = [](const std::string& duration, TripView younger, const std::string& youngerTally,
                           TripView older, const std::string& olderTally) {
    return Inflection::inflected(
        "^[%lld trade](inflect: true) on tokens under %@ old: %@. ^[%lld trade](inflect: true) on other tokens: %@.",
        {countOf(younger), duration, youngerTally, countOf(older), olderTally});
  };
  if (const auto cut = bestAgeCut(pairs)) {
    // The split, the displayed duration and the rule all take the same cut, so the tallies
    // describe the trades the advice is about.
    const auto [younger, older] = splitByAge(known, cut->cut);
    const std::string duration = Fmt::duration(cut->cut);
    const std::string youngerTally = tally(younger);
    const std::string olderTally = tally(older);
    return only(ruleLeak("newtoken", L10n("You buy tokens under %@ old", {duration}),
                         detailOf(duration, younger, youngerTally, older, olderTally),
                         sumRealized(younger),
                         Advice{L10n("Token age: don't buy tokens under %@ old.", {duration}),
                                L10n("New tokens: %@. Other tokens: %@.", {youngerTally, olderTally}),
                                L10n("No entries on tokens under %@ old.", {duration})},
                         RuleSpec{RuleSpec::TokenAge{cut->cut}}, context));
  }

  // This fixed age is repeated in the detail text below, and the two must stay equal for the
  // sentence to match the split.
  const auto [young, old] = splitByAge(known, 86400);
  // Being profitable is not enough: each side needs five trades, and the young ones must also
  // average more. Six young trades making 120 average 20, so old ones averaging 30 rule the
  // strength out.
  if (young.size() < 5 || old.size() < 5 || !(sumRealized(young) > 0) || !(meanRealized(young) > meanRealized(old)))
    return {};
  Insight strength;
  strength.id = "freshedge";
  strength.kind = Insight::Kind::strength;
  strength.title = L10n("You make money on new tokens");
  strength.detail = detailOf(Fmt::duration(86400), young, tally(young), old, tally(old));
  return only(std::move(strength));
}

// Reports a leak or nothing; unlike tokenAge it has no favourable finding to fall back on.
std::vector<Insight> marketCap(const Context& context) {
  const Fact cap = [](const RoundTrip& trip) { return trip.marketCapAtEntry; };
  const TripRefs known = knownTrades(context, cap);
  if (!enough(context, knownNeed(context), known.size(), Examined::Unit::known)) return {};
  // The cut is chosen from these fixed steps, not from the trader's own values, so the rule is
  // worded with a round figure.
  static constexpr double kCaps[] = {30'000, 100'000, 300'000, 1'000'000, 3'000'000, 10'000'000};
  const auto cut = bestThreshold(pairsOf(known, cap), kCaps);
  if (!cut) return {};
  // The strict comparison in splitAt fits the word "under" in the texts: a token exactly at the
  // cut is counted with the other tokens.
  const auto [small, large] = splitAt(known, cap, cut->cut);
  const std::string text = Fmt::cap(cut->cut);
  const std::string smallTally = tally(small);
  const std::string largeTally = tally(large);
  return only(ruleLeak(
      "mcap", L10n("You buy tokens under %@ market cap", {text}),
      Inflection::inflected(
          "^[%lld trade](inflect: true) on tokens under %@ market cap: %@. ^[%lld trade](inflect: true) on other tokens: %@.",
          {countOf(small), text, smallTally, countOf(large), largeTally}),
      sumRealized(small),
      Advice{L10n("Market cap: don't buy tokens under %@ market cap.", {text}),
             L10n("Small tokens: %@. Other tokens: %@.", {smallTally, largeTally}),
             L10n("No entries on tokens under %@ market cap.", {text})},
      RuleSpec{RuleSpec::CapLimit{cut->cut}}, context));
}

}  // namespace qx::Checks
