// The shuffle test of the filtering rules: how often the trader's results, dealt out to the
// trades at random, make the rule's kind of slice lose as much as the real worst one.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Evaluation/TrustGrades.h"
#include "Foundation/BatchShuffle.h"
#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/RoundBlocks.h"
#include "Foundation/SplitMix64.h"
#include "Habits/Checks.h"
#include "Habits/LineCuts.h"
#include "Habits/SliceCuts.h"
#include "Habits/WorstBucket.h"
#include "Records/Origin.h"
#include "Records/OriginNumbers.h"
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
// Shuffles one worker scores together: as many sets of results as the slices' lane sums
// take in one pass with eight lanes (four where a kind's slices take more than eight lanes).
constexpr std::size_t kRoundsTogether = 8;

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

constexpr double kCapCuts[] = {30'000, 100'000, 300'000, 1'000'000, 3'000'000, 10'000'000};

// What the statistic of one kind reads besides the results: fixed once from the trips'
// own properties, which the shuffles never move, down to the slice each trip falls in.
struct Slices {
  CutKind kind{CutKind::hours};
  Checks::BucketSlices buckets{};          // hours, weekday
  Checks::LineSlices lines{};              // line
  Checks::ThresholdSlices thresholds{};    // token age, cap
  Checks::GroupSlices sources{};           // source: each trip's group is the place of its key in text order
  std::vector<double> groupSizes{};        // source: trips per key, keys in text order
  double totalLoss{};                      // weekday: the real results at or below 0, summed
};

// The worst source's loss as `Sources::worstGroup` finds it, over keys already numbered in
// text order: the totals grow in list order, and the first of equal totals wins. A shuffle
// moves only the results, so the numbering is made once and no key is copied per shuffle.
// The sources' totals sum each set (a round's results) in list order on its own, several
// sets in one pass over the trips: `worst[k]` for `sets[k]`, `totals` scratch.
void worstSources(const Slices& slices, Checks::ResultSets sets, std::vector<double>& totals,
                  std::span<std::optional<double>> worst) {
  const std::size_t groups = slices.groupSizes.size();
  slices.sources.totalsOfEach(sets, totals);
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const auto n = static_cast<double>(sets[k].size());
    const double* const into = totals.data() + k * (groups + 1);
    const double sum = into[groups];
    std::optional<double> found;
    for (std::size_t g = 0; g < groups; ++g) {
      const double count = slices.groupSizes[g];
      const double total = into[g];
      if (count < 8 || !(count < n) || !(total < 0)) continue;
      if (!((sum - total) / (n - count) > total / count)) continue;
      if (!found || total < *found) found = total;
    }
    worst[k] = found;
  }
}

// What `statistic` fills afresh for each shuffle, kept across the shuffles so that none of
// them allocates.
struct ShuffleScratch {
  std::vector<double> totals{};  // hours, weekday, source
};

// The worst slice's loss for each set of results (each a round's), `worst[k]` for
// `rounds[k]`, or none; the sets are as long as one another.
void statistics(const Slices& slices, Checks::ResultSets rounds, ShuffleScratch& scratch,
                std::span<std::optional<double>> worst) {
  constexpr std::size_t kAtOnce = kRoundsTogether;
  for (std::size_t from = 0; from < rounds.size(); from += kAtOnce) {
    const std::size_t take = std::min(kAtOnce, rounds.size() - from);
    const Checks::ResultSets sets = rounds.subspan(from, take);
    const std::span<std::optional<double>> into = worst.subspan(from, take);
    for (std::optional<double>& one : into) one.reset();
    switch (slices.kind) {
      case CutKind::hours:
      case CutKind::weekday: {
        std::optional<Checks::Bucket> found[kAtOnce];
        if (slices.kind == CutKind::hours) {
          if (sets.front().size() >= 30) slices.buckets.worstOfEach(sets, 2, scratch.totals, std::span(found, take));
        } else if (sets.front().size() >= 40) {
          slices.buckets.concentrationOfEach(sets, slices.totalLoss, scratch.totals, std::span(found, take));
        }
        for (std::size_t k = 0; k < take; ++k)
          if (found[k]) into[k] = found[k]->total;
        break;
      }
      case CutKind::line: {
        std::optional<Checks::LateLoss> found[kAtOnce];
        slices.lines.bestOfEach(sets, std::span(found, take));
        for (std::size_t k = 0; k < take; ++k)
          if (found[k]) into[k] = found[k]->lateTotal;
        break;
      }
      case CutKind::tokenAge:
      case CutKind::cap: {
        std::optional<Checks::Threshold> found[kAtOnce];
        slices.thresholds.bestOfEach(sets, std::span(found, take));
        for (std::size_t k = 0; k < take; ++k)
          if (found[k]) into[k] = found[k]->total;
        break;
      }
      case CutKind::source:
        worstSources(slices, sets, scratch.totals, into);
        break;
    }
  }
}

// The worst slice's loss for these results, or none.
std::optional<double> statistic(const Slices& slices, std::span<const double> results, ShuffleScratch& scratch) {
  std::optional<double> worst;
  const std::span<const double> one[] = {results};
  statistics(slices, one, scratch, std::span(&worst, 1));
  return worst;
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

// One rule kind's test before its shuffles: the trips that take part, in the list's order,
// and the slices their properties fall in.
struct KindTest {
  Slices slices{};
  std::vector<const RoundTrip*> taking{};
  std::vector<std::uint64_t> read{};  // what the slices were made of, per trip taking part
};

/// The counts of shuffle groups scored lately, each under every word its shuffles read:
/// a refresh review of an unchanged history tests the same trips' results again, and a
/// thousand shuffles are the dearest step of its trust grades. Keys are compared whole, so
/// a kept count is only ever handed to the very same test.
class KeptShuffles {
 public:
  std::optional<std::vector<std::int64_t>> find(const std::vector<std::uint64_t>& key) const {
    std::lock_guard lock(mutex_);
    for (const auto& [kept, counts] : newestFirst_)
      if (kept == key) return counts;
    return std::nullopt;
  }

  void forget() {
    std::lock_guard lock(mutex_);
    newestFirst_.clear();
  }

  void keep(std::vector<std::uint64_t> key, std::vector<std::int64_t> counts) {
    std::lock_guard lock(mutex_);
    newestFirst_.insert(newestFirst_.begin(), {std::move(key), std::move(counts)});
    if (newestFirst_.size() > kKept) newestFirst_.pop_back();
  }

 private:
  // A review tests each network's trips, in a group per set of trips taking part.
  static constexpr std::size_t kKept = 16;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::vector<std::uint64_t>, std::vector<std::int64_t>>> newestFirst_;
};

KeptShuffles& keptShuffles() {
  static KeptShuffles kept;
  return kept;
}

// Step 1 of the test: none for kinds without one.
std::optional<KindTest> kindTest(const RuleSpec& spec, TripView trips, const Calendar& calendar) {
  KindTest test;
  switch (spec.kind()) {
    case RuleSpec::Case::tradingHours:
    case RuleSpec::Case::weekday: {
      const bool hours = spec.kind() == RuleSpec::Case::tradingHours;
      test.slices.kind = hours ? CutKind::hours : CutKind::weekday;
      std::vector<std::int64_t> buckets;
      for (const RoundTrip& trip : trips) {
        const auto value = hours ? calendar.hour(trip.openedAt) : calendar.weekday(trip.openedAt);
        if (!value) continue;  // an instant no calendar can place
        test.taking.push_back(&trip);
        buckets.push_back(hours ? *value / 4 : *value);
        test.read.push_back(static_cast<std::uint64_t>(buckets.back()));
      }
      test.slices.buckets = Checks::BucketSlices(buckets);
      break;
    }
    case RuleSpec::Case::lineLimit: {
      test.slices.kind = CutKind::line;
      std::vector<Checks::LinePlace> places;
      for (const RoundTrip& trip : trips) {
        if (!trip.lineAtEntry || trip.basisFromTransfer) continue;
        test.taking.push_back(&trip);
        places.push_back({*trip.lineAtEntry, trip.lineAtLeast});
        test.read.push_back(static_cast<std::uint64_t>(*trip.lineAtEntry));
        test.read.push_back(trip.lineAtLeast ? 1 : 0);
      }
      test.slices.lines = Checks::LineSlices(Checks::lineCuts(places), places.size());
      break;
    }
    case RuleSpec::Case::tokenAge:
    case RuleSpec::Case::capLimit: {
      const bool age = spec.kind() == RuleSpec::Case::tokenAge;
      test.slices.kind = age ? CutKind::tokenAge : CutKind::cap;
      std::vector<double> values;
      for (const RoundTrip& trip : trips) {
        const auto value = age ? trip.tokenAgeAtEntry : trip.marketCapAtEntry;
        if (!value || trip.basisFromTransfer) continue;
        test.taking.push_back(&trip);
        values.push_back(*value);
        test.read.push_back(std::bit_cast<std::uint64_t>(*value));
      }
      test.slices.thresholds = age ? Checks::ThresholdSlices(values, Checks::kAgeCuts) : Checks::ThresholdSlices(values, kCapCuts);
      break;
    }
    case RuleSpec::Case::sourceMute: {
      test.slices.kind = CutKind::source;
      // A trader's trades come from a handful of origins: each trade's origin is told apart
      // among those met before it (by a hash once they are many), and a key text is made
      // once per origin, not once per trade. Equal origins have equal keys.
      OriginNumbers origins;
      std::vector<std::size_t> originOf;
      for (const RoundTrip& trip : trips) {
        if (!trip.origin || trip.basisFromTransfer) continue;
        test.taking.push_back(&trip);
        originOf.push_back(origins.number(*trip.origin));
      }
      std::vector<std::string> keys;
      keys.reserve(origins.distinct().size());
      for (const Origin* origin : origins.distinct()) keys.push_back(origin->key());
      std::map<std::string_view, std::size_t> numbers;  // text order
      for (const std::string& key : keys) numbers.try_emplace(key, 0);
      std::size_t next = 0;
      for (auto& [key, number] : numbers) number = next++;
      std::vector<std::size_t> groupOfOrigin;
      groupOfOrigin.reserve(keys.size());
      for (const std::string& key : keys) groupOfOrigin.push_back(numbers.find(key)->second);
      test.slices.groupSizes.assign(numbers.size(), 0.0);
      std::vector<std::size_t> groups;
      groups.reserve(originOf.size());
      for (const std::size_t origin : originOf) {
        const std::size_t group = groupOfOrigin[origin];
        groups.push_back(group);
        test.slices.groupSizes[group] += 1;
        test.read.push_back(group);
      }
      test.slices.sources = Checks::GroupSlices(groups, numbers.size());
      break;
    }
    default:
      return std::nullopt;
  }
  return test;
}

}  // namespace

namespace TrustGrades {

std::optional<Trust::Chance> shuffleTest(const RuleSpec& spec, TripView trips,
                                         const Calendar& calendar) {
  return shuffleTest(spec, trips, calendar, RoundBlocks{});
}

std::optional<Trust::Chance> shuffleTest(const RuleSpec& spec, TripView trips,
                                         const Calendar& calendar, const RoundBlocks& blocks) {
  return shuffleTests(std::span<const RuleSpec>(&spec, 1), trips, calendar, blocks).front();
}

std::vector<std::optional<Trust::Chance>> shuffleTests(std::span<const RuleSpec> specs, TripView trips,
                                                       const Calendar& calendar) {
  return shuffleTests(specs, trips, calendar, RoundBlocks{});
}

std::vector<std::optional<Trust::Chance>> shuffleTests(std::span<const RuleSpec> specs, TripView trips,
                                                       const Calendar& calendar, const RoundBlocks& blocks) {
  std::vector<std::optional<Trust::Chance>> chances(specs.size());

  // 1. Each kind once (the test reads only the kind), with the trips that take part and their
  // properties.
  struct Asked {
    std::size_t spec;  // the first of its kind
    KindTest test;
    std::optional<double> real{};
    std::int64_t count = 0;
  };
  std::vector<Asked> asked;
  std::vector<std::size_t> firstOfKind(specs.size());
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const auto same = std::find_if(asked.begin(), asked.end(),
                                   [&](const Asked& one) { return specs[one.spec].kind() == specs[i].kind(); });
    firstOfKind[i] = same != asked.end() ? same->spec : i;
    if (same != asked.end()) continue;
    if (auto test = kindTest(specs[i], trips, calendar)) asked.push_back({i, std::move(*test)});
  }

  // Every test starts from the same seed and shuffles the results of the trips taking part
  // between those of one network, so kinds that take the same trips see the same results in
  // every round: one shuffle is scored for all of them.
  std::vector<bool> shuffled(asked.size());
  for (std::size_t lead = 0; lead < asked.size(); ++lead) {
    if (shuffled[lead]) continue;
    std::vector<Asked*> group;
    for (std::size_t other = lead; other < asked.size(); ++other) {
      if (!shuffled[other] && asked[other].test.taking == asked[lead].test.taking) {
        shuffled[other] = true;
        group.push_back(&asked[other]);
      }
    }
    const std::vector<const RoundTrip*>& taking = asked[lead].test.taking;

    // 2. The real results and each kind's worst slice; a kind without one has no test.
    std::vector<double> results;
    results.reserve(taking.size());
    for (const RoundTrip* trip : taking) results.push_back(trip->realizedPnL());
    double totalLoss = 0;
    for (const double result : results) {
      if (result <= 0) totalLoss += result;
    }
    ShuffleScratch scratch;
    std::vector<Asked*> scored;
    for (Asked* one : group) {
      one->test.slices.totalLoss = totalLoss;
      one->real = statistic(one->test.slices, results, scratch);
      if (one->real) scored.push_back(one);
    }
    if (scored.empty()) continue;

    // Everything the shuffles below read: each scored kind with what its slices were made of
    // and its real figure, the results, and each trip's network, which keeps results apart.
    std::vector<std::uint64_t> key;
    key.reserve(2 * results.size() + 4);
    key.push_back(scored.size());
    for (const Asked* one : scored) {
      key.push_back(static_cast<std::uint64_t>(one->test.slices.kind));
      key.push_back(std::bit_cast<std::uint64_t>(*one->real));
      key.push_back(one->test.read.size());
      key.insert(key.end(), one->test.read.begin(), one->test.read.end());
    }
    key.push_back(results.size());
    for (const double result : results) key.push_back(std::bit_cast<std::uint64_t>(result));
    for (const RoundTrip* trip : taking) key.push_back(static_cast<std::uint64_t>(trip->asset.network.order()));
    if (const auto counts = keptShuffles().find(key)) {
      for (std::size_t k = 0; k < scored.size(); ++k) scored[k]->count = (*counts)[k];
      continue;
    }

    // 3. Results move only between trips of one network: the positions of each network,
    // networks in catalogue order.
    std::map<Network, std::vector<std::size_t>> byNetwork;
    for (std::size_t i = 0; i < taking.size(); ++i) byNetwork[taking[i]->asset.network].push_back(i);

    // The shuffles are drawn in order here and their slices scored in blocks on the workers,
    // each shuffle dealt straight into its own copy of the results (a trip of a network
    // without a partner keeps its result in every copy); the count is the same for any
    // number of workers. A short list is not worth handing out.
    RoundBlocks rounds = blocks;
    if (results.size() < kLeastSpreadTrips) rounds.workers = 1;
    // One worker deals a few shuffles in a row into copies of their own and scores them
    // together (`statistics`); more workers score each shuffle alone, two blocks of them
    // in flight.
    const bool oneWorker = rounds.used(kShuffleRounds) == 1;
    const std::size_t buffers = oneWorker ? kRoundsTogether : rounds.buffers(kShuffleRounds);

    // 4-6. One seeded generator for all the shuffles. Each network's results are kept apart
    // in the order of its positions: every shuffle starts from the one before, so that copy
    // never needs gathering again.
    SplitMix64 generator(kSeed);
    const std::size_t size = results.size();
    struct Dealt {
      const std::vector<std::size_t>* positions;
      std::vector<double> group;
      bool leading;  // positions 0, 1, 2, ...
    };
    std::vector<Dealt> dealt;
    for (const auto& [network, positions] : byNetwork) {
      if (positions.size() < 2) continue;
      bool leading = true;
      for (std::size_t k = 0; k < positions.size() && leading; ++k) leading = positions[k] == k;
      std::vector<double> kept;
      kept.reserve(positions.size());
      for (const std::size_t position : positions) kept.push_back(results[position]);
      dealt.push_back({&positions, std::move(kept), leading});
    }
    // One more copy takes the rounds drawn only for their draws.
    std::vector<double> drawn;
    drawn.reserve((buffers + 1) * size);
    for (std::size_t slot = 0; slot <= buffers; ++slot) drawn.insert(drawn.end(), results.begin(), results.end());
    std::vector<ShuffleScratch> scratches(rounds.used(kShuffleRounds));
    const auto draw = [&](std::size_t, std::size_t slot) {
      double* into = drawn.data() + (slot == kUnscored ? buffers : slot) * size;
      for (Dealt& one : dealt) {
        if (one.leading) {
          Stats::shuffleInBatches(one.group, generator);
          std::copy(one.group.begin(), one.group.end(), into);
        } else {
          // Dealt to the network's positions as the shuffle lays each result to rest.
          Stats::shuffleInBatches(one.group, generator, std::span<double>(into, size), *one.positions);
        }
      }
    };
    // Bit k: the round reached the real loss of the group's k-th scored kind (six kinds at
    // most).
    const auto reachBit = [&](std::size_t k, const std::optional<double>& worst) {
      return worst && *worst <= *scored[k]->real + kScoreTolerance ? std::uint32_t{1} << k : std::uint32_t{0};
    };
    const auto score = [&](std::size_t slot, std::size_t worker) {
      const std::span<const double> dealtResults(drawn.data() + slot * size, size);
      std::uint32_t reached = 0;
      for (std::size_t k = 0; k < scored.size(); ++k)
        reached |= reachBit(k, statistic(scored[k]->test.slices, dealtResults, scratches[worker]));
      return reached;
    };
    const auto take = [&](std::size_t, std::uint32_t reached) {
      for (std::size_t k = 0; k < scored.size(); ++k) {
        if ((reached >> k) & 1U) ++scored[k]->count;
      }
      return true;
    };
    if (oneWorker) {
      // The same rounds drawn in the same order, each scored as `score` scores it.
      std::span<const double> sets[kRoundsTogether];
      std::optional<double> worst[kRoundsTogether];
      constexpr auto kRounds = static_cast<std::size_t>(kShuffleRounds);
      for (std::size_t first = 0; first < kRounds; first += kRoundsTogether) {
        const std::size_t count = std::min(kRoundsTogether, kRounds - first);
        for (std::size_t slot = 0; slot < count; ++slot) {
          draw(first + slot, slot);
          sets[slot] = std::span<const double>(drawn.data() + slot * size, size);
        }
        std::uint32_t reached[kRoundsTogether] = {};
        for (std::size_t k = 0; k < scored.size(); ++k) {
          statistics(scored[k]->test.slices, std::span(sets, count), scratches[0], std::span(worst, count));
          for (std::size_t slot = 0; slot < count; ++slot) reached[slot] |= reachBit(k, worst[slot]);
        }
        for (std::size_t slot = 0; slot < count; ++slot) take(first + slot, reached[slot]);
      }
    } else {
      scoreRounds(kShuffleRounds, rounds, draw, score, take);
    }
    std::vector<std::int64_t> counts;
    counts.reserve(scored.size());
    for (const Asked* one : scored) counts.push_back(one->count);
    keptShuffles().keep(std::move(key), std::move(counts));
  }

  // 7-10. The share, its sentence and its mark, for every rule of a kind tested.
  for (const Asked& one : asked) {
    if (one.real) chances[one.spec] = shuffleChance(specs[one.spec], *one.real, one.count);
  }
  for (std::size_t i = 0; i < specs.size(); ++i) {
    if (firstOfKind[i] != i) chances[i] = chances[firstOfKind[i]];
  }
  return chances;
}

void forgetKeptShuffles() { keptShuffles().forget(); }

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
