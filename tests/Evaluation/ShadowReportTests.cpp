/*
 * Builds reports from generated trips and checks which books are replayed, the exact starter
 * texts, and what an adopted rule blocked or killed per regime and time window. The trips are
 * dated back from a fixed kNow, because the windows reach back from that moment. The last test
 * replays two of the books directly through ShadowBook, with the same policy and funded bankroll,
 * and expects results equal to the report's.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Evaluation/ShadowReport.h"
#include "EvaluationTrips.h"
#include "Records/AdoptedRule.h"
#include "Records/RuleFile.h"

namespace qx {
namespace {
namespace shadow_report_tests {

using test::closed;
using test::kDay;
using test::kHour;
using test::kStart;

// Forty days after kStart, so a 30-day window fits between the two.
const Date kNow = kStart + 40 * kDay;

// `count` trips, one a day ending the day before now, alternating wins and losses, all in
// `regime`.
std::vector<RoundTrip> daily(int count, Regime regime = Regime::chop) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < count; ++i) {
    // For a count of 12 the first trip opens 12 days before now and the last one day before. Even
    // i wins 30 and odd i loses 20, so an even count has as many wins as losses.
    auto trip = closed("t" + std::to_string(i), kNow - (count - i) * kDay, 2 * kHour, i % 2 == 0 ? 30 : -20);
    trip.regime = regime;
    trips.push_back(trip);
  }
  return trips;
}

AdoptedRule skipRule() {
  return AdoptedRule::make("own.skip", RuleSpec{RuleProgram::read("rule No buys\n  when buy\n  then skip")}, std::nullopt,
                           "No buys", {}, kStart);
}

TEST(ShadowReport, TenCountedTripsMakeAReport) {
  // Nine trips give no report at all, not a partial one.
  EXPECT_FALSE(ShadowReport::make({}, {}, daily(9), std::nullopt, {}, Calendar::utc(), kNow));
  const auto report = ShadowReport::make({}, {}, daily(10), std::nullopt, {{MarketFamily::evm, Regime::chop}},
                                         Calendar::utc(), kNow);
  ASSERT_TRUE(report);
  ASSERT_EQ(report->books.size(), 4u);
  EXPECT_EQ(report->books[0].kind, ShadowBook::Policy::Kind::live);
  EXPECT_EQ(report->books[1].kind, ShadowBook::Policy::Kind::asTraded);
  EXPECT_EQ(report->books[2].name, "No exit rules");
  EXPECT_EQ(report->books[3].name, "Wide trail");
  // With no adopted rules the live book has nothing to change, so it must match the trades as
  // made.
  EXPECT_EQ(report->books[0].pnl, report->books[1].pnl);
  EXPECT_TRUE(report->rules.empty());
  EXPECT_EQ(report->regimes, (std::map<MarketFamily, Regime>{{MarketFamily::evm, Regime::chop}}));
}

TEST(ShadowReport, OnlyTheFirstThreeSavedBooksAreReplayed) {
  std::vector<std::pair<std::string, RuleFile>> books;
  for (const std::string name : {"One", "Two", "Three", "Four"}) books.emplace_back(name, RuleFile::read(""));
  const auto report = ShadowReport::make({}, books, daily(10), std::nullopt, {}, Calendar::utc(), kNow);
  ASSERT_TRUE(report);
  // Live, as traded and three saved books make five: the two starter books do not appear beside
  // saved ones, and "Four" is dropped.
  ASSERT_EQ(report->books.size(), 5u);
  EXPECT_EQ(report->books[4].name, "Three");
  EXPECT_EQ(report->books[4].kind, ShadowBook::Policy::Kind::named);
}

TEST(ShadowReport, StarterTextsAreExact) {
  auto starters = ShadowReport::starters(ShadowBook::Policy::asTraded());
  ASSERT_EQ(starters.size(), 2u);
  // With no rules to keep, the text is a lone line break, not an empty string.
  EXPECT_EQ(starters[0], (std::pair<std::string, std::string>{"No exit rules", "\n"}));
  EXPECT_EQ(starters[1],
            (std::pair<std::string, std::string>{"Wide trail", "rule Wide trail\n  when buy\n  then trail 40% after +100%\n"}));

  // Rules that sell are left out; the others keep their text, one empty line apart.
  const std::vector<AdoptedRule> adopted{
      skipRule(),
      AdoptedRule::make("own.sell", RuleSpec{RuleProgram::read("rule Quick\n  when buy\n  then sell after 10m")},
                        std::nullopt, "Quick", {}, kStart)};
  starters = ShadowReport::starters(ShadowBook::Policy::live(adopted, {}, Calendar::utc(), kNow));
  // The program was read without a final line break, but the starter text ends with one.
  EXPECT_EQ(starters[0].second, "rule No buys\n  when buy\n  then skip\n");
  EXPECT_EQ(starters[1].second,
            "rule No buys\n  when buy\n  then skip\n\nrule Wide trail\n  when buy\n  then trail 40% after +100%\n");
}

TEST(ShadowReport, ARuleValueComparesTheBookWithAndWithoutTheRulePerRegime) {
  auto trips = daily(12);                                 // chop, alternating +30 / −20
  trips.push_back(closed("x", kNow - kHour, kHour, 99));  // no regime: in no window
  const auto report = ShadowReport::make({skipRule()}, {}, trips, std::nullopt, {}, Calendar::utc(), kNow);
  ASSERT_TRUE(report);
  ASSERT_EQ(report->rules.size(), 1u);
  const auto& value = report->rules[0];
  EXPECT_EQ(value.id, "own.skip");
  EXPECT_TRUE(value.coupled);
  // Two spans, 7 and 30 days, for each of three regimes; the shorter span comes first.
  ASSERT_EQ(value.windows.size(), 6u);
  EXPECT_EQ(value.windows[0].days, 7);
  EXPECT_EQ(value.windows[0].regime, Regime::expansion);
  EXPECT_EQ(value.windows[5].days, 30);
  EXPECT_EQ(value.windows[5].regime, Regime::chop);

  // The last 30 days hold all 12 chop trips: skipping them all blocked the 6 losses and
  // killed the 6 wins.
  const auto chop30 = value.window(30, Regime::chop);
  ASSERT_TRUE(chop30);
  EXPECT_EQ(chop30->trades, 12);
  // Six losses of 20 make 120 and six wins of 30 make 180; both are kept as positive amounts.
  EXPECT_DOUBLE_EQ(chop30->blocked, 120);
  EXPECT_DOUBLE_EQ(chop30->killed, 180);
  ASSERT_TRUE(chop30->range);
  EXPECT_LE(chop30->range->first, chop30->range->second);
  // A known span without trips still has a window, with 0 trades and no range. 14 days is not one
  // of the spans, so that lookup finds nothing.
  EXPECT_EQ(value.window(30, Regime::expansion)->trades, 0);
  EXPECT_FALSE(value.window(30, Regime::expansion)->range);
  EXPECT_FALSE(value.window(14, Regime::chop));

  // A window of two trading days has no range, so it never "costs".
  ShadowReport::RuleValue::Window twoDays{7, Regime::chop, 2, 0, 50, std::nullopt};
  EXPECT_FALSE(twoDays.costs());
  // Once a range is present and lies wholly below 0, the same window counts as costing.
  twoDays.range = std::pair{-60.0, -1.0};
  EXPECT_TRUE(twoDays.costs());
}

TEST(ShadowReport, ARuleThatChangesNothingHasAZeroRange) {
  // With one trip a day, day.trades stays far below 1000, so the rule never fires and the books
  // with and without it are equal.
  const auto never = AdoptedRule::make(
      "own.never", RuleSpec{RuleProgram::read("rule Never\n  when buy and day.trades > 1000\n  then skip")}, std::nullopt,
      "Never", {}, kStart);
  const auto report = ShadowReport::make({never}, {}, daily(12), std::nullopt, {}, Calendar::utc(), kNow);
  ASSERT_TRUE(report);
  const auto window = report->rules[0].window(30, Regime::chop);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->blocked, 0);
  EXPECT_EQ(window->killed, 0);
  // Twelve trading days are enough for a range, so it is present and exactly zero, which differs
  // from having no range.
  EXPECT_EQ(window->range, (std::pair{0.0, 0.0}));
}

TEST(ShadowReport, ParallelRunsGiveTheSerialResult) {
  const std::vector<AdoptedRule> adopted{
      skipRule(), AdoptedRule::make("ts", RuleSpec{RuleSpec::TimeStop{3600}}, std::nullopt, "Time stop", {}, kStart)};
  CapitalFlows capital;
  capital.flows = {{.time = kStart - kDay, .usd = 60, .kind = CashFlow::Kind::deposit}};
  const auto trips = daily(20);
  const auto report = ShadowReport::make(adopted, {}, trips, capital, {}, Calendar::utc(), kNow);
  ASSERT_TRUE(report);
  // The report raises the bankroll to pay for the trades before replaying them. The direct runs
  // need the same step, or cash cuts could make them differ.
  const auto bankroll = ShadowBook::Bankroll::funded(ShadowBook::Bankroll::from(capital, trips), trips);
  const auto live = ShadowBook::Policy::live(adopted, trips, Calendar::utc(), kNow);
  EXPECT_EQ(report->books[0], ShadowBook::run(live, trips, bankroll, Calendar::utc()));
  EXPECT_EQ(report->books[1], ShadowBook::run(ShadowBook::Policy::asTraded(), trips, bankroll, Calendar::utc()));
  // And the same inputs give the same report, ranges included.
  EXPECT_EQ(*report, *ShadowReport::make(adopted, {}, trips, capital, {}, Calendar::utc(), kNow));
}

}  // namespace shadow_report_tests
}  // namespace
}  // namespace qx
