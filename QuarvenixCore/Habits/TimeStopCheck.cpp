// The time stop check: does holding past the time that most winners need cost money?

#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/Stats.h"
#include "Habits/Checks.h"
#include "RuleBooks/ReplayResults.h"
#include "Rules/RuleChecker.h"

namespace qx::Checks {
namespace {

// Applied to wins and losses separately, so four of either are enough to stop the check before any
// median is taken.
constexpr std::int64_t kMinEach = 5;

// Trips without a close time are skipped, so the list can be shorter than `trips`, which the count
// guards in `timeStop` don't see.
std::vector<double> holdsOf(const TripRefs& trips) {
  std::vector<double> holds;
  for (const RoundTrip& trip : trips)
    if (trip.closedAt) holds.push_back(*trip.closedAt - trip.openedAt);
  return holds;
}

// The sign of `delta` picks the wording. A loss is negated before formatting, so a delta of −12 is
// shown as the amount 12 with the word "less".
std::string replaySentence(std::int64_t n, const std::string& limit, double delta) {
  if (HalfCent::atLeast(delta)) return L10n("If you sell all %lld after %@, the replay gives about %@ more.", {n, limit, Fmt::usd(delta)});
  if (HalfCent::atMostMinus(delta)) return L10n("If you sell all %lld after %@, the replay gives %@ less.", {n, limit, Fmt::usd(-delta)});
  return L10n("If you sell all %lld after %@, the replay gives about the same result.", {n, limit});
}

}  // namespace

// Takes a limit from the winners' 80% hold, collects the trades that break it and returns at most
// one insight: a strength when there is no leak but losers are cut early, a note when price paths
// exist and the replay shows no gain, otherwise a leak with a rule.
std::vector<Insight> timeStop(const Context& context) {
  // A shortfall is logged as needed count, actual count and unit. Losses are looked at only once
  // wins suffice, so one run logs at most one of the two.
  if (static_cast<std::int64_t>(context.wins.size()) < kMinEach) {
    context.log->record(kMinEach, static_cast<std::int64_t>(context.wins.size()), Examined::Unit::wins);
    return {};
  }
  if (static_cast<std::int64_t>(context.losses.size()) < kMinEach) {
    context.log->record(kMinEach, static_cast<std::int64_t>(context.losses.size()), Examined::Unit::losses);
    return {};
  }
  const std::vector<double> winHolds = holdsOf(context.wins);
  const std::vector<double> lossHolds = holdsOf(context.losses);
  const auto winMedian = Stats::quantileOne(winHolds, 0.5);
  const auto lossMedian = Stats::quantileOne(lossHolds, 0.5);
  const auto p80 = Stats::quantileOne(winHolds, 0.8);
  // Both count guards can pass and a quantile still be absent, since the holds cover closed trips
  // only; the values are dereferenced from here on.
  if (!winMedian || !lossMedian || !p80) return {};

  // The rounded limit, not the raw quantile, goes into the rule, and so into the violators, the
  // replay and every text, which keeps them all on the same time.
  const double limit = Fmt::niceDuration(*p80);
  const RuleSpec spec{RuleSpec::TimeStop{limit}};
  const TripRefs longer = context.violators(spec);
  const auto n = static_cast<std::int64_t>(longer.size());
  const double total = sumRealized(longer);

  // All three must hold: three or more trades past the limit, a negative sum for them, and losers
  // held longer than winners by median.
  if (!(n >= 3 && total < 0 && *lossMedian > *winMedian)) {
    // Not a leak; maybe the opposite habit, cutting losers quickly.
    if (*winMedian > 1.5 * *lossMedian && *winMedian - *lossMedian >= 60) {
      // Medians of 300 for winners and 180 for losers get here (300 > 270, gap 120); 50 against 20
      // passes the ratio but misses the gap of 60.
      Insight strength;
      strength.id = "cutlosers";
      strength.kind = Insight::Kind::strength;
      strength.title = L10n("You cut losers quickly");
      strength.detail = L10n("You hold losers for a %@ median vs. %@ for winners, so you let winners run longer.",
                             {Fmt::duration(*lossMedian), Fmt::duration(*winMedian)});
      return only(std::move(strength));
    }
    return {};
  }

  const std::string limitText = Fmt::duration(limit);
  // The replay by rows where the context has it, so that no trip's id is written to read it.
  const std::optional<RowReplay> rows = context.replayRows(spec);
  std::optional<Replay> replay = rows ? std::nullopt : context.replay(spec);
  // With neither form of replay, the delta stays 0.
  const double delta = rows ? context.delta(*rows) : replay ? context.delta(*replay) : 0;

  const std::string longerTally = tally(longer);
  std::string detail = L10n(
      "You hold winners for a %@ median vs. %@ for losers, closing 80% of winners within %@. The %lld trades held "
      "longer: %@.",
      {Fmt::duration(*winMedian), Fmt::duration(*lossMedian), limitText, n, longerTally});

  TripRefs withPath;
  for (const RoundTrip& trip : longer)
    if (trip.path) withPath.push_back(trip);
  // When none of the longer trades has a path, this block is skipped along with its note, so the
  // result is a leak whatever the delta.
  if (!withPath.empty()) {
    const ReplayedTrips replayed(context, rows ? &*rows : nullptr, replay ? &*replay : nullptr, withPath);
    // Counts trades whose replayed result is below the realized one; a trade without a replayed
    // result isn't counted.
    std::int64_t lower = 0;
    for (const RoundTrip& trip : withPath) {
      const std::optional<double> outcome = replayed.result(trip);
      if (outcome && *outcome < trip.realizedPnL()) ++lower;
    }
    std::vector<std::string> lines;
    if (withPath.size() == longer.size()) {
      lines.push_back(L10n("The replay uses the price history of each trade."));
      lines.push_back(replaySentence(n, limitText, delta));
      if (lower > 0) lines.push_back(L10n("In %lld of them, price was lower %@ later than where you sold.", {lower, limitText}));
    } else {
      // With 7 longer trades of which 5 have paths, the text says 5 have price history and the
      // other 2 don't.
      const auto paths = static_cast<std::int64_t>(withPath.size());
      lines.push_back(replaySentence(n, limitText, delta));
      lines.push_back(Inflection::inflected("%lld of them ^[have](agreeWithArgument: 1) price history.", {paths}));
      if (lower > 0) lines.push_back(L10n("In %lld of those, price was lower %@ later than where you sold.", {lower, limitText}));
      lines.push_back(Inflection::inflected(
          "The other %lld ^[have](agreeWithArgument: 1) no price history, so the replay draws a straight line from entry to exit.",
          {n - paths}));
    }
    // Order matters: "of them" and "of those" refer back to the sentence before.
    for (const std::string& line : lines) detail += " " + line;

    if (!HalfCent::atLeast(delta)) {
      // The finding stands, but the replay shows no gain worth a rule.
      Insight note;
      // Shares its id with the leak below but carries no spec or advice, and `habitsAsking` passes
      // over such candidates.
      note.id = "timestop";
      note.kind = Insight::Kind::note;
      note.title = L10n("Trades held longer than %@ are net negative", {limitText});
      note.detail = detail;
      note.impactUSD = total;
      return only(std::move(note));
    }
  }

  Insight leak;
  leak.id = "timestop";
  leak.kind = Insight::Kind::leak;
  leak.title = L10n("You hold trades longer than %@", {limitText});
  leak.detail = detail;
  // The realized sum of the longer trades, not the replay's delta.
  leak.impactUSD = total;
  leak.advice = Advice{
      L10n("Time stop: exit each position %@ after entry, profit or loss.", {limitText}),
      L10n("Trades held over %@: %@. Losers held longer didn't recover.", {limitText, longerTally}),
      L10n("Fewer than 1 in 20 trades held past %@, and an average loss below %@ (your average right now).",
           {limitText, Fmt::usd(std::fabs(context.s.avgLoss.value_or(0)))}),
  };
  // `replay` is moved from here, so it must come after the last read of it through
  // `ReplayedTrips`.
  leak.replay = context.findingReplay(rows ? &*rows : nullptr, std::move(replay));
  leak.spec = spec;
  return only(std::move(leak));
}

}  // namespace qx::Checks
