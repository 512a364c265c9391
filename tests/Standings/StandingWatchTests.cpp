// The standing watch: what it remembers between two looks and which looks compare.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "Capital/CapitalFixtures.h"
#include "Foundation/Calendar.h"
#include "Foundation/Wallet.h"
#include "Records/AdoptedRule.h"
#include "Records/Review.h"
#include "Standings/Standing.h"
#include "Standings/StandingWatch.h"
#include "Trades/ReviewMarks.h"
#include "TripFixtures.h"

namespace qx {
namespace {
namespace standing_watch_tests {

using test::closedTrip;
using test::openTrip;

// 2024-11-18 00:00 UTC.
constexpr Date kDay = 1'731'888'000;
constexpr Date kHour = 3'600;

const Calendar& utc() {
  static const Calendar calendar = Calendar::utc();
  return calendar;
}

std::vector<Wallet> wallets() {
  static const auto wallet = Wallet::create("0x1111111111111111111111111111111111111111", "", {Network::base()});
  return {*wallet};
}

/// A two-hour cooldown after a loss, adopted at the start of the day.
std::vector<AdoptedRule> cooldown() {
  return {AdoptedRule::make("cool", RuleSpec::Cooldown{2 * kHour}, std::nullopt, "Cooldown",
                            Advice{"Rule: pause after a loss.", "", ""}, kDay)};
}

Review reviewOf(std::vector<RoundTrip> trips) {
  Review review;
  review.trips = std::move(trips);
  return review;
}

std::vector<std::string> ids(const std::vector<Alert>& alerts) {
  std::vector<std::string> result;
  for (const auto& alert : alerts) result.push_back(alert.id);
  return result;
}

class StandingWatchTest : public ::testing::Test {
 protected:
  StandingSummary at(const Review& review, Date now) const {
    return Standings::now(rules, review.trips, now, utc(), now, std::nullopt);
  }
  std::vector<Alert> look(const Review& review, const Review* old, Date now, bool askTags = true) {
    return watch.reviewed(&review, old, wallets(), at(review, now), rules, askTags, {}, utc(), now);
  }

  const std::vector<AdoptedRule> rules = cooldown();
  StandingWatch watch;
  // A trade bought at 09:00 and still open at the first look.
  const Review before = reviewOf({openTrip(kDay + 9 * kHour)});
  // By the next look it closed at 10:00 at a loss, and a trade bought at 10:30 (inside the
  // cooldown) closed at 10:40.
  const RoundTrip loss = closedTrip(kDay + 9 * kHour, -50, kHour);
  const RoundTrip early = closedTrip(kDay + 10.5 * kHour, 20, 600, "0xdef");
  const Review after = reviewOf({loss, early});
};

TEST_F(StandingWatchTest, TheFirstLookOnlyRemembers) {
  EXPECT_TRUE(look(after, &before, kDay + 11 * kHour).empty());
  EXPECT_EQ(watch.key, ReviewKey::alerts(wallets(), after));
  EXPECT_EQ(watch.last, at(after, kDay + 11 * kHour));
}

TEST_F(StandingWatchTest, ASecondLookReportsTheWaitTheBreakAndTheClosedTradesInOrder) {
  look(before, nullptr, kDay + 9.5 * kHour);
  const auto alerts = look(after, &before, kDay + 11 * kHour);
  EXPECT_EQ(ids(alerts), (std::vector<std::string>{"wait|cool|" + std::to_string(static_cast<long long>(kDay + 12 * kHour)),
                                                   "broke|cool|" + early.id(), "closed||" + loss.id(),
                                                   "closed||" + early.id()}));

  // Without tags asked for, the same look gives the same alerts less the closed trades.
  StandingWatch quiet;
  quiet.reviewed(&before, nullptr, wallets(), at(before, kDay + 9.5 * kHour), rules, false, {}, utc(), kDay + 9.5 * kHour);
  const auto untagged =
      quiet.reviewed(&after, &before, wallets(), at(after, kDay + 11 * kHour), rules, false, {}, utc(), kDay + 11 * kHour);
  const auto all = ids(alerts);
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(ids(untagged), (std::vector<std::string>(all.begin(), all.begin() + 2)));
}

TEST_F(StandingWatchTest, AnotherDepthOfReadOrNoReviewComparesNothing) {
  look(before, nullptr, kDay + 9.5 * kHour);
  // The full history after a first look: another key, so nothing is reported.
  Review firstLook = after;
  firstLook.firstLook = Review::FirstLook{kDay, 0};
  EXPECT_TRUE(look(firstLook, &before, kDay + 11 * kHour).empty());
  EXPECT_EQ(watch.key, ReviewKey::alerts(wallets(), firstLook));
  EXPECT_TRUE(look(after, &firstLook, kDay + 11 * kHour).empty());

  // No review empties the watch; the next review is compared with nothing.
  EXPECT_TRUE(watch.reviewed(nullptr, &after, wallets(), std::nullopt, rules, true, {}, utc(), kDay + 11 * kHour).empty());
  EXPECT_EQ(watch, StandingWatch{});
  EXPECT_TRUE(look(after, &before, kDay + 11 * kHour).empty());
}

TEST_F(StandingWatchTest, TheClockAloneReportsAWaitOnceAndRemembersWithoutAReview) {
  // The loss closes at 10:00: at 09:30 the cooldown is clear, at 10:30 it waits until 12:00.
  const Review closed = reviewOf({loss});
  const auto clear = at(closed, kDay + 9.5 * kHour);
  const auto waiting = at(closed, kDay + 10.5 * kHour);
  EXPECT_TRUE(watch.clockMoved(clear, &closed, rules, utc(), kDay + 9.5 * kHour).empty());
  const auto alerts = watch.clockMoved(waiting, &closed, rules, utc(), kDay + 10.5 * kHour);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].kind, Alert::Kind::wait);
  EXPECT_TRUE(watch.clockMoved(waiting, &closed, rules, utc(), kDay + 10.6 * kHour).empty());
  // The clock never sets the key.
  EXPECT_FALSE(watch.key);

  // Without a review nothing is reported, but the summary is remembered: the next look at
  // the same summary has nothing new to say.
  StandingWatch fresh;
  EXPECT_TRUE(fresh.clockMoved(clear, nullptr, rules, utc(), kDay + 9.5 * kHour).empty());
  EXPECT_EQ(fresh.last, clear);
  EXPECT_EQ(fresh.clockMoved(waiting, &closed, rules, utc(), kDay + 10.5 * kHour).size(), 1u);
}

TEST_F(StandingWatchTest, ADepositInAReloadWaitComesLastAfterTheOtherAlerts) {
  // A stop the trader set at 08:00, and a reload wait of six hours after it.
  const Date stop = kDay + 8 * kHour;
  std::vector<AdoptedRule> both = rules;
  both.push_back(AdoptedRule::make("reload", RuleSpec::ReloadWait{6 * kHour, 1'000}, std::nullopt, "Reload wait",
                                   Advice{"Rule: no deposit after a bad day.", "", ""}, kDay));
  Review funded = after;
  CapitalFlows flows;
  flows.tranches = {test::deposit(stop + 2 * kHour, 500)};
  funded.capital = flows;
  const auto summaryOf = [&](const Review& review, Date now) {
    return Standings::now(both, review.trips, now, utc(), now, std::nullopt);
  };
  watch.reviewed(&before, nullptr, wallets(), summaryOf(before, kDay + 9.5 * kHour), both, true, {stop}, utc(),
                 kDay + 9.5 * kHour);
  const auto alerts = watch.reviewed(&funded, &before, wallets(), summaryOf(funded, kDay + 11 * kHour), both, true,
                                     {stop}, utc(), kDay + 11 * kHour);
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back().id, "reload|reload|d" + std::to_string(static_cast<long long>(stop + 2 * kHour)));
  EXPECT_EQ(ids(alerts).front().substr(0, 10), "wait|cool|");

  // The deposit known to the replaced review is not told again.
  StandingWatch again;
  Review knew = before;
  knew.capital = flows;
  again.reviewed(&knew, nullptr, wallets(), summaryOf(knew, kDay + 9.5 * kHour), both, true, {stop}, utc(),
                 kDay + 9.5 * kHour);
  const auto quiet = again.reviewed(&funded, &knew, wallets(), summaryOf(funded, kDay + 11 * kHour), both, true,
                                    {stop}, utc(), kDay + 11 * kHour);
  EXPECT_TRUE(std::none_of(quiet.begin(), quiet.end(), [](const Alert& a) { return a.kind == Alert::Kind::reload; }));
}

/// Six past days that opened with four $300 buys of one token and lost, ten calm days of one
/// $100 buy, and today four $300 buys in ten minutes: today starts like the worst days.
std::vector<RoundTrip> badStartHistory(Date today, Date now) {
  std::vector<RoundTrip> trips;
  const auto buy = [&](Date at, std::string token, double size, double pnl) {
    RoundTrip trip = closedTrip(at, pnl, 600, std::move(token));
    trip.invested = trip.costOfSold = size;
    trip.proceeds = size + pnl;
    trips.push_back(trip);
  };
  for (int back = 16; back >= 1; --back) {
    const Date nine = today - back * 86'400.0 + 9 * kHour;
    if (back > 10) {
      for (int i = 0; i < 4; ++i) buy(nine + i * 300.0, "0xaaa", 300, -50);
    } else {
      buy(nine, "0xaaa", 100, 10);
    }
  }
  buy(now - 600, "0xaaa", 300, 0);
  buy(now - 360, "0xaaa", 300, 0);
  buy(now - 180, "0xaaa", 300, 0);
  trips.push_back(openTrip(now));
  trips.back().invested = 300;
  trips.back().asset = AssetID{Network::base(), "0xbbb"};
  return trips;
}

TEST(StandingWatch, ANewTradeOnADayThatStartsLikeTheWorstDaysWarnsOnce) {
  const Date today = kDay + 30 * 86'400.0;
  const Date now = today + 10 * kHour;
  const Review full = reviewOf(badStartHistory(today, now));
  Review earlier = full;
  earlier.trips.pop_back();

  StandingWatch watch;
  const auto look = [&](const Review& review, const Review* old) {
    return watch.reviewed(&review, old, wallets(), Standings::now({}, review.trips, now, utc(), now, std::nullopt), {},
                          false, {}, utc(), now);
  };
  look(earlier, nullptr);
  const auto alerts = look(full, &earlier);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].kind, Alert::Kind::dayShape);
  EXPECT_EQ(alerts[0].id, "shape||2024-12-18");
  // Without a new trade the day shape is not asked again.
  EXPECT_TRUE(look(full, &full).empty());
}

TEST(StandingWatch, TheDayShapeComesAfterTheStandingAlertsAndBeforeTheClosedTradesAndDeposits) {
  const Date today = kDay + 30 * 86'400.0;
  const Date now = today + 10 * kHour;
  const Date stop = today + 8 * kHour;  // the trader's stop this morning starts a reload wait
  std::vector<AdoptedRule> rules = cooldown();
  rules.push_back(AdoptedRule::make("reload", RuleSpec::ReloadWait{6 * kHour, 1'000}, std::nullopt, "Reload wait",
                                    Advice{"Rule: no deposit after a bad day.", "", ""}, kDay));
  Review earlier = reviewOf(badStartHistory(today, now));
  earlier.trips.pop_back();
  // New since the last look: a loss bought and sold in the last four minutes, which starts
  // the cooldown's wait, and a deposit made during the reload wait.
  Review full = earlier;
  RoundTrip chased = closedTrip(now - 4 * 60.0, -30, 120, "0xccc");
  chased.invested = 300;
  full.trips.push_back(chased);
  CapitalFlows flows;
  flows.tranches = {test::deposit(stop + kHour, 500)};
  full.capital = flows;

  StandingWatch watch;
  const auto look = [&](const Review& review, const Review* old, Date at) {
    return watch.reviewed(&review, old, wallets(), Standings::now(rules, review.trips, at, utc(), at, std::nullopt),
                          rules, true, {stop}, utc(), at);
  };
  look(earlier, nullptr, now - 5 * 60.0);
  std::vector<std::string_view> kinds;
  for (const Alert& alert : look(full, &earlier, now)) kinds.push_back(rawValue(alert.kind));
  EXPECT_EQ(kinds, (std::vector<std::string_view>{"wait", "dayShape", "closed", "reload"}));
}

}  // namespace standing_watch_tests
}  // namespace
}  // namespace qx
