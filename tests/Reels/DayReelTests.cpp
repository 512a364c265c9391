#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Reels/DayReel.h"
#include "Reports/ReportsTestData.h"
#include "support/Fakes.h"

namespace qx {
namespace {

constexpr double kMinute = 60;
constexpr double kHour = 3'600;

/// Days in Berlin, whose clocks move: 15 December 2026 and the night around it.
struct Day {
  Calendar calendar{"Europe/Berlin"};
  Date midnight = calendar.startOfDay(static_cast<double>(daysFromCivil(2026, 12, 15)) * kSecondsPerDay + 12 * kHour);
  Date at(double hour, double minute = 0) const { return midnight + hour * kHour + minute * kMinute; }
};

/// A trade of `token`: one buy of `cost` USD at `opened` and, when it closed, one sale for
/// `proceeds` at `closed`.
RoundTrip trade(const std::string& token, Date opened, std::optional<Date> closed, double cost = 100,
                double proceeds = 110) {
  RoundTrip trip = reporttest::trade(token, opened, closed.value_or(opened), cost, proceeds);
  trip.symbol = token;
  if (!closed) {
    trip.closedAt = std::nullopt;
    trip.costOfSold = 0;
    trip.proceeds = 0;
    trip.fills = std::vector<Fill>{trip.fills.front()};
  }
  return trip;
}

AdoptedRule rule(const std::string& id, RuleSpec spec) {
  AdoptedRule adopted;
  adopted.id = id;
  adopted.spec = std::move(spec);
  adopted.name = id;
  return adopted;
}

std::vector<std::string> ids(const DayReel& reel) {
  std::vector<std::string> list;
  for (const auto& event : reel.events) list.push_back(event.id);
  return list;
}

class DayReelTest : public ::testing::Test {
 protected:
  test::LocaleScope locale_{"en_US"};
};

TEST_F(DayReelTest, OneTradeSpansTenMinutesEachSideWithItsEventsAndRunningResult) {
  const Day day;
  const RoundTrip wif = trade("WIF", day.at(9), day.at(9, 30), 100, 112.5);
  const auto reel = DayReel::make(day.at(15), {wif}, {}, day.calendar);
  ASSERT_TRUE(reel);
  EXPECT_EQ(reel->span.start, day.at(8, 50));
  EXPECT_EQ(reel->span.end, day.at(9, 40));
  ASSERT_EQ(reel->events.size(), 2U);
  EXPECT_EQ(reel->events[0].text, "You bought WIF.");
  EXPECT_EQ(reel->events[1].text, "You sold WIF: +$12.50.");
  EXPECT_EQ(reel->running, (std::vector<DayReel::Point>{{day.at(8, 50), 0}, {day.at(9, 30), 12.5}}));
  EXPECT_DOUBLE_EQ(reel->pnl, 12.5);
  ASSERT_EQ(reel->lanes.size(), 1U);
  EXPECT_EQ(reel->lanes[0].fills, (std::vector<DayReel::Fill>{{day.at(9), true}, {day.at(9, 30), false}}));
  EXPECT_TRUE(reel->lanes[0].path.empty());  // no price path
  // No rule adopted: no ribbon, no breaks, no levels.
  EXPECT_TRUE(reel->ribbon.empty());
  EXPECT_FALSE(reel->lanes[0].stop);
  EXPECT_FALSE(reel->lanes[0].target);
}

TEST_F(DayReelTest, AResultTakesAPlusFromHalfACentAndALossItsMoneyText) {
  const Day day;
  struct Case {
    double result;
    std::string text;
  };
  // On a cost of 0.5 the results come out as written (0.505 − 0.5 is 0.005 and a little).
  for (const Case& c : std::vector<Case>{{0.004, "You sold A: $0.00."}, {0.005, "You sold A: +$0.01."},
                                         {-0.25, "You sold A: \u2212$0.25."}}) {
    const auto reel = DayReel::make(day.at(12), {trade("A", day.at(9), day.at(10), 0.5, 0.5 + c.result)}, {}, day.calendar);
    ASSERT_TRUE(reel);
    EXPECT_EQ(reel->events.back().text, c.text) << c.result;
  }
}

TEST_F(DayReelTest, ATradeBelongsToTheDayItOpenedAndOpenTradesAreLeftOut) {
  const Day day;
  const RoundTrip late = trade("LATE", day.at(23, 50), day.at(24, 20));
  const RoundTrip open = trade("OPEN", day.at(10), std::nullopt);
  const auto reel = DayReel::make(day.at(1), {open, late}, {}, day.calendar);
  ASSERT_TRUE(reel);
  ASSERT_EQ(reel->lanes.size(), 1U);
  EXPECT_EQ(reel->lanes[0].symbol, "LATE");
  EXPECT_EQ(reel->span.end, day.at(24, 30));  // into the next day
  EXPECT_FALSE(DayReel::make(day.at(30), {late}, {}, day.calendar));  // not the next day's
  EXPECT_FALSE(DayReel::make(day.at(12), {open}, {}, day.calendar));  // only an open trade
  // Whether a day plays is whether it has a reel.
  EXPECT_TRUE(DayReel::plays(day.at(12), {open, late}, day.calendar));
  EXPECT_FALSE(DayReel::plays(day.at(30), {late}, day.calendar));
  EXPECT_FALSE(DayReel::plays(day.at(12), {open}, day.calendar));
}

TEST_F(DayReelTest, APriceStopBrokenByMoreThanItsMarginShowsAtTheCloseBeforeTheCloseAndTheNextOpen) {
  const Day day;
  const std::vector<AdoptedRule> rules{rule("stop20", RuleSpec{RuleSpec::PriceStop{0.2}})};
  // 22 % lost under a 20 % stop: within the margin, no break.
  const auto near = DayReel::make(day.at(12), {trade("A", day.at(9), day.at(9, 30), 100, 78)}, rules, day.calendar);
  ASSERT_TRUE(near);
  for (const auto& event : near->events) EXPECT_NE(event.kind, DayReel::Event::Kind::broke) << event.id;

  // 25 % lost: a break at the close. The next trade opens at that instant: break, close and
  // open at one time sort by their ids.
  const RoundTrip a = trade("A", day.at(9), day.at(9, 30), 100, 75);
  const RoundTrip b = trade("B", day.at(9, 30), day.at(9, 45), 100, 101);
  const auto reel = DayReel::make(day.at(12), {a, b}, rules, day.calendar);
  ASSERT_TRUE(reel);
  EXPECT_EQ(ids(*reel), (std::vector<std::string>{"open|" + a.id(), "broke|stop20|" + a.id(), "close|" + a.id(),
                                                  "open|" + b.id(), "close|" + b.id()}));
  EXPECT_EQ(reel->events[1].time, day.at(9, 30));
  EXPECT_EQ(reel->events[1].text, "A: you broke stop20.");
  EXPECT_EQ(reel->lanes[0].stop, -0.2);
}

TEST_F(DayReelTest, TheFirstApplyingRuleGivesALanesLevels) {
  const Day day;
  AdoptedRule elsewhere = rule("evm", RuleSpec{RuleSpec::PriceStop{0.05}});
  elsewhere.network = Network::ethereum();
  const std::vector<AdoptedRule> rules{elsewhere, rule("first", RuleSpec{RuleSpec::PriceStop{0.1}}),
                                       rule("second", RuleSpec{RuleSpec::PriceStop{0.3}}),
                                       rule("take", RuleSpec{RuleSpec::TakeProfit{0.5}})};
  const auto reel = DayReel::make(day.at(12), {trade("A", day.at(9), day.at(9, 30))}, rules, day.calendar);
  ASSERT_TRUE(reel);
  EXPECT_EQ(reel->lanes[0].stop, -0.1);
  EXPECT_EQ(reel->lanes[0].target, 0.5);
}

TEST_F(DayReelTest, TheRibbonCoversTheSpanInStretchesOfDifferentStates) {
  const Day day;
  // A daily stop of $20: the second loss stops the day for the rest of the reel.
  const std::vector<AdoptedRule> rules{rule("daily", RuleSpec{RuleSpec::DailyStop{20}})};
  const std::vector<RoundTrip> trips{trade("A", day.at(9), day.at(9, 20), 100, 90),
                                     trade("B", day.at(9, 30), day.at(9, 40), 100, 85),
                                     trade("C", day.at(10), day.at(10, 5), 100, 101)};
  const auto reel = DayReel::make(day.at(12), trips, rules, day.calendar);
  ASSERT_TRUE(reel);
  ASSERT_FALSE(reel->ribbon.empty());
  EXPECT_EQ(reel->ribbon.front().start, reel->span.start);
  EXPECT_EQ(reel->ribbon.back().end, reel->span.end);
  for (std::size_t i = 1; i < reel->ribbon.size(); ++i) {
    EXPECT_EQ(reel->ribbon[i].start, reel->ribbon[i - 1].end);
    EXPECT_NE(reel->ribbon[i].state, reel->ribbon[i - 1].state);  // like stretches merged
  }
  EXPECT_EQ(reel->ribbon.front().state, DayReel::Segment::State::clear);
  EXPECT_GE(reel->ribbon.size(), 2U);
}

}  // namespace
}  // namespace qx
