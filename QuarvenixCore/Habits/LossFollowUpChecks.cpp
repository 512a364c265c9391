// What the trader does right after a losing trade: trading again at once ("cooldown"), and
// buying back into the token that just lost ("rebuy").

#include <algorithm>
#include <set>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Habits/Checks.h"
#include "Rules/RuleChecker.h"

namespace qx::Checks {
namespace {

// The first gate counts all scored trades; the second applies to the flagged and the other trades
// separately, so passing the first doesn't ensure the second.
constexpr std::int64_t kMinScored = 10;
constexpr std::size_t kMinGroup = 4;

// Zero for an empty group, which would otherwise divide zero by zero.
double meanOf(TripView trips) {
  return trips.empty() ? 0 : sumRealized(trips) / static_cast<double>(trips.size());
}

// Writes to the log only when it fails, with the count needed and the count found. Both checks
// call it first, so a record is trading too few trades, not a habit looked for and absent.
bool enoughScored(const Context& context) {
  const auto n = static_cast<std::int64_t>(context.scored.size());
  if (n >= kMinScored) return true;
  context.log->record(kMinScored, n, Examined::Unit::trades);
  return false;
}

}  // namespace

std::vector<Insight> cooldown(const Context& context) {
  if (!enoughScored(context)) return {};
  const double window = context.window;
  const RuleSpec spec{RuleSpec::Cooldown{window}};
  const TripRefs flagged = context.violators(spec);
  // The flagged side is complete here; the loop below fills the other side. A trade joins the
  // others only when no loss is found within the window, so one that has such a loss but isn't
  // among the violators would be in neither group.
  SplitSums sums{flagged.size(), sumRealized(flagged), 0, 0};
  for (const RoundTrip& trip : context.scored) {
    if (context.lossIndex.lastLoss(trip, window)) continue;
    ++sums.others;
    sums.othersTotal += trip.realizedPnL();
  }
  if (!flaggedLose(sums, kMinGroup, kMinGroup)) return {};

  // Compares the token only with the one loss that `lastLoss` returns. The null test stays because
  // the flagged trades come from `violators`, a separate lookup.
  std::int64_t sameToken = 0;
  for (const RoundTrip& trip : flagged) {
    const RoundTrip* loss = context.lossIndex.lastLoss(trip, window);
    if (loss && loss->asset == trip.asset) ++sameToken;
  }

  const std::string duration = Fmt::duration(window);
  const double total = sumRealized(flagged);
  const std::string flaggedMean = Fmt::usd(meanRealized(flagged));
  // Divides by the count gathered above, not by scored minus flagged: 6 others totalling $90 give
  // $15 per trade.
  const std::string othersMean = Fmt::usd(sums.others == 0 ? 0 : sums.othersTotal / static_cast<double>(sums.others));
  Insight insight;
  insight.id = "cooldown";
  insight.kind = Insight::Kind::leak;
  insight.title = L10n("You trade again right after a loss");
  insight.detail = Inflection::inflected(
      "You opened ^[%lld trade](inflect: true) within %@ of closing a loss: %@ (%@ per trade, vs. %@ per trade elsewhere). %lld ^[were](agreeWithArgument: 6) "
      "on the same token.",
      {static_cast<std::int64_t>(flagged.size()), duration, tally(flagged), flaggedMean, othersMean, sameToken});
  insight.impactUSD = total;
  insight.advice = Advice{
      L10n("Cooldown: after a losing exit, wait %@ before buying again.", {duration}),
      L10n("Average trade in the %@ after a loss: %@. All other trades: %@.", {duration, flaggedMean, othersMean}),
      L10n("No buys in the %@ after a losing exit, and expectancy above %@ per trade (your value right now).",
           {duration, Fmt::usd(context.s.expectancy.value_or(0))}),
  };
  insight.replay = context.findingReplay(spec);
  insight.spec = spec;
  return only(std::move(insight));
}

std::vector<Insight> rebuy(const Context& context) {
  if (!enoughScored(context)) return {};
  // A window of 14400 merges with the fixed wait, leaving three waits to try instead of four.
  // `windows`, `grid` and `splits` all follow this order, so one index means the same wait in
  // each.
  const std::set<double> waits = {context.window, 14400, 86400, 259200};  // ascending, without repeats

  // Every wait's trades from one gathering of the tokens' losses.
  const std::vector<double> windows(waits.begin(), waits.end());
  std::vector<RuleSpec::Hits> grid = RuleChecker::tokenWaitHits(windows, context.scored);
  // Runs before the `splitSums` calls below, which ask the context about the same rules. Each
  // entry of `grid` is moved away here and must not be read afterwards.
  for (std::size_t k = 0; k < grid.size(); ++k) context.keepHits(RuleSpec{RuleSpec::TokenWait{windows[k]}}, std::move(grid[k]));
  std::vector<SplitSums> splits;
  for (double wait : waits) splits.push_back(context.splitSums(RuleSpec{RuleSpec::TokenWait{wait}}));
  // On equal totals the shorter wait, tried first, stays.
  const std::optional<std::size_t> chosen = costliest(splits, kMinGroup, kMinGroup);
  if (!chosen) return {};
  // `chosen` is a position in `splits`, which is also the position in `waits`. A set has no
  // indexing, so the iterator is stepped forward to it.
  const double wait = *std::next(waits.begin(), static_cast<std::ptrdiff_t>(*chosen));
  // The sums were enough to choose a wait; the trades themselves are fetched only for the winner,
  // for its tally and averages.
  const Flagged choice = context.split(RuleSpec{RuleSpec::TokenWait{wait}});

  const RuleSpec spec{RuleSpec::TokenWait{wait}};
  const std::string duration = Fmt::duration(wait);
  const std::string flaggedTally = tally(choice.flagged);
  Insight insight;
  insight.id = "rebuy";
  insight.kind = Insight::Kind::leak;
  insight.title = L10n("You buy back into a token after losing on it");
  insight.detail = Inflection::inflected(
      "^[%lld time](inflect: true), you re-entered a token in the %@ after losing on it: %@, %@ per trade. Your other trades: %@ per "
      "trade.",
      {static_cast<std::int64_t>(choice.flagged.size()), duration, flaggedTally,
       Fmt::usd(meanOf(choice.flagged)), Fmt::usd(meanOf(choice.others))});
  insight.impactUSD = sumRealized(choice.flagged);
  insight.advice = Advice{
      L10n("Token wait: after losing on a token, wait %@ before buying it again.", {duration}),
      L10n("Trades on a token within %@ of losing on it: %@.", {duration, flaggedTally}),
      L10n("No re-buying a token in the %@ after losing on it.", {duration}),
  };
  insight.replay = context.findingReplay(spec);
  insight.spec = spec;
  return only(std::move(insight));
}

}  // namespace qx::Checks
