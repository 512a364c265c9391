// The shuffle test of the filtering rules: how often the trader's results, dealt out to the
// trades at random, make the rule's kind of slice lose as much as the real worst one.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include "Evaluation/TrustGrades.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Foundation/SplitMix64.h"
#include "Habits/LineCuts.h"
#include "Habits/WorstBucket.h"
#include "Records/RoundTrip.h"
#include "Rules/ShuffleText.h"

namespace qx {
namespace {

constexpr std::uint64_t kSeed = 0x5175617276656E69ULL;
constexpr int kShuffleRounds = 1000;
// A shuffled loss this close to the real one counts as reaching it.
constexpr double kScoreTolerance = 1e-9;

enum class CutKind { hours, weekday, tokenAge, cap, line, source };

std::optional<CutKind> kindOf(const RuleSpec& spec) {
  switch (spec.kind()) {
    case RuleSpec::Case::tradingHours:
      return CutKind::hours;
    case RuleSpec::Case::weekday:
      return CutKind::weekday;
    case RuleSpec::Case::tokenAge:
      return CutKind::tokenAge;
    case RuleSpec::Case::capLimit:
      return CutKind::cap;
    case RuleSpec::Case::lineLimit:
      return CutKind::line;
    case RuleSpec::Case::sourceMute:
      return CutKind::source;
    default:
      return std::nullopt;
  }
}

// The cuts the token-age check (`Checks::bestAgeCut`) and the market-cap check try, in
// their order, which is ascending.
constexpr std::size_t kCutCount = 6;
constexpr std::array<double, kCutCount> kAgeCuts{3600, 21600, 86400, 259200, 604800, 2592000};
constexpr std::array<double, kCutCount> kCaps{30'000, 100'000, 300'000, 1'000'000, 3'000'000, 10'000'000};

// Where each trip lies among the ascending cuts, fixed once since the shuffles move only
// results: below the cuts from `belowFrom` on, at or above those before `restUntil`. A
// value that is not a number compares false both ways and falls on neither side.
struct CutSides {
  std::vector<std::uint8_t> belowFrom{};
  std::vector<std::uint8_t> restUntil{};
  std::array<std::size_t, kCutCount> below{};
  std::array<std::size_t, kCutCount> rest{};

  CutSides(const std::array<double, kCutCount>& cuts, const std::vector<double>& values) {
    for (const double value : values) {
      std::uint8_t from = 0;
      while (from < kCutCount && !(value < cuts[from])) ++from;
      const bool known = !std::isnan(value);
      belowFrom.push_back(known ? from : static_cast<std::uint8_t>(kCutCount));
      restUntil.push_back(known ? from : std::uint8_t{0});
      for (std::size_t k = 0; k < kCutCount; ++k) {
        if (k >= belowFrom.back()) ++below[k];
        if (k < restUntil.back()) ++rest[k];
      }
    }
  }
};

// The line cuts' sides per trip, fixed once: for each trip and cut (in the cuts' order)
// whether the trip is late, early or neither, and how many trips each side holds.
struct LineSides {
  std::size_t cutCount{};
  std::vector<std::uint8_t> late{};   // trip-major: trip · cutCount + cut
  std::vector<std::uint8_t> early{};
  std::vector<std::size_t> lateCount{};
  std::vector<std::size_t> earlyCount{};

  LineSides(const std::vector<Checks::LineCut>& cuts, std::size_t trips)
      : cutCount(cuts.size()), late(trips * cuts.size()), early(trips * cuts.size()) {
    for (std::size_t k = 0; k < cutCount; ++k) {
      for (const std::size_t i : cuts[k].late) late[i * cutCount + k] = 1;
      for (const std::size_t i : cuts[k].early) early[i * cutCount + k] = 1;
      lateCount.push_back(cuts[k].late.size());
      earlyCount.push_back(cuts[k].early.size());
    }
  }
};

// `Checks::bestLineCut` over these sides with these results, in one pass over the trips
// for all cuts; each side's sum is added in trip order as there (a trip elsewhere adds +0),
// so the totals agree to the last bit.
std::optional<double> lowestLateTotal(const LineSides& sides, std::span<const double> results,
                                      std::vector<double>& lateSum, std::vector<double>& earlySum) {
  const std::size_t cutCount = sides.cutCount;
  lateSum.assign(cutCount, 0.0);
  earlySum.assign(cutCount, 0.0);
  for (std::size_t i = 0; i < results.size(); ++i) {
    const double result = results[i];
    const std::uint8_t* late = sides.late.data() + i * cutCount;
    const std::uint8_t* early = sides.early.data() + i * cutCount;
    for (std::size_t k = 0; k < cutCount; ++k) {
      lateSum[k] += late[k] ? result : 0.0;
      earlySum[k] += early[k] ? result : 0.0;
    }
  }
  std::optional<double> best;
  for (std::size_t k = 0; k < cutCount; ++k) {
    const std::size_t lateCount = sides.lateCount[k];
    const std::size_t earlyCount = sides.earlyCount[k];
    if (lateCount < 5 || earlyCount < 5 || !(lateSum[k] < 0)) continue;
    const double lateMean = lateSum[k] / static_cast<double>(lateCount);
    const double earlyMean = earlySum[k] / static_cast<double>(earlyCount);
    if (!(earlyMean > lateMean)) continue;
    if (!best || lateSum[k] < *best) best = lateSum[k];
  }
  return best;
}

// What the statistic of one kind reads besides the results: fixed once from the trips'
// own properties, which the shuffles never move.
struct Slices {
  CutKind kind{CutKind::hours};
  std::vector<std::int64_t> buckets{};     // hours, weekday: one per trip
  std::optional<LineSides> lineSides{};    // line
  std::optional<CutSides> cutSides{};      // token age, cap
  std::vector<std::size_t> groups{};       // source: one per trip, the place of its key in text order
  std::vector<double> groupSizes{};        // source: trips per key, keys in text order
  double totalLoss{};                      // weekday: the real results at or below 0, summed
};

// The worst source's loss as `Sources::worstGroup` finds it, over keys already numbered in
// text order: the totals grow in list order, and the first of equal totals wins. A shuffle
// moves only the results, so the numbering is made once and no key is copied per shuffle.
std::optional<double> worstSource(const Slices& slices, std::span<const double> results, std::vector<double>& totals) {
  const auto n = static_cast<double>(results.size());
  double sum = 0;
  totals.assign(slices.groupSizes.size(), 0.0);
  for (std::size_t i = 0; i < results.size(); ++i) {
    sum += results[i];
    totals[slices.groups[i]] += results[i];
  }
  std::optional<double> worst;
  for (std::size_t g = 0; g < totals.size(); ++g) {
    const double count = slices.groupSizes[g];
    const double total = totals[g];
    if (count < 8 || !(count < n) || !(total < 0)) continue;
    if (!((sum - total) / (n - count) > total / count)) continue;
    if (!worst || total < *worst) worst = total;
  }
  return worst;
}

// `Checks::bestThreshold` of the trips' values with these results, in one pass over the
// trips for all cuts. Each cut keeps its own sums, added in trip order as there (a trip on
// the other side adds +0, which changes no sum that starts at +0), so the totals agree to
// the last bit.
std::optional<double> lowestCutTotal(const CutSides& sides, std::span<const double> results) {
  std::array<double, kCutCount> belowSum{};
  std::array<double, kCutCount> restSum{};
  for (std::size_t i = 0; i < results.size(); ++i) {
    const double result = results[i];
    const std::size_t from = sides.belowFrom[i];
    const std::size_t until = sides.restUntil[i];
    for (std::size_t k = 0; k < kCutCount; ++k) {
      belowSum[k] += k >= from ? result : 0.0;
      restSum[k] += k < until ? result : 0.0;
    }
  }
  std::optional<double> best;
  for (std::size_t k = 0; k < kCutCount; ++k) {
    const std::size_t below = sides.below[k];
    const std::size_t rest = sides.rest[k];
    if (below < 5 || rest < 5 || !(belowSum[k] < 0)) continue;
    if (!(belowSum[k] / static_cast<double>(below) < restSum[k] / static_cast<double>(rest))) continue;
    if (!best || belowSum[k] < *best) best = belowSum[k];
  }
  return best;
}

// The worst slice's loss for these results, or none.
std::optional<double> statistic(const Slices& slices, std::span<const double> results,
                                std::vector<std::pair<std::int64_t, double>>& pairs, std::vector<double>& totals,
                                std::vector<double>& sums) {
  switch (slices.kind) {
    case CutKind::hours:
    case CutKind::weekday: {
      pairs.clear();
      for (std::size_t i = 0; i < results.size(); ++i) pairs.emplace_back(slices.buckets[i], results[i]);
      const auto worst = slices.kind == CutKind::hours
                             ? (results.size() < 30 ? std::nullopt : Checks::worstBucket(pairs, 2))
                             : (results.size() < 40 ? std::nullopt : Checks::lossConcentration(pairs, slices.totalLoss));
      if (!worst) return std::nullopt;
      return worst->total;
    }
    case CutKind::line:
      return lowestLateTotal(*slices.lineSides, results, totals, sums);
    case CutKind::tokenAge:
    case CutKind::cap:
      return lowestCutTotal(*slices.cutSides, results);
    case CutKind::source:
      return worstSource(slices, results, totals);
  }
  return std::nullopt;
}

// The sentences of one kind: with no shuffle reaching the loss, with some under 5 %, and
// with more.
struct Sentences {
  std::string none;
  std::string few;
  std::string many;
};

Sentences sentences(CutKind kind, const std::string& loss, const std::string& often) {
  const long long shuffles = kShuffleRounds;
  switch (kind) {
    case CutKind::hours:
      return {L10n("Across %lld random shuffles of your results, no 4-hour window had a loss of %@ or more.", {shuffles, loss}),
              L10n("Shuffling your results at random gives a 4-hour window a loss of %@ or more only %@.", {loss, often}),
              L10n("Shuffling your results at random gives a 4-hour window a loss of %@ or more %@.", {loss, often})};
    case CutKind::weekday:
      return {L10n("Across %lld random shuffles of your results, no weekday had a loss of %@ or more.", {shuffles, loss}),
              L10n("Shuffling your results at random gives a weekday a loss of %@ or more only %@.", {loss, often}),
              L10n("Shuffling your results at random gives a weekday a loss of %@ or more %@.", {loss, often})};
    case CutKind::tokenAge:
      return {L10n("Across %lld random shuffles of your results, no token-age threshold had a loss of %@ or more.",
                   {shuffles, loss}),
              L10n("Shuffling your results at random gives tokens under some age a loss of %@ or more only %@.",
                   {loss, often}),
              L10n("Shuffling your results at random gives tokens under some age a loss of %@ or more %@.", {loss, often})};
    case CutKind::cap:
      return {L10n("Across %lld random shuffles of your results, no market-cap threshold had a loss of %@ or more.",
                   {shuffles, loss}),
              L10n("Shuffling your results at random gives tokens below some market cap a loss of %@ or more only %@.",
                   {loss, often}),
              L10n("Shuffling your results at random gives tokens below some market cap a loss of %@ or more %@.",
                   {loss, often})};
    case CutKind::line:
      return {L10n("Across %lld random shuffles of your results, no transaction-count threshold had a loss of %@ or more.",
                   {shuffles, loss}),
              L10n("Shuffling your results at random gives buys after some transaction count a loss of %@ or more only %@.",
                   {loss, often}),
              L10n("Shuffling your results at random gives buys after some transaction count a loss of %@ or more %@.",
                   {loss, often})};
    case CutKind::source:
      break;
  }
  return {L10n("Across %lld random shuffles of your results, no source had a loss of %@ or more.", {shuffles, loss}),
          L10n("Shuffling your results at random gives a source a loss of %@ or more only %@.", {loss, often}),
          L10n("Shuffling your results at random gives a source a loss of %@ or more %@.", {loss, often})};
}

}  // namespace

namespace TrustGrades {

std::optional<Trust::Chance> shuffleTest(const RuleSpec& spec, const std::vector<RoundTrip>& trips,
                                         const Calendar& calendar) {
  // 1. The kind, the trips that take part and their properties.
  Slices slices;
  std::vector<const RoundTrip*> taking;
  switch (spec.kind()) {
    case RuleSpec::Case::tradingHours:
    case RuleSpec::Case::weekday: {
      const bool hours = spec.kind() == RuleSpec::Case::tradingHours;
      slices.kind = hours ? CutKind::hours : CutKind::weekday;
      for (const RoundTrip& trip : trips) {
        const auto value = hours ? calendar.hour(trip.openedAt) : calendar.weekday(trip.openedAt);
        if (!value) continue;  // an instant no calendar can place
        taking.push_back(&trip);
        slices.buckets.push_back(hours ? *value / 4 : *value);
      }
      break;
    }
    case RuleSpec::Case::lineLimit: {
      slices.kind = CutKind::line;
      std::vector<Checks::LinePlace> places;
      for (const RoundTrip& trip : trips) {
        if (!trip.lineAtEntry || trip.basisFromTransfer) continue;
        taking.push_back(&trip);
        places.push_back({*trip.lineAtEntry, trip.lineAtLeast});
      }
      slices.lineSides.emplace(Checks::lineCuts(places), places.size());
      break;
    }
    case RuleSpec::Case::tokenAge:
    case RuleSpec::Case::capLimit: {
      const bool age = spec.kind() == RuleSpec::Case::tokenAge;
      slices.kind = age ? CutKind::tokenAge : CutKind::cap;
      std::vector<double> values;
      for (const RoundTrip& trip : trips) {
        const auto value = age ? trip.tokenAgeAtEntry : trip.marketCapAtEntry;
        if (!value || trip.basisFromTransfer) continue;
        taking.push_back(&trip);
        values.push_back(*value);
      }
      slices.cutSides.emplace(age ? kAgeCuts : kCaps, values);
      break;
    }
    case RuleSpec::Case::sourceMute: {
      slices.kind = CutKind::source;
      std::vector<std::string> keys;
      for (const RoundTrip& trip : trips) {
        if (!trip.origin || trip.basisFromTransfer) continue;
        taking.push_back(&trip);
        keys.push_back(trip.origin->key());
      }
      std::map<std::string, std::size_t> numbers;  // text order
      for (const std::string& key : keys) numbers.try_emplace(key, 0);
      std::size_t next = 0;
      for (auto& [key, number] : numbers) number = next++;
      slices.groupSizes.assign(numbers.size(), 0.0);
      for (const std::string& key : keys) {
        const std::size_t group = numbers.at(key);
        slices.groups.push_back(group);
        slices.groupSizes[group] += 1;
      }
      break;
    }
    default:
      return std::nullopt;
  }

  // 2. The real results and their worst slice.
  std::vector<double> results;
  results.reserve(taking.size());
  for (const RoundTrip* trip : taking) results.push_back(trip->realizedPnL());
  for (const double result : results) {
    if (result <= 0) slices.totalLoss += result;
  }
  std::vector<std::pair<std::int64_t, double>> pairs;
  std::vector<double> totals;
  std::vector<double> sums;
  const auto real = statistic(slices, results, pairs, totals, sums);
  if (!real) return std::nullopt;

  // 3. Results move only between trips of one network: the positions of each network,
  // networks in catalogue order.
  std::map<Network, std::vector<std::size_t>> byNetwork;
  for (std::size_t i = 0; i < taking.size(); ++i) byNetwork[taking[i]->asset.network].push_back(i);

  // 4-6. One seeded generator and one working copy for all the shuffles. Each network's
  // results are also kept apart in the order of its positions: every shuffle starts from
  // the one before, so that copy never needs gathering again.
  SplitMix64 generator(kSeed);
  std::vector<double> working = results;
  std::vector<std::pair<const std::vector<std::size_t>*, std::vector<double>>> dealt;
  for (const auto& [network, positions] : byNetwork) {
    if (positions.size() < 2) continue;
    std::vector<double> group;
    group.reserve(positions.size());
    for (const std::size_t position : positions) group.push_back(results[position]);
    dealt.emplace_back(&positions, std::move(group));
  }
  std::int64_t count = 0;
  for (int shuffle = 0; shuffle < kShuffleRounds; ++shuffle) {
    for (auto& [positions, group] : dealt) {
      const std::size_t n = group.size();
      for (std::size_t i = 0; i + 1 < n; ++i) {
        const auto j = i + static_cast<std::size_t>(generator.nextBelow(n - i));
        std::swap(group[i], group[j]);
      }
      for (std::size_t k = 0; k < n; ++k) working[(*positions)[k]] = group[k];
    }
    const auto shuffled = statistic(slices, working, pairs, totals, sums);
    if (shuffled && *shuffled <= *real + kScoreTolerance) ++count;
  }

  // 7-10. The share, its sentence and its mark.
  return shuffleChance(spec, *real, count);
}

std::optional<Trust::Chance> shuffleChance(const RuleSpec& spec, double loss, std::int64_t count) {
  const auto kind = kindOf(spec);
  if (!kind) return std::nullopt;
  const double share = static_cast<double>(count + 1) / (kShuffleRounds + 1);
  const Sentences said = sentences(*kind, Fmt::usd(-loss), shuffleText(share));
  Trust::Chance chance;
  chance.share = share;
  chance.check.text = count == 0 ? said.none : share < 0.05 ? said.few : said.many;
  chance.check.level = share >= 0.2 ? Trust::Mark::luck : share >= 0.05 ? Trust::Mark::shaky : Trust::Mark::pass;
  return chance;
}

}  // namespace TrustGrades
}  // namespace qx
