// What of a batch of alerts reaches the trader (the alerts not posted yet, the trade alerts
// folded into one digest, the posted ids kept), and the alerts of trades that just closed.

#include "Standings/Alerts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Fmt.h"
#include "Records/AdoptedRule.h"
#include "Records/RuleSpec.h"
#include "TripFixtures.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace alerts_tests {

using Kind = Alert::Kind;

constexpr Date kDayStart = 1'731'888'000;  // 2024-11-18 00:00 UTC
constexpr double kHour = 3600;

Alert broke(const std::string& rule, const std::string& trip) {
  return Alert("broke|" + rule + "|" + trip, Kind::broke, "Broke " + rule, "body", trip);
}
Alert closedAlert(const std::string& trip) { return Alert("closed||" + trip, Kind::closed, trip + " closed", "body", trip); }
Alert waitAlert(const std::string& rule) { return Alert("wait|" + rule + "|1731900000", Kind::wait, "Wait", "body"); }

std::vector<std::string> idsOf(const std::vector<Alert>& alerts) {
  std::vector<std::string> ids;
  for (const auto& alert : alerts) ids.push_back(alert.id);
  return ids;
}

TEST(Alerts, UnpostedDropsPostedIdsAndBreaksAlreadyAnnouncedAsDuring) {
  const std::vector<Alert> batch{
      waitAlert("r"),      // posted
      broke("r", "T1"),    // during|r|T1 posted: announced already
      broke("q", "T1"),    // another rule on the same trade: its during id is not posted
      broke("r", "T2"),    // neither id posted
      broke("r", "T3"),    // its own id posted
      Alert("during|r|T4", Kind::during, "During", "body", "T4"),
      Alert("during|manual|T5", Kind::during, "During", "body", "T5"),  // broke|manual|T5 posted: not a broke alert
  };
  const std::set<std::string> posted{batch[0].id, "during|r|T1", "broke|r|T3", "broke|manual|T5"};
  EXPECT_EQ(idsOf(Alerts::unposted(batch, posted)),
            (std::vector<std::string>{"broke|q|T1", "broke|r|T2", "during|r|T4", "during|manual|T5"}));
  EXPECT_EQ(Alerts::unposted(batch, {}), batch) << "nothing posted: all stay, in order";
}

TEST(Alerts, DigestFoldsTradeAlertsAboutMoreThanFourTrades) {
  test::LocaleScope locale{"en_US"};
  const Alert during("during|r|T0", Kind::during, "During", "body", "T0");

  // Five broke alerts on five trades, among other alerts: one digest at the end.
  std::vector<Alert> five{waitAlert("r")};
  for (int i = 1; i <= 5; ++i) five.push_back(broke("r", "T" + std::to_string(i)));
  five.insert(five.begin() + 3, during);
  const auto folded = Alerts::digest(five, Alerts::digestLimit);
  ASSERT_EQ(folded.size(), 3u);
  EXPECT_EQ(folded[0], five[0]);
  EXPECT_EQ(folded[1], during);
  const Alert& digest = folded[2];
  EXPECT_EQ(digest.id, "digest|broke|r|T1");
  EXPECT_EQ(digest.kind, Kind::digest);
  EXPECT_EQ(digest.title, "Trades that broke a rule: 5");
  EXPECT_EQ(digest.body, "Open Vornacle to see them.");
  EXPECT_FALSE(digest.tripID);
  EXPECT_EQ(digest.level, Alert::Level::active);
  EXPECT_TRUE(digest.actions);

  // Three closed and three broke on six trades: the title counts the closed ones, the body the broke ones.
  const std::vector<Alert> mixed{closedAlert("A"), broke("r", "B"), closedAlert("C"),
                                 broke("q", "D"),  closedAlert("E"), broke("r", "F")};
  const auto both = Alerts::digest(mixed, Alerts::digestLimit);
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0].id, "digest|closed||A");
  EXPECT_EQ(both[0].title, "Trades closed since you last checked: 3");
  EXPECT_EQ(both[0].body, "Trades that broke a rule: 3. Open Vornacle to see them.");

  // Closed alerts alone: no count of broken rules in the body.
  std::vector<Alert> closedOnly;
  for (const char* trip : {"A", "B", "C", "D", "E"}) closedOnly.push_back(closedAlert(trip));
  const auto closedDigest = Alerts::digest(closedOnly, Alerts::digestLimit);
  ASSERT_EQ(closedDigest.size(), 1u);
  EXPECT_EQ(closedDigest[0].title, "Trades closed since you last checked: 5");
  EXPECT_EQ(closedDigest[0].body, "Open Vornacle to see them.");
}

TEST(Alerts, DigestLeavesBatchesAboutFourTradesOrFewerAlone) {
  // Eight broke alerts, two rules broken on each of four trades.
  std::vector<Alert> eight;
  for (const char* trip : {"T1", "T2", "T3", "T4"}) {
    eight.push_back(broke("r", trip));
    eight.push_back(broke("q", trip));
  }
  EXPECT_EQ(Alerts::digest(eight, Alerts::digestLimit), eight);

  // Trade alerts without a trip count no trade.
  std::vector<Alert> tripless;
  for (int i = 0; i < 6; ++i) tripless.emplace_back("broke|r|" + std::to_string(i), Kind::broke, "t", "b");
  EXPECT_EQ(Alerts::digest(tripless, Alerts::digestLimit), tripless);

  // Other kinds never fold, however many.
  std::vector<Alert> others;
  for (int i = 0; i < 12; ++i) others.push_back(waitAlert("r" + std::to_string(i)));
  others.emplace_back("during|r|T1", Kind::during, "t", "b", "T1");
  others.emplace_back("act|r|T2", Kind::act, "t", "b", "T2");
  EXPECT_EQ(Alerts::digest(others, Alerts::digestLimit), others);
}

TEST(Alerts, PostedKeepsTheNewestThreeHundredIds) {
  std::vector<std::string> before;
  for (int i = 0; i < 295; ++i) before.push_back("old" + std::to_string(i));
  std::vector<Alert> batch;
  for (int i = 0; i < 10; ++i) batch.push_back(broke("r", "T" + std::to_string(i)));
  const auto ids = Alerts::posted(batch, before);
  ASSERT_EQ(ids.size(), Alerts::postedKept);
  EXPECT_EQ(ids.front(), "old5") << "the five oldest fall out";
  EXPECT_EQ(ids[289], "old294");
  EXPECT_EQ(ids.back(), "broke|r|T9");

  EXPECT_EQ(Alerts::posted({broke("r", "T1")}, {"broke|r|T1"}), (std::vector<std::string>{"broke|r|T1", "broke|r|T1"}))
      << "not de-duplicated";
}

/// A trip of its own token closed `held` seconds after `opened`, with the result `pnl` on $100.
RoundTrip trip(std::string symbol, Date opened, double held, double pnl) {
  auto t = test::closedTrip(opened, pnl, held, "0x" + symbol);
  t.symbol = std::move(symbol);
  return t;
}

TEST(Alerts, ClosedAlertsForScoredTripsEarliestCloseFirst) {
  test::LocaleScope locale{"en_US"};
  const Date now = kDayStart + 12 * kHour;
  const auto late = trip("LATE", kDayStart + 8 * kHour, 2 * kHour, 5);           // closes 10:00
  const auto early = trip("EARLY", kDayStart + 8.5 * kHour, 0.5 * kHour, -12.5);  // closes 09:00
  auto open = test::openTrip(kDayStart + 7 * kHour);
  auto moved = trip("MOVED", kDayStart + 6 * kHour, kHour, 3);
  moved.endedByTransfer = true;
  const std::vector<RoundTrip> trips{late, open, moved, early};

  const auto alerts = Alerts::closed(trips, {}, trips, Calendar::utc(), now);
  ASSERT_EQ(alerts.size(), 2u) << "the open trip and the one ended by a transfer give none";
  EXPECT_EQ(alerts[0].id, "closed||" + early.id());
  EXPECT_EQ(alerts[0].title, "EARLY closed: \u2212$12.50");
  EXPECT_EQ(alerts[1].id, "closed||" + late.id());
  EXPECT_EQ(alerts[1].title, "LATE closed: " + Fmt::usd(5));
  for (std::size_t i = 0; i < alerts.size(); ++i) {
    EXPECT_EQ(alerts[i].kind, Kind::closed);
    EXPECT_EQ(alerts[i].body, "Add tags to this trade.");
    EXPECT_EQ(alerts[i].tripID, (i == 0 ? early : late).id());
    EXPECT_EQ(alerts[i].level, Alert::Level::passive);
    EXPECT_TRUE(alerts[i].actions);
  }
  EXPECT_TRUE(Alerts::closed({open, moved}, {}, trips, Calendar::utc(), now).empty());
}

TEST(Alerts, ClosedAlertNamesTheRuleAtWhoseLineTheTradeWasSold) {
  test::LocaleScope locale{"en_US"};
  const Date now = kDayStart + 12 * kHour;
  const auto stopped = trip("STOP", kDayStart + 9 * kHour, kHour, -22);  // sold within 3 points of the 20% stop
  const auto deeper = trip("DEEP", kDayStart + 10 * kHour, kHour, -40);  // far past the line: a break, not a sell at it
  const std::vector<RoundTrip> trips{stopped, deeper};
  const std::vector<AdoptedRule> rules{AdoptedRule::make("stop20", RuleSpec::PriceStop{0.2}, std::nullopt, "Stop at 20%",
                                                         Advice{"rule", "why", "measure"}, kDayStart)};

  const auto alerts = Alerts::closed(trips, rules, trips, Calendar::utc(), now);
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].tripID, stopped.id());
  EXPECT_EQ(alerts[0].body, "You sold where Stop at 20% triggered (a rule you follow). Add tags to this trade.");
  EXPECT_EQ(alerts[1].tripID, deeper.id());
  EXPECT_EQ(alerts[1].body, "Add tags to this trade.");
}

}  // namespace alerts_tests
}  // namespace
}  // namespace qx
