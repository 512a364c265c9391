/*
 * Compares a trader with similar wallets from a population and turns the result into shares, habit
 * differences, priors and blended rules. make drives it: it fingerprints the trades, finds the
 * neighbouring rows, summarises them with twins and fits a prior for each rule kind that has
 * enough data. It then weighs each proposed rule against the prior of its kind. Rows are passed
 * around as pointers into the population, which must outlive them. The header's arrays run in
 * parallel, so one index selects the same feature or kind in each of them. Too little data leads
 * to a missing result, not to an error.
 */
#include "Coaching/Twins.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <unicode/numberformatter.h>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Foundation/Stats.h"
#include "Foundation/TextHash.h"
#include "Regimes/Fingerprint.h"
#include "Regimes/PopulationNeighbours.h"
#include "Rules/FactBook.h"
#include "Rules/TripSets.h"

namespace qx::PublicTwins {
namespace {

// The normal quantile for a two-sided 90% range; kZ2 is its square and must change with it.
constexpr double kZ = 1.645;
constexpr double kZ2 = 2.706025;
constexpr std::size_t kFewestFits = 30;
constexpr std::size_t kFewestPerGroup = 30;
constexpr double kSmallestEffect = 0.3;
// In seconds: 60 × 86,400.
constexpr double kSixtyDays = 5'184'000;

// A number with up to one fraction digit in the trader's locale.
std::string upToOneDigit(double value) {
  using namespace icu::number;
  // ICU reports failure through this status and does not throw; each step passes it on, so one
  // test at the end is enough. 3.0 is written "3" and 2.5 keeps its digit.
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = NumberFormatter::withLocale(icu::Locale(Fmt::currentLocale().c_str()))
                                      .precision(Precision::minMaxFraction(0, 1))
                                      .formatDouble(value, status)
                                      .toString(status);
  if (U_FAILURE(status)) return Fmt::fixed(value, 1);
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

// Durations, rates and ratios are held as base-10 logarithms and are raised back here: a duration
// of 2 means 100 seconds. A mean of such values is therefore shown as a geometric mean, which a
// few huge values pull up less. Shares and counts are held as they are.
std::string written(Written how, double value) {
  switch (how) {
    case Written::share: return Fmt::pct(value);
    case Written::duration: return Fmt::duration(std::pow(10.0, value));
    case Written::rate: return upToOneDigit(std::pow(10.0, value));
    case Written::ratio: return Fmt::fixed(std::pow(10.0, value), 1);
    case Written::count: return upToOneDigit(value);
  }
  return {};
}

// An empty span would divide 0 by 0 and give NaN; the callers check for their minimum group size
// first.
double mean(std::span<const double> values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Indices past the end are skipped, so the result can be shorter than the input. Later counts use
// the rows, not the indices.
std::vector<const Population::Row*> rowsAt(std::span<const std::size_t> indices, const Population& population) {
  std::vector<const Population::Row*> rows;
  rows.reserve(indices.size());
  for (std::size_t index : indices) {
    if (index < population.rows.size()) rows.push_back(&population.rows[index]);
  }
  return rows;
}

}  // namespace

// Each entry pairs a feature key with the sentence and rule for profitable wallets lying lower,
// then for their lying higher. A missing direction means that a difference that way is not
// reported. The first placeholder takes the profitable wallets' value and the second the others';
// findDifferences fills them in that order. The key must match a name in the header's features, or
// the habit is passed over.
const std::vector<Habit>& habits() {
  using W = Written;
  static const std::vector<Habit> table = {
      {"after_loss", W::share,
       Direction{"Profitable wallets opened a smaller share of trades in the hour after a loss: %@, vs. %@.",
                 RuleSpec{RuleSpec::Cooldown{1'800}}},
       std::nullopt},
      {"hold_p50", W::duration,
       Direction{"Profitable wallets held trades for less time: %@ median vs. %@.", RuleSpec{RuleSpec::TimeStop{3'600}}},
       Direction{"Profitable wallets held trades longer: %@ median vs. %@.", RuleSpec{RuleSpec::HoldRule{600}}}},
      {"pace", W::rate,
       Direction{"Profitable wallets took fewer trades per day: %@ vs. %@.",
                 RuleSpec{RuleSpec::SessionTrades{10, 7'200}}},
       std::nullopt},
      {"session_trades", W::rate,
       Direction{"Profitable wallets took fewer trades per session: %@ vs. %@.",
                 RuleSpec{RuleSpec::SessionTrades{10, 7'200}}},
       std::nullopt},
      {"session_length", W::duration,
       Direction{"Profitable wallets traded shorter sessions: %@ median vs. %@.",
                 RuleSpec{RuleSpec::SessionLength{7'200, 7'200}}},
       std::nullopt},
      {"size_spread", W::ratio,
       Direction{"Profitable wallets varied their sizing less: large trades were %@ times their small trades, vs. %@.",
                 RuleSpec{RuleSpec::SizeCap{1.0, 100.0}}},
       std::nullopt},
      {"reentry", W::share,
       Direction{"Profitable wallets re-entered the same token less often: %@ of their trades, vs. %@.",
                 RuleSpec{RuleSpec::TokenLimit{2}}},
       std::nullopt},
      {"open_at_entry", W::count,
       Direction{"Profitable wallets held fewer open positions at entry: %@ vs. %@.", RuleSpec{RuleSpec::OpenLimit{3}}},
       std::nullopt},
      {"token_age", W::duration, std::nullopt,
       Direction{"Profitable wallets bought tokens that had been trading longer: %@ median vs. %@.",
                 RuleSpec{RuleSpec::TokenAge{86'400}}}},
      {"curve_share", W::share,
       Direction{"Profitable wallets bought on launch curves less often: %@ of their trades, vs. %@.",
                 RuleSpec{RuleSpec::TokenAge{86'400}}},
       std::nullopt},
  };
  return table;
}

// The Wilson score range for k successes in n, as share, low and high. Unlike the plain normal
// range it keeps a width when k is 0 or n: 0 of 10 gives about 0 to 0.21, and 30 of 100 gives
// about 0.23 to 0.38. Without observations the range is the whole of 0 to 1.
Twins::Share wilson(std::int64_t k, std::int64_t n) {
  if (n <= 0) return {0, 0, 1};
  const double count = static_cast<double>(n);
  const double p = static_cast<double>(k) / count;
  const double centre = (p + kZ2 / (2 * count)) / (1 + kZ2 / count);
  const double half = (kZ / (1 + kZ2 / count)) * std::sqrt(kZ2 / (4 * count * count) + p * (1 - p) / count);
  return {p, std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

std::vector<Twins::Difference> findDifferences(const std::vector<std::optional<double>>& mine,
                                               std::span<const Population::Row* const> rows,
                                               const Population::Header& header) {
  std::vector<Twins::Difference> found;
  for (const Habit& habit : habits()) {
    // 1. The habit's column.
    const auto at = std::find(header.features.begin(), header.features.end(), habit.key);
    if (at == header.features.end()) continue;
    const auto j = static_cast<std::size_t>(at - header.features.begin());
    if (j >= header.centers.size() || j >= header.scales.size()) continue;

    // 2. The profitable twins' values and the others'.
    std::vector<double> profitable;
    std::vector<double> others;
    for (const auto* row : rows) {
      // NaN marks a wallet without a value for this habit. It is left out of both groups, since
      // one NaN would turn the means into NaN.
      if (j >= row->z.size() || std::isnan(row->z[j])) continue;
      (row->profitable() ? profitable : others).push_back(row->z[j]);
    }
    if (profitable.size() < kFewestPerGroup || others.size() < kFewestPerGroup) continue;

    // 3. A difference of at least 0.3 standard deviations.
    const double d = mean(profitable) - mean(others);
    // The spread is taken over both groups together, so d / s measures the gap in standard
    // deviations of all the twins that have a value.
    std::vector<double> together = profitable;
    together.insert(together.end(), others.begin(), others.end());
    const double s2 = Stats::sampleVariance(together).value_or(0);
    // Written as a negation so that NaN is refused along with zero, before the division by s.
    if (!(s2 > 0)) continue;
    const double s = std::sqrt(s2);
    if (std::abs(d) / s < kSmallestEffect) continue;

    // 4. A resampled range wholly on one side of 0.
    const auto range = Stats::bootstrapMeanDifference(profitable, others, 400, fnv1aHash("twins|" + habit.key), 0.9);
    if (!range || !(range->low > 0 || range->high < 0)) continue;

    // 5. The direction's rule and sentence, values back in the feature's own units.
    const bool lower = d < 0;
    const auto& direction = lower ? habit.lower : habit.higher;
    if (!direction) continue;
    const double center = header.centers[j];
    const double scale = header.scales[j];
    Twins::Difference difference;
    difference.feature = habit.key;
    difference.rule = direction->rule.key();
    difference.ruleName = direction->rule.name();
    // Undoes the standardising: with centre 3, scale 0.5 and a mean of 0.4, the value is 3.2,
    // which a duration shows as 10^3.2, about 1,585 seconds. The trader's own value below is
    // already in these units and must not be scaled again.
    difference.text = L10n(direction->sentence, {written(habit.written, center + scale * mean(profitable)),
                                                 written(habit.written, center + scale * mean(others))});
    // 6. The trader's own value.
    if (j < mine.size() && mine[j]) {
      // Translator: The trader's own value of a habit
      difference.mine = L10n("You: %@.", {written(habit.written, *mine[j])});
    }
    difference.size = std::abs(d) / s;
    found.push_back(std::move(difference));
  }
  // Largest gap first, then at most three are kept; equal gaps stay in table order.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.size > b.size; });
  if (found.size() > 3) found.resize(3);
  return found;
}

Twins twins(const std::vector<std::optional<double>>& mine, std::span<const std::size_t> indices,
            const Population& population) {
  const auto rows = rowsAt(indices, population);
  Twins made;
  made.count = static_cast<std::int64_t>(rows.size());
  std::int64_t still = 0;
  std::int64_t profitable = 0;
  for (const auto* row : rows) {
    // Results above 8 are counted in slot 8, so the slots still add up to the number of rows.
    ++made.results[std::min<std::size_t>(row->result, 8)];
    if (row->stillTrading) ++still;
    if (row->profitable()) ++profitable;
  }
  made.stillTrading = wilson(still, made.count);
  made.profitable = wilson(profitable, made.count);
  made.differences = findDifferences(mine, rows, population.header);
  made.from = population.header.from;
  made.to = population.header.to;
  return made;
}

// Describes how the twins' thresholds for one rule kind are spread: their centre, and the variance
// left once estimation noise is taken off. Gives none for an index outside the header's arrays or
// with fewer than 30 fits.
std::optional<Prior> prior(std::size_t kind, std::span<const Population::Row* const> rows,
                           const Population::Header& header) {
  if (kind >= header.kinds.size() || kind >= header.s2.size() || kind >= header.n0.size()) return std::nullopt;
  // 1. The twins' fits of the kind.
  std::vector<const Population::Fit*> fits;
  for (const auto* row : rows) {
    if (kind < row->fits.size() && row->fits[kind]) fits.push_back(&*row->fits[kind]);
  }
  if (fits.size() < kFewestFits) return std::nullopt;

  // 2–4. Centre, spread, and the spread the noise of one window explains.
  std::vector<double> thresholds;
  double noise = 0;
  for (const auto* fit : fits) {
    thresholds.push_back(fit->threshold);
    // A fit from more trades is less noisy: with s2 = 2 and n0 = 30, 60 trades add 1 and 30 trades
    // add 2. The floor of 1 prevents a division by zero.
    noise += header.s2[kind] * header.n0[kind] / std::max<double>(fit->trades, 1);
  }
  noise /= static_cast<double>(fits.size());
  const double variance = Stats::sampleVariance(thresholds).value_or(0);

  Prior made;
  made.kind = header.kinds[kind];
  made.wallets = static_cast<std::int64_t>(fits.size());
  made.center = mean(thresholds);
  // A variance of 3 with noise 1 leaves 2; a variance of 1.1 would leave 0.1 and is raised to
  // 0.25. The floor keeps tau2 positive, so weight cannot divide by zero or ignore the trader's
  // own threshold altogether.
  made.tau2 = std::max(0.25, variance - noise);

  // 5. The later effects, in multiples of the usual size.
  if (header.effectPrior) {
    std::vector<double> effects;
    for (const auto* fit : fits) {
      if (fit->effectNext) effects.push_back(*fit->effectNext * 0.25);
    }
    // Later effects can be fewer than the fits, so they have to reach the minimum again. If they
    // don't, the prior still serves for blending but carries no effect, and make finds no support
    // from it.
    if (effects.size() >= kFewestFits) {
      made.effect = Prior::Effect{mean(effects), std::sqrt(Stats::sampleVariance(effects).value_or(0))};
    }
  }
  return made;
}

// The share given to the trader's own threshold, rising towards 1 as trades grow. With tau2 = 2,
// s2 = 2 and n0 = 30, 60 trades give noise 1 and a weight of 2/3, while no trades count as one and
// give 2/62. A kind the header does not know gives 1, which leaves the prior without influence.
double weight(const Prior& prior, std::int64_t trades, const Population::Header& header) {
  const auto at = std::find(header.kinds.begin(), header.kinds.end(), prior.kind);
  if (at == header.kinds.end()) return 1;
  const auto k = static_cast<std::size_t>(at - header.kinds.begin());
  if (k >= header.s2.size() || k >= header.n0.size()) return 1;
  const double noise = header.s2[k] * header.n0[k] / static_cast<double>(std::max<std::int64_t>(trades, 1));
  return prior.tau2 / (noise + prior.tau2);
}

std::optional<People> make(const std::vector<RoundTrip>& trips, const Population* population,
                           const std::vector<Insight>& insights, const std::map<std::string, Estimate>& ranges,
                           const Calendar& calendar, Date now) {
  // 1–2. A population and the trader's fingerprint.
  if (!population) return std::nullopt;
  const auto book = FactBook::build(trips, calendar, {}, {});
  const auto print = Fingerprint::of(trips, now, calendar, book);
  if (!print) return std::nullopt;

  // 3. The twins.
  const Population::Header& header = population->header;
  const std::vector<float> z = print->z(header);
  const auto found =
      PopulationNeighbours::neighbours(z, static_cast<std::uint8_t>(print->bucket), static_cast<std::uint8_t>(print->family),
                                       population->rows, 0, population->rows.size(), header.radius);
  if (!found) return std::nullopt;

  // 4–5. How they fared, and the priors of every kind.
  People people;
  people.twins = twins(print->values, *found, *population);
  const auto rows = rowsAt(*found, *population);
  for (std::size_t i = 0; i < header.kinds.size(); ++i) {
    if (auto made = prior(i, rows, header)) people.priors.emplace(made->kind, std::move(*made));
  }

  // 6. The trader's counted history, scaled to 60 days.
  const auto counted = TripSets::countedClosedSorted(trips);
  // The span is at least 60 days, so w60 never exceeds 1: a history of 120 days is halved, while
  // one of 20 days is not scaled up.
  const double span = counted.empty() ? kSixtyDays : std::max(kSixtyDays, now - counted.front().openedAt);
  const double w60 = kSixtyDays / span;
  const double medianSize = print->medianSize;

  // 7. Each proposed rule against its prior.
  for (const Insight& insight : insights) {
    if (!insight.spec) continue;
    const RuleSpec& rule = *insight.spec;
    if (rule.as<RuleProgram>()) continue;  // a written rule never has a prior
    const auto entry = people.priors.find(rule.key());
    if (entry == people.priors.end()) continue;
    const Prior& kindPrior = entry->second;
    // Puts the rule on the numeric scale the prior's centre uses; a rule without a place there
    // cannot be blended.
    const auto own = PopulationNeighbours::index(rule, medianSize);
    if (!own) continue;

    // Trades are counted on the insight's network, not over the whole history, so a rule for a
    // little-used network leans more on the twins.
    const auto trades =
        static_cast<std::int64_t>(TripSets::countedClosedSorted(tripsOn(trips, insight.network)).size());
    const double w = weight(kindPrior, trades, header);
    // With w = 0.75, a centre of 4 and an own value of 8, the blend lies at 7; spec then turns
    // that position back into a rule.
    const double at = (1 - w) * kindPrior.center + w * static_cast<double>(*own);
    if (auto blended = PopulationNeighbours::spec(rule, at, medianSize)) {
      people.blends.emplace(insight.id, Blend{rule, std::move(*blended), w, kindPrior.wallets});
    }

    const auto estimate = ranges.find(insight.id);
    // Leaving here drops just the support figure; a blend stored above stays.
    if (!kindPrior.effect || !(kindPrior.effect->sd > 0) || estimate == ranges.end() || !(medianSize > 0)) continue;
    // Expresses the effect in median positions per 60 days: 600 with w60 = 0.5 and a median size
    // of 100 gives 3.
    const double ownEffect = estimate->second.value * w60 / medianSize;
    // 3.29 is twice 1.645, the width of a 90% normal range in standard errors. A range 658 wide
    // gives 200, which the same scaling turns into 1.
    const double se = ((estimate->second.high - estimate->second.low) / 3.29) * w60 / medianSize;
    if (!(se > 0)) continue;
    const double sd2 = kindPrior.effect->sd * kindPrior.effect->sd;
    const double precision = 1 / sd2 + 1 / (se * se);
    // The mean of both sources, each weighted by the inverse of its variance. With an own effect
    // of 3, a prior mean of 1 and both deviations 1, precision is 2 and the result is 2.
    const double posterior = (ownEffect / (se * se) + kindPrior.effect->mean / sd2) / precision;
    // Support needs the combined effect to lie 1.645 of its own standard errors above zero: in
    // that example 2 exceeds 1.645 / √2, about 1.16, so the rule is backed by the prior's wallets.
    if (posterior > kZ / std::sqrt(precision)) people.support.emplace(insight.id, kindPrior.wallets);
  }
  return people;
}

}  // namespace qx::PublicTwins
