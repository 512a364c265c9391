/*
 * Checks how a review's closed trips are sorted into the slices behind each lens, and which tabs
 * the band then offers. The tests build small trips and pass them through slicesOf(), which puts
 * them into a review, makes a book from the same trips and constructs the Slices. From there they
 * read the placed counts, the row contents and has(), which decides whether a lens has enough to
 * show. Band::tabs() comes last, since it combines those answers with the review and the user's
 * BandState. Most numbers sit right on a bound or a threshold, so changing one can empty a test of
 * its meaning.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Foundation/Fmt.h"
#include "Model/Band.h"
#include "Model/Slices.h"
#include "Records/CapitalFlows.h"
#include "Records/Rotation.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace lenses_slices_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::trip;

// A fixed zone keeps the hour buckets the same on whatever machine the tests run.
const Calendar utc = Calendar::utc();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class LensSlices : public ::testing::Test {
 protected:

  /// Slices of a review over `trips`, with the trips' own book.
  static Slices slicesOf(const std::vector<RoundTrip>& trips, Review review = {}) {
    // Replaces the trips of the review passed in, so the review and the book can't disagree. The
    // review is a copy, and the caller's own stays without these trips.
    review.trips = trips;
    return Slices(review, bookOf(trips, {}), {}, utc);
  }
};

TEST_F(LensSlices, CatalogueRawValuesAndTitles) {
  ASSERT_EQ(allLenses().size(), 20u);
  for (auto lens : allLenses()) EXPECT_EQ(lensFromRawValue(rawValue(lens)), lens);
  // The lookup is exact: a different capital gives nullopt, not the nearest lens.
  EXPECT_EQ(lensFromRawValue("Hour"), std::nullopt);
  EXPECT_EQ(title(Lens::hold), "Hold time \u00d7 return");
  EXPECT_EQ(title(Lens::ev), "Result against EV");
}

TEST_F(LensSlices, BucketRowsHoldTheirLowerBoundAndTheLastRowTakesTheRest) {
  const auto& ages = Slices::ageBuckets();
  const auto& caps = Slices::capBuckets();
  const auto& lines = Slices::lineBuckets();
  struct Case {
    const std::vector<BucketRow>* table;
    double value;
    std::optional<std::size_t> row;
  };
  // A bound belongs to the row it opens: an age of 3,599.9 is in row 0 and 3,600 in row 1. Values
  // under the first bound, such as -5, still go to row 0, and infinity goes to the last. NaN has
  // no order and so gets no row at all.
  for (const auto& c : std::vector<Case>{{&ages, 3'599.9, 0}, {&ages, 3'600, 1}, {&ages, -5, 0}, {&ages, 2'592'000, 4},
                                         {&ages, kInf, 4}, {&ages, kNaN, std::nullopt}, {&caps, 99'999, 0},
                                         {&caps, 100'000, 1}, {&caps, 1e300, 3}, {&caps, kInf, 3}}) {
    EXPECT_EQ(Slices::row(*c.table, c.value), c.row) << c.value;
  }
  // Line counts are integers and follow the same rule: 49 is row 0, 50 opens row 1, and everything
  // from 3,000 up to the largest value stays in row 4.
  EXPECT_EQ(Slices::row(lines, std::int64_t{49}), 0u);
  EXPECT_EQ(Slices::row(lines, std::int64_t{50}), 1u);
  EXPECT_EQ(Slices::row(lines, std::int64_t{3'000}), 4u);
  EXPECT_EQ(Slices::row(lines, std::numeric_limits<std::int64_t>::max()), 4u);
  EXPECT_EQ(ages[1].name, "1\u201324 hours");
  EXPECT_EQ(lines[2].name, "300\u20131,000");
}

TEST_F(LensSlices, AReviewWithoutClosedTripsHasOnlyEmptySlices) {
  // The missing close time makes this an open trip, so its result of 3 must not reach any slice.
  auto slices = slicesOf({trip("OPEN", 1, std::nullopt, 3)});
  EXPECT_TRUE(slices.scored.empty());
  // The tables keep their full shape without data, 24 hours and two launch stages, so a reader can
  // index them without asking first.
  ASSERT_EQ(slices.hours.pnl.size(), 24u);
  for (double pnl : slices.hours.pnl) EXPECT_EQ(pnl, 0);
  EXPECT_EQ(slices.ages.placed + slices.caps.placed + slices.lines.placed, 0);
  ASSERT_EQ(slices.stages.size(), 2u);
  EXPECT_EQ(slices.stages[0].stage, LaunchStage::curve);
  EXPECT_TRUE(slices.stages[1].ids.empty());
  EXPECT_EQ(slices.drawdown, 0);
  for (auto lens : {Lens::hour, Lens::hold, Lens::tape, Lens::tokenAge, Lens::marketCap, Lens::line, Lens::tags,
                    Lens::fees, Lens::network, Lens::chains})
    EXPECT_FALSE(slices.has(lens)) << rawValue(lens);
}

TEST_F(LensSlices, TripsArePlacedOnceInEachFamilyThatKnowsThem) {
  std::vector<RoundTrip> trips;
  // Eleven dated trips, then a twelfth with a transferred basis (left out of the buckets).
  for (int i = 0; i < 11; ++i) {
    // Opening times run from second 84,600 to 84,610 of the day, all within hour 23. The first
    // trip's result is exactly 0, which later separates placed trips from wins.
    auto t = trip("T" + std::to_string(i), 82'800 + 1'800 + i, 200'000 + i, i == 0 ? 0 : 5);  // opened 23:30 UTC
    t.tokenAgeAtEntry = 3'600;
    t.marketCapAtEntry = i == 1 ? kInf : 100'000;
    t.lineAtEntry = 50;
    trips.push_back(t);
  }
  auto moved = trip("MOVED", 100, 300'000, -7);
  moved.basisFromTransfer = true;
  // An age and a line of 10 would both land in row 0, so a transferred basis that slipped through
  // would raise the placed counts below.
  moved.tokenAgeAtEntry = 10;
  moved.lineAtEntry = 10;
  trips.push_back(moved);
  auto nan = trip("NAN", 100, 300'001, 1);
  nan.tokenAgeAtEntry = kNaN;
  nan.lineAtEntry = 2'999;
  nan.lineAtLeast = true;  // only a lower bound below the last row: left out
  trips.push_back(nan);

  auto slices = slicesOf(trips);
  // Being scored is wider than being placed: all 13 closed trips are here, including the two that
  // the age and line buckets leave out.
  EXPECT_EQ(slices.scored.size(), 13u);
  EXPECT_EQ(slices.hours.ids[23].size(), 11u);
  // MOVED and NAN both opened at second 100, just after midnight, which puts them in hour 0.
  EXPECT_EQ(slices.hours.ids[0].size(), 2u) << "the transferred basis still counts by hour";
  EXPECT_EQ(slices.ages.placed, 11) << "NaN is skipped, the transferred basis left out";
  EXPECT_EQ(slices.ages.ids[1].size(), 11u);
  EXPECT_EQ(slices.ages.wins[1], 10) << "a result of exactly 0 is placed but no win";
  EXPECT_EQ(slices.caps.ids[3].size(), 1u) << "+inf lands in the last row";
  EXPECT_EQ(slices.lines.placed, 11);
  EXPECT_FALSE(slices.has(Lens::tokenAge)) << "11 placed trips hide the lens";

  // This brings the placed ages and lines from 11 to 12, the count at which their lenses appear.
  // It is given no market cap, so that lens stays hidden.
  auto twelfth = trip("T11", 82'800 + 1'800, 200'100, 5);
  twelfth.tokenAgeAtEntry = 7'200;
  twelfth.lineAtEntry = 3'000;
  // The true value may be higher than 3,000, but any higher value is in the last row as well. The
  // row is therefore certain and the trip is placed, unlike the one at 2,999.
  twelfth.lineAtLeast = true;
  trips.push_back(twelfth);
  auto more = slicesOf(trips);
  EXPECT_TRUE(more.has(Lens::tokenAge));
  EXPECT_EQ(more.lines.ids[4].size(), 1u);
  EXPECT_TRUE(more.has(Lens::line));
  EXPECT_FALSE(more.has(Lens::marketCap));
}

TEST_F(LensSlices, DrawdownCountsFromZero) {
  // The running total goes 100, -200, -150: the fall from the peak of 100 to -200 is -300.
  EXPECT_EQ(slicesOf({trip("A", 1, 10, 100), trip("B", 2, 20, -300), trip("C", 3, 30, 50)}).drawdown, -300);
  // Here the total goes -40, -10 and is never above zero. The start at 0 counts as the peak, so
  // the opening loss is a drawdown of -40.
  EXPECT_EQ(slicesOf({trip("A", 1, 10, -40), trip("B", 2, 20, 30)}).drawdown, -40);
}

TEST_F(LensSlices, LensesWithReportsAndInsights) {
  Review review;
  // One network leaves nothing to compare and a chain of two trips is too short, so both lenses
  // stay hidden until a second network and a third trip are added below.
  review.byNetwork = {NetworkStats{Network::solana(), {}}};
  Chain two;
  two.trips = {"a", "b"};
  review.chains = std::vector<Chain>{two};
  auto slices = slicesOf({trip("A", 1, 10, 1)}, review);
  EXPECT_FALSE(slices.has(Lens::network));
  EXPECT_FALSE(slices.has(Lens::chains));
  review.byNetwork.push_back(NetworkStats{Network::base(), {}});
  two.trips.push_back("c");
  // The vector holds a copy of the chain, so the trip added to it afterwards only counts once the
  // vector is made again.
  review.chains = std::vector<Chain>{two};
  Insight hours, spec, other;
  // An id with a network in front is also accepted as the hours insight. It stands before the
  // plain "hours" in the list and is the one returned.
  hours.id = "solana.hours";
  hours.network = Network::solana();
  spec.id = "age";
  // The kind of rule an insight carries decides which lens it belongs to: a TokenAge rule makes it
  // an age leak, and the market cap leaks stay empty.
  spec.spec = RuleSpec{RuleSpec::TokenAge{600}};
  other.id = "hours";
  review.insights = {spec, hours, other};
  slices = slicesOf({trip("A", 1, 10, 1)}, review);
  EXPECT_TRUE(slices.has(Lens::network));
  EXPECT_TRUE(slices.has(Lens::chains));
  EXPECT_EQ(slices.hoursInsight()->id, "solana.hours");
  ASSERT_EQ(slices.ageLeaks().size(), 1u);
  EXPECT_TRUE(slices.capLeaks().empty());
}

TEST_F(LensSlices, BandTabsFollowTheDataInLensOrder) {
  // Rules, days and habits need no data, so they are there even without a single trip.
  auto bare = slicesOf({});
  Review review;
  auto tabs = Band::tabs({}, review, bare);
  EXPECT_EQ(tabs, (std::vector<BandTab>{BandTab::of(BandTab::Case::rules), BandTab::of(BandTab::Case::days),
                                        BandTab::of(BandTab::Case::habits)}));

  review.byNetwork = {NetworkStats{Network::solana(), {}}, NetworkStats{Network::base(), {}}};
  CapitalFlows flows;
  review.capital = flows;  // no tranches: no money tab
  auto slices = slicesOf({trip("A", 1, 10, 1)}, review);
  BandState state;
  state.outlook = true;
  // No looks means no passBook tab; with the 2 set further down it appears.
  state.passBookLooks = 0;
  std::vector<std::string> ids;
  for (const auto& tab : Band::tabs(state, slices.review, slices)) ids.push_back(tab.id());
  // One closed trip is enough for the hour, hold and tape lenses, and the two networks bring
  // theirs. The lens tabs stand together after the three fixed ones, before the tabs that the
  // state switches on.
  EXPECT_EQ(ids, (std::vector<std::string>{"rules", "days", "habits", "lens.hour", "lens.network", "lens.hold", "lens.tape",
                                           "outlook"}));

  // Public comparisons are not in this review: the setting alone adds no people tab.
  state.comparePublic = true;
  state.passBookLooks = 2;
  // Switched on after outlook, yet listed before it: the order of the tabs is fixed and does not
  // follow the order of the settings.
  state.shadows = true;
  ids.clear();
  for (const auto& tab : Band::tabs(state, slices.review, slices)) ids.push_back(tab.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"rules", "days", "habits", "lens.hour", "lens.network", "lens.hold", "lens.tape",
                                           "shadows", "outlook", "passBook"}));
}

}  // namespace lenses_slices_tests
}  // namespace
}  // namespace qx::app
