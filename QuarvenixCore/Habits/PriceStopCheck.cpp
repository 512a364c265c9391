// The price stop check: do a few deep losses make up most of the total loss?

#include <cmath>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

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

// Counts only losses with a known cost, as the others have no depth to take a median of.
constexpr std::int64_t kMinDepths = 5;

// A fraction of the cost of what was sold: a loss of $30 on $120 is -0.25. Without a cost it gives
// 0, which would look like a breakeven trade, so the callers below test the cost first.
double returnOf(const RoundTrip& trip) { return trip.costOfSold > 0 ? trip.realizedPnL() / trip.costOfSold : 0; }

/// A count with the locale's grouping separators ("1,234").
std::string groupedCount(std::int64_t count) {
  // ICU reports failure through `status` rather than by throwing; the digits without separators
  // then stand in.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(Fmt::currentLocale().c_str());
  const icu::UnicodeString text =
      icu::number::NumberFormatter::withLocale(locale).formatInt(count, status).toString(status);
  if (U_FAILURE(status)) return std::to_string(count);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

// Derives a stop from the trader's own median loss, checks that the losses past it carry enough of
// the total, then replays the trades with that stop. If the replay stops trades but gains nothing,
// the result is a note; otherwise it is a leak with a proposed rule.
std::vector<Insight> priceStop(const Context& context) {
  std::vector<double> depths;
  for (const RoundTrip& trip : context.losses)
    if (trip.costOfSold > 0) depths.push_back(std::fabs(returnOf(trip)));
  if (static_cast<std::int64_t>(depths.size()) < kMinDepths) {
    context.log->record(kMinDepths, static_cast<std::int64_t>(depths.size()), Examined::Unit::losses);
    return {};
  }
  // Dereferenced without a check because at least five depths are present by now.
  const double median = *Stats::quantileOne(depths, 0.5);
  const double grossLoss = context.s.grossLoss;
  if (!(grossLoss < 0)) return {};

  // One and a half times the median, but at least 2%, before `nicePct`: a median of 0.20 gives
  // 0.30, and one of 0.01 gives 0.015, raised to 0.02.
  const double stop = Fmt::nicePct(std::max(0.02, 1.5 * median));
  // The comparison is strict, so with a stop of 0.30 a return of -0.35 is deep and one of exactly
  // -0.30 is not.
  TripRefs deep;
  for (const RoundTrip& trip : context.losses)
    if (trip.costOfSold > 0 && returnOf(trip) < -stop) deep.push_back(trip);
  const auto k = static_cast<std::int64_t>(deep.size());
  const double deepTotal = sumRealized(deep);
  // Both totals are negative, so the share is positive: -$700 of -$2,000 is 0.35 and just passes.
  // The minimum of three also ensures that `deep.front()` exists below.
  const double share = deepTotal / grossLoss;
  if (!(k >= 3 && share >= 0.35)) return {};

  const RoundTrip* largest = &deep.front();
  for (const RoundTrip& trip : deep)
    if (trip.realizedPnL() < largest->realizedPnL()) largest = &trip;

  const std::string stopText = "−" + Fmt::pct(stop);
  std::string detail = Inflection::inflected(
      "^[%lld loss](inflect: true) below %@ cost %@, %@ of all your losses. Largest: %@ on %@, %@ (%@).",
      {k, stopText, Fmt::usd(-deepTotal), Fmt::pct(share), largest->symbol,
       Fmt::day(largest->openedAt, context.calendar), Fmt::pct(returnOf(*largest), true),
       Fmt::usd(largest->realizedPnL())});
  const auto add = [&detail](const std::string& sentence) { detail += " " + sentence; };

  const RuleSpec spec{RuleSpec::PriceStop{stop}};
  // The replay by rows where the context has it, so that no trip's id is written to read it.
  const std::optional<RowReplay> rows = context.replayRows(spec);
  // Run only when the context has no rows for the rule. At most one of the two forms is present
  // from here on, and with neither the delta is 0.
  std::optional<Replay> replay = rows ? std::nullopt : context.replay(spec);
  const double delta = rows ? context.delta(*rows) : replay ? context.delta(*replay) : 0;
  const ReplayedTrips replayed(context, rows ? &*rows : nullptr, replay ? &*replay : nullptr, context.scored);

  // `stopped` takes the trades to which the replay gave an `ExitAt`. `noPath` counts those it
  // affected without a price path, and the wording below changes when there are some.
  TripRefs stopped;
  std::int64_t noPath = 0;
  for (const RoundTrip& trip : context.scored) {
    const Replay::Effect* effect = replayed.effect(trip);
    if (effect && std::holds_alternative<Replay::ExitAt>(*effect)) stopped.push_back(trip);
    if (effect && !trip.path) ++noPath;
  }

  if (stopped.empty()) {
    add(L10n("With a stop at %@, the replay adds about %@ at most. On-chain history only shows entries and exits, so "
             "the replay can't see trades that dipped below %@ before recovering.",
             {stopText, Fmt::usd(delta), stopText}));
  } else {
    // Counts all scored trades with a path, winners included, because the sentence gives the
    // stopped trades as a part of them.
    std::int64_t withPath = 0;
    for (const RoundTrip& trip : context.scored)
      if (trip.path) ++withPath;
    std::int64_t back = 0;
    std::int64_t won = 0;
    for (const RoundTrip& trip : stopped) {
      // Present for every stopped trade: the replay changed it.
      const std::optional<double> outcome = replayed.result(trip);
      // A replayed result below the real one means the trader sold higher than the stop would
      // have. With a stopped result of -$30, a real -$10 counts as back, a real $20 counts as back
      // and as won, and a real -$50 counts as neither.
      if (!outcome || !(*outcome < trip.realizedPnL())) continue;
      ++back;
      if (trip.realizedPnL() > 0) ++won;
    }
    const std::string winners = won > 0 ? L10n(" %lld of those closed as winners.", {won}) : std::string();
    const std::string backSentence =
        Inflection::inflected("When you sold, %lld of them ^[were](agreeWithArgument: 1) back above %@.",
                              {back, stopText}) +
        winners;
    add(Inflection::inflected("Of ^[%lld trade](inflect: true) with price history, %@ reached %@.",
                              {withPath, groupedCount(static_cast<std::int64_t>(stopped.size())), stopText}));

    // Without a gain from the stop there is no rule to propose, so this returns a note with no
    // advice, replay or spec. Its impact is the deep losses' total, as there is no saving to show.
    if (!HalfCent::atLeast(delta)) {
      std::string replaySentence;
      if (noPath > 0) {
        replaySentence =
            HalfCent::atMostMinus(delta)
                ? Inflection::inflected(
                      "The replay sells them at %@ and stops ^[%lld loss](inflect: true) without price history at %@: about %@ less.",
                      {stopText, noPath, stopText, Fmt::usd(-delta)})
                : Inflection::inflected(
                      "The replay sells them at %@ and stops ^[%lld loss](inflect: true) without price history at %@: about the "
                      "same result.",
                      {stopText, noPath, stopText});
      } else {
        // The delta is negative when the text says "less", so its sign is turned to print a
        // positive amount.
        replaySentence = HalfCent::atMostMinus(delta)
                             ? L10n("If you sell them at %@, the replay gives about %@ less.", {stopText, Fmt::usd(-delta)})
                             : L10n("If you sell them at %@, the replay gives about the same result.", {stopText});
      }
      add(backSentence + " " + replaySentence);
      Insight note;
      note.id = "pricestop";
      note.kind = Insight::Kind::note;
      note.title = L10n("A few big losses drive most of your total loss");
      note.detail = detail;
      note.impactUSD = deepTotal;
      return only(std::move(note));
    }

    add(back > 0 ? backSentence : L10n("When you sold, none of them made it back above %@.", {stopText}));
    // Trades without a path get their own wording, which calls their part of the gain a maximum.
    if (noPath > 0) {
      add(Inflection::inflected(
              "The replay sells those at %@ and stops ^[%lld other loss](inflect: true) without price history at %@: about %@ more.",
              {stopText, noPath, stopText, Fmt::usd(delta)}) +
          " " + Inflection::inflected("For those ^[%lld trade](inflect: true), this is the maximum.", {noPath}) + " " +
          L10n("If price drops fast, a sell can still fill below %@.", {stopText}));
    } else {
      add(L10n("If you sell all of them at %@, the replay gives about %@ more. This is an estimate; if price drops "
               "fast, a sell can fill below %@.",
               {stopText, Fmt::usd(delta), stopText}));
    }
  }

  // The average loss the rule would leave: each scored trade's replayed result, or its own.
  double lossSum = 0;
  // A result of exactly zero counts as a loss here and pulls the average toward zero: -20, -10, 0
  // and 40 give -30 over 3, or -10.
  std::int64_t lossCount = 0;
  for (const RoundTrip& trip : context.scored) {
    const double result = replayed.result(trip).value_or(trip.realizedPnL());
    if (result <= 0) {
      lossSum += result;
      ++lossCount;
    }
  }
  const double averageLoss = lossCount > 0 ? lossSum / static_cast<double>(lossCount) : 0;

  Insight leak;
  leak.id = "pricestop";
  leak.kind = Insight::Kind::leak;
  leak.title = L10n("You hold losers below %@", {stopText});
  leak.detail = detail;
  // Impact is negative for money lost, so a replay that gains $120 is stored as -$120.
  leak.impactUSD = -delta;
  // The target depth lies three points past the stop: a stop of 0.30 asks for no closed trade
  // below 33%.
  leak.advice = Advice{
      L10n("Price stop: sell right away when a position drops %@ from your entry. Don't wait for a bounce.",
           {Fmt::pct(stop)}),
      Inflection::inflected(
          "Losses below %@ are %lld of your ^[%lld loser](inflect: true), but account for %@ of your total loss.",
          {stopText, k, static_cast<std::int64_t>(context.losses.size()), Fmt::pct(share)}),
      L10n("No closed trade below −%@ unless price gapped past the stop, with an average loss near %@ (right now: %@).",
           {Fmt::pct(stop + 0.03), Fmt::usd(std::fabs(averageLoss)),
            Fmt::usd(std::fabs(context.s.avgLoss.value_or(0)))}),
  };
  // The move comes last because `replayed` was built from a pointer to this replay; don't look up
  // trades through it after this line.
  leak.replay = context.findingReplay(rows ? &*rows : nullptr, std::move(replay));
  leak.spec = spec;
  return only(std::move(leak));
}

}  // namespace qx::Checks
