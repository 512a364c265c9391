#include <gtest/gtest.h>

#include "Capital/ReloadHabit.h"
#include "CapitalFixtures.h"
#include "Records/CapitalFlows.h"
#include "Records/RuleProgram.h"
#include "Rules/BadDays.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace reload_habit_tests {  // the file's own names, apart from its folder's in the unity build

using test::kDay;
using test::kT0;
constexpr double kHour = 3'600;

RoundTrip closedWith(double result, Date closedAt) {
  RoundTrip t;
  t.asset = AssetID::token(Network::base(), "0x1234567890123456789012345678901234567890");
  t.openedAt = closedAt - 600;
  t.closedAt = closedAt;
  t.costOfSold = 100;
  t.proceeds = 100 + result;
  return t;
}

// Three days that each lose 1,000: the typical bad day is 1,000, and each day's trip is a
// bad-day moment at its close.
std::vector<RoundTrip> badDays() {
  return {closedWith(-1'000, kT0 + 10 * kDay), closedWith(-1'000, kT0 + 11 * kDay),
          closedWith(-1'000, kT0 + 12 * kDay)};
}

using test::deposit;

// Five deposits within hours of the last bad day that lost half in their first week, and
// six deposits before any bad day that gained 10 %.
std::vector<Tranche> reloadHabit() {
  std::vector<Tranche> tranches;
  for (int i = 0; i < 6; ++i) tranches.push_back(deposit(kT0 + i * kDay, 100, 0.1));
  for (int i = 1; i <= 5; ++i) tranches.push_back(deposit(kT0 + 12 * kDay + i * kHour, 100, -0.5));
  return tranches;
}

TEST(TypicalBadDay, MedianRoundedToTwoSignificantDigits) {
  const auto days = [](double a, double b, double c) {
    return std::vector<RoundTrip>{closedWith(-a, kT0), closedWith(-b, kT0 + kDay), closedWith(-c, kT0 + 2 * kDay)};
  };
  const Calendar utc = Calendar::utc();
  EXPECT_EQ(typicalBadDay(days(1'234, 1'000, 900), utc), 1'000);
  EXPECT_EQ(typicalBadDay(days(80, 130, 95), utc), 95);
  EXPECT_EQ(typicalBadDay(days(1'234, 1'234, 1'234), utc), 1'200);
  EXPECT_EQ(typicalBadDay(days(99.5, 99.5, 99.5), utc), 100);
  EXPECT_DOUBLE_EQ(*typicalBadDay(days(0.0456, 0.0456, 0.0456), utc), 0.046);
}

TEST(ReloadFinding, DepositsSoonAfterABadDayAreFoundTestedAndTurnedIntoARule) {
  std::vector<Tranche> tranches = reloadHabit();
  const auto finding = ReloadHabit::make(tranches, badDays(), {}, Calendar::utc(), kT0 + 30 * kDay);
  ASSERT_TRUE(finding);
  EXPECT_EQ(finding->window, 6 * kHour);  // every window loses 250; the first one stays
  EXPECT_EQ(finding->weekLoss, -250);
  EXPECT_EQ(finding->loss, 1'000);
  EXPECT_EQ(finding->reloads.size(), 5u);
  EXPECT_EQ(finding->calm.size(), 6u);
  ASSERT_TRUE(finding->chance);
  EXPECT_LT(*finding->chance, 0.05);
  EXPECT_EQ(finding->spec, RuleSpec(RuleSpec::ReloadWait{6 * kHour, 1'000}));
  // The caller's tranches carry the marks.
  EXPECT_EQ(tranches[6].sinceTrigger, kHour);
  EXPECT_TRUE(tranches[6].isReload);
  EXPECT_FALSE(tranches[0].sinceTrigger);
  EXPECT_FALSE(tranches[0].isReload);
  EXPECT_EQ(finding->reloads.front(), tranches[6]);

  // Fixed seed and order: the same chance every time.
  std::vector<Tranche> again = reloadHabit();
  EXPECT_EQ(ReloadHabit::make(again, badDays(), {}, Calendar::utc(), kT0 + 30 * kDay)->chance, finding->chance);

  const CapitalFlows flows{.tranches = tranches, .reload = finding};
  const test::LocaleScope english("en_US");
  const auto insight = ReloadHabit::insight(flows);
  ASSERT_TRUE(insight);
  EXPECT_EQ(insight->id, "reload");
  EXPECT_EQ(insight->kind, Insight::Kind::leak);
  EXPECT_EQ(insight->title, "You deposit shortly after a bad day");
  EXPECT_EQ(insight->detail,
            "You deposited 5 times within 6 hours of a bad day: $500 (worth $250 today). Deposits at other "
            "times: $600 (worth $660 today).");
  EXPECT_EQ(insight->impactUSD, -250);
  ASSERT_TRUE(insight->advice);
  EXPECT_EQ(insight->advice->rule, "Reload wait: after a bad day, don't add funds for 6 hours.");
  EXPECT_EQ(insight->advice->why, "In its first 7 days, funds you added shortly after a bad day lost $250.");
  EXPECT_EQ(insight->advice->measure, "No deposits within 6 hours of a bad day.");
  EXPECT_EQ(insight->spec, finding->spec);

  const auto trust = ReloadHabit::trust(flows);
  ASSERT_TRUE(trust);
  EXPECT_EQ(trust->grade, Trust::Grade::solid);
  ASSERT_EQ(trust->checks.size(), 1u);  // exactly five reloads need no coverage check
  EXPECT_EQ(trust->checks[0].level, Trust::Mark::pass);
  EXPECT_EQ(trust->chance, finding->chance);
}

TEST(ReloadFinding, TriggersAndTheWindowEdge) {
  const Calendar utc = Calendar::utc();
  const Date stop = kT0 + 20 * kDay;
  // Fewer than ten deposits with a week: no window qualifies and the 72-hour default holds.
  std::vector<Tranche> tranches = {deposit(kT0, 100, 0.1),                      // before every trigger
                                   deposit(stop, 100, std::nullopt),             // at the stop's start
                                   deposit(stop + 259'200, 100, std::nullopt),   // exactly a window later
                                   deposit(stop + 10, 100, -0.9, CashSource::returned())};
  const std::vector<Tranche> before = tranches;
  const auto finding = ReloadHabit::make(tranches, {badDays()[0], badDays()[1]}, {stop}, utc, kT0 + 40 * kDay);
  ASSERT_TRUE(finding);
  EXPECT_EQ(finding->window, 259'200);
  EXPECT_FALSE(finding->loss);  // two losing days are no typical bad day
  EXPECT_FALSE(finding->chance);
  EXPECT_FALSE(finding->weekLoss);
  EXPECT_FALSE(finding->spec);
  EXPECT_FALSE(tranches[0].sinceTrigger);
  EXPECT_EQ(tranches[1].sinceTrigger, 0);
  EXPECT_TRUE(tranches[1].isReload);
  EXPECT_EQ(tranches[2].sinceTrigger, 259'200);
  EXPECT_FALSE(tranches[2].isReload);
  EXPECT_EQ(tranches[3], before[3]);  // money coming back is never marked
  EXPECT_EQ(finding->reloads.size(), 1u);
  EXPECT_EQ(finding->calm.size(), 2u);

  std::vector<Tranche> returnedOnly = {deposit(kT0, 100, 0.1, CashSource::returned())};
  EXPECT_FALSE(ReloadHabit::make(returnedOnly, badDays(), {}, utc, kT0 + 40 * kDay));
}

TEST(ReloadFinding, ChanceAndRuleBoundaries) {
  const Checks::Threshold won{6, -250};
  EXPECT_DOUBLE_EQ(ReloadHabit::chanceOf(99), 100.0 / 1'001);
  EXPECT_TRUE(ReloadHabit::suggestedRule(won, 1'000, ReloadHabit::chanceOf(99)));
  EXPECT_FALSE(ReloadHabit::suggestedRule(won, 1'000, ReloadHabit::chanceOf(100)));
  EXPECT_FALSE(ReloadHabit::suggestedRule(won, std::nullopt, ReloadHabit::chanceOf(0)));
  EXPECT_FALSE(ReloadHabit::suggestedRule(std::nullopt, 1'000, ReloadHabit::chanceOf(0)));

  const auto trustAt = [](std::int64_t count, std::size_t reloads) {
    ReloadFinding finding;
    finding.spec = RuleSpec(RuleSpec::ReloadWait{6 * kHour, 1'000});
    finding.chance = ReloadHabit::chanceOf(count);
    finding.reloads.resize(reloads);
    return *ReloadHabit::trust(CapitalFlows{.reload = finding});
  };
  const Trust passes = trustAt(49, 5);
  EXPECT_EQ(passes.checks.front().level, Trust::Mark::pass);
  EXPECT_EQ(passes.grade, Trust::Grade::solid);
  const Trust shaky = trustAt(50, 5);
  EXPECT_EQ(shaky.checks.front().level, Trust::Mark::shaky);
  EXPECT_EQ(shaky.grade, Trust::Grade::shaky);
  // Too few reloads: the coverage check, put first when the shuffle check passes.
  const test::LocaleScope english("en_US");
  const Trust few = trustAt(49, 4);
  ASSERT_EQ(few.checks.size(), 2u);
  EXPECT_EQ(few.checks[0].text, "It only covers 4 deposits.");
  EXPECT_EQ(few.checks[1].level, Trust::Mark::pass);
  EXPECT_EQ(few.grade, Trust::Grade::shaky);
  EXPECT_EQ(trustAt(60, 4).checks[1].text, "It only covers 4 deposits.");
  EXPECT_EQ(passes.checks.front().text,
            "Shuffling your deposit outcomes at random, deposits after a bad day lose this much 1 time in 20.");
}

TEST(ReloadFinding, ShuffleDrawsRejectTheBiasedStretch) {
  // A generator whose next draw is 0: below 3 that is the biased stretch, so the draw is
  // taken again; a plain multiply-shift would have kept index 0 and given 1, 3, 2.
  SplitMix64 generator(0 - 0x9E3779B97F4A7C15ULL);
  std::vector<double> values = {1, 2, 3};
  ReloadHabit::shuffle(values, generator);
  EXPECT_EQ(values, (std::vector<double>{3, 2, 1}));
}

TEST(ReloadFinding, NoFindingWithoutDepositsAndNoInsightWithoutARule) {
  std::vector<Tranche> none;
  EXPECT_FALSE(ReloadHabit::make(none, badDays(), {}, Calendar::utc(), kT0));
  ReloadFinding finding;
  finding.weekLoss = -10;
  finding.chance = 0.01;
  const CapitalFlows flows{.reload = finding};
  EXPECT_FALSE(ReloadHabit::insight(flows));
  EXPECT_FALSE(ReloadHabit::trust(flows));
}

TEST(DepositsInWait, DepositsInsideAnAdoptedWaitNewestFirst) {
  const Calendar utc = Calendar::utc();
  const Date stop = kT0 + 20 * kDay;
  CapitalFlows flows;
  flows.tranches = {deposit(kT0 + 10 * kDay + kHour, 100, std::nullopt),  // after a bad day, before adoption
                    deposit(kT0 + 11 * kDay + kHour, 100, std::nullopt),
                    deposit(kT0 + 12 * kDay + 2 * kHour, 100, std::nullopt),
                    deposit(kT0 + 12 * kDay + 3 * kHour, 100, std::nullopt, CashSource::returned()),
                    deposit(stop + 5 * kHour, 100, std::nullopt),
                    deposit(stop + 7 * kHour, 100, std::nullopt)};  // past the wait
  AdoptedRule rule;
  rule.spec = RuleSpec(RuleSpec::ReloadWait{6 * kHour, 1'000});
  rule.adoptedAt = kT0 + 11 * kDay;
  const auto inWait = ReloadHabit::depositsInWait(flows, rule, badDays(), {stop}, utc);
  ASSERT_EQ(inWait.size(), 3u);
  EXPECT_EQ(inWait[0].flow.time, stop + 5 * kHour);
  EXPECT_EQ(inWait[1].flow.time, kT0 + 12 * kDay + 2 * kHour);
  EXPECT_EQ(inWait[2].flow.time, kT0 + 11 * kDay + kHour);

  rule.spec = RuleSpec(RuleProgram::read("rule Wait when deposit and since.stop < 3h then block"));
  EXPECT_EQ(ReloadHabit::depositsInWait(flows, rule, badDays(), {stop}, utc).size(), 2u);
  rule.spec = RuleSpec(RuleProgram::read("rule Wait when deposit and since.stop < 3h and since.stop > 1h then block"));
  EXPECT_TRUE(ReloadHabit::depositsInWait(flows, rule, badDays(), {stop}, utc).empty());
  rule.spec = RuleSpec(RuleSpec::TimeStop{kHour});
  EXPECT_TRUE(ReloadHabit::depositsInWait(flows, rule, badDays(), {stop}, utc).empty());
}

}  // namespace reload_habit_tests
}  // namespace
}  // namespace qx
