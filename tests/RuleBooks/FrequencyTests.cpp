// How often a proposed rule acted over the last 30 days, and its sentences.

#include "RuleBooks/Frequency.h"

#include <gtest/gtest.h>

namespace qx {
namespace {
namespace frequency_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kNow = 1'702'425'600.0 + 12 * 3600;  // 2023-12-13 12:00 UTC
constexpr double kDay = 86400;

RoundTrip closedAt(Date close, const Network& network = Network::base()) {
  static int serial = 0;
  RoundTrip t;
  t.asset = AssetID{network, "0x" + std::to_string(++serial)};
  t.openedAt = close - 600;
  t.closedAt = close;
  t.costOfSold = 100;
  t.proceeds = 90;
  t.peak = 10;
  return t;
}

RuleBook::Rule ruleActingOn(const std::vector<RoundTrip>& trips, std::vector<int> acted, bool withReplay = true) {
  RuleBook::Rule rule;
  rule.insight.id = "r";
  rule.insight.spec = RuleSpec::TimeStop{60};
  if (withReplay) rule.insight.replay = Replay{};
  for (int i : acted) rule.trips.insert(trips[static_cast<std::size_t>(i)].id());
  return rule;
}

TEST(Frequency, WindowBoundsDaysAndLast) {
  const Calendar utc = Calendar::utc();
  std::vector<RoundTrip> trips{closedAt(kNow - 30 * kDay),       // on the window's start: out
                               closedAt(kNow),                   // at now: in
                               closedAt(kNow - 2 * kDay),
                               closedAt(kNow - 2 * kDay + 60),   // same day as the one before
                               closedAt(kNow - 40 * kDay),       // old, acted on
                               closedAt(kNow - kDay, Network::solana())};
  auto unmatched = closedAt(kNow - kDay);
  unmatched.unmatchedQty = 1;  // more than 5% of the peak: never counts
  trips.push_back(unmatched);
  auto rule = ruleActingOn(trips, {1, 4, 6});
  auto frequency = Frequency::make(rule, trips, utc, kNow);
  ASSERT_TRUE(frequency);
  EXPECT_EQ(frequency->trades, 4);
  EXPECT_EQ(frequency->acted, 1);
  EXPECT_EQ(frequency->tradeDays, 3);
  EXPECT_EQ(frequency->actedDays, 1);
  EXPECT_EQ(frequency->last, kNow);
  EXPECT_EQ(frequency->line(utc), "In the last 30 days, it affects 1 of your 4 trades, on 1 of 3 days you traded. The last one: Dec 13.");
  EXPECT_FALSE(frequency->often());

  rule.insight.network = Network::solana();
  EXPECT_EQ(Frequency::make(rule, trips, utc, kNow)->trades, 1) << "other networks never count";

  auto old = ruleActingOn(trips, {4}, false);
  auto quiet = Frequency::make(old, {trips[4]}, utc, kNow);
  EXPECT_TRUE(quiet->reminder);
  EXPECT_EQ(quiet->line(utc), "No trades hit this rule in the last 30 days. The last one: Nov 3.");

  auto review = ruleActingOn(trips, {});
  review.insight.spec = RuleSpec::ReviewOld{};
  EXPECT_FALSE(Frequency::make(review, trips, utc, kNow));
}

TEST(Frequency, WordingAndMostDaysWarning) {
  const Calendar utc = Calendar::utc();
  Frequency single{1, 1, 1, 1, std::nullopt, true};
  EXPECT_EQ(single.line(utc), "In the last 30 days, 1 of your 1 trade broke it, on 1 of 1 day you traded.");
  struct Case {
    std::int64_t tradeDays;
    std::int64_t actedDays;
    bool warns;
  };
  for (const auto& c : std::vector<Case>{{2, 2, false}, {4, 2, false}, {5, 3, true}}) {
    Frequency f{10, 5, c.tradeDays, c.actedDays, std::nullopt, false};
    EXPECT_EQ(f.often().has_value(), c.warns) << c.tradeDays << " " << c.actedDays;
  }
  EXPECT_EQ((Frequency{10, 5, 5, 3, std::nullopt, true}).often(), "On most trading days, at least one trade breaks it.");
  EXPECT_EQ((Frequency{10, 5, 5, 3, std::nullopt, false}).often(),
            "It triggers on most trading days. If you follow it, expect it in your tray most days.");
  // A desktop without a tray: the standing panel the window opens stands in for it.
  EXPECT_EQ((Frequency{10, 5, 5, 3, std::nullopt, false}).often(false),
            "It triggers on most trading days. If you follow it, expect it in the standing panel most days.");
}

}  // namespace frequency_tests
}  // namespace
}  // namespace qx
