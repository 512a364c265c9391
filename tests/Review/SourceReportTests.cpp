// Where traded tokens were first seen: origins marked from the trader's looks, and the
// report of how each source's trades did.


#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Stats.h"
#include "Records/RoundTrip.h"
#include "Review/SourceOrigins.h"
#include "Rules/TripTable.h"

namespace qx {
namespace {
namespace source_report_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kBuy = 1'699'833'600.0;
constexpr double kDay = 86400;

RoundTrip trip(const std::string& token, double result = 1, Date open = kBuy) {
  RoundTrip t;
  t.asset = AssetID{Network::base(), token};
  t.openedAt = open;
  t.closedAt = open + 3600;
  t.costOfSold = 100;
  t.proceeds = 100 + result;
  return t;
}

Look look(const std::string& token, Date at, std::optional<Origin> origin) {
  Look l;
  l.id = token + std::to_string(at);
  l.asset = AssetID{Network::base(), token};
  l.at = at;
  l.origin = std::move(origin);
  return l;
}

const Origin kSite{Origin::Kind::site, "x.com"};
const Origin kOtherSite{Origin::Kind::site, "y.com"};
const Origin kApp{Origin::Kind::app, "chat"};

std::optional<std::string> originKey(const RoundTrip& trip) {
  if (!trip.origin) return std::nullopt;
  return trip.origin->key();
}

TEST(SourceOrigins, ALookCountsFromADayBeforeTheBuyToAMinuteAfter) {
  struct Case {
    double offset;
    bool counts;
  };
  for (const Case& c : {Case{-86400, true}, Case{-86401, false}, Case{60, true}, Case{61, false}, Case{0, true}}) {
    std::vector<RoundTrip> trips = {trip("0xa")};
    Sources::addOrigins(trips, {look("0xa", kBuy + c.offset, kSite)});
    EXPECT_EQ(originKey(trips[0]), c.counts ? std::optional<std::string>("site:x.com") : std::nullopt) << c.offset;
  }
}

TEST(SourceOrigins, TheEarliestLookOfTheTokenWinsAndChainLooksNeverMark) {
  std::vector<RoundTrip> trips = {trip("0xa"), trip("0xb"), trip("0xc"), trip("0xd"), trip("0xe")};
  trips[2].origin = kApp;  // no looks of its token: kept
  trips[3].origin = kApp;  // looks, none in the window: lost
  trips[4].origin = kApp;  // its basis came in by a transfer: kept
  trips[4].basisFromTransfer = true;
  // The tokens' looks interleaved, as a history gives them.
  Sources::addOrigins(trips, {
                                 look("0xa", kBuy - 100, kOtherSite),
                                 look("0xd", kBuy - 3 * kDay, kSite),
                                 look("0xa", kBuy - 200, kSite),
                                 look("0xb", kBuy - 10, Origin(Origin::Kind::chain, "tries")),
                                 look("0xe", kBuy - 10, kSite),
                                 look("0xa", kBuy - 300, Origin(Origin::Kind::chain, "tries")),
                                 look("0xb", kBuy - 20, std::nullopt),
                             });
  EXPECT_EQ(originKey(trips[0]), "site:x.com");
  EXPECT_EQ(originKey(trips[1]), std::nullopt);
  EXPECT_EQ(originKey(trips[2]), "app:chat");
  EXPECT_EQ(originKey(trips[3]), std::nullopt);
  EXPECT_EQ(originKey(trips[4]), "app:chat");

  std::vector<RoundTrip> untouched = {trips[2]};
  Sources::addOrigins(untouched, {look("0xz", kBuy, Origin(Origin::Kind::chain, "tries"))});
  EXPECT_EQ(originKey(untouched[0]), "app:chat");
}

TEST(SourceReportTest, NoneWithoutAnOriginOneRowWithOne) {
  RoundTrip open = trip("0xopen");
  open.closedAt.reset();
  open.origin = kSite;  // not counted
  EXPECT_EQ(Sources::report({trip("0xa"), open}), std::nullopt);
  EXPECT_EQ(Sources::report({}), std::nullopt);

  RoundTrip sourced = trip("0xs", 5);
  sourced.origin = kSite;
  const auto report = Sources::report({trip("0xa"), sourced, trip("0xb"), open});
  ASSERT_TRUE(report);
  EXPECT_EQ(report->unknown, 2);
  ASSERT_EQ(report->rows.size(), 1u);
  const auto& row = report->rows[0];
  EXPECT_EQ(row.id(), "site:x.com");
  EXPECT_EQ(row.trips, std::vector<std::string>{sourced.id()});
  EXPECT_EQ(row.wins, 1);
  EXPECT_EQ(row.pnl, 5);
  EXPECT_EQ(row.mean(), 5);
  EXPECT_EQ(row.gap, std::nullopt);
}

TEST(SourceReportTest, RowsRunFromTheSourceThatLostMostAndByKeyOnEqualResults) {
  std::vector<RoundTrip> trips;
  const auto add = [&trips](const Origin& origin, double result) {
    RoundTrip t = trip("0x" + std::to_string(trips.size()), result, kBuy + static_cast<double>(trips.size()) * kDay);
    t.origin = origin;
    trips.push_back(t);
  };
  add(kSite, -3);
  add(kApp, -3);
  add(Origin(Origin::Kind::site, "z.com"), -7);
  const auto report = Sources::report(trips);
  ASSERT_EQ(report->rows.size(), 3u);
  EXPECT_EQ(report->rows[0].id(), "site:z.com");
  EXPECT_EQ(report->rows[1].id(), "app:chat");
  EXPECT_EQ(report->rows[2].id(), "site:x.com");
  EXPECT_EQ(report->rows[2].wins, 0);
}

TEST(SourceReportTest, OriginsThatShareAKeyShareARowHoweverManyOriginsThereAre) {
  // Each site's trades name it with its label in two cases, one key between them: a few
  // sites, and more distinct origins than are told apart one by one.
  for (const int sites : {3, 20}) {
    std::vector<RoundTrip> trips;
    for (int round = 0; round < 3; ++round) {
      for (int site = 0; site < sites; ++site) {
        RoundTrip t = trip("0x" + std::to_string(trips.size()), site, kBuy + static_cast<double>(trips.size()) * kDay);
        t.origin = Origin(Origin::Kind::site, "s" + std::to_string(site) + ".com", round == 1 ? "feed" : "Feed");
        trips.push_back(t);
      }
    }
    const auto report = Sources::report(trips);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->rows.size(), static_cast<std::size_t>(sites)) << sites;
    for (int site = 0; site < sites; ++site) {
      // Rows run from the lowest result: site k lost least but k − 1 sites before it.
      const auto& row = report->rows[static_cast<std::size_t>(site)];
      EXPECT_EQ(row.id(), "site:s" + std::to_string(site) + ".com/feed") << sites;
      EXPECT_EQ(row.origin.label, "Feed") << "the first trade's origin names the row";
      const std::vector<std::string> ids{trips[static_cast<std::size_t>(site)].id(),
                                         trips[static_cast<std::size_t>(sites + site)].id(),
                                         trips[static_cast<std::size_t>(2 * sites + site)].id()};
      EXPECT_EQ(row.trips, ids) << sites << " " << site;
      EXPECT_EQ(row.pnl, 3 * site);
    }
  }
}

TEST(SourceReportTest, TheGapNeedsFiveEachSideAndResamplesTheOthersInTradeOrder) {
  // Five trades from the site; three each from two apps, interleaved with them.
  const std::vector<std::pair<Origin, double>> order = {
      {kApp, 4},  {kSite, -5}, {kOtherSite, 1}, {kApp, -2}, {kSite, 3}, {kOtherSite, 7},
      {kApp, 9},  {kSite, -1}, {kOtherSite, -6}, {kSite, 2}, {kSite, -8},
  };
  std::vector<RoundTrip> trips;
  for (const auto& [origin, result] : order) {
    RoundTrip t = trip("0x" + std::to_string(trips.size()), result, kBuy + static_cast<double>(trips.size()) * kDay);
    t.origin = origin;
    trips.push_back(t);
  }
  const auto report = Sources::report(trips);
  ASSERT_TRUE(report);
  const SourceReport::Row* site = nullptr;
  for (const auto& row : report->rows) {
    if (row.id() == "site:x.com") site = &row;
    else EXPECT_EQ(row.gap, std::nullopt) << row.id();  // three trades
  }
  ASSERT_NE(site, nullptr);
  ASSERT_TRUE(site->gap);
  const std::vector<double> own = {-5, 3, -1, 2, -8};
  const std::vector<double> others = {4, 1, -2, 7, 9, -6};  // the other sources' trades as they came
  const auto range = Stats::bootstrapMeanDifference(own, others, 1000, Stats::seed("source.site:x.com"), 0.9);
  EXPECT_DOUBLE_EQ(site->gap->value, -9.0 / 5 - 13.0 / 6);
  EXPECT_EQ(site->gap->low, range->low);
  EXPECT_EQ(site->gap->high, range->high);
  EXPECT_EQ(site->gap->days, 0);
  EXPECT_FALSE(site->gap->known || site->gap->draws || site->gap->upperBound);
  EXPECT_EQ(Sources::report(trips), report);
  // The ids read from the trips' table, or built where the table is of another list.
  const TripTable table = TripTable::of(trips);
  EXPECT_EQ(Sources::report(trips, &table), report);
  const std::vector<RoundTrip> firstTwo(trips.begin(), trips.begin() + 2);
  const TripTable other = TripTable::of(firstTwo);
  EXPECT_EQ(Sources::report(trips, &other), report);

  trips.erase(trips.begin() + 1);  // four from the site
  const auto fewer = Sources::report(trips);
  for (const auto& row : fewer->rows) EXPECT_EQ(row.gap, std::nullopt) << row.id();
}

}  // namespace source_report_tests
}  // namespace
}  // namespace qx
