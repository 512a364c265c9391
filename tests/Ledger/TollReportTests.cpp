/*
 * Checks how costs already measured on single fills add up to one report over many trips, and
 * which findings that report yields. The helpers build fills with hand-written tolls and wrap them
 * in trips, so no pool tape is replayed. TollReport::make gathers the fills into totals and one
 * AppToll per router; insights() then yields a sandwich finding from the totals and an app finding
 * when apart() names a pair. The last test skips the trips and hands rows to AppToll::make and day
 * sums to AppToll::costRange. Tests that compare finding texts hold a LocaleScope while those
 * texts are made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Fmt.h"
#include "Ledger/TollReport.h"
#include "LedgerTestTrips.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace toll_report_tests {  // the file's own names, apart from its folder's in the unity build

using namespace ledgertest;

constexpr Date kDay = 86'400;
constexpr Date kStart = 1'700'006'400;  // a midnight in UTC

// Without a sandwich the fill does not count as sandwiched, and without an order it belongs to no
// app, though its impact still enters the totals.
Toll toll(double impact, std::optional<double> sandwich = std::nullopt, std::optional<SwapOrder> order = std::nullopt) {
  Toll out;
  out.impact = impact;
  out.sandwich = sandwich;
  out.order = std::move(order);
  return out;
}

// The fills made here share the transaction id "tx". The report still counts them one by one, so
// equal ids do not merge them.
Fill tolled(double usd, Date time, Toll t, double fee = 0) {
  Fill out = fill(Fill::Side::buy, 10, usd, time, "tx", fee);
  out.toll = std::move(t);
  return out;
}

/// A scored trip holding the given fills (the last of them closes it).
RoundTrip scoredWith(std::vector<Fill> fills, std::string address) {
  RoundTrip out = trip(std::move(fills), true, std::move(address));
  out.costOfSold = 10;
  out.peak = 10;
  return out;
}

/// The trips of one app: `fills` fills of `usd` each with `cost` as impact, spread over
/// `days` days.
std::vector<RoundTrip> appTrips(const std::string& router, int fills, int days, double usd, double cost) {
  std::vector<RoundTrip> out;
  for (int i = 0; i < fills; ++i) {
    // Fills go round the days in turn: 10 over 5 days put two on each day, 10 over 4 days give 3,
    // 3, 2 and 2. The extra hour keeps each fill clear of the UTC midnight where the day changes.
    const Date time = kStart + (i % days) * kDay + 3'600;
    out.push_back(scoredWith({tolled(usd, time, toll(cost, std::nullopt, SwapOrder{router, std::nullopt}))},
                             router + std::to_string(i)));
  }
  return out;
}

std::vector<RoundTrip> joined(std::vector<RoundTrip> a, const std::vector<RoundTrip>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each trip fails for its own reason: still open, ended by a transfer, or closed without a toll on
// its fill. With no fill left, make returns nothing rather than a report of zeros.
TEST(TollReport, OnlyTheScoredTripsTollsCount) {
  RoundTrip open = trip({tolled(100, kStart, toll(1))}, false);
  RoundTrip sent = scoredWith({tolled(100, kStart, toll(1))}, "0xsent");
  sent.endedByTransfer = true;
  RoundTrip untolled = scoredWith({fill(Fill::Side::buy, 10, 100, kStart)}, "0xplain");
  EXPECT_FALSE(TollReport::make({open, sent, untolled}, Calendar::utc()));
}

TEST(TollReport, SumsSandwichesTolerancesAndApps) {
  // This trip's first fill has a tolerance but no router, and its second a router but no
  // tolerance, so the two counts must be kept apart.
  RoundTrip b = scoredWith({tolled(100, kStart, toll(3, 0.2, SwapOrder{std::nullopt, 0.75}), 0.5),
                            tolled(50, kStart + 10, toll(-1, 0.1, SwapOrder{"0xapp", std::nullopt}), 0.25)},
                           "0xb");
  RoundTrip a = scoredWith(
      {tolled(200, kStart, toll(1, 0.5, SwapOrder{"0xapp", 0.25}), 1), tolled(20, kStart + 10, toll(2))}, "0xa");
  // The trips go in as b, a, yet the id lists below are expected as a, b: they do not follow the
  // input order.
  const auto report = TollReport::make({b, a}, Calendar::utc());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->fills, 4);
  EXPECT_DOUBLE_EQ(report->volume, 370);
  EXPECT_DOUBLE_EQ(report->impact, 5);
  // Three fills were sandwiched (0.2, 0.1 and 0.5), but they lie in two trips, and a trip is
  // listed once.
  EXPECT_EQ(report->sandwiched, 3);
  EXPECT_EQ(report->sandwichedTrips, (std::vector<std::string>{a.id(), b.id()}));
  EXPECT_DOUBLE_EQ(report->sandwich, 0.8);
  EXPECT_EQ(report->tolerances, 2);
  EXPECT_EQ(report->tolerance, 0.5);
  // Only the two fills with a router are in an app; the others count above all the same.
  ASSERT_EQ(report->apps.size(), 1u);
  const AppToll& app = report->apps[0];
  EXPECT_EQ(app.id, "0xapp");
  EXPECT_EQ(app.name, "0xapp");
  EXPECT_EQ(app.fills, 2);
  EXPECT_DOUBLE_EQ(app.volume, 250);
  // An app's cost is sandwich plus impact plus fee. The fill in b gives 0.1 - 1 + 0.25 = -0.65, as
  // a negative impact is kept and not cut to zero; the one in a gives 2.5, so the sum is 1.85.
  EXPECT_DOUBLE_EQ(app.cost, (0.1 - 1 + 0.25) + (0.5 + 1 + 1));
  EXPECT_EQ(app.trips, (std::vector<std::string>{a.id(), b.id()}));
  EXPECT_FALSE(app.range);  // one day
}

TEST(TollReport, AppsRunFromMostFillsThenFromTheEndOfTheAlphabet) {
  // Three fills put "a" first and one puts "d" last. "b" and "c" tie at two, and the tie goes to
  // the later id, so "c" stands before "b".
  const auto trips = joined(joined(appTrips("b", 2, 1, 10, 0), appTrips("c", 2, 1, 10, 0)),
                            joined(appTrips("a", 3, 1, 10, 0), appTrips("d", 1, 1, 10, 0)));
  const auto report = TollReport::make(trips, Calendar::utc());
  ASSERT_TRUE(report);
  std::vector<std::string> order;
  for (const auto& app : report->apps) order.push_back(app.id);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "b", "d"}));
}

TEST(TollReport, ASandwichFindingNeedsHalfACent) {
  test::LocaleScope locale;
  struct Case {
    std::vector<double> sandwiches;
    bool finding;
  };
  // The threshold applies to the sum, not to the single swap: 0.002 and 0.003 are each below half
  // a cent, but together they reach 0.005. The bound itself already counts.
  for (const auto& c : std::vector<Case>{{{0.004}, false}, {{0.005}, true}, {{0.002, 0.003}, true}}) {
    std::vector<Fill> fills;
    for (double s : c.sandwiches) fills.push_back(tolled(10, kStart, toll(0, s)));
    const auto report = TollReport::make({scoredWith(fills, "0xa")}, Calendar::utc());
    ASSERT_TRUE(report);
    const auto insights = report->insights();
    ASSERT_EQ(insights.size(), c.finding ? 1u : 0u) << c.sandwiches.size();
    if (!c.finding) continue;
    EXPECT_EQ(insights[0].id, "sandwich");
    EXPECT_EQ(insights[0].kind, Insight::Kind::leak);
    // The amount taken is positive in the report and turns negative as the finding's impact.
    EXPECT_NEAR(*insights[0].impactUSD, -0.005, 1e-12);
    EXPECT_EQ(insights[0].title, "MEV bots took " + Fmt::usd(report->sandwich) + " from " +
                                     std::to_string(c.sandwiches.size()) + " of your swaps");
    EXPECT_FALSE(insights[0].advice);
  }
}

TEST(TollReport, AppsApartOnlyWhenTheirRangesDoNotMeet) {
  test::LocaleScope locale;
  struct Case {
    std::string name;
    std::vector<RoundTrip> trips;
    bool apart;
  };
  // The costs within one app are equal, so its range shrinks to a point: 5 on 100 gives 0.05, 1 on
  // 100 gives 0.01. Equal points touch and do not count as apart. The nine-fill and four-day cases
  // keep the costs of the first case, so only the missing fill or day can drop the pair.
  const std::vector<Case> cases = {
      {"clearly apart", joined(appTrips("DearApp", 10, 5, 100, 5), appTrips("CheapApp", 10, 5, 100, 1)), true},
      {"ranges that touch", joined(appTrips("DearApp", 10, 5, 100, 1), appTrips("CheapApp", 10, 5, 100, 1)), false},
      {"nine fills", joined(appTrips("DearApp", 9, 5, 100, 5), appTrips("CheapApp", 10, 5, 100, 1)), false},
      {"four days", joined(appTrips("DearApp", 10, 4, 100, 5), appTrips("CheapApp", 10, 5, 100, 1)), false},
      {"a single candidate", appTrips("DearApp", 10, 5, 100, 5), false},
  };
  for (const auto& c : cases) {
    const auto report = TollReport::make(c.trips, Calendar::utc());
    ASSERT_TRUE(report) << c.name;
    const auto apart = report->apart();
    ASSERT_EQ(apart.has_value(), c.apart) << c.name;
    const auto insights = report->insights();
    ASSERT_EQ(insights.size(), c.apart ? 1u : 0u) << c.name;
    if (!c.apart) continue;
    // The pair runs from the cheaper app to the dearer one, although the dearer one's trips came
    // first in the input.
    EXPECT_EQ(apart->first.id, "CheapApp");
    EXPECT_EQ(apart->second.id, "DearApp");
    EXPECT_EQ(insights[0].id, "apptoll");
    EXPECT_EQ(insights[0].kind, Insight::Kind::note);
    EXPECT_FALSE(insights[0].impactUSD);
    EXPECT_EQ(insights[0].title, "DearApp costs you 5% per swap. CheapApp costs you 1%");
    EXPECT_EQ(insights[0].detail,
              "Includes fees, priority tips, price impact, and MEV as a share of each swap. DearApp: 10 swaps. "
              "CheapApp: 10 swaps.");
  }
}

TEST(TollReport, AnAppWithoutVolumeCostsNothingPerSwapAndSortsFirst) {
  // "Free" has enough fills and days for a comparison, so its zero volume alone denies it a range.
  // That leaves "Paid" as a single candidate, and apart() finds no pair.
  const auto trips = joined(appTrips("Free", 10, 5, 0, 0), appTrips("Paid", 10, 5, 100, 1));
  const auto report = TollReport::make(trips, Calendar::utc());
  ASSERT_TRUE(report);
  const auto free = std::find_if(report->apps.begin(), report->apps.end(), [](const AppToll& a) { return a.id == "Free"; });
  // With a volume of 0 the share is defined as 0 instead of being divided out.
  EXPECT_EQ(free->share(), 0);
  EXPECT_FALSE(free->range);  // no volume, no range
  EXPECT_FALSE(report->apart());
}

TEST(AppTollRange, AResampledRatioOverDaysThatTheSameRowsAlwaysGive) {
  // Five days of different cost shares; the rows read their trips' ids from this list.
  const std::vector<std::string> ids{"t0", "t1", "t2", "t3", "t4"};
  std::vector<TollRow> rows;
  for (int day = 0; day < 5; ++day) {
    // Day d gets d + 1 rows of cost d + 1 each, so the days differ in weight as well as in share.
    // In all that is a cost of 55 on a volume of 1,500, or about 0.0367, where a plain mean of the
    // five daily shares would give 0.03.
    for (int i = 0; i <= day; ++i) {
      TollRow row;
      row.trip = ids[static_cast<std::size_t>(day)];
      row.day = kStart + day * kDay;
      row.router = "R";
      row.usd = 100;
      row.cost = 1 + day;
      rows.push_back(row);
    }
  }
  std::vector<const TollRow*> inOrder;
  // Pointers are taken only once rows is complete, since a later push_back could move the rows and
  // leave them dangling.
  for (const auto& row : rows) inOrder.push_back(&row);
  std::vector<const TollRow*> reversed(inOrder.rbegin(), inOrder.rend());

  const AppToll app = AppToll::make("R", inOrder);
  ASSERT_TRUE(app.range);
  EXPECT_DOUBLE_EQ(app.range->value, app.cost / app.volume);
  EXPECT_EQ(app.range->days, 5);
  EXPECT_LT(app.range->low, app.range->value);
  EXPECT_GT(app.range->high, app.range->value);
  EXPECT_FALSE(app.range->upperBound);
  // The days are resampled in date order, whatever order the rows came in; each trip of
  // several fills is listed once, in text order, however its fills lie among the others'.
  EXPECT_EQ(AppToll::make("R", reversed).range, app.range);
  EXPECT_EQ(app.trips, (std::vector<std::string>{"t0", "t1", "t2", "t3", "t4"}));
  std::vector<const TollRow*> interleaved;
  // Even positions first, then odd ones: t1 comes up again after t4, so dropping only neighbouring
  // repeats would list it twice.
  for (std::size_t i = 0; i < inOrder.size(); i += 2) interleaved.push_back(inOrder[i]);
  for (std::size_t i = 1; i < inOrder.size(); i += 2) interleaved.push_back(inOrder[i]);
  EXPECT_EQ(AppToll::make("R", interleaved).trips, app.trips);
  EXPECT_TRUE(AppToll::make("R", {}).trips.empty());
  // Another router is another seed.
  EXPECT_NE(AppToll::make("S", inOrder).range, app.range);

  const std::vector<AppToll::Day> four(4, AppToll::Day{1, 100});
  // Four days are one too few, even though each has volume.
  EXPECT_FALSE(AppToll::costRange(four, 1, 1000));
  const std::vector<AppToll::Day> noVolume(5, AppToll::Day{1, 0});
  EXPECT_FALSE(AppToll::costRange(noVolume, 1, 1000));
  const std::vector<AppToll::Day> five(5, AppToll::Day{1, 100});
  // Whichever of five equal days are drawn, the ratio stays 5 / 500 = 0.01, so low and high meet
  // the value.
  EXPECT_EQ(AppToll::costRange(five, 1, 1000), Estimate(0.01, 0.01, 0.01, 5, false));
}

}  // namespace toll_report_tests
}  // namespace
}  // namespace qx
