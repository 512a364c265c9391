#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Calendar.h"
#include "Foundation/Stats.h"
#include "Records/AdoptedRule.h"
#include "Sample/Sample.h"
#include "Sample/SampleTestData.h"

namespace qx {
namespace {
namespace sample_construction_tests {  // the file's own names, apart from its folder's in the unity build

using Kind = Sample::Kind;
using sampletest::canonical;
using sampletest::kDay;
using sampletest::kToday;

TEST(SampleConstruction, TheSameDayGivesTheSameSampleAndTheNextDayShiftsIt) {
  const auto utc = Calendar::utc();
  const Sample morning(kToday + 60, utc);
  const Sample evening(kToday + kDay - 1, utc);
  EXPECT_EQ(morning.day, kToday);
  EXPECT_EQ(morning, evening);
  EXPECT_EQ(canonical(morning), canonical(evening));

  // The next day draws the same: every movement one day later with the same id; the coin
  // prices of the later instants change the amounts.
  const Sample next(kToday + kDay + 60, utc);
  EXPECT_NE(canonical(next), canonical(morning));
  ASSERT_EQ(next.movements.size(), morning.movements.size());
  for (std::size_t i = 0; i < next.movements.size(); ++i) {
    EXPECT_EQ(next.movements[i].txID, morning.movements[i].txID);
    EXPECT_EQ(next.movements[i].time, morning.movements[i].time + kDay);
  }
}

TEST(SampleConstruction, GoldenSampleForOneDayInUTC) {
  // Approved from a run of this code after checking the draws' order against the steps;
  // any change to a draw, its order or a formula changes it.
  const Sample sample(kToday + 12 * 3'600, Calendar::utc());
  const std::string text = canonical(sample);
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Stats::seed(text)));
  EXPECT_EQ(sample.movements.size(), 205u);
  EXPECT_EQ(sample.curves.size(), 61u);
  EXPECT_EQ(std::string(hash), "b0ab65b7d86ba091");
}

TEST(SampleConstruction, MovementsOfTheTwoWalletsInTimeThenIDOrder) {
  const Sample sample(kToday, Calendar::utc());
  EXPECT_TRUE(std::is_sorted(sample.movements.begin(), sample.movements.end(), [](const auto& a, const auto& b) {
    return a.time != b.time ? a.time < b.time : a.txID < b.txID;
  }));
  std::set<std::string> ids;
  std::map<std::string, int> perNetwork;
  for (const auto& movement : sample.movements) {
    EXPECT_TRUE(ids.insert(movement.txID).second) << movement.txID;
    EXPECT_EQ(movement.wallet, Sample::walletAddress(movement.network));
    ++perNetwork[movement.network.id()];
    EXPECT_LT(movement.time, kToday);
  }
  EXPECT_GT(perNetwork["solana"], 100);
  EXPECT_GT(perNetwork["base"], 30);
  // Every token has its curve, listing and symbol; the rotation's twelve are among them.
  EXPECT_EQ(sample.listed.size(), sample.curves.size());
  EXPECT_EQ(sample.symbols.size(), sample.curves.size());
  std::set<std::string> symbols;
  for (const auto& [key, symbol] : sample.symbols) symbols.insert(symbol);
  for (const char* rotation : {"SPIN", "LOOP", "TWIRL", "EDDY", "SWIRL", "ORBIT", "CYCLE", "GYRE", "VORTEX", "WHIRL",
                               "HELIX", "SPIRAL"}) {
    EXPECT_TRUE(symbols.contains(rotation)) << rotation;
  }
  for (const auto& [key, curve] : sample.curves) {
    ASSERT_EQ(curve.times.size(), curve.logs.size());
    EXPECT_TRUE(std::is_sorted(curve.times.begin(), curve.times.end())) << sample.symbols.at(key);
    EXPECT_EQ(curve.times.front(), sample.listed.at(key));
  }
}

TEST(SampleConstruction, TheAdoptedPriceStop) {
  const auto utc = Calendar::utc();
  const Sample sample(kToday, utc);
  ASSERT_EQ(sample.adopted.size(), 1u);
  const AdoptedRule& rule = sample.adopted.front();
  EXPECT_EQ(rule.id, "solana.pricestop");
  ASSERT_TRUE(rule.spec.as<RuleSpec::PriceStop>());
  EXPECT_EQ(rule.spec.as<RuleSpec::PriceStop>()->stop, 0.15);
  EXPECT_EQ(rule.network, Network::solana());
  EXPECT_EQ(rule.name, "Price stop");
  EXPECT_EQ(rule.advice.rule,
            "Price stop on Solana: sell right away when a position drops 15% from your entry. Don't wait for a bounce.");
  EXPECT_EQ(rule.advice.why, "Losses below \xe2\x88\x92" "15% are a small share of your losers, but drive most of your total loss.");
  EXPECT_EQ(rule.advice.measure, "No closed trade below \xe2\x88\x92" "18% unless price gapped past the stop.");
  EXPECT_EQ(rule.adoptedAt, kToday - 21 * kDay + 9 * 3'600);
  EXPECT_FALSE(rule.experiment);

  // In a zone half an hour off the hour the adoption is still a whole second.
  const Calendar adelaide("Australia/Adelaide");
  const Sample there(kToday, adelaide);
  EXPECT_EQ(there.adopted.front().adoptedAt, std::floor(there.adopted.front().adoptedAt));
  EXPECT_EQ(adelaide.hour(there.adopted.front().adoptedAt), 9);
}

TEST(SampleConstruction, RunsSpareTheEpisodeDaysAndEndBeforeTheEvening) {
  const auto utc = Calendar::utc();
  for (const Date today : {kToday, kToday + 17 * kDay, kToday + 101 * kDay}) {
    SCOPED_TRACE(today);
    std::vector<Sample::Group> groups;
    SplitMix64 generator(Sample::kSeed);
    Sample::randomRuns(today, utc, groups, generator);
    ASSERT_FALSE(groups.empty());
    for (const auto& group : groups) {
      const auto& first = group.front();
      const int daysAgo = static_cast<int>(std::lround((today - utc.startOfDay(first.open)) / kDay));
      EXPECT_GE(daysAgo, 1);
      EXPECT_LE(daysAgo, 75);
      EXPECT_TRUE(daysAgo != 58 && daysAgo != 41 && daysAgo != 15 && daysAgo != 6) << daysAgo;
      EXPECT_LE(*utc.hour(first.open), 22);
      EXPECT_GE(group.size(), 1u);
      EXPECT_LE(group.size(), 3u);
      for (const auto& trade : group) {
        EXPECT_EQ(trade.kind, Kind::win);
        EXPECT_EQ(trade.network, first.network);
        EXPECT_EQ(trade.open, first.open);
        EXPECT_FALSE(trade.group);
      }
    }
  }
}

TEST(SampleConstruction, KeptTradesSellBeforeTenToMidnightAndBothPositionsStayOpen) {
  const auto utc = Calendar::utc();
  for (const Date today : {kToday, kToday + 17 * kDay, kToday + 101 * kDay}) {
    SCOPED_TRACE(today);
    SplitMix64 generator(Sample::kSeed);
    const auto trades = Sample::trades(today, utc, generator);
    EXPECT_TRUE(std::is_sorted(trades.begin(), trades.end(), [](const auto& a, const auto& b) { return a.open < b.open; }));
    std::vector<const Sample::Trade*> open;
    std::map<Date, std::vector<Kind>> episodes;
    for (const auto& trade : trades) {
      if (!trade.isClosed()) {
        open.push_back(&trade);
        continue;
      }
      EXPECT_LT(trade.close(), today - 600);
      EXPECT_FALSE(trade.shape.empty());
      if (trade.group || trade.kind == Kind::stopped) episodes[utc.startOfDay(trade.open)].push_back(trade.kind);
    }
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0]->network, Network::solana());
    EXPECT_EQ(open[0]->kind, Kind::loss);
    EXPECT_EQ(open[0]->open, today - 40 * kDay + 15 * 3'600 + 5 * 60);
    EXPECT_EQ(open[0]->usd, 420);
    EXPECT_EQ(open[0]->slip, 0.01);
    EXPECT_EQ(open[1]->network, Network::base());
    EXPECT_EQ(open[1]->kind, Kind::win);
    EXPECT_EQ(open[1]->open, today - kDay + 19.5 * 3'600);
    EXPECT_EQ(open[1]->usd, 600);
    EXPECT_EQ(open[1]->slip, 0.004);
    for (const auto* trade : open) {
      EXPECT_EQ(trade->ret, 0);
      EXPECT_TRUE(trade->shape.empty());
    }
    // The scripted episodes: two loss streaks and two stopped trades.
    const std::map<Date, std::vector<Kind>> expected = {
        {today - 58 * kDay, {Kind::loss, Kind::loss, Kind::loss, Kind::loss}},
        {today - 41 * kDay, {Kind::loss, Kind::loss, Kind::loss}},
        {today - 15 * kDay, {Kind::stopped}},
        {today - 6 * kDay, {Kind::stopped}},
    };
    EXPECT_EQ(episodes, expected);
  }
}

TEST(SampleConstruction, KindsByQuarterFollowTheMix) {
  // Eight Solana trades over three runs, and a Base run left alone: each quarter of two
  // trades gets one win and one loss (the two largest shares of 0.66 and 0.56).
  std::vector<Sample::Group> groups;
  auto run = [&](const Network& network, std::size_t n) {
    Sample::Trade trade;
    trade.network = network;
    trade.kind = Kind::rug;
    groups.emplace_back(n, trade);
  };
  run(Network::solana(), 3);
  run(Network::base(), 2);
  run(Network::solana(), 2);
  run(Network::solana(), 3);
  const Sample::MixRow solanaMix[] = {{Kind::win, 0.33},     {Kind::runner, 0.08}, {Kind::loss, 0.28},
                                      {Kind::bigLoss, 0.13}, {Kind::roundTrip, 0.10}, {Kind::rug, 0.05},
                                      {Kind::flip, 0.03}};
  SplitMix64 generator(8);
  Sample::assignKinds(Network::solana(), solanaMix, groups, generator);
  std::vector<Kind> solana;
  for (const auto& group : groups) {
    for (const auto& trade : group) {
      if (trade.network == Network::solana()) solana.push_back(trade.kind);
      else EXPECT_EQ(trade.kind, Kind::rug);
    }
  }
  ASSERT_EQ(solana.size(), 8u);
  for (std::size_t q = 0; q < 4; ++q) {
    std::multiset<Kind> quarter{solana[2 * q], solana[2 * q + 1]};
    EXPECT_EQ(quarter, (std::multiset<Kind>{Kind::win, Kind::loss})) << q;
  }

  // One trade: quarters of 0, 1, 0 and 0 trades (0.25 rounds down, 0.5 up); a slice of
  // none assigns nothing and draws nothing.
  std::vector<Sample::Group> single(1, Sample::Group(1));
  single[0][0].network = Network::base();
  single[0][0].kind = Kind::rug;
  const Sample::MixRow baseMix[] = {{Kind::win, 0.56}, {Kind::loss, 0.36}, {Kind::bigLoss, 0.08}};
  SplitMix64 quiet(8);
  Sample::assignKinds(Network::base(), baseMix, single, quiet);
  EXPECT_EQ(single[0][0].kind, Kind::win);
  EXPECT_EQ(quiet, SplitMix64(8));  // a slice of one is not shuffled

  // Twenty Base trades: quarters of five, 2.8, 1.8 and 0.4 → 3 wins and 2 losses each.
  std::vector<Sample::Group> twenty(1, Sample::Group(20));
  for (auto& trade : twenty[0]) trade.network = Network::base();
  Sample::assignKinds(Network::base(), baseMix, twenty, generator);
  for (std::size_t q = 0; q < 4; ++q) {
    const auto begin = twenty[0].begin() + static_cast<std::ptrdiff_t>(5 * q);
    EXPECT_EQ(std::count_if(begin, begin + 5, [](const auto& t) { return t.kind == Kind::win; }), 3) << q;
    EXPECT_EQ(std::count_if(begin, begin + 5, [](const auto& t) { return t.kind == Kind::loss; }), 2) << q;
  }
}

TEST(SampleConstruction, OversizedBaseBuysOnlyWithFifteenBaseRunsOrMore) {
  auto make = [](std::size_t count) {
    std::vector<Sample::Group> groups;
    for (std::size_t k = 0; k < count; ++k) {
      Sample::Trade trade;
      trade.network = Network::base();
      groups.emplace_back(k % 3 + 1, trade);  // runs of 1, 2 and 3 trades in turn
      trade.network = Network::solana();
      groups.emplace_back(2, trade);  // Solana runs do not count
    }
    return groups;
  };
  for (const std::size_t count : {4u, 14u}) {
    auto groups = make(count);
    const auto before = groups;
    Sample::sizeBaseRuns(groups);
    EXPECT_EQ(groups, before) << count;
  }
  auto groups = make(15);  // step 3: the Base runs at 2, 5, 8, 11 and 14
  Sample::sizeBaseRuns(groups);
  for (std::size_t k = 0; k < 15; ++k) {
    const auto& run = groups[2 * k];
    const bool sized = k % 3 == 2;
    EXPECT_EQ(run.back().kind, sized ? Kind::oversized : Kind::win) << k;
    if (run.size() > 1) {
      // Runs at 2, 5, … have three trades here: only a pair starts with a loss.
      EXPECT_EQ(run.front().kind, Kind::win) << k;
    }
    for (const auto& trade : groups[2 * k + 1]) EXPECT_EQ(trade.kind, Kind::win);
  }
  auto pairs = make(20);  // step 4: the Base runs at 2, 6, 10, 14 and 18; the one at 10 is a pair
  Sample::sizeBaseRuns(pairs);
  for (std::size_t k = 0; k < 20; ++k) {
    const auto& run = pairs[2 * k];
    const bool sized = k % 4 == 2;
    EXPECT_EQ(run.back().kind, sized ? Kind::oversized : Kind::win) << k;
    EXPECT_EQ(run.front().kind, sized && run.size() == 2 ? Kind::loss : sized && run.size() == 1 ? Kind::oversized : Kind::win)
        << k;
  }
}

TEST(SampleConstruction, DaysAgoAtFollowsTheWallClock) {
  const Calendar berlin("Europe/Berlin");
  const Date springDay = 1'743'289'200;  // 2025-03-30 00:00 in Berlin: 23 hours, 02:00 to 03:00 skipped
  const Date today = springDay + 23 * 3'600;
  EXPECT_EQ(Sample::daysAgoAt(today, 1, 2, 30, berlin), springDay + 2 * 3'600);  // skipped: 03:00 summer time
  EXPECT_EQ(Sample::daysAgoAt(today, 1, 14, 10, berlin), springDay + 13 * 3'600 + 600);
  EXPECT_EQ(Sample::daysAgoAt(today, 2, 14, 10, berlin), springDay - 86'400 + 14 * 3'600 + 600);
}

}  // namespace sample_construction_tests
}  // namespace
}  // namespace qx
