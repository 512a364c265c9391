/*
 * Checks the alerts raised when a held token's pool or its largest holders shrink against a stored
 * first reading. The check both returns alerts and edits the caller's map of first readings, so
 * the order of calls matters: the first call for a trip fills the map, and later calls compare
 * with it. The tests reuse one map across calls to show when an entry is added, kept or dropped.
 */
#include "Records/UnwindAlerts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "support/Fakes.h"

namespace qx {
namespace {

TEST(UnwindAlertsFirst, HoldersOnlyWhenKnown) {
  UnwindAlerts::First first{100.0, std::nullopt};
  // An unknown holder figure is left out of the JSON, not written as null. The pool figure is
  // required: reading an object without it throws.
  EXPECT_EQ(nlohmann::json(first).dump(), R"({"poolCash":100.0})");
  EXPECT_EQ(nlohmann::json(UnwindAlerts::First{100.0, 50.0}).get<UnwindAlerts::First>(), (UnwindAlerts::First{100.0, 50.0}));
  EXPECT_THROW(nlohmann::json::parse(R"({"holders":5})").get<UnwindAlerts::First>(), DecodingError);
}

// Builds a position that is open by default; a `held` of 0 makes it sold out, and no `poolCash`
// leaves it without a realizable value. Trips for the same token share an id whatever their cash,
// which lets separate calls meet the same first reading.
RoundTrip openTrip(const std::string& token, std::optional<double> poolCash, double held = 5) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::base(), token);
  // Takes the last two characters, so "...a1" gives "Ta1". A token shorter than two would wrap the
  // subtraction and make substr throw.
  trip.symbol = "T" + token.substr(token.size() - 2);
  trip.openedAt = 1'700'000'000;
  trip.held = held;
  if (poolCash) {
    Realizable realizable;
    realizable.state.cash = *poolCash;
    trip.setRealizable(realizable);
  }
  return trip;
}

std::vector<std::string> idsOf(const std::vector<Alert>& alerts) {
  std::vector<std::string> ids;
  for (const Alert& alert : alerts) ids.push_back(alert.id);
  return ids;
}

TEST(UnwindAlertsCheck, FirstReadingThenThresholdsAtTheirEdges) {
  test::LocaleScope locale;
  const std::string a = "0x00000000000000000000000000000000000000a1";
  std::map<std::string, UnwindAlerts::First> firsts;
  std::unordered_map<AssetID, double> holders{{AssetID::token(Network::base(), a), 50}};
  // Seen for the first time: stored, no alert even with a nearly empty pool.
  EXPECT_TRUE(UnwindAlerts::check({openTrip(a, 100)}, holders, firsts, {}).empty());
  const std::string id = openTrip(a, 100).id();
  EXPECT_EQ(firsts.at(id), (UnwindAlerts::First{100, 50}));

  struct Case {
    double cash;
    std::optional<double> held;
    std::vector<std::string> ids;
  };
  // Measured from 100 cash and 50 held, a pool loss of 30% and a holder loss of 20% alert at the
  // exact edge. 70.01 is a loss of 29.99% and 40.5 one of 19%, so neither does. When both apply,
  // the pool alert comes first.
  for (const Case& c : std::vector<Case>{{70.01, 40.5, {}},
                                         {70, std::nullopt, {"unwind|pool|" + id}},
                                         {90, 40, {"unwind|holders|" + id}},
                                         {70, 40, {"unwind|pool|" + id, "unwind|holders|" + id}}}) {
    std::unordered_map<AssetID, double> now;
    // Without an entry the holder figure is unknown, which must not read as holders having sold
    // everything.
    if (c.held) now.emplace(AssetID::token(Network::base(), a), *c.held);
    // The cases share `firsts`, so each is compared with the first reading and not with the case
    // before it.
    auto alerts = UnwindAlerts::check({openTrip(a, c.cash)}, now, firsts, {});
    EXPECT_EQ(idsOf(alerts), c.ids) << c.cash;
    EXPECT_EQ(firsts.at(id), (UnwindAlerts::First{100, 50}));  // never changed
  }
  auto both = UnwindAlerts::check({openTrip(a, 70)}, {{AssetID::token(Network::base(), a), 40}}, firsts, {});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].title, "Ta1: pool lost 30% of its liquidity");
  EXPECT_EQ(both[1].title, "Ta1: its largest holders sold 20%");
  EXPECT_EQ(both[0].kind, Alert::Kind::unwind);
  EXPECT_EQ(both[0].level, Alert::Level::active);
  EXPECT_EQ(both[0].tripID, id);
}

TEST(UnwindAlertsCheck, ArmedClosedAndUnpricedPositionsLoseTheirFirstReading) {
  const std::string a = "0x00000000000000000000000000000000000000a1", b = "0x00000000000000000000000000000000000000b2";
  std::map<std::string, UnwindAlerts::First> firsts;
  // With no holder figures a first reading is still stored for each trip.
  UnwindAlerts::check({openTrip(a, 100), openTrip(b, 100)}, {}, firsts, {});
  EXPECT_EQ(firsts.size(), 2u);
  // Armed in the vault: no alert and no first reading, however far the pool fell.
  EXPECT_TRUE(UnwindAlerts::check({openTrip(a, 10), openTrip(b, 100)}, {}, firsts, {a}).empty());
  // Only the armed token's entry went; the other trip, still at 100, keeps its own.
  EXPECT_EQ(firsts.size(), 1u);
  // Sold out, or without a pool cash: nothing is read.
  EXPECT_TRUE(UnwindAlerts::check({openTrip(b, 10, 0), openTrip(a, std::nullopt)}, {}, firsts, {}).empty());
  // The entry for `b` goes because nothing is held any more, though its pool cash was given.
  EXPECT_TRUE(firsts.empty());
}

}  // namespace
}  // namespace qx
