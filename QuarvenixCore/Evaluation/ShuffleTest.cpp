// The shuffle test of the filtering rules: how often the trader's results, dealt out to the
// trades at random, make the rule's kind of slice lose as much as the real worst one.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

#include "Evaluation/TrustGrades.h"
#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/RoundBlocks.h"
#include "Foundation/SplitMix64.h"
#include "Habits/Checks.h"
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
// Fewer trips than this make a shuffle too short to share out among workers.
constexpr std::size_t kLeastSpreadTrips = 512;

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

// What the statistic of one kind reads besides the results: fixed once from the trips'
// own properties, which the shuffles never move.
struct Slices {
  CutKind kind{CutKind::hours};
  std::vector<std::int64_t> buckets{};     // hours, weekday: one per trip
  std::vector<Checks::LineCut> lines{};    // line: the groups of every cut
  std::vector<double> values{};            // token age, cap: one per trip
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

// What `statistic` fills afresh for each shuffle, kept across the shuffles so that none of
// them allocates.
struct ShuffleScratch {
  std::vector<std::pair<std::int64_t, double>> pairs{};  // hours, weekday
  std::vector<std::pair<double, double>> valued{};      // token age, cap
  std::vector<double> totals{};                         // source
};

// The worst slice's loss for these results, or none.
std::optional<double> statistic(const Slices& slices, std::span<const double> results, ShuffleScratch& scratch) {
  auto& pairs = scratch.pairs;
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
    case CutKind::line: {
      const auto worst = Checks::bestLineCut(slices.lines, results);
      if (!worst) return std::nullopt;
      return worst->lateTotal;
    }
    case CutKind::tokenAge:
    case CutKind::cap: {
      static constexpr double kCaps[] = {30'000, 100'000, 300'000, 1'000'000, 3'000'000, 10'000'000};
      auto& valued = scratch.valued;
      valued.clear();
      for (std::size_t i = 0; i < results.size(); ++i) valued.emplace_back(slices.values[i], results[i]);
      const auto worst = slices.kind == CutKind::tokenAge ? Checks::bestAgeCut(valued) : Checks::bestThreshold(valued, kCaps);
      if (!worst) return std::nullopt;
      return worst->total;
    }
    case CutKind::source:
      return worstSource(slices, results, scratch.totals);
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
      return {
          Inflection::inflected(
              "Across ^[%lld random shuffle](inflect: true) of your results, no 4-hour window had a loss of %@ or more.",
              {shuffles, loss}),
          L10n("Shuffling your results at random gives a 4-hour window a loss of %@ or more only %@.", {loss, often}),
          L10n("Shuffling your results at random gives a 4-hour window a loss of %@ or more %@.", {loss, often})};
    case CutKind::weekday:
      return {Inflection::inflected(
                  "Across ^[%lld random shuffle](inflect: true) of your results, no weekday had a loss of %@ or more.",
                  {shuffles, loss}),
              L10n("Shuffling your results at random gives a weekday a loss of %@ or more only %@.", {loss, often}),
              L10n("Shuffling your results at random gives a weekday a loss of %@ or more %@.", {loss, often})};
    case CutKind::tokenAge:
      return {
          Inflection::inflected(
              "Across ^[%lld random shuffle](inflect: true) of your results, no token-age threshold had a loss of %@ or more.",
              {shuffles, loss}),
          L10n("Shuffling your results at random gives tokens under some age a loss of %@ or more only %@.",
               {loss, often}),
          L10n("Shuffling your results at random gives tokens under some age a loss of %@ or more %@.", {loss, often})};
    case CutKind::cap:
      return {
          Inflection::inflected(
              "Across ^[%lld random shuffle](inflect: true) of your results, no market-cap threshold had a loss of %@ or more.",
              {shuffles, loss}),
          L10n("Shuffling your results at random gives tokens below some market cap a loss of %@ or more only %@.",
               {loss, often}),
          L10n("Shuffling your results at random gives tokens below some market cap a loss of %@ or more %@.",
               {loss, often})};
    case CutKind::line:
      return {
          Inflection::inflected(
              "Across ^[%lld random shuffle](inflect: true) of your results, no transaction-count threshold had a loss of %@ or more.",
              {shuffles, loss}),
          L10n("Shuffling your results at random gives buys after some transaction count a loss of %@ or more only %@.",
               {loss, often}),
          L10n("Shuffling your results at random gives buys after some transaction count a loss of %@ or more %@.",
               {loss, often})};
    case CutKind::source:
      break;
  }
  return {Inflection::inflected(
              "Across ^[%lld random shuffle](inflect: true) of your results, no source had a loss of %@ or more.",
              {shuffles, loss}),
          L10n("Shuffling your results at random gives a source a loss of %@ or more only %@.", {loss, often}),
          L10n("Shuffling your results at random gives a source a loss of %@ or more %@.", {loss, often})};
}

}  // namespace

namespace TrustGrades {

std::optional<Trust::Chance> shuffleTest(const RuleSpec& spec, const std::vector<RoundTrip>& trips,
                                         const Calendar& calendar) {
  return shuffleTest(spec, trips, calendar, RoundBlocks{});
}

std::optional<Trust::Chance> shuffleTest(const RuleSpec& spec, const std::vector<RoundTrip>& trips,
                                         const Calendar& calendar, const RoundBlocks& blocks) {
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
      slices.lines = Checks::lineCuts(places);
      break;
    }
    case RuleSpec::Case::tokenAge:
    case RuleSpec::Case::capLimit: {
      const bool age = spec.kind() == RuleSpec::Case::tokenAge;
      slices.kind = age ? CutKind::tokenAge : CutKind::cap;
      for (const RoundTrip& trip : trips) {
        const auto value = age ? trip.tokenAgeAtEntry : trip.marketCapAtEntry;
        if (!value || trip.basisFromTransfer) continue;
        taking.push_back(&trip);
        slices.values.push_back(*value);
      }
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
  ShuffleScratch scratch;
  const auto real = statistic(slices, results, scratch);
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
  // The shuffles are drawn in order here and their slices scored in blocks on the workers,
  // each shuffle dealt straight into its own copy of the results (a trip of a network
  // without a partner keeps its result in every copy); the count is the same for any number
  // of workers. A short list is not worth handing out.
  RoundBlocks rounds = blocks;
  if (results.size() < kLeastSpreadTrips) rounds.workers = 1;
  const std::size_t slots = rounds.buffers(kShuffleRounds);
  const bool inPlace = slots == 1;  // one worker scores each shuffle in the working copy
  std::vector<double> drawn;
  if (!inPlace) {
    drawn.reserve(slots * working.size());
    for (std::size_t slot = 0; slot < slots; ++slot) drawn.insert(drawn.end(), working.begin(), working.end());
  }
  std::vector<ShuffleScratch> scratches(rounds.used(kShuffleRounds));
  const auto draw = [&](std::size_t, std::size_t slot) {
    double* into = inPlace || slot == kUnscored ? working.data() : drawn.data() + slot * working.size();
    for (auto& [positions, group] : dealt) {
      const std::size_t n = group.size();
      for (std::size_t i = 0; i + 1 < n; ++i) {
        const auto j = i + static_cast<std::size_t>(generator.nextBelow(n - i));
        std::swap(group[i], group[j]);
      }
      for (std::size_t k = 0; k < n; ++k) into[(*positions)[k]] = group[k];
    }
  };
  const auto score = [&](std::size_t slot, std::size_t worker) {
    const std::span<const double> shuffled = inPlace ? std::span<const double>(working)
                                                     : std::span<const double>(drawn.data() + slot * working.size(), working.size());
    const auto worst = statistic(slices, shuffled, scratches[worker]);
    return worst && *worst <= *real + kScoreTolerance;
  };
  std::int64_t count = 0;
  scoreRounds(kShuffleRounds, rounds, draw, score, [&](std::size_t, bool reached) {
    if (reached) ++count;
    return true;
  });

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
