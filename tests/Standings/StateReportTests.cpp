/*
 * Checks how closed trades are sorted into three bands by the drift in their recorded state, and
 * how each band's results are summed up. make gives no report until ten trades carry a usable
 * drift; then it returns one row per band with trip ids, total and, given enough trades, an
 * average. last takes the ids kept in those rows and looks up the results in whatever trade list
 * it is handed, so the report and that list have to share ids. A TripTable may be passed to make,
 * but it must not change the result.
 */
#include "Standings/StateReport.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Stats.h"
#include "Rules/TripTable.h"
#include "TripFixtures.h"

namespace qx {
namespace {

using Band = StateReport::Band;

constexpr Date kStart = 1'740'000'000;

// Opens trade i at 10,000 seconds times i after kStart, so a higher index means a newer trade.
// Passing no drift still gives the trade a state, which is a different case from having none.
RoundTrip withDrift(int i, double pnl, std::optional<double> drift) {
  RoundTrip trip = test::closedTrip(kStart + i * 10'000.0, pnl);
  trip.setState(TraderState{{{TraderState::Feature::hrDelta, 3}}, {}, drift});
  return trip;
}

TEST(StateReportBand, CutPointsAndRawValues) {
  struct Case {
    double drift;
    Band band;
  };
  // Each cut point belongs to the band above it: 0.49 is calm and 0.5 restless, 1.49 is restless
  // and 1.5 drifting.
  for (const Case& c : {Case{0, Band::calm}, Case{0.49, Band::calm}, Case{0.5, Band::restless}, Case{1.49, Band::restless},
                        Case{1.5, Band::drifting}, Case{7, Band::drifting}})
    EXPECT_EQ(StateReport::band(c.drift), c.band) << c.drift;
  // Raw values run from 0 to 2, and a number outside that range gives no band instead of the
  // nearest one.
  EXPECT_EQ(StateReport::bandFromRawValue(2), Band::drifting);
  EXPECT_FALSE(StateReport::bandFromRawValue(3));
  EXPECT_FALSE(StateReport::bandFromRawValue(-1));
  EXPECT_EQ(StateReport::title(Band::restless), "Medium drift");
}

TEST(StateReport, TenTradesWithADriftMakeAReport) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 9; ++i) trips.push_back(withDrift(i, 10.0 * i, 0.5 * (i % 3)));
  // What never counts: a trade without a state, one whose state has no drift, one still
  // open, and one that came in by a transfer.
  trips.push_back(test::closedTrip(kStart + 100'000, 1));
  trips.push_back(withDrift(11, 1, std::nullopt));
  RoundTrip open = test::openTrip(kStart + 120'000);
  open.setState(TraderState{{}, {}, 2.0});
  trips.push_back(open);
  RoundTrip transferred = withDrift(13, 1, 2.0);
  transferred.endedByTransfer = true;
  trips.push_back(transferred);
  // Thirteen trips are in the list but only nine are usable, one short of a report.
  EXPECT_FALSE(StateReport::make(trips));

  // The tenth usable trade tips the balance, and as the only one with a drift of 1.5 or more it
  // fills the last row alone.
  trips.push_back(withDrift(14, -40, 3));
  const auto report = StateReport::make(trips);
  ASSERT_TRUE(report);
  // The ids read from the trips' table, or built where the table is of another list.
  const TripTable table = TripTable::of(trips);
  EXPECT_EQ(StateReport::make(trips, &table), report);
  const std::vector<RoundTrip> firstThree(trips.begin(), trips.begin() + 3);
  const TripTable other = TripTable::of(firstThree);
  EXPECT_EQ(StateReport::make(trips, &other), report);
  EXPECT_EQ(report->known, 10);
  // Twelve matches the ten known trades plus the two closed ones that lack a drift; the open and
  // the transferred trade would make fourteen.
  EXPECT_EQ(report->scored, 12);
  ASSERT_EQ(report->rows.size(), 3u);
  // Drifts 0, 0.5 and 1.0 in turn: 0.5 is restless, 1.0 too; 3 is drifting.
  EXPECT_EQ(report->rows[0].band, Band::calm);
  EXPECT_EQ(report->rows[0].trips, (std::vector<std::string>{trips[0].id(), trips[3].id(), trips[6].id()}));
  // Trades 0, 3 and 6 made 0, 30 and 60. Three trades are too few for an average, but their total
  // is still given.
  EXPECT_EQ(report->rows[0].pnl, 90);
  EXPECT_FALSE(report->rows[0].perTrade);
  EXPECT_EQ(report->rows[1].trips.size(), 6u);
  EXPECT_EQ(report->rows[1].pnl, 270);
  ASSERT_TRUE(report->rows[1].perTrade);
  const std::vector<double> restless = {10, 20, 40, 50, 70, 80};
  // The match is exact, so the bootstrap has to give the same numbers each time for the same
  // results and the same label.
  EXPECT_EQ(report->rows[1].perTrade, Stats::bootstrapMean(restless, "state.1"));
  EXPECT_EQ(report->rows[2].trips, (std::vector<std::string>{trips.back().id()}));
  EXPECT_EQ(StateReport::make(trips), report);
}

TEST(StateReport, ABandWithoutTradesKeepsItsRow) {
  std::vector<RoundTrip> trips;
  // Four trades fall into calm and six into restless, each with a result of 5. The totals would be
  // 20 and 30, but only the six get an average.
  for (int i = 0; i < 10; ++i) trips.push_back(withDrift(i, 5, i < 4 ? 0.2 : 1.0));
  const auto report = StateReport::make(trips);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->rows[0].pnl, 20);
  EXPECT_FALSE(report->rows[0].perTrade);
  EXPECT_EQ(report->rows[1].perTrade->value, 5);
  // The empty row keeps its place with a zero total, so the rows can still be indexed by band.
  EXPECT_EQ(report->rows[2], (StateReport::Row{Band::drifting, {}, 0, std::nullopt}));
}

TEST(StateReport, LastAveragesTheNewestTradesOfABand) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 30; ++i) trips.push_back(withDrift(i, i, 2));
  // These four are the newest trades of all but calm, so their results of 100 must not slip into
  // the drifting average.
  for (int i = 30; i < 34; ++i) trips.push_back(withDrift(i, 100, 0.1));
  const auto report = StateReport::make(trips);
  ASSERT_TRUE(report);

  // Given newest first or not, the 20 newest by opening are 10 to 29.
  std::vector<RoundTrip> shuffled(trips.rbegin(), trips.rend());
  const auto last = report->last(Band::drifting, shuffled, 20);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->n, 20);
  EXPECT_DOUBLE_EQ(last->mean, 19.5);
  // Asking for more than the band holds uses what is there: thirty trades with results 0 to 29
  // average 14.5, and n says how many were used.
  EXPECT_EQ(report->last(Band::drifting, trips, 40), (StateReport::Recent{30, 14.5}));

  // Only ids are matched: the results come from the trips given.
  std::vector<RoundTrip> later = trips;
  // One more in proceeds raises each result by one, and the average with it from 19.5 to 20.5.
  for (RoundTrip& trip : later) trip.proceeds += 1;
  EXPECT_DOUBLE_EQ(report->last(Band::drifting, later, 20)->mean, 20.5);

  EXPECT_FALSE(report->last(Band::calm, trips, 20));  // four trades
  EXPECT_FALSE(report->last(Band::restless, trips, 20));
  // The band has thirty trades here, so it is the requested number that is refused: zero, a
  // negative count and four are all too few.
  EXPECT_FALSE(report->last(Band::drifting, trips, 0));
  EXPECT_FALSE(report->last(Band::drifting, trips, -5));
  EXPECT_FALSE(report->last(Band::drifting, trips, 4));
}

}  // namespace
}  // namespace qx
