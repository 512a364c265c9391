/*
 * Looks for a habit of depositing soon after a bad day or a stop, and measures whether those
 * deposits did worse in their first week than the others. `make` dates each counted deposit from
 * its latest trigger, searches for the worst window, tests it against random shuffles and stores
 * the result as a finding. `insight` and `trust` only read that finding from the capital flows, so
 * it must be built first. `depositsInWait` works apart from the finding and checks deposits
 * against a rule already adopted.
 */
#include "Capital/ReloadHabit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/Stats.h"
#include "Records/RoundTrip.h"
#include "Rules/BadDays.h"
#include "Rules/RuleChecker.h"
#include "Rules/ShuffleText.h"
#include "Rules/TripSets.h"

namespace qx {
namespace {

constexpr std::array<double, 6> kWindowHours = {6, 12, 24, 48, 72, 168};
// In seconds, 72 hours: the window that splits deposits into reloads and calm ones when the search
// finds no winner.
constexpr double kDefaultWindow = 259'200;
constexpr std::int64_t kReloadShuffles = 1'000;
// The ASCII bytes "Reload" read as one big-endian number.
constexpr std::uint64_t kShuffleSeed = 0x52656C6F6164;
// Adding the same results in another order can change the last bits of a sum; the tolerance lets
// such a tie still count as a loss at least as large.
constexpr double kReloadTolerance = 1e-9;
// This limit is looser than `kPassChance`: a chance of 0.07 still suggests a rule, but `trust`
// marks it shaky.
constexpr double kRuleChance = 0.1;
constexpr double kPassChance = 0.05;
constexpr std::size_t kFewReloads = 5;

// A deposit counts unless it is money coming back from an address the trader sent to.
bool countedDeposit(const Tranche& tranche) {
  return tranche.flow.kind == CashFlow::Kind::deposit && tranche.flow.source.kind != CashSource::Case::returned;
}

// The counted closed trips in close order.
std::vector<RoundTrip> closedInOrder(const std::vector<RoundTrip>& trips) {
  std::vector<RoundTrip> closed = TripSets::countedClosedSorted(trips);
  std::stable_sort(closed.begin(), closed.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return *a.closedAt < *b.closedAt; });
  return closed;
}

// The bad-day moments (when a day's running result first reached −loss) and the stop
// starts, ascending.
std::vector<Date> triggers(const std::vector<RoundTrip>& closed, const std::optional<double>& loss,
                           const std::vector<Date>& stopStarts, const Calendar& calendar) {
  std::vector<Date> moments;
  if (loss) {
    for (const auto& [day, moment] : TripSets::byDay(closed, calendar, -*loss)) moments.push_back(moment);
  }
  moments.insert(moments.end(), stopStarts.begin(), stopStarts.end());
  // `make` bisects this list, so the two sources have to be merged into one ascending order.
  std::stable_sort(moments.begin(), moments.end());
  return moments;
}

}  // namespace

namespace ReloadHabit {

// Both the real pairs and every shuffled round go through this one search, so the chance also
// allows for having picked the best of several windows.
std::optional<Checks::Threshold> windowSearch(const Pairs& pairs) { return Checks::bestThreshold(pairs, kWindowHours); }

void shuffle(std::vector<double>& values, SplitMix64& generator) {
  const std::size_t n = values.size();
  // The last position has nothing left to swap with and takes no draw. Writing the test as `j + 1
  // < n` also keeps an empty list from wrapping below zero.
  for (std::size_t j = 0; j + 1 < n; ++j) {
    // Multiply-and-reject, not the plain multiply-shift of `SplitMix64::index`: the published
    // chance rests on exactly this sequence of draws.
    const auto index = static_cast<std::size_t>(generator.nextBelow(n - j));
    if (index != 0) std::swap(values[j], values[j + index]);
  }
}

// Only the results move between deposits; the hours stay in place. The fixed seed makes the count
// repeatable for the same pairs in the same order. Each round shuffles what the previous one left,
// so resetting `results` in between would change the counts.
std::int64_t shuffleCount(const Pairs& pairs, double inside) {
  std::vector<double> results;
  results.reserve(pairs.size());
  for (const auto& pair : pairs) results.push_back(pair.second);
  SplitMix64 generator(kShuffleSeed);
  Pairs shuffled = pairs;
  std::int64_t count = 0;
  for (std::int64_t round = 0; round < kReloadShuffles; ++round) {
    shuffle(results, generator);
    for (std::size_t i = 0; i < shuffled.size(); ++i) shuffled[i].second = results[i];
    const auto found = windowSearch(shuffled);
    // Losses are negative, so "at least as bad" means a total at or below `inside`. A round in
    // which no window wins adds nothing.
    if (found && found->total <= inside + kReloadTolerance) ++count;
  }
  return count;
}

// The result is never 0: a count of 0 gives about 0.001. A count of 99 gives 0.0999 and still
// allows a rule, while 100 gives 0.1009 and does not.
double chanceOf(std::int64_t count) { return static_cast<double>(count + 1) / static_cast<double>(kReloadShuffles + 1); }

std::optional<RuleSpec> suggestedRule(const std::optional<Checks::Threshold>& won, const std::optional<double>& loss,
                                      const std::optional<double>& chance) {
  // The negated comparison also turns away a chance that is not a number.
  if (!won || !loss || !chance || !(*chance < kRuleChance)) return std::nullopt;
  return RuleSpec(RuleSpec::ReloadWait{won->cut * kSecondsPerHour, *loss});
}

std::optional<ReloadFinding> make(std::vector<Tranche>& tranches, const std::vector<RoundTrip>& trips,
                                  const std::vector<Date>& stopStarts, const Calendar& calendar, Date now) {
  // Indices rather than copies, so that both passes below write their marks into the caller's
  // tranches.
  std::vector<std::size_t> deposits;
  for (std::size_t i = 0; i < tranches.size(); ++i)
    if (countedDeposit(tranches[i])) deposits.push_back(i);
  if (deposits.empty()) return std::nullopt;

  std::vector<RoundTrip> closed = closedInOrder(trips);
  // Trips closed after `now` go before the typical bad day is worked out, so they shape neither
  // the loss nor the moments.
  std::erase_if(closed, [now](const RoundTrip& trip) { return *trip.closedAt > now; });
  const std::optional<double> loss = typicalBadDay(closed, calendar);
  const std::vector<Date> moments = triggers(closed, loss, stopStarts, calendar);

  Pairs pairs;
  for (std::size_t index : deposits) {
    Tranche& tranche = tranches[index];
    // Finds the first moment after the deposit; the one before it is the latest trigger at or
    // before the deposit. With triggers at 100 and 500, a deposit at 450 gets 350 seconds, and one
    // at 500 gets 0.
    const auto after = std::upper_bound(moments.begin(), moments.end(), tranche.flow.time);
    tranche.sinceTrigger = after == moments.begin() ? std::nullopt
                                                    : std::optional<double>(tranche.flow.time - *std::prev(after));
    // A deposit without a first-week result cannot inform the search, yet it is still sorted into
    // reloads or calm below. One without a trigger gets infinite hours, which puts it outside
    // every window. The result is in USD: 200 deposited at a week of -0.1 gives -20.
    if (tranche.week) {
      const double hours =
          tranche.sinceTrigger ? *tranche.sinceTrigger / kSecondsPerHour : std::numeric_limits<double>::infinity();
      pairs.emplace_back(hours, tranche.flow.usd * *tranche.week);
    }
  }

  ReloadFinding finding;
  const auto won = windowSearch(pairs);
  finding.window = won ? won->cut * kSecondsPerHour : kDefaultWindow;
  // Without a winner `weekLoss` and `chance` stay empty, so no rule is suggested and both
  // `insight` and `trust` return nothing.
  if (won) {
    finding.weekLoss = won->total;
    finding.chance = chanceOf(shuffleCount(pairs, won->total));
  }
  // A second pass is needed because the window is known only now. The comparison is strict, so a
  // deposit exactly one window after its trigger is calm, as in `depositsInWait`. The mark is set
  // before the tranche joins its list so that the entry there carries it.
  for (std::size_t index : deposits) {
    Tranche& tranche = tranches[index];
    tranche.isReload = tranche.sinceTrigger && *tranche.sinceTrigger < finding.window;
    (tranche.isReload ? finding.reloads : finding.calm).push_back(tranche);
  }
  finding.loss = loss;
  finding.spec = suggestedRule(won, loss, finding.chance);
  return finding;
}

std::optional<Insight> insight(const CapitalFlows& flows) {
  const auto& reload = flows.reload;
  if (!reload || !reload->spec || !reload->weekLoss) return std::nullopt;
  const std::string wait = Fmt::duration(reload->window);
  Insight insight;
  insight.id = reload->spec->key();
  insight.kind = Insight::Kind::leak;
  insight.title = L10n("You deposit shortly after a bad day");
  insight.detail = Inflection::inflected(
      "You deposited ^[%lld time](inflect: true) within %@ of a bad day: %@ (worth %@ today). Deposits at other times: %@ (worth %@ "
      "today).",
      {static_cast<long long>(reload->reloads.size()), wait, Fmt::usd(reload->reloadIn()),
       Fmt::usd(reload->reloadNow()), Fmt::usd(reload->calmIn()), Fmt::usd(reload->calmNow())});
  insight.impactUSD = reload->weekLoss;
  // `weekLoss` is negative for a loss and `impactUSD` keeps that sign; the advice says "lost", so
  // it flips it: -120 reads as 120.
  insight.advice = Advice{L10n("Reload wait: after a bad day, don't add funds for %@.", {wait}),
                          L10n("In its first 7 days, funds you added shortly after a bad day lost %@.",
                               {Fmt::usd(-*reload->weekLoss)}),
                          L10n("No deposits within %@ of a bad day.", {wait})};
  insight.spec = reload->spec;
  return insight;
}

std::optional<Trust> trust(const CapitalFlows& flows) {
  const auto& reload = flows.reload;
  if (!reload || !reload->spec || !reload->chance) return std::nullopt;
  const double chance = *reload->chance;
  Trust trust;
  trust.checks.push_back(
      Trust::Check{chance < kPassChance ? Trust::Mark::pass : Trust::Mark::shaky,
                   L10n("Shuffling your deposit outcomes at random, deposits after a bad day lose this much %@.",
                        {shuffleText(chance)})});
  if (reload->reloads.size() < kFewReloads) {
    trust.checks.push_back(
        Trust::Check{Trust::Mark::shaky, Inflection::inflected("It only covers ^[%lld deposit](inflect: true).",
                                                               {static_cast<long long>(reload->reloads.size())})});
  }
  // One shaky check is enough to make the whole grade shaky.
  const bool shaky = std::any_of(trust.checks.begin(), trust.checks.end(),
                                 [](const Trust::Check& check) { return check.level == Trust::Mark::shaky; });
  trust.grade = shaky ? Trust::Grade::shaky : Trust::Grade::solid;
  // Lower ranks come first, so doubts are listed ahead of passes; checks of equal rank keep the
  // order they were added in.
  const auto rank = [](Trust::Mark mark) { return mark == Trust::Mark::luck ? 0 : mark == Trust::Mark::shaky ? 1 : 2; };
  std::stable_sort(trust.checks.begin(), trust.checks.end(),
                   [&rank](const Trust::Check& a, const Trust::Check& b) { return rank(a.level) < rank(b.level); });
  trust.chance = chance;
  trust.skipShare = 0;
  return trust;
}

std::vector<Tranche> depositsInWait(const CapitalFlows& flows, const AdoptedRule& rule,
                                    const std::vector<RoundTrip>& trips, const std::vector<Date>& stopStarts,
                                    const Calendar& calendar) {
  // A reload wait, or a written deposit rule of one comparison whose literal is the wait.
  const auto wait = RuleChecker::reload(rule.spec, trips, calendar);
  if (!wait) return {};
  // The bad-day moments are worked out again with the rule's own loss, not the typical bad day of
  // the current finding, so the adopted terms decide.
  const std::vector<Date> moments = triggers(closedInOrder(trips), wait->loss, stopStarts, calendar);
  std::vector<Tranche> taken;
  for (const Tranche& tranche : flows.tranches) {
    // Deposits made before the rule was adopted cannot break it; one at the very moment of
    // adoption counts.
    if (!countedDeposit(tranche) || tranche.flow.time < rule.adoptedAt) continue;
    const Date time = tranche.flow.time;
    // The wait includes its start and excludes its end: with a 24-hour window, a deposit at the
    // trigger is inside and one exactly 24 hours later is not, unless another trigger covers it.
    const bool inside =
        std::any_of(moments.begin(), moments.end(), [&](Date t) { return t <= time && time < t + wait->window; });
    if (inside) taken.push_back(tranche);
  }
  std::stable_sort(taken.begin(), taken.end(),
                   [](const Tranche& a, const Tranche& b) { return a.flow.time > b.flow.time; });
  return taken;
}

}  // namespace ReloadHabit
}  // namespace qx
