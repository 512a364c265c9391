// Counts known before a trade was opened past which the trader's trades lose: the place in
// the line of buyers ahead of the first buy, and the buys of the same token that failed
// before it.

#include <algorithm>

#include "Foundation/L10n.h"
#include "Foundation/Inflection.h"
#include "Habits/Checks.h"
#include "Habits/LineCuts.h"

namespace qx::Checks {
namespace {

// Positions index into `usable`, so they must come from cuts built over that same list in the same
// order. The order of the positions is kept.
TripRefs pick(TripView usable, const std::vector<std::size_t>& positions) {
  TripRefs picked;
  for (const std::size_t i : positions) picked.push_back(usable[i]);
  return picked;
}

/// The best cut of the usable trades with its late and early trades.
struct Split {
  std::int64_t cut{};
  TripRefs late{};
  TripRefs early{};
};

// Results are collected in the order of `usable`, so one index means the same trade in the
// results, in a cut's `late` and `early`, and in `pick`. Empty when no cut passes the tests of
// `bestLineCut`.
std::optional<Split> bestSplit(TripView usable, const std::vector<LineCut>& cuts) {
  std::vector<double> results;
  for (const RoundTrip& trip : usable) results.push_back(trip.realizedPnL());
  const auto best = bestLineCut(cuts, results);
  if (!best) return std::nullopt;
  // The search can't miss, because `best->cut` was copied from an entry of this same list. That is
  // why the iterator is dereferenced without a check against the end.
  const LineCut& cut = *std::find_if(cuts.begin(), cuts.end(), [&](const LineCut& each) { return each.cut == best->cut; });
  return Split{best->cut, pick(usable, cut.late), pick(usable, cut.early)};
}

}  // namespace

std::vector<Insight> placeInLine(const Context& context) {
  TripRefs usable;
  for (const RoundTrip& trip : context.scored)
    if (trip.lineAtEntry && !trip.basisFromTransfer) usable.push_back(trip);
  // The count passed is of usable trades, so scored trades without a known place, or with a
  // transferred basis, don't count as known.
  if (!enough(context, knownNeed(context), usable.size(), Examined::Unit::known)) return {};

  // Built one for one from `usable`, skipping nothing: the positions that `lineCuts` returns are
  // used directly as indexes into `usable`.
  std::vector<LinePlace> places;
  for (const RoundTrip& trip : usable) places.push_back({*trip.lineAtEntry, trip.lineAtLeast});
  const auto split = bestSplit(usable, lineCuts(places));
  if (!split) return {};
  // Late and early may add up to fewer than the usable trades. A place known only as "at least
  // 100" counts as late for a cut of 100, but is left out of both groups for a cut of 300.
  const auto& [c, late, early] = *split;
  const std::string lateTally = tally(late);
  const std::string earlyTally = tally(early);
  return only(ruleLeak(
      "line", L10n("You buy tokens with %lld or more transactions before your entry", {c}),
      Inflection::inflected(
          "^[%lld trade](inflect: true) on tokens with %lld or more transactions before your buy: %@. ^[%lld other trade](inflect: true): %@.",
          {countOf(late), c, lateTally, countOf(early), earlyTally}),
      sumRealized(late),
      Advice{L10n("Place in line: don't buy a token with %lld or more transactions ahead of your buy.", {c}),
             L10n("Late buys: %@. Other buys: %@.", {lateTally, earlyTally}),
             L10n("No buys after %lld or more transactions on the token.", {c})},
      RuleSpec{RuleSpec::LineLimit{c}}, context));
}

std::vector<Insight> tryLimit(const Context& context) {
  TripRefs usable;
  for (const RoundTrip& trip : context.scored)
    if (trip.tries && !trip.basisFromTransfer) usable.push_back(trip);
  // Ten is also the fewest trades that can fill both sides, since `bestLineCut` wants five late
  // and five early.
  if (!enough(context, 10, usable.size(), Examined::Unit::known)) return {};

  // The same search as the place in line, over failed buys, which are always known exactly.
  std::vector<LineCut> cuts;
  // Highest first, so that on equal late totals the higher limit stays.
  for (const std::int64_t c : {5, 3, 2, 1}) {
    LineCut cut{c, {}, {}};
    // With exact counts every usable trade lands on one side. A trade with 3 tries is early for
    // the cut of 5 and late for the cuts of 3, 2 and 1.
    for (std::size_t i = 0; i < usable.size(); ++i) (*usable[i].tries >= c ? cut.late : cut.early).push_back(i);
    cuts.push_back(std::move(cut));
  }
  const auto split = bestSplit(usable, cuts);
  if (!split) return {};
  const auto& [c, late, early] = *split;
  const std::string lateTally = tally(late);
  const std::string earlyTally = tally(early);
  return only(ruleLeak(
      "tries",
      Inflection::inflected(
          "You keep buying after ^[%lld buy](inflect: true) of the same token ^[fail](agreeWithArgument: 1) to go through",
          {c}),
      Inflection::inflected(
          "^[%lld trade](inflect: true) opened after %lld or more buys that didn't go through: %@. ^[%lld other trade](inflect: true): %@.",
          {countOf(late), c, lateTally, countOf(early), earlyTally}),
      sumRealized(late),
      Advice{
          Inflection::inflected(
              "Try limit: if ^[%lld buy](inflect: true) of a token ^[don't](agreeWithArgument: 1) fill, stop and don't try again.",
              {c}),
          L10n("Trades after that many attempts: %@. Other trades: %@.", {lateTally, earlyTally}),
          Inflection::inflected("No buys after ^[%lld buy](inflect: true) of the same token that didn't go through.",
                                {c})},
      RuleSpec{RuleSpec::TryLimit{c}}, context));
}

}  // namespace qx::Checks
