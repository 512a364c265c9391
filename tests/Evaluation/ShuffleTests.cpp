#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Evaluation/TrustGrades.h"
#include "EvaluationTrips.h"
#include "Foundation/RoundBlocks.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Habits/Checks.h"
#include "Habits/LineCuts.h"
#include "Habits/SliceCuts.h"
#include "Habits/SourceCheck.h"
#include "Habits/WorstBucket.h"
#include "Records/Origin.h"
#include "Records/Trust.h"
#include "Rules/ShuffleText.h"
#include "support/Fakes.h"

// The known answer below comes from a separate reference script written from the test's
// description (seeded draws, per-network shuffles of one working copy, worst 4-hour window).

namespace qx {
namespace {

using namespace test;

class Shuffle : public ::testing::Test {
 protected:
  test::LocaleScope english_;
};

const RuleSpec kHours{RuleSpec::TradingHours{5}};

TEST_F(Shuffle, ShareMarkAndSentenceFollowTheCount) {
  struct Row {
    std::int64_t count;
    Trust::Mark mark;
    std::string text;
  };
  const std::vector<Row> rows{
      {0, Trust::Mark::pass, "Across 1000 random shuffles of your results, no 4-hour window had a loss of $50.00 or more."},
      {1, Trust::Mark::pass, "Shuffling your results at random gives a 4-hour window a loss of $50.00 or more only 1 time in 501."},
      {49, Trust::Mark::pass, "Shuffling your results at random gives a 4-hour window a loss of $50.00 or more only 1 time in 20."},
      {50, Trust::Mark::shaky, "Shuffling your results at random gives a 4-hour window a loss of $50.00 or more 1 time in 20."},
      {199, Trust::Mark::shaky, "Shuffling your results at random gives a 4-hour window a loss of $50.00 or more 1 time in 5."},
      {200, Trust::Mark::luck, "Shuffling your results at random gives a 4-hour window a loss of $50.00 or more 1 time in 5."},
      {700, Trust::Mark::luck, "Shuffling your results at random gives a 4-hour window a loss of $50.00 or more 7 times in 10."},
      {950, Trust::Mark::luck,
       "Shuffling your results at random gives a 4-hour window a loss of $50.00 or more in almost all shuffles."},
  };
  for (const Row& row : rows) {
    const auto chance = TrustGrades::shuffleChance(kHours, -50, row.count);
    ASSERT_TRUE(chance.has_value());
    EXPECT_DOUBLE_EQ(chance->share, static_cast<double>(row.count + 1) / 1001) << row.count;
    EXPECT_EQ(chance->check.level, row.mark) << row.count;
    EXPECT_EQ(chance->check.text, row.text) << row.count;
  }
  EXPECT_EQ(TrustGrades::shuffleChance(RuleSpec{RuleSpec::Weekday{2}}, -50, 0)->check.text,
            "Across 1000 random shuffles of your results, no weekday had a loss of $50.00 or more.");
  EXPECT_FALSE(TrustGrades::shuffleChance(RuleSpec{RuleSpec::FeeCap{5}}, -50, 0).has_value());
}

/// Trip i opened on day i, at 21:00 every fourth day and at 9:00 otherwise.
std::vector<RoundTrip> windowed(int count, const Network& network = Network::base(), double offsetDays = 0) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < count; ++i) {
    const bool late = i % 4 == 0;
    const double result = late ? -3 : (i % 3 ? 1 : -2);
    trips.push_back(closed("0x" + network.id() + std::to_string(i), kStart + (offsetDays + i) * kDay + (late ? 21 : 9) * kHour,
                           kHour, result, 100, network));
  }
  return trips;
}

TEST_F(Shuffle, SeededSharesAreKnownAndRepeat) {
  const auto chance = TrustGrades::shuffleTest(kHours, windowed(40), Calendar::utc());
  ASSERT_TRUE(chance.has_value());
  EXPECT_DOUBLE_EQ(chance->share, 77.0 / 1001);
  EXPECT_EQ(chance->check.level, Trust::Mark::shaky);
  EXPECT_EQ(chance->check.text,
            "Shuffling your results at random gives a 4-hour window a loss of $30.00 or more 1 time in 13.");
  EXPECT_EQ(TrustGrades::shuffleTest(kHours, windowed(40), Calendar::utc()), chance);
}

// A count kept from an earlier test answers only the very same test: trips whose result,
// hour, token age or network differs are shuffled afresh, and get what a first test gets.
TEST_F(Shuffle, AKeptCountAnswersOnlyTheVerySameTest) {
  const std::vector<RoundTrip> trips = windowed(40);
  std::vector<RoundTrip> aged = trips;
  for (std::size_t k = 0; k < aged.size(); ++k) aged[k].tokenAgeAtEntry = k % 3 == 0 ? 600.0 : 86'400.0;
  const RuleSpec age{RuleSpec::TokenAge{3600}};
  struct Case {
    const char* change;
    RuleSpec spec;
    std::vector<RoundTrip> trips;
  };
  std::vector<Case> cases;
  cases.push_back({"as they were", kHours, trips});
  cases.push_back({"one result", kHours, trips});
  cases.back().trips[8].proceeds -= 3;
  cases.push_back({"every hour", kHours, trips});
  for (std::size_t k = 0; k < trips.size(); k += 2) cases.back().trips[k].openedAt += 5 * kHour;
  cases.push_back({"a third on Solana", kHours, trips});
  for (std::size_t k = 0; k < trips.size(); k += 3) cases.back().trips[k].asset.network = Network::solana();
  cases.push_back({"token ages", age, aged});
  cases.push_back({"one token age", age, aged});
  cases.back().trips[4].tokenAgeAtEntry = 600.0;

  TrustGrades::forgetKeptShuffles();
  const auto first = TrustGrades::shuffleTest(kHours, trips, Calendar::utc());
  ASSERT_TRUE(first.has_value());
  (void)TrustGrades::shuffleTest(age, aged, Calendar::utc());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    const auto asked = TrustGrades::shuffleTest(c.spec, c.trips, Calendar::utc());
    TrustGrades::forgetKeptShuffles();
    const auto fresh = TrustGrades::shuffleTest(c.spec, c.trips, Calendar::utc());
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(asked, fresh);
    (void)TrustGrades::shuffleTest(kHours, trips, Calendar::utc());  // kept again for the next case
    (void)TrustGrades::shuffleTest(age, aged, Calendar::utc());
    if (c.spec == kHours && std::string(c.change) != "as they were") {
      EXPECT_NE(fresh->share, first->share);
    }
  }
}

TEST_F(Shuffle, TooFewTripsOrNoComparisonGiveNoAnswer) {
  EXPECT_FALSE(TrustGrades::shuffleTest(kHours, windowed(29), Calendar::utc()).has_value());
  EXPECT_TRUE(TrustGrades::shuffleTest(kHours, windowed(30), Calendar::utc()).has_value());
  EXPECT_FALSE(TrustGrades::shuffleTest(RuleSpec{RuleSpec::Weekday{2}}, windowed(39), Calendar::utc()).has_value());
  EXPECT_FALSE(TrustGrades::shuffleTest(RuleSpec{RuleSpec::FeeCap{5}}, windowed(40), Calendar::utc()).has_value());

  // One source behind every trade leaves nothing to compare it with.
  std::vector<RoundTrip> trips = windowed(40);
  for (RoundTrip& trip : trips) trip.origin = Origin(Origin::Kind::app, "chat");
  EXPECT_FALSE(TrustGrades::shuffleTest(RuleSpec{RuleSpec::SourceMute{"app:chat", "chat"}}, trips, Calendar::utc()).has_value());
}

TEST_F(Shuffle, ResultsOnlyMoveWithinANetwork) {
  // Every late trade is on Solana and loses the same; every early one is on Base. Were
  // results dealt across networks the late window would often lose less; kept apart, every
  // shuffle repeats the real loss.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 10; ++i)
    trips.push_back(closed("0xs" + std::to_string(i), kStart + i * kDay + 21 * kHour, kHour, -5, 100, Network::solana()));
  for (int i = 0; i < 30; ++i)
    trips.push_back(closed("0xb" + std::to_string(i), kStart + i * kDay + 9 * kHour, kHour, i % 2 ? 3 : -1));
  const auto chance = TrustGrades::shuffleTest(kHours, trips, Calendar::utc());
  ASSERT_TRUE(chance.has_value());
  EXPECT_DOUBLE_EQ(chance->share, 1.0);
  EXPECT_EQ(chance->check.level, Trust::Mark::luck);

  // The same trades on one network: the late window's loss is rarely matched.
  for (RoundTrip& trip : trips) trip.asset.network = Network::base();
  EXPECT_LT(TrustGrades::shuffleTest(kHours, trips, Calendar::utc())->share, 0.05);
}

TEST_F(Shuffle, ThresholdKindsSearchTheirOwnCuts) {
  // Young tokens, small caps and buys far down the line lose; a place known only as a
  // lower bound below a cut is on neither side of it; positions that came in by a transfer
  // take no part.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 20; ++i) {
    RoundTrip trip = closed("0x" + std::to_string(i), kStart + i * kDay, kHour, i < 6 ? -10 : 2);
    trip.tokenAgeAtEntry = i < 6 ? kHour / 2 : 30 * kDay;
    trip.marketCapAtEntry = i < 6 ? 20'000 : 5e6;
    trip.lineAtEntry = i < 6 ? 5'000 : i == 19 ? 200 : 10;
    trip.lineAtLeast = i == 19;
    trips.push_back(trip);
  }
  for (const RuleSpec& spec : {RuleSpec{RuleSpec::TokenAge{3600}}, RuleSpec{RuleSpec::CapLimit{30'000}},
                               RuleSpec{RuleSpec::LineLimit{3'000}}}) {
    const auto chance = TrustGrades::shuffleTest(spec, trips, Calendar::utc());
    ASSERT_TRUE(chance.has_value());
    EXPECT_NE(chance->check.text.find("a loss of $60.00 or more"), std::string::npos) << chance->check.text;
  }
  for (RoundTrip& trip : trips) trip.basisFromTransfer = true;
  EXPECT_FALSE(TrustGrades::shuffleTest(RuleSpec{RuleSpec::TokenAge{3600}}, trips, Calendar::utc()).has_value());
}

TEST_F(Shuffle, OneWorkerAndManyCountTheSameShuffles) {
  // 800 trips on two networks with results and hours that carry no pattern, so that the
  // shuffles reach the real worst window now and then and the count lies well inside 0 to
  // 1,000.
  std::vector<RoundTrip> trips;
  SplitMix64 random(3);
  const auto uniform = [&random] { return Stats::unit(random); };
  for (int i = 0; i < 800; ++i) {
    const Network network = i % 3 == 0 ? Network::solana() : Network::base();
    RoundTrip trip = closed("0x" + std::to_string(i), kStart + i * kDay + std::floor(uniform() * 24) * kHour, kHour,
                            (uniform() - 0.5) * 20, 100, network);
    trips.push_back(trip);
  }
  const auto alone = TrustGrades::shuffleTest(kHours, trips, Calendar::utc(), RoundBlocks{1});
  ASSERT_TRUE(alone.has_value());
  EXPECT_GT(alone->share, 20.0 / 1001);
  EXPECT_LT(alone->share, 980.0 / 1001);
  for (const std::size_t workers : {2u, 8u}) {
    for (const std::size_t block : {7u, 32u}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, blocks of " << block);
      TrustGrades::forgetKeptShuffles();  // shuffled again, not the count kept from the first
      EXPECT_EQ(TrustGrades::shuffleTest(kHours, trips, Calendar::utc(), RoundBlocks{workers, block}), alone);
    }
  }
}

TEST_F(Shuffle, FindingsShareATestOnlyWithTheSameKindOnTheSameNetwork) {
  // Two trading-hours findings on Base (different settings) and one on Solana, whose trips
  // lose differently; a token-age finding on Base reads the same trips as another kind.
  std::vector<RoundTrip> trips = windowed(40);
  for (std::size_t i = 0; i < trips.size(); ++i) trips[i].tokenAgeAtEntry = i % 4 == 0 ? kHour / 2 : 30 * kDay;
  for (RoundTrip& trip : windowed(60, Network::solana(), 0.25)) trips.push_back(trip);
  const RuleSpec young{RuleSpec::TokenAge{3600}};
  const auto finding = [&trips](const std::string& id, const RuleSpec& spec, const Network& network) {
    Insight insight;
    insight.id = id;
    insight.spec = spec;
    insight.network = network;
    insight.replay = Replay{};
    for (const RoundTrip& trip : trips)
      if (trip.asset.network == network) insight.replay->effects[trip.id()] = Replay::Skip{};
    return insight;
  };
  const std::vector<Insight> findings{finding("base5", kHours, Network::base()),
                                      finding("base9", RuleSpec{RuleSpec::TradingHours{9}}, Network::base()),
                                      finding("solana", kHours, Network::solana()),
                                      finding("young", young, Network::base())};
  const auto trust = TrustGrades::run(trips, findings, nullptr, {}, Calendar::utc(), {}, {}, {});

  const auto alone = [&trips](const RuleSpec& spec, const Network& network) {
    return TrustGrades::shuffleTest(spec, tripsOn(trips, network), Calendar::utc());
  };
  const auto base = alone(kHours, Network::base());
  const auto solana = alone(kHours, Network::solana());
  const auto youngs = alone(young, Network::base());
  ASSERT_TRUE(base.has_value());
  ASSERT_TRUE(solana.has_value());
  ASSERT_TRUE(youngs.has_value());
  ASSERT_NE(base->share, youngs->share);
  ASSERT_NE(base->share, solana->share);
  const std::vector<std::pair<std::string, double>> expected{
      {"base5", base->share}, {"base9", base->share}, {"solana", solana->share}, {"young", youngs->share}};
  for (const auto& [id, share] : expected) {
    ASSERT_TRUE(trust.contains(id)) << id;
    EXPECT_EQ(trust.at(id).chance, share) << id;
  }
}

// The shuffle test as the plain searches answer it: every round pairs each trip's fixed
// property with its shuffled result and searches from scratch, results dealt per network
// in catalogue order by the plain forward shuffle. Every trip here takes part in every
// kind.
std::optional<Trust::Chance> plainShuffleTest(const RuleSpec& spec, const std::vector<RoundTrip>& trips) {
  const Calendar calendar = Calendar::utc();
  std::vector<double> results;
  double totalLoss = 0;
  for (const RoundTrip& trip : trips) {
    results.push_back(trip.realizedPnL());
    if (results.back() <= 0) totalLoss += results.back();
  }
  const auto statistic = [&](const std::vector<double>& dealt) -> std::optional<double> {
    switch (spec.kind()) {
      case RuleSpec::Case::tradingHours:
      case RuleSpec::Case::weekday: {
        const bool hours = spec.kind() == RuleSpec::Case::tradingHours;
        std::vector<std::pair<std::int64_t, double>> pairs;
        for (std::size_t i = 0; i < trips.size(); ++i) {
          const auto at = hours ? *calendar.hour(trips[i].openedAt) / 4 : *calendar.weekday(trips[i].openedAt);
          pairs.emplace_back(at, dealt[i]);
        }
        const auto worst = hours ? Checks::worstBucket(pairs, 2) : Checks::lossConcentration(pairs, totalLoss);
        return worst ? std::optional(worst->total) : std::nullopt;
      }
      case RuleSpec::Case::tokenAge:
      case RuleSpec::Case::capLimit: {
        static constexpr double kCaps[] = {30'000, 100'000, 300'000, 1'000'000, 3'000'000, 10'000'000};
        const bool age = spec.kind() == RuleSpec::Case::tokenAge;
        std::vector<std::pair<double, double>> pairs;
        for (std::size_t i = 0; i < trips.size(); ++i)
          pairs.emplace_back(age ? *trips[i].tokenAgeAtEntry : *trips[i].marketCapAtEntry, dealt[i]);
        const auto worst = age ? Checks::bestAgeCut(pairs) : Checks::bestThreshold(pairs, kCaps);
        return worst ? std::optional(worst->total) : std::nullopt;
      }
      case RuleSpec::Case::sourceMute: {
        std::vector<std::pair<std::string, double>> pairs;
        for (std::size_t i = 0; i < trips.size(); ++i) pairs.emplace_back(trips[i].origin->key(), dealt[i]);
        const auto worst = Sources::worstGroup(pairs);
        return worst ? std::optional(worst->second) : std::nullopt;
      }
      default: {
        std::vector<Checks::LinePlace> places;
        for (const RoundTrip& trip : trips) places.push_back({*trip.lineAtEntry, trip.lineAtLeast});
        const auto worst = Checks::lineThreshold(places, dealt);
        return worst ? std::optional(worst->lateTotal) : std::nullopt;
      }
    }
  };
  const auto real = statistic(results);
  if (!real) return std::nullopt;
  std::map<Network, std::vector<std::size_t>> byNetwork;
  for (std::size_t i = 0; i < trips.size(); ++i) byNetwork[trips[i].asset.network].push_back(i);
  SplitMix64 generator(0x5175617276656E69ULL);
  std::vector<double> working = results;
  std::int64_t count = 0;
  for (int round = 0; round < 1000; ++round) {
    for (const auto& [network, positions] : byNetwork) {
      std::vector<double> group;
      for (const std::size_t position : positions) group.push_back(working[position]);
      Stats::shuffle(std::span<double>(group), generator);
      for (std::size_t k = 0; k < positions.size(); ++k) working[positions[k]] = group[k];
    }
    const auto worst = statistic(working);
    if (worst && *worst <= *real + 1e-9) ++count;
  }
  return TrustGrades::shuffleChance(spec, *real, count);
}

// 600 trips (enough to share the rounds out) with hours, ages, caps and places drawn from
// short lists, so that values fall on the cuts and results tie.
std::vector<RoundTrip> tiedTrips() {
  SplitMix64 random(5);
  const std::vector<double> ages{1800, 3600, 21600, 86400, 259200, 604800, 2592000, 9e6};
  const std::vector<double> caps{20'000, 30'000, 100'000, 500'000, 3'000'000, 2e7};
  const std::vector<std::int64_t> lines{10, 50, 99, 300, 1000, 2999, 3000, 4000};
  const std::vector<double> outcomes{-7, -3, -3, -1, 2, 2, 5, 11, 0.01, -0.02};
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 600; ++i) {
    RoundTrip trip = closed("0x" + std::to_string(i), kStart + i * 0.4 * kDay + static_cast<double>(random.nextBelow(24)) * kHour,
                            kHour, outcomes[random.nextBelow(outcomes.size())]);
    // A little more loss late at night, for young tokens and far down the line, so that the
    // real slices are found.
    if (static_cast<std::int64_t>(*Calendar::utc().hour(trip.openedAt)) >= 20) trip.proceeds -= 1;
    trip.tokenAgeAtEntry = ages[random.nextBelow(ages.size())];
    if (*trip.tokenAgeAtEntry < 4000) trip.proceeds -= 1;
    trip.marketCapAtEntry = caps[random.nextBelow(caps.size())];
    trip.lineAtEntry = lines[random.nextBelow(lines.size())];
    trip.lineAtLeast = random.nextBelow(6) == 0;
    if (*trip.lineAtEntry >= 1000) trip.proceeds -= 1;
    trips.push_back(trip);
  }
  return trips;
}

TEST_F(Shuffle, EveryKindCountsAsThePlainSearchesDo) {
  // Once on one network and once on two interleaved, one worker and several.
  std::vector<RoundTrip> trips = tiedTrips();
  // Sources whose keys sort apart from the order they are first met in, one of them losing
  // more, and one too rare to count.
  const std::vector<Origin> origins{Origin(Origin::Kind::site, "zeta.example"), Origin(Origin::Kind::app, "chat"),
                                    Origin(Origin::Kind::app, "alpha"), Origin(Origin::Kind::site, "beta.example", "Beta")};
  SplitMix64 random(11);
  for (std::size_t i = 0; i < trips.size(); ++i) {
    trips[i].origin = i % 100 == 7 ? Origin(Origin::Kind::app, "rare") : origins[random.nextBelow(origins.size())];
    if (trips[i].origin->id == "chat") trips[i].proceeds -= 1;
  }
  const std::vector<RuleSpec> specs{kHours,
                                    RuleSpec{RuleSpec::Weekday{2}},
                                    RuleSpec{RuleSpec::TokenAge{3600}},
                                    RuleSpec{RuleSpec::CapLimit{30'000}},
                                    RuleSpec{RuleSpec::LineLimit{3'000}},
                                    RuleSpec{RuleSpec::SourceMute{"app:chat", "chat"}}};
  for (const bool twoNetworks : {false, true}) {
    if (twoNetworks)
      for (std::size_t i = 0; i < trips.size(); i += 3) trips[i].asset.network = Network::solana();
    for (const RuleSpec& spec : specs) {
      SCOPED_TRACE(testing::Message() << spec.key() << (twoNetworks ? " on two networks" : ""));
      const auto plain = plainShuffleTest(spec, trips);
      if (spec.kind() != RuleSpec::Case::weekday) {
        ASSERT_TRUE(plain.has_value());
      }
      TrustGrades::forgetKeptShuffles();
      EXPECT_EQ(TrustGrades::shuffleTest(spec, trips, Calendar::utc(), RoundBlocks{1}), plain);
      TrustGrades::forgetKeptShuffles();
      EXPECT_EQ(TrustGrades::shuffleTest(spec, trips, Calendar::utc(), RoundBlocks{3, 7}), plain);
    }
  }
}

TEST_F(Shuffle, SourceTestsOverFewAndManySourcesCountAsThePlainSearch) {
  // Two sources (their totals and the whole list's fit in one group of lanes) and twenty
  // (more than take lanes), one of them losing more.
  for (const std::size_t sources : {2u, 20u}) {
    std::vector<RoundTrip> trips = tiedTrips();
    SplitMix64 random(17);
    for (RoundTrip& trip : trips) {
      const auto source = random.nextBelow(sources);
      trip.origin = Origin(Origin::Kind::site, "s" + std::to_string(source) + ".example");
      if (source == 1) trip.proceeds -= 1;
    }
    const RuleSpec spec{RuleSpec::SourceMute{"site:s1.example", "s1.example"}};
    SCOPED_TRACE(testing::Message() << sources << " sources");
    const auto plain = plainShuffleTest(spec, trips);
    ASSERT_TRUE(plain.has_value());
    for (const RoundBlocks& blocks : {RoundBlocks{1}, RoundBlocks{3, 7}}) {
      TrustGrades::forgetKeptShuffles();
      EXPECT_EQ(TrustGrades::shuffleTest(spec, trips, Calendar::utc(), blocks), plain) << blocks.workers << " workers";
    }
  }
}

TEST_F(Shuffle, KindsAskedTogetherCountAsEachAlone) {
  // Hours, weekday, cap and line take every trip and so share their shuffles; token age
  // skips the trips without an age and shuffles on its own; two settings of one kind share
  // an answer; a kind without a test and a source test with no sources give none.
  std::vector<RoundTrip> trips = tiedTrips();
  for (std::size_t i = 0; i < trips.size(); i += 7) trips[i].tokenAgeAtEntry.reset();
  for (std::size_t i = 0; i < trips.size(); i += 3) trips[i].asset.network = Network::solana();
  const std::vector<RuleSpec> specs{kHours,
                                    RuleSpec{RuleSpec::TokenAge{3600}},
                                    RuleSpec{RuleSpec::FeeCap{5}},
                                    RuleSpec{RuleSpec::CapLimit{30'000}},
                                    RuleSpec{RuleSpec::Weekday{2}},
                                    RuleSpec{RuleSpec::SourceMute{"app:chat", "chat"}},
                                    RuleSpec{RuleSpec::LineLimit{3'000}},
                                    RuleSpec{RuleSpec::TradingHours{9}}};
  std::vector<std::optional<Trust::Chance>> alone;
  for (const RuleSpec& spec : specs) alone.push_back(TrustGrades::shuffleTest(spec, trips, Calendar::utc(), RoundBlocks{1}));
  for (const std::size_t tested : {0u, 1u, 3u, 6u, 7u}) {
    ASSERT_TRUE(alone[tested].has_value()) << specs[tested].key();
  }
  EXPECT_FALSE(alone[2].has_value());
  EXPECT_FALSE(alone[5].has_value());
  EXPECT_NE(alone[0]->share, alone[3]->share);
  EXPECT_NE(alone[3]->share, alone[6]->share);
  for (const RoundBlocks& blocks : {RoundBlocks{1}, RoundBlocks{3, 7}}) {
    SCOPED_TRACE(testing::Message() << blocks.workers << " workers");
    TrustGrades::forgetKeptShuffles();
    EXPECT_EQ(TrustGrades::shuffleTests(specs, trips, Calendar::utc(), blocks), alone);
  }
  EXPECT_TRUE(TrustGrades::shuffleTests({}, trips, Calendar::utc()).empty());
  EXPECT_EQ(TrustGrades::shuffleTests(specs, std::vector<RoundTrip>{}, Calendar::utc()),
            std::vector<std::optional<Trust::Chance>>(specs.size()));
}

TEST_F(Shuffle, ShuffleTextRoundsHalvesAway) {
  EXPECT_EQ(shuffleText(1.0 / 1001), "1 time in 1001");
  EXPECT_EQ(shuffleText(0.4), "1 time in 3");  // 2.5 rounds up
  EXPECT_EQ(shuffleText(0.5), "5 times in 10");
  EXPECT_EQ(shuffleText(0.949), "9 times in 10");
  EXPECT_EQ(shuffleText(0.95), "in almost all shuffles");
}

}  // namespace
}  // namespace qx
