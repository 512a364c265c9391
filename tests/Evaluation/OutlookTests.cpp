#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Evaluation/Outlook.h"
#include "EvaluationTrips.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "RuleBooks/ReplayResults.h"

// The expected figures below are worked out by hand from fixtures whose paths are fixed:
// when every drawn day holds the same trades in the same order, all 1,000 paths are equal,
// so every percentile of a step is that step's running sum.

namespace qx {
namespace {
namespace outlook_tests {  // the file's own names, apart from its folder's in the unity build

using namespace test;

/// A scored trip with an id of its own (`n` names its token).
RoundTrip tripNo(int n, Date open, double hold, double result) {
  return closed("t" + std::to_string(n), open, hold, result);
}

/// `count` trips opened ten minutes apart from `start`, each held five minutes, the k-th
/// (from 0) with `result(k)`; tokens numbered from `first`.
template <typename Result>
std::vector<RoundTrip> sameDay(int count, Date start, Result result, int first = 0) {
  std::vector<RoundTrip> trips;
  for (int k = 0; k < count; ++k) trips.push_back(tripNo(first + k, start + k * 600.0, 300, result(k)));
  return trips;
}

Outlook make(const std::vector<RoundTrip>& trips, std::optional<double> account = std::nullopt,
             const std::vector<Replay>& replays = {}, const Calendar& calendar = Calendar::utc(),
             std::string_view seed = "outlook") {
  auto outlook = Outlook::make(trips, replays, account, calendar, seed);
  if (!outlook) ADD_FAILURE() << "no outlook";
  return outlook.value_or(Outlook{});
}

/// A replay that would not have opened the given trips.
Replay skipping(const std::vector<RoundTrip>& trips) {
  std::vector<std::pair<RoundTrip, Replay::Effect>> pairs;
  for (const RoundTrip& trip : trips) pairs.emplace_back(trip, Replay::Skip{});
  return ReplayResults::make(pairs);
}

/// Every percentile of every step equals `expected` (the paths are all one).
void expectOnePath(const Outlook::Band& band, const std::vector<double>& expected) {
  ASSERT_EQ(band.p50.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k)
    for (const auto* column : {&band.p5, &band.p25, &band.p50, &band.p75, &band.p95})
      ASSERT_DOUBLE_EQ((*column)[k], expected[k]) << "step " << k;
}

/// The running sums of 100 trades that repeat `day` in order.
std::vector<double> repeated(const std::vector<double>& day) {
  std::vector<double> sums;
  double sum = 0;
  for (std::size_t k = 0; k < 100; ++k) sums.push_back(sum += day[k % day.size()]);
  return sums;
}

TEST(Outlook, NeedsFortyScoredTripsAndDrawsFromTheNewestThreeHundred) {
  const auto ones = [](int) { return 1.0; };
  // Unscored trips with large losses never count towards the 40, nor enter the paths.
  std::vector<RoundTrip> unscored;
  for (int n = 0; n < 4; ++n) unscored.push_back(tripNo(900 + n, kStart + 3600, 60, -500));
  unscored[0].closedAt.reset();
  unscored[1].endedByTransfer = true;
  unscored[2].costOfSold = 0;
  unscored[3].unmatchedQty = 0.06 * unscored[3].peak;

  EXPECT_FALSE(Outlook::make(sameDay(39, kStart, ones) + unscored, {}, std::nullopt, Calendar::utc(), "outlook"));
  // What is known without drawing the paths says the same on both sides of the 40.
  EXPECT_FALSE(Outlook::exists(sameDay(39, kStart, ones) + unscored));
  EXPECT_TRUE(Outlook::exists(sameDay(40, kStart, ones) + unscored));
  const Outlook forty = make(sameDay(40, kStart, ones) + unscored);
  EXPECT_EQ(forty.basedOn, 40);
  expectOnePath(forty.actual, repeated(std::vector<double>(40, 1.0)));

  // 200 losing trips that opened after the 300 winners but closed before any of them:
  // the window is cut by close time, so only the winners remain.
  std::vector<RoundTrip> trips = sameDay(300, kStart, ones);
  for (RoundTrip& trip : trips) trip.closedAt = kStart + 10 * kDay;
  for (int n = 0; n < 200; ++n) trips.push_back(tripNo(1000 + n, kStart + 3 * kDay + n, 60, -50));
  std::reverse(trips.begin(), trips.end());
  const Outlook window = make(trips);
  EXPECT_EQ(window.basedOn, 300);
  EXPECT_EQ(window.actual.p5.front(), 1);
  EXPECT_EQ(window.actual.p5.back(), 100);
  EXPECT_EQ(window.drawdownChance, (Outlook::Pair{0, 0}));
}

TEST(Outlook, OneDayRepeatsInOpenOrderAndTheRulesChangeOnlyTheTripsTheyTouch) {
  // 40 trades on one day with results 1 to 40 by open time, listed newest first: every
  // path is 1..40, 1..40, 1..20, so the 100th step is 2 × 820 + 210 = 1850.
  std::vector<RoundTrip> trips = sameDay(40, kStart, [](int k) { return k + 1.0; });
  std::reverse(trips.begin(), trips.end());
  std::vector<RoundTrip> even;
  for (const RoundTrip& trip : trips)
    if (static_cast<int>(trip.realizedPnL()) % 2 == 0) even.push_back(trip);

  const Outlook plain = make(trips);
  EXPECT_EQ(plain.actual.p5[0], 1);
  EXPECT_EQ(plain.actual.p50[99], 1850);
  EXPECT_EQ(plain.withRules, plain.actual);
  EXPECT_EQ(plain.drawdownChance.actual, plain.drawdownChance.withRules);

  // A rule that skips the even results keeps the odd ones as they were: the with-rules
  // path after 100 trades is 2 × (1 + 3 + … + 39) + (1 + 3 + … + 19) = 800 + 100.
  const Outlook ruled = make(trips, std::nullopt, {skipping(even)});
  EXPECT_EQ(ruled.actual, plain.actual);
  std::vector<double> odd;
  for (int k = 1; k <= 40; ++k) odd.push_back(k % 2 == 1 ? k : 0);
  expectOnePath(ruled.withRules, repeated(odd));
  EXPECT_EQ(ruled.withRules.p50[99], 900);
}

TEST(Outlook, ADayIsCutWhereThePathIsFull) {
  // Six days of eight trades, each day's results 1..8 by open time while they close in the
  // reverse order. After twelve whole days (96 trades) the thirteenth contributes its
  // first four by open time: 12 × 36 + 1 + 2 + 3 + 4 = 442.
  std::vector<RoundTrip> trips;
  for (int day = 0; day < 6; ++day)
    for (int k = 0; k < 8; ++k)
      trips.push_back(tripNo(day * 8 + k, kStart + day * kDay + k * 600.0, 7200 - k * 900.0, k + 1.0));
  const Outlook outlook = make(trips);
  EXPECT_EQ(outlook.actual.p50[95], 432);
  expectOnePath(outlook.actual, repeated({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(outlook.actual.p95[99], 442);
}

TEST(Outlook, TradesBelongToTheCalendarDayTheyOpened) {
  // 40 trades between 09:00 and 22:30 in New York on one day, the last held past midnight
  // (that is, into the next UTC day and the next local day). In New York's calendar they
  // are one day, so every path is the same; in UTC the day splits and the paths differ.
  const Date nineInNewYork = kStart + 14 * kHour;  // 2023-11-13 09:00 EST
  std::vector<RoundTrip> trips;
  for (int k = 0; k < 39; ++k) trips.push_back(tripNo(k, nineInNewYork + k * 1200.0, 600, 1));
  trips.push_back(tripNo(39, nineInNewYork + 13.5 * kHour, 2 * kHour, 100));

  const Outlook local = make(trips, std::nullopt, {}, Calendar("America/New_York"));
  std::vector<double> day(39, 1.0);
  day.push_back(100);
  expectOnePath(local.actual, repeated(day));
  EXPECT_EQ(local.actual.p50[39], 139);

  const Outlook utc = make(trips);
  EXPECT_LT(utc.actual.p5[99], utc.actual.p95[99]);
}

TEST(Outlook, DrawdownAndHalfLines) {
  // The window's own drawdown in close order: up 100 over ten trades, down 150 over five.
  std::vector<RoundTrip> history;
  for (int k = 0; k < 40; ++k) history.push_back(tripNo(k, kStart + k * kHour, 60, k < 10 ? 10 : k < 15 ? -30 : 1));
  std::reverse(history.begin(), history.end());
  const auto ones = sameDay(40, kStart, [](int) { return 1.0; });
  const auto smallDip = sameDay(40, kStart, [](int k) { return k == 0 ? -0.5 : 1.0; });

  struct Row {
    const char* name;
    std::vector<RoundTrip> trips;
    std::optional<double> account;
    double line;
    bool half;
  };
  const std::vector<Row> rows{
      {"own drawdown", history, std::nullopt, 150, false},
      {"small dip", smallDip, std::nullopt, 1, false},
      {"never fell", ones, std::nullopt, 1, false},
      {"account", history, 20'000, 5'000, true},
      // An account size that is no amount sets no line.
      {"zero account", history, 0, 150, false},
      {"negative account", history, -20'000, 150, false},
      {"account not a number", history, std::numeric_limits<double>::quiet_NaN(), 150, false},
      {"infinite account", history, std::numeric_limits<double>::infinity(), 150, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outlook outlook = make(row.trips, row.account);
    EXPECT_EQ(outlook.drawdown, row.line);
    EXPECT_EQ(outlook.halfChance.has_value(), row.half);
  }
}

TEST(Outlook, PathsCountFromAStartOfZeroAndAtTheLine) {
  // Account 20,000: the drawdown line is 5,000 and the half line −10,000. One day of 40
  // trades that starts with the listed results and is flat after them, so each path
  // repeats it and ends every repeat where it began.
  struct Row {
    const char* name;
    std::vector<double> firstTrades;
    Outlook::Pair drawdown;
    Outlook::Pair half;
  };
  const std::vector<Row> rows{
      // The high starts at 0, so a first trade that loses the line counts.
      {"first trade loses the line", {-5'000, 5'000}, {1, 1}, {0, 0}},
      {"first trade just short", {-4'999, 4'999}, {0, 0}, {0, 0}},
      // Every value positive or zero, yet it falls 5,000 from its high.
      {"falls from a high", {20'000, -5'000, -15'000}, {1, 1}, {0, 0}},
      {"half the account", {-10'000, 10'000}, {1, 1}, {1, 1}},
      {"just above half", {-9'999, 9'999}, {1, 1}, {0, 0}},
  };
  const auto dayOf = [](const std::vector<double>& first) {
    return sameDay(40, kStart, [&](int k) {
      return k < static_cast<int>(first.size()) ? first[static_cast<std::size_t>(k)] : 0.0;
    });
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outlook outlook = make(dayOf(row.firstTrades), 20'000);
    EXPECT_EQ(outlook.drawdown, 5'000);
    EXPECT_EQ(outlook.drawdownChance, row.drawdown);
    EXPECT_EQ(outlook.halfChance, row.half);
  }

  // The two sides count apart: skipping the big loss clears the with-rules side.
  const auto trips = dayOf({-10'000, 10'000});
  const Outlook ruled = make(trips, 20'000, {skipping({trips.front()})});
  EXPECT_EQ(ruled.drawdownChance, (Outlook::Pair{1, 0}));
  EXPECT_EQ(ruled.halfChance, (Outlook::Pair{1, 0}));
}

TEST(Outlook, DaysAreDrawnWithTheSeededGenerator) {
  // Two days of 50 trades: +1 each, then −1 each (closing in that order, so the window's
  // drawdown and the line are 50). A path is two whole days, the first and second draw of
  // its pair from the generator, so the paths can be counted here draw by draw.
  const auto up = sameDay(50, kStart, [](int) { return 1.0; });
  const auto down = sameDay(50, kStart + kDay, [](int) { return -1.0; }, 50);
  const Outlook outlook = make(up + down);
  EXPECT_EQ(outlook.drawdown, 50);

  SplitMix64 generator(Stats::seed("outlook"));
  std::vector<double> finals;
  std::vector<double> middles;
  int bothUp = 0;
  for (int draw = 0; draw < 1000; ++draw) {
    const auto first = generator.index(2);
    const auto second = generator.index(2);
    middles.push_back(first == 0 ? 50 : -50);
    finals.push_back((first == 0 ? 50 : -50) + (second == 0 ? 50 : -50));
    if (first == 0 && second == 0) ++bothUp;
  }
  const double probabilities[] = {0.05, 0.5, 0.95};
  const auto atMiddle = *Stats::quantiles(middles, probabilities);
  const auto atEnd = *Stats::quantiles(finals, probabilities);
  EXPECT_EQ(outlook.actual.p5[49], atMiddle[0]);
  EXPECT_EQ(outlook.actual.p50[49], atMiddle[1]);
  EXPECT_EQ(outlook.actual.p95[49], atMiddle[2]);
  EXPECT_EQ(outlook.actual.p5[99], atEnd[0]);
  EXPECT_EQ(outlook.actual.p50[99], atEnd[1]);
  EXPECT_EQ(outlook.actual.p95[99], atEnd[2]);
  // Every path with a falling day reaches the line of 50; only up-up stays clear.
  EXPECT_DOUBLE_EQ(outlook.drawdownChance.actual, (1000 - bothUp) / 1000.0);
  EXPECT_GT(bothUp, 200);
  EXPECT_LT(bothUp, 300);
}

TEST(Outlook, TheSameSeedGivesTheSameOutlook) {
  std::vector<RoundTrip> trips;
  for (int k = 0; k < 90; ++k)
    trips.push_back(tripNo(k, kStart + (k / 3) * kDay + (k % 3) * kHour, 1800, std::fmod(k * 37.0, 23.0) - 10));
  const Outlook first = make(trips, 5'000);
  EXPECT_EQ(make(trips, 5'000), first);
  EXPECT_NE(make(trips, 5'000, {}, Calendar::utc(), "another"), first);
  for (const Outlook::Band* band : {&first.actual, &first.withRules}) {
    ASSERT_EQ(band->p95.size(), 100u);
    for (std::size_t k = 0; k < 100; ++k) {
      EXPECT_LE(band->p5[k], band->p25[k]);
      EXPECT_LE(band->p25[k], band->p50[k]);
      EXPECT_LE(band->p50[k], band->p75[k]);
      EXPECT_LE(band->p75[k], band->p95[k]);
    }
  }
}

}  // namespace outlook_tests
}  // namespace
}  // namespace qx
