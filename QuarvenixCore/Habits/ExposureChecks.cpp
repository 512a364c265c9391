// How much the trader puts at risk per trade: trading a token again after losing on it
// repeatedly in a day, fees that eat the profit, oversized positions and sizing up after a
// loss, and averaging down into a falling position.

#include <algorithm>
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/Stats.h"
#include "Habits/Checks.h"
#include "Habits/Ordinal.h"
#include "Rules/RuleChecker.h"

namespace qx::Checks {
namespace {

// An empty list gives 0, which would read like a real median, so fees rules out empty lists before
// it calls this.
double medianOf(std::vector<double> values) { return Stats::quantileOne(values, 0.5).value_or(0); }

}  // namespace

// Tries a stop after two and after three losses on a token in a day and builds the finding around
// the limit whose flagged trades lost more. A limit qualifies only with at least three flagged
// trades and a negative total.
std::vector<Insight> tokenLimit(const Context& context) {
  if (!enough(context, 10, context.scored.size(), Examined::Unit::trades)) return {};
  static constexpr std::int64_t kLimits[] = {2, 3};
  std::vector<RuleSpec::Hits> grid = RuleChecker::tokenLimitHits(kLimits, context.scored, context.calendar);
  // Both limits are worked out in one call and handed to the context under the same specs the loop
  // below asks violators for, so the two places must go on building equal specs.
  for (std::size_t k = 0; k < grid.size(); ++k) context.keepHits(RuleSpec{RuleSpec::TokenLimit{kLimits[k]}}, std::move(grid[k]));
  std::optional<std::int64_t> chosen;
  TripRefs flagged;
  for (const std::int64_t losses : kLimits) {
    TripRefs found = context.violators(RuleSpec{RuleSpec::TokenLimit{losses}});
    // With totals of -300 after two losses and -320 after three, three is chosen; at -300 for
    // both, two stays. The lower limit can show the smaller loss when the extra trades it flags
    // made money.
    if (found.size() < 3 || !(sumRealized(found) < 0)) continue;
    // The higher limit only when it flags a strictly larger loss.
    if (!chosen || sumRealized(flagged) > sumRealized(found)) {
      chosen = losses;
      flagged = std::move(found);
    }
  }
  if (!chosen) return {};

  // The token-day group that lost most; the first such group on equal totals.
  const std::vector<TokenDay> days =
      byTokenDay(flagged, context.calendar);
  // A chosen limit has at least three flagged trips, so there is a group to start from.
  const TokenDay* worst = &days.front();
  for (const TokenDay& day : days)
    if (sumRealized(day.trips) < sumRealized(worst->trips)) worst = &day;
  const RoundTrip& first = worst->trips.front();
  const std::int64_t n = *chosen;
  const std::string nth = ordinal(n);
  const RuleSpec spec{RuleSpec::TokenLimit{n}};
  const std::string flaggedTally = tally(flagged);
  return only(ruleLeak(
      "tokenlimit",
      Inflection::inflected("You re-enter a token after ^[%lld loss](inflect: true) on it in one day", {n}),
      Inflection::inflected(
          "You opened ^[%lld trade](inflect: true) after ^[%lld loss](inflect: true) on the same token in a day: %@. Worst day: %@ on %@, with "
          "^[%lld more trade](inflect: true) for %@.",
          {countOf(flagged), n, flaggedTally, first.symbol, Fmt::day(first.openedAt, context.calendar),
           countOf(worst->trips), Fmt::usd(sumRealized(worst->trips))}),
      sumRealized(flagged),
      Advice{
          Inflection::inflected(
              "Token limit: after ^[%lld loss](inflect: true) on a token in one day, don't trade it again until tomorrow.",
              {n}),
          L10n("Trades after the %@ loss: %@.", {nth, flaggedTally}),
          L10n("No trades on a token after its %@ loss of the day.", {nth})},
      spec, context));
}

// Reports fees that take a quarter or more of the profit before fees, then derives a fee cap from
// the typical winner. The share decides whether there is a finding; the trades over the cap only
// decide its cost.
std::vector<Insight> fees(const Context& context) {
  if (!enough(context, 5, context.scored.size(), Examined::Unit::trades)) return {};
  const double paid = context.s.closedFees;
  // The closed profit is net of fees, so adding them back gives the gross. Fees of 40 on a net 60
  // give a gross of 100 and a share of 40%, which is reported; 20 on a net 80 give 20%, which is
  // not. A gross of zero or less is turned away before the division.
  const double gross = context.s.closedPnL + paid;
  if (!(paid >= 1) || !(gross > 0)) return {};
  const double share = paid / gross;
  if (!(share >= 0.25) || context.wins.empty()) return {};

  std::vector<double> winsBeforeFees;
  for (const RoundTrip& trip : context.wins) winsBeforeFees.push_back(trip.realizedPnL() + trip.feeUSD);
  const double medianWin = medianOf(winsBeforeFees);
  std::vector<double> tradeFees;
  std::vector<double> feeShares;
  for (const RoundTrip& trip : context.scored) {
    tradeFees.push_back(trip.feeUSD);
    // The tiny floor keeps a trade with nothing invested from dividing by zero.
    feeShares.push_back(trip.feeUSD / std::max(trip.invested, 1e-9));
  }
  const double medianFee = medianOf(tradeFees);
  const double feeShare = medianOf(feeShares);

  // Half of the median win before fees, rounded: a typical win of 48 gives 24 before rounding. The
  // advice text states this 50%, so the two must change together.
  const double cap = Fmt::niceUSD(0.5 * medianWin);
  const RuleSpec spec{RuleSpec::FeeCap{cap}};
  const TripRefs flagged = context.violators(spec);
  std::string detail = L10n(
      "Network fees on these trades totaled %@ (%@ before fees). A typical round trip costs %@ in fees (%@ of position "
      "size), vs. a %@ typical win before fees.",
      {Fmt::usd(paid), Fmt::usd(gross), Fmt::usd(medianFee), Fmt::pct(feeShare), Fmt::usd(medianWin)});
  if (!flagged.empty()) {
    detail += " " + Inflection::inflected("^[%lld trade](inflect: true) had fees over %@: %@.",
                                          {countOf(flagged), Fmt::usd(cap), tally(flagged)});
  }
  Insight insight = ruleLeak(
      "fees", L10n("Your fees exceed %@ per trade", {Fmt::usd(cap)}), std::move(detail),
      std::min(0.0, sumRealized(flagged)),
      Advice{L10n("Fee cap: don't enter a trade if round-trip fees exceed %@ (50% of your typical win).", {Fmt::usd(cap)}),
             L10n("Fees eat %@ of every position, so every trade starts in the red.", {Fmt::pct(feeShare)}),
             L10n("Fees under 25% of gross profit (right now: %@).", {Fmt::pct(share)})},
      spec, context);
  // A cap no trade exceeds still names the habit, but has no cost to show or replay.
  if (flagged.empty()) {
    insight.impactUSD.reset();
    insight.replay.reset();
  }
  return only(std::move(insight));
}

// Runs up to three tests on the same sizes: large positions that lose, larger positions soon after
// a loss, and a steady size. The first can appear beside either of the others, but the last two
// exclude each other.
std::vector<Insight> sizing(const Context& context) {
  if (!enough(context, 12, context.scored.size(), Examined::Unit::trades)) return {};
  if (!context.s.medianSize) return {};
  const double medianSize = *context.s.medianSize;
  std::vector<Insight> found;

  std::vector<double> sizes;
  for (const RoundTrip& trip : context.scored) sizes.push_back(trip.invested);
  const double p75 = Stats::quantileOne(sizes, 0.75).value_or(0);
  // The cap is the 75th percentile of the sizes, rounded for display. The spec carries both the
  // raw percentile and the rounded cap.
  const double cap = Fmt::niceUSD(p75);
  const RuleSpec capSpec{RuleSpec::SizeCap{p75, cap}};
  const TripRefs oversized = context.violators(capSpec);
  TripRefs others;
  // The small margin keeps a size that equals the cap apart from rounding among the others: a cap
  // of 100 admits sizes up to 100.01.
  for (const RoundTrip& trip : context.scored)
    if (trip.invested <= 1.0001 * cap) others.push_back(trip);
  // Both halves are needed, since the advice says the trader profits only at the usual sizes.
  // Losing large trades beside losing small ones would not support that.
  if (oversized.size() >= 3 && sumRealized(oversized) < 0 && sumRealized(others) > 0) {
    const std::string amount = Fmt::usd(cap);
    found.push_back(ruleLeak(
        "bigsize", L10n("You open positions larger than %@", {amount}),
        Inflection::inflected("The ^[%lld trade](inflect: true) above %@: %@. The other trades: %@.",
                              {countOf(oversized), amount, tally(oversized), tally(others)}),
        sumRealized(oversized),
        Advice{L10n("Size cap: cap each position at %@ until 20 larger trades are profitable.", {amount}),
               L10n("You're only profitable at your usual position sizes."), L10n("No position above %@.", {amount})},
        capSpec, context));
  }

  const double usual = Fmt::niceUSD(medianSize);
  // The trigger is 1.5 times the raw median, while the size advised is the rounded median: a
  // median of 80 flags from 120 and advises about 80.
  const RuleSpec tiltSpec{RuleSpec::SizeAfterLoss{1.5 * medianSize, usual, context.window}};
  const TripRefs after = context.violators(tiltSpec);
  if (after.size() >= 2) {
    const std::string window = Fmt::duration(context.window);
    const std::string title = L10n("You size up right after a loss");
    const std::string afterTally = tally(after);
    const std::string detail = Inflection::inflected(
        "^[%lld trade](inflect: true) in the %@ after a losing exit ^[were](agreeWithArgument: 1) 1.5× your median size or larger: %@.",
        {countOf(after), window, afterTally});
    // Only a losing total makes this a leak with a rule. Otherwise the same title and detail go
    // out as a note with no impact, advice or spec.
    if (sumRealized(after) < 0) {
      found.push_back(ruleLeak("tilt", title, detail, sumRealized(after),
                               Advice{L10n("Size after a loss: cap the next position at %@ after a loss.", {Fmt::usd(usual)}),
                                      L10n("Larger trades after a loss: %@.", {afterTally}),
                                      L10n("No sizing above %@ in the %@ after a loss.", {Fmt::usd(usual), window})},
                               tiltSpec, context));
    } else {
      Insight note;
      note.id = "tilt";
      note.kind = Insight::Kind::note;
      note.title = title;
      note.detail = detail;
      found.push_back(std::move(note));
    }
    // Returning here keeps the strength below from praising an unchanged size after losses when
    // larger ones were just found.
    return found;
  }

  // A steady size: the spread of the sizes under 15 % of their mean.
  double mean = 0;
  for (const double size : sizes) mean += size;
  mean /= static_cast<double>(sizes.size());
  double variance = 0;
  for (const double size : sizes) variance += (size - mean) * (size - mean);
  // The deviation divides by the full count. Sizes of 90, 100 and 110 have a mean of 100 and a
  // deviation of about 8.2, a ratio of 0.08 that passes as steady. A mean of zero is ruled out
  // before the division.
  const double deviation = std::sqrt(variance / static_cast<double>(sizes.size()));
  if (mean > 0 && deviation / mean < 0.15) {
    const auto [smallest, largest] = std::minmax_element(sizes.begin(), sizes.end());
    Insight strength;
    strength.id = "steadysize";
    strength.kind = Insight::Kind::strength;
    strength.title = L10n("You keep the same position size after losses");
    strength.detail = L10n(
        "Your position sizes range from %@ to %@ (median %@), which caps the damage on any single loss.",
        {Fmt::usd(*smallest), Fmt::usd(*largest), Fmt::usd(medianSize)});
    found.push_back(std::move(strength));
  }
  return found;
}

// Tests four depths of averaging down and keeps the one whose replay saves the most. The cost
// shown is that saving, not the flagged trades' realized total, because the rule drops the later
// adds and not the whole trade.
std::vector<Insight> addToLoser(const Context& context) {
  if (!enough(context, 10, context.scored.size(), Examined::Unit::trades)) return {};
  struct Choice {
    double drop = 0;
    TripRefs flagged;
    Replay replay;
    double saved = 0;
  };
  std::optional<Choice> choice;
  // The order from large to small matters, as an equal saving does not replace an earlier choice.
  // Savings of 40, 40, 55 and 50 select the third drop, 10%.
  for (const double drop : {0.3, 0.2, 0.1, 0.05}) {
    const RuleSpec spec{RuleSpec::AddToLoser{drop}};
    TripRefs flagged = context.violators(spec);
    if (flagged.size() < 4) continue;
    std::optional<Replay> replay = context.replay(spec);
    // A missing replay counts as a saving of 0 and is skipped by the next test, so the replay is
    // sure to hold a value when it is moved into the choice.
    const double saved = replay ? context.delta(*replay) : 0;
    // Only a drop whose replay keeps money; the larger drop on equal savings.
    if (!(saved > 0) || (choice && !(saved > choice->saved))) continue;
    choice = Choice{drop, std::move(flagged), std::move(*replay), saved};
  }
  if (!choice) return {};

  const TripRefs others = othersThan(context.scored, choice->flagged);
  const std::string drop = Fmt::pct(choice->drop);
  const std::string flaggedTally = tally(choice->flagged);
  Insight insight;
  insight.id = "adddown";
  insight.kind = Insight::Kind::leak;
  insight.title = L10n("You add to a position when price is down");
  insight.detail = Inflection::inflected(
      "In ^[%lld trade](inflect: true), you averaged down when price was %@ or more below your average entry: %@. Your other trades: "
      "%@. Without those adds, the replay gives %@ back.",
      {countOf(choice->flagged), drop, flaggedTally, tally(others), Fmt::usd(choice->saved)});
  insight.impactUSD = -choice->saved;
  insight.advice = Advice{L10n("Add limit: don't add to a position when price is %@ or more below your average entry.", {drop}),
                          L10n("Trades where you averaged down: %@.", {flaggedTally}),
                          L10n("No adding to a position %@ or more below your average entry.", {drop})};
  // This moves the replay out of the choice, so nothing may read it afterwards; the drop and the
  // saving are still valid.
  insight.replay = context.findingReplay(nullptr, std::move(choice->replay));
  insight.spec = RuleSpec{RuleSpec::AddToLoser{choice->drop}};
  return only(std::move(insight));
}

}  // namespace qx::Checks
