// The weekly summary: which week is due, the stretch a review covers, the week's trades
// against the adopted rules, its texts and a rule's cost in the current market.

#include <gtest/gtest.h>

#include "Coaching/Weekly.h"
#include "Evaluation/ShadowReport.h"
#include "Foundation/Fmt.h"
#include "Trades/TripSupport.h"

namespace qx {
namespace {
namespace weekly_tests {

/// Monday 2025-06-16 00:00 UTC.
constexpr Date kMonday = 1'750'032'000;
constexpr double kHour = 3'600;
// Seven days of 24 hours. This fits every UTC week, but a week with a clock change is an hour
// shorter or longer, so the Berlin test writes out both of its Mondays.
constexpr double kWeek = 604'800;

// Titles and bodies contain formatted money, so each test runs under en_US and then puts back the
// locale it found, which other tests would otherwise inherit.
class WeeklyTest : public ::testing::Test {
 protected:
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
  void TearDown() override { Fmt::setCurrentLocale(saved_); }
  Calendar utc = Calendar::utc();

 private:
  // Read while the fixture is constructed, before SetUp changes the locale, so it holds the
  // earlier value.
  std::string saved_ = Fmt::currentLocale();
};

TEST_F(WeeklyTest, AWeekIsDueFromItsSundayAtSixInTheEvening) {
  // Six days and 18 hours after Monday 00:00, which is 162 hours into the week. A minute earlier,
  // the week before is still the one due.
  const Date sunday18 = kMonday + 6 * 24 * kHour + 18 * kHour;
  EXPECT_EQ(Weekly::due(sunday18 - 60, std::nullopt, utc), kMonday - kWeek);
  EXPECT_EQ(Weekly::due(sunday18, std::nullopt, utc), kMonday);
  // The second argument is when a summary was last posted. Five hours into this Monday falls
  // within the due week, so nothing is due; a post dated a week earlier does not block it.
  EXPECT_FALSE(Weekly::due(sunday18, kMonday + 5 * kHour, utc)) << "posted on the week's first day";
  EXPECT_EQ(Weekly::due(sunday18, kMonday - kWeek, utc), kMonday);
  EXPECT_EQ(Weekly::week(kMonday + 3 * 24 * kHour, utc), (DateInterval{kMonday, kMonday + kWeek}));
}

TEST_F(WeeklyTest, WeeksWithAClockChangeStartAtLocalMidnight) {
  const Calendar berlin("Europe/Berlin");
  // Summer time began on Sunday 2025-03-30; the week began on Monday the 24th at 00:00 CET.
  const Date march24 = 1'742'770'800;  // 2025-03-23 23:00 UTC
  // The two Mondays are 601,200 seconds apart, which is 167 hours, so adding or subtracting kWeek
  // across this change would miss local midnight by an hour.
  const Date march31 = 1'743'372'000;  // 2025-03-30 22:00 UTC, Monday 00:00 CEST
  EXPECT_EQ(Weekly::week(march24 + 100 * kHour, berlin), (DateInterval{march24, march31}));
  // 162 hours on from the week's start: 19:00 summer time on the Sunday.
  EXPECT_EQ(Weekly::due(march24 + 162 * kHour - 1, std::nullopt, berlin), march24 - kWeek);
  // The deadline counts elapsed hours, not the wall clock. The clock showed 18:00 after 161 hours,
  // yet one second before 162 hours the earlier week is still the one due.
  EXPECT_EQ(Weekly::due(march24 + 162 * kHour, std::nullopt, berlin), march24);
  // From the next week, the week before is the one of 167 hours.
  EXPECT_EQ(Weekly::due(march31 + 10 * kHour, std::nullopt, berlin), march24);
}

TEST_F(WeeklyTest, TheStretchCoversTheWeeksSinceTheLastReviewUpToFour) {
  // The week running at this moment is two hours old, so the newest finished week starts at
  // kMonday. Each stretch below ends with that week, however far back it starts.
  const Date now = kMonday + 7 * 24 * kHour + 2 * kHour;  // the next Monday, 02:00
  EXPECT_EQ(Weekly::stretch(now, std::nullopt, utc), (Weekly::Stretch{kMonday, 1}));
  EXPECT_EQ(Weekly::stretch(now, kMonday + kHour, utc), (Weekly::Stretch{kMonday, 1})) << "the same day";
  // A review dated after kMonday still leaves a stretch of one week, never zero.
  EXPECT_EQ(Weekly::stretch(now, kMonday + kWeek, utc), (Weekly::Stretch{kMonday, 1})) << "reviewed after it";
  // The last review lies three weeks before kMonday, so three weeks are covered: those starting
  // two weeks before, one week before and at kMonday itself.
  EXPECT_EQ(Weekly::stretch(now, kMonday - 3 * kWeek, utc), (Weekly::Stretch{kMonday - 2 * kWeek, 3}));
  EXPECT_EQ(Weekly::stretch(now, kMonday - 2.5 * kWeek, utc), (Weekly::Stretch{kMonday - 2 * kWeek, 3}))
      << "two and a half weeks round to three";
  // Ten weeks would be owed, but the count stops at four and the start moves up to three weeks
  // before kMonday.
  EXPECT_EQ(Weekly::stretch(now, kMonday - 10 * kWeek, utc), (Weekly::Stretch{kMonday - 3 * kWeek, 4}));
}

TEST_F(WeeklyTest, TheSummaryCountsTheWeeksTradesAndEachRulesBreaks) {
  // Builds a trip from its opening hour after kMonday, its holding time in seconds and its result;
  // negative hours fall in the week before.
  const auto at = [](double hours, double hold, double pnl) {
    return testing_trips::trip("T" + std::to_string(static_cast<int>(hours)), kMonday + hours * kHour,
                               kMonday + hours * kHour + hold, pnl);
  };
  std::vector<RoundTrip> trips = {at(-5, 60, 100),  // the week before
                                  at(10, 60, -20), at(20, 7'200, 30), at(30, 120, -4),
                                  at(24 * 7 + 1, 60, 50)};  // the week after
  // Without a closing time the trip is not counted, although it was opened inside the week.
  RoundTrip open = at(40, 0, 0);
  open.closedAt.reset();
  trips.push_back(open);
  const std::vector<AdoptedRule> adopted = {
      AdoptedRule::make("hold", RuleSpec{RuleSpec::HoldRule{1'800}}, std::nullopt, "Hold rule", {}, kMonday - kWeek),
      AdoptedRule::make("late", RuleSpec{RuleSpec::HoldRule{1'800}}, std::nullopt, "Adopted later", {},
                        kMonday + kWeek),
  };
  // The last argument is the present moment, which equals the adoption date of "late". That rule
  // is therefore too late for the week's list but already followed now.
  const auto week = Weekly::summary(kMonday, 1, trips, adopted, utc, kMonday + kWeek);
  EXPECT_EQ(week.trades, 3);
  // −20 + 30 − 4 = 6; the 100 and the 50 belong to the neighbouring weeks.
  EXPECT_EQ(week.pnl, 6);
  ASSERT_EQ(week.rules.size(), 1u) << "a rule adopted after the week is left out";
  EXPECT_TRUE(week.followedLater) << "but it is followed now";
  EXPECT_EQ(week.rules[0].trades, 3);
  // The trips held for 60 and 120 seconds fall short of the rule's 1,800 and break it; the one
  // held for 7,200 keeps it.
  EXPECT_EQ(week.rules[0].breaks, 2);
  EXPECT_EQ(week.judged, 3);
  EXPECT_EQ(week.broke, 2);
  EXPECT_EQ(week.weeks, 1);
  EXPECT_EQ(week.title(), "Your week: 3 trades, +$6.00");
  EXPECT_TRUE(week.body().starts_with("Hold rule: you followed it on 1 of 3 trades.")) << week.body();
  const Alert alert = Weekly::alert(week, utc);
  // The id carries the date of the week's Monday.
  EXPECT_EQ(alert.id, "week||2025-06-16");
  EXPECT_EQ(alert.kind, Alert::Kind::week);
  EXPECT_EQ(alert.level, Alert::Level::passive);
  EXPECT_TRUE(alert.actions);
  EXPECT_FALSE(Weekly::alert(Weekly::summary(kMonday + kWeek, 1, {}, {}, utc, kMonday + 2 * kWeek), utc).actions);
}

TEST_F(WeeklyTest, TitlesAndBodies) {
  WeekSummary week;
  week.trades = 1;
  // Less than half a cent shows as $0.00 with no plus sign; from 0.005 the sign appears.
  week.pnl = 0.004;
  EXPECT_EQ(week.title(), "Your week: 1 trade, $0.00");
  week.pnl = 0.005;
  EXPECT_TRUE(week.title().starts_with("Your week: 1 trade, +$")) << week.title();
  week.weeks = 3;
  week.trades = 0;
  EXPECT_EQ(week.title(), "3 weeks with no review: no trades");
  // The absence of trades is reported first, before the equally empty list of rules is considered.
  EXPECT_EQ(week.body(), "No trades this week.");
  week.trades = 2;
  EXPECT_EQ(week.body(), "You aren't following any rules right now.");
  // Rules adopted only after the stretch: followed now, so not "right now".
  week.followedLater = true;
  EXPECT_EQ(week.body(), "You followed your rules only after these weeks.");
  week.followedLater = false;
  // A rule followed all along that judged none of the trades: not "aren't following".
  week.rules = {{"e", "Entry filter", 0, 0, 0}};
  EXPECT_EQ(week.body(), "The rules you follow judged none of these weeks' trades.");
  week.weeks = 1;
  EXPECT_EQ(week.body(), "The rules you follow judged none of this week's trades.");

  week.weeks = 1;
  // After the name come the trades judged, the breaks and their cost. No breaks in 4 reads "all 4
  // trades", 1 break in 3 reads "2 of 3", and Idle, which judged nothing, gets no sentence.
  week.rules = {{"a", "Price stop", 4, 0, 0}, {"b", "Cooldown", 3, 1, 12.5}, {"c", "Idle", 0, 0, 0}};
  week.costliest = week.rules[1];
  week.pick = "Daily stop";
  week.looked = 9;
  week.bought = 2;
  week.overridesUsed = 1;
  week.overrideBudget = 1;
  week.overridePnL = -3;
  week.stamped = 2;
  week.stampsKept = 1;
  // The stored −40 is worded as a cost of $40.00, so the minus sign is dropped, while the override
  // result keeps its own.
  week.regimeCost = WeekSummary::RegimeCost{"Cooldown", Regime::chop, -40};
  EXPECT_EQ(week.body(),
            "Price stop: you followed it on all 4 trades. Cooldown: you followed it on 2 of 3 trades. The 1 break of "
            "Cooldown cost $12.50. Next rule to follow: Daily stop Tokens you checked this week: 9. You bought 2 of "
            "them. You used 1 of your 1 override. Those trades: \u2212$3.00. Stamped trades: you kept the line on 1 of "
            "2. In this market (chop), Cooldown cost $40.00 in the last 7 days.");
}

TEST_F(WeeklyTest, FewerBreaksComparesTheShares) {
  WeekSummary week;
  week.judged = 10;
  week.broke = 2;
  EXPECT_FALSE(week.fewerBreaks());
  // 2 of 10 is 20% against 30% before, so the share fell.
  week.before = WeekSummary::Counts{10, 3, {}};
  EXPECT_TRUE(week.fewerBreaks());
  // 1 of 5 is also 20%. The break counts differ, but only the shares are compared.
  week.before = WeekSummary::Counts{5, 1, {}};
  EXPECT_FALSE(week.fewerBreaks()) << "the same share";
  // With nothing judged before, there is no earlier share to improve on.
  week.before = WeekSummary::Counts{0, 0, {}};
  EXPECT_FALSE(week.fewerBreaks());
}

TEST_F(WeeklyTest, TheWorstRuleInTheCurrentMarketIsTheOneThatCostsMost) {
  using Window = ShadowReport::RuleValue::Window;
  const auto value = [](std::string name, std::vector<Window> windows) {
    ShadowReport::RuleValue rule;
    rule.name = std::move(name);
    rule.windows = std::move(windows);
    return rule;
  };
  // A range wholly below zero, which a window needs in order to count as a cost. Shaky would net
  // 10 − 40 = −30, the worst of the 7-day chop windows that come first in their rules, but its
  // range ends at 4 and so it is passed over.
  const std::pair<double, double> losing{-30, -5};
  ShadowReport shadows;
  shadows.rules = {
      value("Shaky", {{7, Regime::chop, 5, 10, 40, std::pair<double, double>{-60, 4}}}),  // its range reaches above 0
      value("Stop", {{7, Regime::chop, 5, 10, 30, losing}, {7, Regime::chop, 5, 0, 90, losing}}),
      value("Cap", {{7, Regime::chop, 5, 0, 25, losing}}),
      value("Elsewhere", {{7, Regime::expansion, 5, 0, 99, losing}, {30, Regime::chop, 5, 0, 99, losing}}),
  };
  EXPECT_FALSE(WeekSummary::RegimeCost::worst(nullptr, Regime::chop));
  EXPECT_FALSE(WeekSummary::RegimeCost::worst(&shadows, std::nullopt));
  // Stop's first chop window nets −20, Cap's −25.
  EXPECT_EQ(WeekSummary::RegimeCost::worst(&shadows, Regime::chop), (WeekSummary::RegimeCost{"Cap", Regime::chop, -25}));
  // Elsewhere has a 7-day window only in expansion, where it nets −99. Its chop window spans 30
  // days and was ignored above, or it would have beaten Cap.
  EXPECT_EQ(WeekSummary::RegimeCost::worst(&shadows, Regime::expansion)->name, "Elsewhere");
  EXPECT_FALSE(WeekSummary::RegimeCost::worst(&shadows, Regime::riskOff));
}

}  // namespace weekly_tests
}  // namespace
}  // namespace qx
