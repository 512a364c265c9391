/*
 * Checks the report that compares trips made under a sealed plan with all other finished trips.
 * Every test builds trips, derives plans from them and seals those plans, then hands the three
 * lists to the fixture's report. A seal leads to its plan by the plan's id, and a plan leads to a
 * trip by token and time, so a break in either link moves the trip to the other side. Times are
 * fixed, which makes the totals and even the random range exactly repeatable.
 */
#include "Seals/SealReports.h"

#include <gtest/gtest.h>

#include "Foundation/Fmt.h"
#include "Foundation/Stats.h"
#include "Seals/Seals.h"
#include "Trades/Plans.h"
#include "Trades/TripSupport.h"

namespace qx {
namespace {
namespace seal_report_tests {

using testing_trips::trip;

constexpr Date kStart = 1'750'000'000;

/// A plan of its own token, written `before` seconds ahead of a trip that opens at `opened`.
TradePlan planFor(const RoundTrip& trip, double before = 60) {
  // A negative lead puts the plan after the purchase: with -1 it is made one second after the trip
  // opens and can no longer cover it.
  TradePlan plan;
  plan.id = UUID::random();
  plan.asset = trip.asset;
  plan.symbol = trip.symbol;
  plan.madeAt = trip.openedAt - before;
  return plan;
}

// The plan is copied into the seal's body here, so its fields have to be set before this call. The
// state is simply overwritten and no proof is attached, which is enough for a report that looks at
// states.
Seal sealOf(const TradePlan& plan, Seal::State state = Seal::State::local()) {
  Seal seal = Seals::make(Seal::Kind::plan, plan.id.text(), plan, plan.madeAt);
  seal.state = state;
  return seal;
}

/// `count` closed trips of tokens named after `prefix`, an hour apart from `from`, their
/// results given in turn from `results`.
std::vector<RoundTrip> trips(const std::string& prefix, int count, const std::vector<double>& results, Date from) {
  std::vector<RoundTrip> list;
  for (int i = 0; i < count; ++i) {
    const Date opened = from + 3'600.0 * i;
    // Each trip gets a token of its own, so a plan can match only one of them. Results repeat in a
    // cycle: with seven values, the eighth trip has the first result again.
    list.push_back(trip(prefix + std::to_string(i), opened, opened + 600, results[i % results.size()]));
  }
  return list;
}

class SealReportTest : public ::testing::Test {
 protected:
  // The locale is shared by the whole process. The earlier one was saved when the fixture was
  // constructed, before this call, and TearDown puts it back for other tests.
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
  void TearDown() override { Fmt::setCurrentLocale(saved_); }

  std::optional<SealReport> report(const std::vector<RoundTrip>& trips, const std::vector<TradePlan>& plans,
                                   const std::vector<Seal>& seals) const {
    // The present is a million seconds after the start, about eleven and a half days, so the trips
    // used here lie in the past.
    return SealReports::make(trips, plans, seals, Calendar::utc(), kStart + 1e6);
  }

 private:
  std::string saved_ = Fmt::currentLocale();
};

TEST_F(SealReportTest, NoReportWithoutAScoredTripUnderASealedPlan) {
  const auto closed = trip("BONK", kStart, kStart + 600, 5);
  const auto open = trip("WIF", kStart, std::nullopt, 0);
  const auto plan = planFor(closed);
  const auto openPlan = planFor(open);
  const auto dayBefore = planFor(closed, Plans::window);
  // Carries the id of a real plan but is of another kind, so it must not be taken for a seal of
  // that plan.
  const Seal rules = Seals::make(Seal::Kind::rules, plan.id.text(), Seals::RuleBook{{}, "x"}, kStart);

  struct Case {
    const char* name;
    std::vector<RoundTrip> trips;
    std::vector<TradePlan> plans;
    std::vector<Seal> seals;
  };
  // Each case breaks one link of the chain from seal to plan to finished trip. The result is no
  // report at all, not one with an empty sealed side.
  const std::vector<Case> cases = {
      {"no seals at all", {closed}, {plan}, {}},
      {"a rule-book seal under the plan's id", {closed}, {plan}, {rules}},
      {"a plan seal whose plan is not kept", {closed}, {}, {sealOf(plan)}},
      {"the sealed plan's trip is still open", {open, closed}, {openPlan}, {sealOf(openPlan)}},
      {"the only sealed plan was written a day before the buy", {closed}, {dayBefore}, {sealOf(dayBefore)}},
  };
  for (const auto& c : cases) EXPECT_EQ(report(c.trips, c.plans, c.seals), std::nullopt) << c.name;
}

// A plan made exactly one window before the purchase is already too old, so the boundary itself
// lies outside.
TEST_F(SealReportTest, SplitsTheScoredTripsAndLeavesOutOpenOnesAndPlansOutsideTheirWindow) {
  const auto sealedTrip = trip("BONK", kStart, kStart + 600, 30);
  const auto plainTrip = trip("WIF", kStart + 100, kStart + 700, -10);
  const auto open = trip("POPCAT", kStart + 200, std::nullopt, 0);
  // A sealed plan made after its token's buy, and one made a whole day before, attach to
  // nothing: their trips stand with the others.
  const auto lateTrip = trip("MEW", kStart + 300, kStart + 900, 4);
  const auto earlyTrip = trip("BOME", kStart + 400, kStart + 1'000, -2);
  const auto plan = planFor(sealedTrip);
  const auto late = planFor(lateTrip, -1);
  const auto early = planFor(earlyTrip, Plans::window);
  const auto got =
      report({sealedTrip, plainTrip, open, lateTrip, earlyTrip}, {plan, late, early},
             {sealOf(plan), sealOf(late), sealOf(early)});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->sealed, std::vector<std::string>{sealedTrip.id()});
  // A trip whose sealed plan does not attach counts as one without a plan instead of being
  // dropped. Only the open trip is missing from both lists.
  EXPECT_EQ(got->none, (std::vector<std::string>{plainTrip.id(), lateTrip.id(), earlyTrip.id()}));
  EXPECT_DOUBLE_EQ(got->sealedPnL, 30);
  // The three others add up to -10 + 4 - 2 = -8.
  EXPECT_DOUBLE_EQ(got->nonePnL, -8);
  EXPECT_EQ(got->gap, std::nullopt);
  EXPECT_EQ(got->parts, 0) << "a plan without stop, target, hold or size has no parts";
  EXPECT_EQ(got->kept, 0);
  EXPECT_EQ(got->anchored, 0);

  // Without other scored trips the other side is empty and sums to 0.
  const auto alone = report({sealedTrip, open}, {plan}, {sealOf(plan)});
  ASSERT_TRUE(alone);
  EXPECT_TRUE(alone->none.empty());
  // An empty other side still gives a report, while an empty sealed side does not.
  EXPECT_EQ(alone->nonePnL, 0);
  EXPECT_EQ(alone->gap, std::nullopt);
}

// The smaller side decides, so it is tested from both directions: a large group opposite does not
// make up for four trips.
TEST_F(SealReportTest, TheGapNeedsFiveTripsOnEachSideAndIsTheSameEveryTime) {
  const std::vector<double> sealedResults = {12, -3, 20, 7, 1};
  const std::vector<double> otherResults = {-5, 4, -12, 2, 0, -8, 3};

  const auto sealedTrips = trips("S", 5, sealedResults, kStart);
  std::vector<TradePlan> plans;
  std::vector<Seal> seals;
  for (const auto& t : sealedTrips) {
    plans.push_back(planFor(t));
    seals.push_back(sealOf(plans.back()));
  }
  // Four sealed against fifty others: no gap yet.
  const auto fifty = trips("N", 50, otherResults, kStart + 100);
  // The fifth plan and its seal are still passed in below, but without its trip they add nothing
  // to the sealed side.
  std::vector<RoundTrip> four(sealedTrips.begin(), sealedTrips.begin() + 4);
  four.insert(four.end(), fifty.begin(), fifty.end());
  const auto fewSealed = report(four, plans, seals);
  ASSERT_TRUE(fewSealed);
  EXPECT_EQ(fewSealed->sealed.size(), 4u);
  EXPECT_EQ(fewSealed->none.size(), 50u);
  EXPECT_EQ(fewSealed->gap, std::nullopt);

  // Five against four others: none either.
  auto mixed = sealedTrips;
  const auto fourOthers = trips("N", 4, otherResults, kStart + 100);
  mixed.insert(mixed.end(), fourOthers.begin(), fourOthers.end());
  EXPECT_EQ(report(mixed, plans, seals)->gap, std::nullopt);

  // Five and five: a gap of the two means, with its range from the fixed seed.
  mixed = sealedTrips;
  const auto fiveOthers = trips("N", 5, otherResults, kStart + 100);
  mixed.insert(mixed.end(), fiveOthers.begin(), fiveOthers.end());
  const auto got = report(mixed, plans, seals);
  ASSERT_TRUE(got && got->gap);
  EXPECT_DOUBLE_EQ(got->sealedPnL, 37);
  EXPECT_DOUBLE_EQ(got->nonePnL, -11);
  // The sums are 37 and -11 over five trips each, so the means are 7.4 and -2.2 and the gap is
  // 9.6.
  EXPECT_DOUBLE_EQ(got->gap->value, 37.0 / 5 - (-11.0) / 5);
  const std::vector<double> others(otherResults.begin(), otherResults.begin() + 5);
  // Repeats the calculation with the same seed and settings. The results must also be in the order
  // of the trips, since a resampling picks by position and another order would give another range.
  const auto range = Stats::bootstrapMeanDifference(sealedResults, others, 1'000, Stats::seed("sealed"), 0.9);
  ASSERT_TRUE(range);
  // Compared exactly, without tolerance: the same draws in the same order must give identical
  // numbers.
  EXPECT_EQ(got->gap->low, range->low);
  EXPECT_EQ(got->gap->high, range->high);
  EXPECT_LT(got->gap->low, got->gap->value);
  EXPECT_GT(got->gap->high, got->gap->value);
  EXPECT_EQ(got->gap->days, 0);
  EXPECT_FALSE(got->gap->upperBound);
  EXPECT_EQ(report(mixed, plans, seals), got) << "the same inputs give the same range";
}

// Only parts that a plan actually sets are counted: two for the first plan and one for the second,
// three in all.
TEST_F(SealReportTest, CountsPlanPartsKeptAndTheFirstSealOfAPlanDecidesAnchoring) {
  const auto first = trip("BONK", kStart, kStart + 600, 5);
  const auto second = trip("WIF", kStart + 100, kStart + 700, 5);
  auto kept = planFor(first);
  kept.maxHold = 3'600;  // held 600 s: kept
  kept.size = 50;        // put in 100: broken
  auto both = planFor(second);
  both.size = 150;  // kept
  // Both seals of the first plan are made after its limits were set and share one time, so only
  // their place in the list tells them apart.
  const auto pending = sealOf(kept, Seal::State::pending());
  const auto anchored = sealOf(kept, Seal::State::anchored(840'000));
  const auto secondAnchored = sealOf(both, Seal::State::anchored(840'001));

  // Two seals of one plan: the first, pending, decides; the plan is sealed all the same.
  auto got = report({first, second}, {kept, both}, {pending, anchored, secondAnchored});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->sealed, (std::vector<std::string>{first.id(), second.id()}));
  EXPECT_EQ(got->parts, 3);
  // The hold limit of the first plan and the size of the second were respected; the size of the
  // first was not.
  EXPECT_EQ(got->kept, 2);
  // The first plan counts as pending although a later seal of it is anchored, which leaves the
  // second plan alone.
  EXPECT_EQ(got->anchored, 1);

  // The same seals with the first two swapped. Now the anchored one comes first and both plans
  // count, which shows that the position decides and not the best state.
  got = report({first, second}, {kept, both}, {anchored, pending, secondAnchored});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->anchored, 2);
}

}  // namespace seal_report_tests
}  // namespace
}  // namespace qx
