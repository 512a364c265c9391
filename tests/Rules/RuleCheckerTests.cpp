#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Pools/TradeRooms.h"
#include "Records/RoundTrip.h"
#include "Records/RuleSpec.h"
#include "Rules/LossIndex.h"
#include "Rules/RuleChecker.h"
#include "Rules/TripSets.h"
#include "support/PathOf.h"

namespace qx {
namespace {
namespace rule_checker_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kMonday = 1'699'833'600.0;  // 2023-11-13 00:00 UTC, a Monday
constexpr double kMinute = 60;
constexpr double kHour = 3600;
constexpr double kDay = 86400;

using Effect = Replay::Effect;

// A counted closed trip on token `token`: `invested` bought and sold for a realised result
// of `result` after a fee of `fee`.
RoundTrip trip(const std::string& token, Date open, Date close, double result = 10, double invested = 100,
               double fee = 0) {
  RoundTrip t;
  t.asset = AssetID{Network::base(), token};
  t.openedAt = open;
  t.closedAt = close;
  t.invested = invested;
  t.costOfSold = invested;
  t.feeUSD = fee;
  t.proceeds = invested + result + fee;
  t.peak = 10;
  return t;
}

RoundTrip openTrip(const std::string& token, Date open) {
  RoundTrip t = trip(token, open, open);
  t.closedAt.reset();
  return t;
}

using test::pathOf;

std::vector<std::string> tokens(const RuleSpec::Violations& violations) {
  std::vector<std::string> out;
  for (const auto& [trip, effect] : violations) out.push_back(trip.asset.address);
  return out;
}

RuleSpec::Violations check(const RuleSpec& spec, const std::vector<RoundTrip>& trips,
                           const Calendar& calendar = Calendar::utc(), Date now = kMonday + 30 * kDay) {
  return RuleChecker::violations(spec, trips, calendar, now);
}

std::optional<Effect> effectOf(const RuleSpec& spec, const RoundTrip& t) {
  const auto found = check(spec, {t});
  if (found.empty()) return std::nullopt;
  EXPECT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].second.has_value());
  return found[0].second;
}

TEST(RuleChecker, TimeStopCutsTripsHeldLongerThanTheLimit) {
  const RuleSpec spec{RuleSpec::TimeStop{kHour}};
  EXPECT_EQ(effectOf(spec, trip("a", kMonday, kMonday + 2 * kHour)), Effect{Replay::ExitEarly{0.5}});
  EXPECT_EQ(effectOf(spec, trip("b", kMonday, kMonday + kHour)), std::nullopt);  // exactly the limit

  RoundTrip withPath = trip("c", kMonday, kMonday + 2 * kHour);
  withPath.path = pathOf(kMonday, {{0, 0}, {2 * kHour, 0.4}});
  EXPECT_EQ(effectOf(spec, withPath), (Effect{Replay::ExitAt{0.2, kMonday + kHour}}));

  EXPECT_TRUE(check(spec, {openTrip("d", kMonday - 5 * kHour)}).empty());
  // A limit below zero on a trip without a hold has no share of the hold to keep.
  EXPECT_TRUE(check(RuleSpec{RuleSpec::TimeStop{-kMinute}}, {trip("e", kMonday, kMonday)}).empty());
}

TEST(RuleChecker, PriceStopFloorsDeepLossesAndBooksThePathCrossingEvenAfterTheSale) {
  const RuleSpec spec{RuleSpec::PriceStop{0.2}};
  EXPECT_EQ(effectOf(spec, trip("a", kMonday, kMonday + kHour, -300, 1000, 5)), Effect{Replay::Floor{-205}});
  EXPECT_EQ(effectOf(spec, trip("b", kMonday, kMonday + kHour, -200, 1000, 5)), std::nullopt);  // exactly the stop
  EXPECT_EQ(effectOf(spec, trip("c", kMonday, kMonday + kHour, 50, 1000)), std::nullopt);

  // The path falls through −20 % only after the sale (at −35 %); the stop is still booked,
  // at exactly −20 %, as the follow-up of adopted rules expects.
  RoundTrip late = trip("d", kMonday, kMonday + kHour, 30, 1000);
  late.path = pathOf(kMonday, {{0, 0}, {kHour, 0.03}, {2 * kHour, -0.35}});
  EXPECT_EQ(effectOf(spec, late), (Effect{Replay::ExitAt{-0.2, kMonday + 2 * kHour}}));
  EXPECT_EQ(RuleChecker::priceStopEffect(late, 0.2), (Effect{Replay::ExitAt{-0.2, kMonday + 2 * kHour}}));
  // A path that never gets there falls back to the floor of the realised loss.
  RoundTrip shallow = trip("e", kMonday, kMonday + kHour, -300, 1000, 5);
  shallow.path = pathOf(kMonday, {{0, 0}, {kHour, -0.1}});
  EXPECT_EQ(effectOf(spec, shallow), Effect{Replay::Floor{-205}});
}

TEST(RuleChecker, LossWindowsCountFromTheCloseOfAnotherLosingTrade) {
  const Date lossClose = kMonday + 10 * kHour;
  const RoundTrip loss = trip("loss", kMonday + 9 * kHour, lossClose, -10);
  struct Case {
    const char* name;
    std::vector<RoundTrip> trips;
    std::vector<std::string> listed;
  };
  const std::vector<Case> cases = {
      {"exactly the window after", {loss, trip("x", lossClose + kHour, lossClose + 2 * kHour)}, {"x"}},
      {"a second past the window", {loss, trip("x", lossClose + kHour + 1, lossClose + 2 * kHour)}, {}},
      {"the loss closed after the buy", {loss, trip("x", lossClose - 1, lossClose + kHour)}, {}},
      {"its own loss", {trip("self", kMonday, kMonday, -10)}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::Cooldown{kHour}}, c.trips)), c.listed) << c.name;

  // Token wait: the same, for a loss on the same token only.
  RoundTrip sameToken = trip("loss", lossClose + kHour, lossClose + 2 * kHour);
  const RoundTrip otherToken = trip("other", lossClose + 10, lossClose + 20);
  sameToken.openedAt = lossClose + kHour;
  EXPECT_EQ(check(RuleSpec{RuleSpec::TokenWait{kHour}}, {loss, sameToken, otherToken}).size(), 1u);
  EXPECT_EQ(check(RuleSpec{RuleSpec::TokenWait{kHour}}, {loss, sameToken, otherToken})[0].first.openedAt,
            lossClose + kHour);

  // Size after a loss scales positions of at least the minimum size inside the window.
  const RuleSpec sizeAfter{RuleSpec::SizeAfterLoss{200, 500, kHour}};
  EXPECT_EQ(effectOf(sizeAfter, trip("small", lossClose + 60, lossClose + 120, 10, 150)), std::nullopt);
  const auto under = check(sizeAfter, {loss, trip("under", lossClose + 60, lossClose + 120, 10, 300)});
  ASSERT_EQ(tokens(under), std::vector<std::string>{"under"});
  EXPECT_EQ(under[0].second, Effect{Replay::Scale{1}});
  const auto over = check(sizeAfter, {loss, trip("over", lossClose + 60, lossClose + 120, 10, 1000)});
  ASSERT_EQ(tokens(over), std::vector<std::string>{"over"});
  EXPECT_EQ(over[0].second, Effect{Replay::Scale{0.5}});
}

TEST(RuleChecker, TokenLimitCountsThatDaysLossesOnTheToken) {
  const RuleSpec spec{RuleSpec::TokenLimit{2}};
  auto on = [](const std::string& token, double openHour, double closeHour, double result) {
    RoundTrip t = trip(token, kMonday + openHour * kHour, kMonday + closeHour * kHour, result);
    t.asset.address = "X";
    t.symbol = token;
    return t;
  };
  const auto listed = [](const RuleSpec::Violations& found) {
    std::vector<std::string> out;
    for (const auto& [t, effect] : found) out.push_back(t.symbol);
    return out;
  };
  const std::vector<RoundTrip> day = {on("x1", 9, 9.5, -5), on("x2", 10, 10.5, -5), on("x3", 11, 11.5, 5),
                                      on("x4", 12, 12.5, 5)};
  EXPECT_EQ(listed(check(spec, day)), (std::vector<std::string>{"x3", "x4"}));
  // A loss opened the day before counts for that day, even when it closed on this one.
  const std::vector<RoundTrip> straddle = {on("y0", -1, 0.5, -5), on("y1", 9, 9.5, -5), on("y2", 11, 11.5, 5)};
  EXPECT_TRUE(check(spec, straddle).empty());
}

/// Each trip's count of earlier losses on its token that day, keyed by the token's texts
/// and the day as a map of every trip's key gives it: what the checker's numbered pass
/// must agree with.
std::vector<std::optional<std::int64_t>> dayLossesByTexts(TripView counted, const Calendar& calendar) {
  using Key = std::tuple<std::string, std::string, Date>;
  const auto keyOf = [&](const RoundTrip& t) {
    return Key{t.asset.network.id(), t.asset.address, calendar.startOfDay(t.openedAt)};
  };
  std::map<Key, std::vector<Date>> closes;
  for (const RoundTrip& t : counted)
    if (t.realizedPnL() <= 0) closes[keyOf(t)].push_back(*t.closedAt);
  for (auto& [key, dates] : closes) std::sort(dates.begin(), dates.end());
  std::vector<std::optional<std::int64_t>> lost;
  for (const RoundTrip& t : counted) {
    const auto found = closes.find(keyOf(t));
    lost.push_back(found == closes.end() ? std::nullopt
                                         : std::optional<std::int64_t>(std::upper_bound(found->second.begin(),
                                                                                        found->second.end(), t.openedAt) -
                                                                       found->second.begin()));
  }
  return lost;
}

TEST(RuleChecker, TokenDayLossesMatchAMapOfTheTokensTextsAcrossZonesAndNetworks) {
  // 2023-11-05: New York leaves summer time at 06:00 UTC, so its day runs 25 hours; the
  // trips sit around both local midnights and the change.
  const Date sunday = 1'699'142'400.0;  // 2023-11-05 00:00 UTC
  const auto at = [&](const std::string& token, double openHour, double closeHour, double result,
                      Network network = Network::base()) {
    RoundTrip t = trip(token, sunday + openHour * kHour, sunday + closeHour * kHour, result);
    t.asset.network = network;
    return t;
  };
  const std::vector<RoundTrip> counted = {
      at("a", 3.5, 4, -5),   at("a", 4, 4.5, -5),  at("b", 4.5, 5, -1),  at("a", 4.5, 5.5, 5),
      at("a", 5, 6, 0),      at("a", 5, 6.5, 3, Network::solana()), at("a", 6, 7, -2, Network::solana()),
      at("a", 7, 8, 4),      at("a", 28.5, 29, -5), at("a", 29, 30, 1), at("a", 29.25, 30, 2),
      at("b", 30, 31, 6),    at("c", 30, 31, 6),   at("a", 40, 41, -1),
  };
  for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata", "Pacific/Kiritimati"}) {
    const Calendar calendar{std::string(zone)};
    EXPECT_EQ(RuleChecker::tokenDayLossesBefore(counted, calendar), dayLossesByTexts(counted, calendar)) << zone;
    EXPECT_TRUE(RuleChecker::tokenDayLossesBefore(std::vector<RoundTrip>{}, calendar).empty());
  }
  // The same day in New York (it starts 04:00 UTC): the losses of 04:00 and 05:00 before
  // the win of 07:00; the loss of 03:30 opened the day before.
  const auto lost = RuleChecker::tokenDayLossesBefore(counted, Calendar{std::string("America/New_York")});
  EXPECT_EQ(lost[7], 2);
  EXPECT_EQ(lost[0], 0);  // the day before lost on the token, but only after this opened
  EXPECT_EQ(lost[12], std::nullopt);  // a token that never lost
}

TEST(RuleChecker, DayLimitsActStrictlyAfterTheMomentTheyAreReached) {
  const auto day = [](std::vector<double> results) {
    std::vector<RoundTrip> trips;
    for (std::size_t i = 0; i < results.size(); ++i)
      trips.push_back(trip("t" + std::to_string(i), kMonday + 9 * kHour + i * kMinute,
                           kMonday + 10 * kHour + i * kMinute, results[i]));
    return trips;
  };
  const Date hit = kMonday + 10 * kHour + 2 * kMinute;  // −60, +20, −70: −110 at the third close
  std::vector<RoundTrip> trips = day({-60, 20, -70});
  trips.push_back(trip("atHit", hit, hit + kHour));
  trips.push_back(trip("after", hit + 1, hit + kHour));
  const auto stopped = check(RuleSpec{RuleSpec::DailyStop{100}}, trips);
  EXPECT_EQ(tokens(stopped), std::vector<std::string>{"after"});
  EXPECT_EQ(stopped[0].second, Effect{Replay::Skip{}});

  std::vector<RoundTrip> good = day({60, 50});
  good.push_back(trip("after", kMonday + 10 * kHour + kMinute + 1, kMonday + 12 * kHour));
  EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::ProfitLock{100}}, good)), std::vector<std::string>{"after"});
}

TEST(RuleChecker, SizeAndFeeCapsAtTheirLimits) {
  EXPECT_EQ(effectOf(RuleSpec{RuleSpec::SizeCap{512, 100}}, trip("a", kMonday, kMonday + kHour, 1, 100.005)),
            std::nullopt);
  const auto scaled = effectOf(RuleSpec{RuleSpec::SizeCap{512, 100}}, trip("b", kMonday, kMonday + kHour, 1, 100.02));
  ASSERT_TRUE(scaled && std::holds_alternative<Replay::Scale>(*scaled));
  EXPECT_DOUBLE_EQ(std::get<Replay::Scale>(*scaled).factor, 100 / 100.02);
  // A cap below zero meets a trip of no size: nothing to scale, and no division by zero.
  RoundTrip sizeless = trip("c", kMonday, kMonday + kHour, 1, 0);
  sizeless.costOfSold = 100;
  EXPECT_EQ(effectOf(RuleSpec{RuleSpec::SizeCap{0, -10}}, sizeless), Effect{Replay::Scale{1}});

  EXPECT_EQ(effectOf(RuleSpec{RuleSpec::FeeCap{5}}, trip("d", kMonday, kMonday + kHour, 1, 100, 5)), std::nullopt);
  EXPECT_EQ(effectOf(RuleSpec{RuleSpec::FeeCap{5}}, trip("e", kMonday, kMonday + kHour, 1, 100, 5.01)),
            Effect{Replay::Skip{}});
}

TEST(RuleChecker, EntryFactsAtTheirLimitsAndOnlyForOwnBuys) {
  struct Case {
    const char* name;
    RuleSpec spec;
    std::function<void(RoundTrip&)> breaks;
    std::function<void(RoundTrip&)> keeps;
  };
  const std::vector<Case> cases = {
      {"entry filter", RuleSpec{RuleSpec::EntryFilter{0.5}}, [](RoundTrip& t) { t.runUpBeforeEntry = 0.5; },
       [](RoundTrip& t) { t.runUpBeforeEntry = 0.49; }},
      {"token age", RuleSpec{RuleSpec::TokenAge{kHour}}, [](RoundTrip& t) { t.tokenAgeAtEntry = kHour - 1; },
       [](RoundTrip& t) { t.tokenAgeAtEntry = kHour; }},
      {"market cap", RuleSpec{RuleSpec::CapLimit{1e6}}, [](RoundTrip& t) { t.marketCapAtEntry = 999'999; },
       [](RoundTrip& t) { t.marketCapAtEntry = 1e6; }},
      {"place in line", RuleSpec{RuleSpec::LineLimit{50}}, [](RoundTrip& t) { t.lineAtEntry = 50; },
       [](RoundTrip& t) { t.lineAtEntry = 49; }},
      {"tries", RuleSpec{RuleSpec::TryLimit{2}}, [](RoundTrip& t) { t.tries = 2; }, [](RoundTrip& t) { t.tries = 1; }},
      {"known sellers", RuleSpec{RuleSpec::KnownSeller{1}}, [](RoundTrip& t) { t.links = 1; },
       [](RoundTrip& t) { t.links = 0; }},
      {"source", RuleSpec{RuleSpec::SourceMute{"site:pump.example", "Pump"}},
       [](RoundTrip& t) { t.origin = Origin(Origin::Kind::site, "pump.example"); },
       [](RoundTrip& t) { t.origin = Origin(Origin::Kind::site, "other.example"); }},
  };
  for (const auto& c : cases) {
    RoundTrip breaking = trip("a", kMonday, kMonday + kHour);
    c.breaks(breaking);
    RoundTrip kept = trip("b", kMonday, kMonday + kHour);
    c.keeps(kept);
    RoundTrip received = breaking;
    received.basisFromTransfer = true;
    const RoundTrip unknown = trip("c", kMonday, kMonday + kHour);
    EXPECT_EQ(effectOf(c.spec, breaking), Effect{Replay::Skip{}}) << c.name;
    EXPECT_TRUE(check(c.spec, {kept, received, unknown}).empty()) << c.name;
  }
}

TEST(RuleChecker, HoursAndWeekdaysAreTheCallersCalendars) {
  const Calendar newYork("America/New_York");  // UTC−5 in November
  const RoundTrip evening = trip("a", kMonday + 1 * kHour, kMonday + 2 * kHour);   // Sunday 20:00 in New York
  const RoundTrip lateNight = trip("b", kMonday + 4 * kHour + 59 * kMinute, kMonday + 6 * kHour);  // 23:59
  const RoundTrip midnight = trip("c", kMonday + 5 * kHour, kMonday + 6 * kHour);  // Monday 00:00
  const std::vector<RoundTrip> trips = {evening, lateNight, midnight};
  EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::TradingHours{5}}, trips, newYork)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::TradingHours{0}}, trips, newYork)), std::vector<std::string>{"c"});
  // In UTC the same buys fall at 01:00, 04:59 and 05:00.
  EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::TradingHours{0}}, trips, Calendar::utc())), std::vector<std::string>{"a"});
  EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::TradingHours{1}}, trips, Calendar::utc())),
            (std::vector<std::string>{"b", "c"}));

  EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::Weekday{1}}, trips, newYork)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::Weekday{2}}, trips, newYork)), std::vector<std::string>{"c"});
  EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::Weekday{2}}, trips, Calendar::utc())), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(RuleChecker, HoldAndPositionAgeFlagWithoutAnEffect) {
  const auto held = check(RuleSpec{RuleSpec::HoldRule{600}},
                          {trip("quick", kMonday, kMonday + 599), trip("long", kMonday, kMonday + 600)});
  ASSERT_EQ(tokens(held), std::vector<std::string>{"quick"});
  EXPECT_FALSE(held[0].second);

  const Date now = kMonday + 10 * kDay;
  const std::vector<RoundTrip> trips = {openTrip("old", now - kDay - 1), trip("closed", now - 5 * kDay, now - 4 * kDay),
                                        openTrip("young", now - kDay), openTrip("older", now - 3 * kDay)};
  const auto old = check(RuleSpec{RuleSpec::ReviewOld{kDay}}, trips, Calendar::utc(), now);
  EXPECT_EQ(tokens(old), (std::vector<std::string>{"old", "older"}));  // input order, open trips only
  EXPECT_FALSE(old[0].second);
}

TEST(RuleChecker, ProfitTargetsAndTrailingStopsRunOverThePath) {
  RoundTrip later = trip("a", kMonday, kMonday + kHour);
  later.path = pathOf(kMonday, {{0, 0}, {kHour, 0.3}, {2 * kHour, 0.6}});
  // A target first reached after the sale is still listed.
  EXPECT_EQ(effectOf(RuleSpec{RuleSpec::TakeProfit{0.5}}, later), (Effect{Replay::ExitAt{0.5, kMonday + 2 * kHour}}));
  EXPECT_EQ(effectOf(RuleSpec{RuleSpec::TakeProfit{0.7}}, later), std::nullopt);
  EXPECT_EQ(effectOf(RuleSpec{RuleSpec::TakeProfit{0.1}}, trip("b", kMonday, kMonday + kHour)), std::nullopt);

  const RuleSpec trailing{RuleSpec::TrailingStop{0.2, 0.5}};
  RoundTrip atClose = trip("c", kMonday, kMonday + 3 * kHour);
  atClose.path = pathOf(kMonday, {{0, 0}, {kHour, 0.6}, {2 * kHour, 0.3}, {3 * kHour, 0.2}});
  EXPECT_EQ(effectOf(trailing, atClose), std::nullopt);  // the exit is the close itself
  RoundTrip before = atClose;
  before.closedAt = kMonday + 3 * kHour + 1;
  EXPECT_EQ(effectOf(trailing, before), (Effect{Replay::ExitAt{0.2, kMonday + 3 * kHour}}));
}

TEST(RuleChecker, TrailingStopsOfAGridReplayAsEachSettingAlone) {
  // Trips with and without paths, one selling at its close, and two sharing an id: the
  // first of them keeps its effect.
  RoundTrip a = trip("a", kMonday, kMonday + 3 * kHour + 1);
  a.path = pathOf(kMonday, {{0, 0}, {kHour, 0.6}, {2 * kHour, 0.3}, {3 * kHour, 0.2}});
  RoundTrip atClose = a;
  atClose.asset.address = "b";
  atClose.closedAt = kMonday + 3 * kHour;
  RoundTrip noPath = trip("c", kMonday, kMonday + kHour);
  RoundTrip twin = trip("d", kMonday + kDay, kMonday + kDay + 3 * kHour);
  twin.path = pathOf(kMonday + kDay, {{0, 0}, {kHour, 0.25}, {2 * kHour, 0.05}, {3 * kHour, -0.3}});
  RoundTrip twinLater = twin;
  twinLater.path = pathOf(kMonday + kDay, {{0, 0}, {kHour, 1.0}, {2 * kHour, 0.1}});
  const std::vector<RoundTrip> trips = {a, atClose, noPath, twin, twinLater};
  const std::vector<RoundTrip> counted = TripSets::countedClosedSorted(trips);

  const std::vector<double> trails = {0.1, 0.2, 0.3, 0.5};
  const std::vector<double> arms = {0, 0.2, 0.5, 0.75};
  const std::vector<Replay> grid = RuleChecker::trailingStopReplays(trails, arms, counted);
  ASSERT_EQ(grid.size(), 16u);
  std::size_t changing = 0;
  for (std::size_t j = 0; j < arms.size(); ++j) {
    for (std::size_t i = 0; i < trails.size(); ++i) {
      const RuleSpec spec{RuleSpec::TrailingStop{trails[i], arms[j]}};
      const auto alone = RuleChecker::replay(spec, trips, counted, Calendar::utc(), kMonday + 30 * kDay);
      ASSERT_TRUE(alone);
      EXPECT_EQ(grid[j * trails.size() + i], *alone) << trails[i] << " armed at " << arms[j];
      if (!alone->effects.empty()) ++changing;
    }
  }
  EXPECT_GT(changing, 4u);
}

TEST(RuleChecker, SessionsLimitTradesAndLength) {
  std::vector<RoundTrip> session;
  for (int i = 0; i < 5; ++i) {
    const Date open = kMonday + 10 * kHour + i * 10 * kMinute;
    session.push_back(trip("t" + std::to_string(i + 1), open, open + 5 * kMinute));
  }
  EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::SessionTrades{3, 30 * kMinute}}, session)),
            (std::vector<std::string>{"t4", "t5"}));
  // A negative maximum allows no trade at all rather than wrapping around.
  EXPECT_EQ(check(RuleSpec{RuleSpec::SessionTrades{-1, 30 * kMinute}}, session).size(), 5u);
  // Twenty minutes after the first trade is not more than the limit; thirty is.
  EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::SessionLength{20 * kMinute, 30 * kMinute}}, session)),
            (std::vector<std::string>{"t4", "t5"}));
  // A pause longer than the gap starts a new session.
  EXPECT_TRUE(check(RuleSpec{RuleSpec::SessionTrades{3, 4 * kMinute}}, session).empty());
}

TEST(RuleChecker, HitsPointAtTheTripsTheViolationsCopy) {
  // Unsorted on purpose, with an open trip: the counted list is a reordered subset.
  const Date now = kMonday + 10 * kDay;
  std::vector<RoundTrip> trips = {openTrip("open", kMonday)};
  for (int i = 5; i-- > 0;) {
    const Date open = kMonday + 10 * kHour + i * 10 * kMinute;
    const bool loses = i % 2 == 1;  // the 2nd and 4th, on one token
    trips.push_back(trip(loses ? "loser" : "t" + std::to_string(i + 1), open, open + 5 * kMinute, loses ? -30 : 10, 100, i));
  }
  const std::vector<RoundTrip> counted = TripSets::countedClosedSorted(trips);
  const auto within = [](const RoundTrip* trip, const std::vector<RoundTrip>& list) {
    return !list.empty() && trip >= list.data() && trip < list.data() + list.size();
  };
  const std::vector<RuleSpec> specs = {
      RuleSpec{RuleSpec::SessionTrades{3, 30 * kMinute}}, RuleSpec{RuleSpec::SessionLength{20 * kMinute, 30 * kMinute}},
      RuleSpec{RuleSpec::DailyStop{25}},                   RuleSpec{RuleSpec::ProfitLock{5}},
      RuleSpec{RuleSpec::Cooldown{kHour}},                 RuleSpec{RuleSpec::TokenWait{kHour}},
      RuleSpec{RuleSpec::FeeCap{2}},                       RuleSpec{RuleSpec::ReviewOld{kDay}},
  };
  for (const RuleSpec& spec : specs) {
    const auto hits = RuleChecker::hits(spec, trips, counted, Calendar::utc(), now);
    const auto copies = RuleChecker::violations(spec, trips, Calendar::utc(), now);
    ASSERT_EQ(hits.size(), copies.size()) << spec.key();
    EXPECT_FALSE(hits.empty()) << spec.key() << " flags nothing here, so it shows nothing";
    const auto& source = spec.kind() == RuleSpec::Case::reviewOld ? trips : counted;
    std::size_t i = 0;
    for (const auto& [hit, effect] : hits) {
      EXPECT_TRUE(within(hit, source)) << spec.key() << " " << i;
      EXPECT_EQ(hit->id(), copies[i].first.id()) << spec.key() << " " << i;
      EXPECT_EQ(effect, copies[i].second) << spec.key() << " " << i;
      ++i;
    }
  }
}

TEST(RuleChecker, AddingToALoserIsReplayedWithoutTheBuysThatAveragedDown) {
  RoundTrip t = trip("a", kMonday, kMonday + kHour);
  const auto fill = [](Fill::Side side, double qty, double usd, double fee) {
    Fill f;
    f.side = side;
    f.qty = qty;
    f.usd = usd;
    f.feeUSD = fee;
    return f;
  };
  // 10 at $10, then 10 at $7 (30 % under the average entry), then all 20 sold for $160.
  t.fills = {fill(Fill::Side::buy, 10, 100, 1), fill(Fill::Side::buy, 10, 70, 1), fill(Fill::Side::sell, 20, 160, 1)};
  EXPECT_EQ(effectOf(RuleSpec{RuleSpec::AddToLoser{0.2}}, t), (Effect{Replay::Trimmed{-20, 100, 2}}));
  // 10 % under the average entry is no averaging down at a 20 % drop.
  t.fills.edit()[1] = fill(Fill::Side::buy, 10, 90, 1);
  EXPECT_EQ(effectOf(RuleSpec{RuleSpec::AddToLoser{0.2}}, t), std::nullopt);
}

TEST(RuleChecker, OpenPositionsAreCountedFromEveryOwnBuy) {
  const Date buy = kMonday + 10 * kHour;
  const auto position = [&](const std::string& token, double openedBefore, double closedAfter) {
    return trip(token, buy - openedBefore, buy + closedAfter);
  };
  const RuleSpec spec{RuleSpec::OpenLimit{3}};
  // Three positions open, one of them closing at the very instant of the fourth buy.
  const std::vector<RoundTrip> closing = {position("a", 3 * kHour, 0), position("b", 2 * kHour, kHour),
                                          position("c", kHour, kHour), position("d", 0, kHour)};
  EXPECT_EQ(tokens(check(spec, closing)), std::vector<std::string>{});
  std::vector<RoundTrip> held = closing;
  held[0].closedAt = buy + 1;
  EXPECT_EQ(tokens(check(spec, held)), std::vector<std::string>{"d"});
  // An open position counts though it is not a counted trip.
  std::vector<RoundTrip> withOpen = closing;
  withOpen.push_back(openTrip("e", buy - kHour));
  EXPECT_EQ(tokens(check(spec, withOpen)), std::vector<std::string>{"d"});

  // Limits asked together, in any order: before a, b, c and d lie 0, 1, 2 and 3 open
  // positions (e opens at the very moment c does, so c does not see it).
  const std::vector<RoundTrip> counted = TripSets::countedClosedSorted(withOpen);
  const std::int64_t limits[] = {4, 1, 3, 0, 2};
  const std::vector<std::vector<std::string>> flagged{{}, {"b", "c", "d"}, {"d"}, {"a", "b", "c", "d"}, {"c", "d"}};
  const auto grid = RuleChecker::openLimitHits(limits, withOpen, counted);
  ASSERT_EQ(grid.size(), std::size(limits));
  for (std::size_t k = 0; k < grid.size(); ++k) {
    std::vector<std::string> found;
    for (const auto& [hit, effect] : grid[k]) {
      found.push_back(hit->asset.address);
      EXPECT_EQ(effect, std::optional<Effect>(Replay::Skip{}));
    }
    EXPECT_EQ(found, flagged[k]) << "limit " << limits[k];
  }
}

TEST(RuleChecker, RoomChainAndDriftRules) {
  RoundTrip t = trip("a", kMonday, kMonday + 2 * kHour);
  t.path = pathOf(kMonday, {{0, 0}, {2 * kHour, 0.4}});
  Room room;
  room.left = {{kMonday + 30 * kMinute, 0.3}, {kMonday + kHour, 0.5}};
  t.room = room;
  EXPECT_EQ(effectOf(RuleSpec{RuleSpec::RoomLeft{0.5}}, t), (Effect{Replay::ExitAt{0.2, kMonday + kHour}}));
  EXPECT_EQ(TradeRooms::exitEffect(t, 0.5), (Effect{Replay::ExitAt{0.2, kMonday + kHour}}));
  RoundTrip soldFirst = t;
  soldFirst.closedAt = kMonday + kHour;  // the room reached half at the sale itself
  EXPECT_EQ(effectOf(RuleSpec{RuleSpec::RoomLeft{0.5}}, soldFirst), std::nullopt);
  RoundTrip noPath = t;
  noPath.path.reset();
  EXPECT_EQ(effectOf(RuleSpec{RuleSpec::RoomLeft{0.5}}, noPath), std::nullopt);
  EXPECT_EQ(effectOf(RuleSpec{RuleSpec::RoomLeft{0.6}}, t), std::nullopt);
  EXPECT_EQ(room.firstCross(0.3), kMonday + 30 * kMinute);

  const RuleSpec chain{RuleSpec::ChainLimit{2}};
  RoundTrip chained = trip("c", kMonday, kMonday + kHour);
  chained.chain = ChainRef{"root", 2, -10};
  EXPECT_EQ(effectOf(chain, chained), Effect{Replay::Skip{}});
  chained.chain = ChainRef{"root", 2, 0};
  EXPECT_EQ(effectOf(chain, chained), std::nullopt);
  chained.chain = ChainRef{"root", 1, -10};
  EXPECT_EQ(effectOf(chain, chained), std::nullopt);

  const RuleSpec drift{RuleSpec::DriftCap{1.5, 0.25}};
  RoundTrip strained = trip("d", kMonday, kMonday + kHour);
  TraderState state;
  state.drift = 1.6;
  strained.setState(state);
  EXPECT_EQ(effectOf(drift, strained), Effect{Replay::Scale{0.25}});
  state.drift = 1.5;
  strained.setState(state);
  EXPECT_EQ(effectOf(drift, strained), std::nullopt);
  EXPECT_EQ(effectOf(drift, trip("e", kMonday, kMonday + kHour)), std::nullopt);
}

TEST(RuleChecker, KindsWithoutPastTripsAndTheirReplays) {
  const std::vector<RoundTrip> trips = {trip("a", kMonday, kMonday + 5 * kHour, -500, 1000),
                                        openTrip("b", kMonday - 40 * kDay)};
  const Calendar utc = Calendar::utc();
  const Date now = kMonday + kDay;
  for (const RuleSpec& spec : {RuleSpec{RuleSpec::ReloadWait{kDay, 300}}, RuleSpec{RuleSpec::Allowance{1000}},
                               RuleSpec{RuleSpec::BuyAgain{{RuleSpec{RuleSpec::TimeStop{kHour}}}}}}) {
    EXPECT_TRUE(RuleChecker::violations(spec, trips, utc, now).empty()) << spec.key();
  }

  EXPECT_FALSE(RuleChecker::replay(RuleSpec{RuleSpec::HoldRule{kHour}}, trips, utc, now));
  EXPECT_FALSE(RuleChecker::replay(RuleSpec{RuleSpec::ReviewOld{kDay}}, trips, utc, now));
  EXPECT_FALSE((RuleChecker::replay(RuleSpec{RuleSpec::ReloadWait{kDay, 300}}, trips, utc, now)));
  EXPECT_FALSE(RuleChecker::replay(RuleSpec{RuleSpec::Allowance{1000}}, trips, utc, now));

  const auto timeStop = RuleChecker::replay(RuleSpec{RuleSpec::TimeStop{kHour}}, trips, utc, now);
  ASSERT_TRUE(timeStop);
  EXPECT_EQ(timeStop->holdLimit, kHour);
  EXPECT_FALSE(timeStop->lossLimit);
  EXPECT_EQ(timeStop->effects.at(trips[0].id()), Effect{Replay::ExitEarly{0.2}});

  const auto priceStop = RuleChecker::replay(RuleSpec{RuleSpec::PriceStop{0.15}}, trips, utc, now);
  ASSERT_TRUE(priceStop);
  EXPECT_EQ(priceStop->lossLimit, 0.15);
  EXPECT_EQ(priceStop->effects.size(), 1u);

  // A rule that no trip breaks still replays, with no effects.
  const auto cooldown = RuleChecker::replay(RuleSpec{RuleSpec::Cooldown{kHour}}, trips, utc, now);
  ASSERT_TRUE(cooldown);
  EXPECT_TRUE(cooldown->effects.empty());
  EXPECT_FALSE(cooldown->holdLimit || cooldown->lossLimit);
  EXPECT_TRUE(RuleChecker::replay(RuleSpec{RuleSpec::FeeCap{5}}, {}, utc, now)->effects.empty());

  const auto sellAfter = RuleChecker::replay(RuleSpec{RuleProgram::read("rule Quick when buy then sell after 2h")}, trips, utc, now);
  ASSERT_TRUE(sellAfter);
  EXPECT_EQ(sellAfter->holdLimit, 2 * kHour);
  // A written rule is checked by its own condition and action: the closed trip held 5 hours.
  EXPECT_EQ(sellAfter->effects, (std::map<std::string, Effect>{{trips[0].id(), Replay::ExitEarly{0.4}}}));
  const auto sellAt = RuleChecker::replay(RuleSpec{RuleProgram::read("rule Cut when buy then sell at -15%")}, trips, utc, now);
  ASSERT_TRUE(sellAt);
  EXPECT_DOUBLE_EQ(*sellAt->lossLimit, 0.15);
  // A target is no loss limit. (Written without its sign the rule would not read at all.)
  const auto target = RuleChecker::replay(RuleSpec{RuleProgram::read("rule Cut when buy then sell at +15%")}, trips, utc, now);
  ASSERT_TRUE(target);
  EXPECT_FALSE(target->lossLimit);
  EXPECT_FALSE(RuleChecker::replay(RuleSpec{RuleProgram::read("rule Broken when buy then")}, trips, utc, now));
  EXPECT_FALSE(RuleChecker::replay(RuleSpec{RuleProgram::read("rule Wait when deposit and since.stop < 3d then block")}, trips, utc, now));
}

TEST(RuleChecker, ReloadWindowsAndTheTypicalBadDay) {
  const Calendar utc = Calendar::utc();
  std::vector<RoundTrip> trips;
  for (int day = 0; day < 3; ++day)
    trips.push_back(trip("t" + std::to_string(day), kMonday + day * kDay, kMonday + day * kDay + kHour, -100.0 * (day + 1)));

  EXPECT_EQ((RuleChecker::reload(RuleSpec{RuleSpec::ReloadWait{kDay, 300}}, trips, utc)), (RuleSpec::Reload{kDay, 300}));
  const RuleSpec written{RuleProgram::read("rule Wait when deposit and since.stop < 3d then block")};
  EXPECT_EQ(RuleChecker::reload(written, trips, utc), (RuleSpec::Reload{3 * kDay, 200.0}));
  // Fewer than three losing days: the window without a loss.
  EXPECT_EQ(RuleChecker::reload(written, std::vector<RoundTrip>{trips[0], trips[1]}, utc), (RuleSpec::Reload{3 * kDay, std::nullopt}));
  EXPECT_FALSE(RuleChecker::reload(RuleSpec{RuleProgram::read("rule Quick when buy then sell after 2h")}, trips, utc));
  EXPECT_FALSE(RuleChecker::reload(RuleSpec{RuleSpec::TimeStop{kHour}}, trips, utc));
}

/// The token wait as one loss view per token gives it: what the checker's single pass over
/// the counted trips must agree with, trip for trip.
RuleSpec::Hits tokenWaitByViews(TripView counted, double window) {
  std::map<AssetID, std::vector<const RoundTrip*>> losing;
  for (const RoundTrip& t : counted)
    if (t.realizedPnL() <= 0) losing[t.asset].push_back(&t);
  std::map<AssetID, LossView> views;
  for (const auto& [asset, trips] : losing) views.emplace(asset, LossView(trips));
  RuleSpec::Hits out;
  for (const RoundTrip& t : counted) {
    const auto found = views.find(t.asset);
    if (found != views.end() && found->second.lastLoss(t, window)) out.emplace_back(&t, Replay::Skip{});
  }
  return out;
}

TEST(RuleChecker, TokenWaitInOnePassMatchesOneLossViewPerToken) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const Date lossClose = kMonday + kHour;
  RoundTrip onSolana = trip("a", lossClose + 10, lossClose + 20);
  onSolana.asset.network = Network::solana();
  RoundTrip noResult = trip("c", kMonday + kHour, kMonday + 2 * kHour, -5);
  noResult.proceeds = kNaN;
  const RoundTrip lossNoClose = trip("c", kMonday, kNaN, -5);
  const RoundTrip instantLoss = trip("b", kMonday + 5 * kHour, kMonday + 5 * kHour, -5);
  RoundTrip openedNaN = trip("c", kNaN, kMonday + 3 * kHour, -1);
  openedNaN.closedAt = kMonday + 3 * kHour;
  // Counted as given: repeats, close times that do not order and an unknown opening
  // included, which no counted list of a review holds but the pass must read alike.
  const std::vector<RoundTrip> counted = {
      trip("a", kMonday, lossClose, -10),                     // 0: the loss
      trip("a", lossClose - 1, lossClose + kHour),            // 1: bought before it closed
      trip("a", lossClose, lossClose + kHour),                // 2: at its close
      trip("a", lossClose + kHour, lossClose + 2 * kHour),    // 3: exactly an hour after
      trip("a", lossClose + kHour + 1, lossClose + 3 * kHour),// 4: a second past the hour
      onSolana,                                               // 5: the same address elsewhere
      trip("a", lossClose + 30, lossClose + 40, 20),          // 6: a win, in the window
      lossNoClose,                                            // 7
      trip("b", kMonday + 4 * kHour, kMonday + 5 * kHour, -3),// 8: closes with the next
      instantLoss,                                            // 9: its own loss at its opening
      instantLoss,                                            // 10: the same trip again
      noResult,                                               // 11: a result that is no number
      openedNaN,                                              // 12
      trip("c", kMonday + 3 * kHour, kMonday + 4 * kHour),    // 13
      trip("d", kNaN, kMonday + 6 * kHour, -2),               // 14: opened at no time, its token's only loss
  };
  const std::vector<RoundTrip> none;
  for (const double window : {0.0, kHour, kHour - 1, -1.0, 3 * kHour, kNaN,
                              std::numeric_limits<double>::infinity()}) {
    for (const std::vector<RoundTrip>& list : {counted, std::vector<RoundTrip>(counted.rbegin(), counted.rend()), none}) {
      const RuleSpec::Hits hits = RuleChecker::hits(RuleSpec{RuleSpec::TokenWait{window}}, list, list, Calendar::utc(), kMonday);
      EXPECT_EQ(hits, tokenWaitByViews(list, window)) << "window " << window << ", " << list.size() << " trips";
    }
  }
  // What the views say of the hour, spelled out.
  std::vector<const RoundTrip*> listed;
  for (const auto& [t, effect] : RuleChecker::hits(RuleSpec{RuleSpec::TokenWait{kHour}}, counted, counted, Calendar::utc(), kMonday))
    listed.push_back(t);
  EXPECT_EQ(listed, (std::vector<const RoundTrip*>{&counted[2], &counted[3], &counted[6], &counted[9], &counted[10],
                                                  &counted[11], &counted[12], &counted[13]}));
}

TEST(RuleChecker, SourceMuteMatchesTheOriginsWholeKey) {
  const std::vector<Origin> origins = {Origin{Origin::Kind::app, "com.x"}, Origin{Origin::Kind::site, "dex.io", "Pump Fun"},
                                       Origin{Origin::Kind::site, "dex.io"}, Origin{Origin::Kind::chain, "failed"},
                                       Origin{Origin::Kind::app, ""}, Origin{Origin::Kind::site, "b.io", "A@Z[`z"},
                                       Origin{Origin::Kind::site, "c.io", "Ünï Pump"}};
  const std::vector<std::string> keys = {"app:com.x", "app:com.x2", "app:com", "site:dex.io", "site:dex.io/pump fun",
                                         "site:dex.io/Pump Fun", "chain:failed", "app:", "", ":com.x", "appcom.x",
                                         "site:com.x", "site:dex.io/pump fu", "site:dex.io/pump fun ", "site:dex.io/",
                                         "site:b.io/a@z[`z", "site:b.io/A@Z[`z", "site:b.io/a`z{`z",
                                         "site:c.io/ünï pump", "site:c.io/Ünï pump", "site:c.io"};
  std::vector<RoundTrip> trips;
  for (std::size_t i = 0; i < origins.size(); ++i) {
    trips.push_back(trip("t" + std::to_string(i), kMonday + static_cast<double>(i) * kHour, kMonday + 1e6));
    trips.back().origin = origins[i];
  }
  RoundTrip transferred = trips[0];
  transferred.openedAt += 0.5;
  transferred.basisFromTransfer = true;
  trips.push_back(transferred);
  trips.push_back(trip("none", kMonday + 0.25, kMonday + 1e6));
  for (const std::string& key : keys) {
    std::vector<std::string> expected;
    for (const RoundTrip& t : trips)
      if (!t.basisFromTransfer && t.origin && t.origin->key() == key) expected.push_back(t.asset.address);
    EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::SourceMute{key, "X"}}, trips)), expected) << key;
  }
  EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::SourceMute{"site:dex.io/pump fun", "X"}}, trips)), std::vector<std::string>{"t1"});
  EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::SourceMute{"site:b.io/a@z[`z", "X"}}, trips)), std::vector<std::string>{"t5"});
  EXPECT_EQ(tokens(check(RuleSpec{RuleSpec::SourceMute{"site:c.io/ünï pump", "X"}}, trips)), std::vector<std::string>{"t6"});
}


// The checks that weigh many settings of one rule ask for all of their hits at once; each
// setting's hits must be those the rule gives alone, whatever order the settings come in
// (a grid that carried one setting's state into the next would differ here).
TEST(RuleChecker, SettingGridsGiveEachSettingsOwnHits) {
  // Two tokens traded through three days: losses and wins on one token within hours of
  // each other, a profitable and a losing day, sessions split by a quiet hour, and a tie
  // in opening time.
  std::vector<RoundTrip> trips;
  const auto add = [&](const std::string& token, double open, double hold, double result) {
    trips.push_back(trip(token, kMonday + open, kMonday + open + hold, result));
  };
  add("a", 1 * kHour, 10 * kMinute, -20);
  add("a", 1 * kHour + 20 * kMinute, 5 * kMinute, -15);
  add("b", 1 * kHour + 20 * kMinute, 30 * kMinute, 40);  // opens with the one before
  add("a", 1 * kHour + 40 * kMinute, 10 * kMinute, -5);
  add("a", 4 * kHour, 10 * kMinute, 30);
  add("b", 4 * kHour + 5 * kMinute, 2 * kHour, -60);
  add("a", 6 * kHour + 30 * kMinute, 20 * kMinute, 12);
  add("a", kDay + 2 * kHour, 15 * kMinute, 80);
  add("b", kDay + 2 * kHour + 30 * kMinute, 15 * kMinute, 25);
  add("b", kDay + 3 * kHour, 15 * kMinute, -10);
  add("a", 2 * kDay + kHour, 6 * kHour, -35);
  add("a", 2 * kDay + 8 * kHour, 10 * kMinute, -1);
  const std::vector<RoundTrip> counted = TripSets::countedClosedSorted(trips);
  const Calendar utc = Calendar::utc();
  const auto alone = [&](const RuleSpec& spec, TripView over) { return RuleChecker::hits(spec, over, over, utc, 0); };
  std::size_t flagging = 0;  // settings that flag something: the fixture must reach every branch
  const auto expectSame = [&](const RuleSpec::Hits& grid, const RuleSpec::Hits& single, const std::string& what) {
    EXPECT_EQ(grid, single) << what;
    if (!single.empty()) ++flagging;
  };

  const std::vector<double> windows = {86400, kHour, 30 * kMinute, kHour, 0};  // a repeat and a zero
  const auto waits = RuleChecker::tokenWaitHits(windows, counted);
  ASSERT_EQ(waits.size(), windows.size());
  for (std::size_t k = 0; k < windows.size(); ++k)
    expectSame(waits[k], alone(RuleSpec{RuleSpec::TokenWait{windows[k]}}, counted), "wait " + std::to_string(windows[k]));

  const std::int64_t limits[] = {3, 1, 2, 0};
  const auto tokenLimits = RuleChecker::tokenLimitHits(limits, counted, utc);
  ASSERT_EQ(tokenLimits.size(), std::size(limits));
  for (std::size_t k = 0; k < std::size(limits); ++k)
    expectSame(tokenLimits[k], alone(RuleSpec{RuleSpec::TokenLimit{limits[k]}}, counted),
               "token limit " + std::to_string(limits[k]));

  const double amounts[] = {50, 10, 100, 10, 1000};
  const auto locks = RuleChecker::profitLockHits(amounts, counted, utc);
  ASSERT_EQ(locks.size(), std::size(amounts));
  for (std::size_t k = 0; k < std::size(amounts); ++k)
    expectSame(locks[k], alone(RuleSpec{RuleSpec::ProfitLock{amounts[k]}}, counted),
               "profit lock " + std::to_string(amounts[k]));

  for (const double gap : {30 * kMinute, 2 * kHour}) {
    const auto sessions = TripSets::sessionOrder(counted, gap);
    for (const std::int64_t max : {-1, 1, 2, 3, 50}) {
      const RuleSpec spec{RuleSpec::SessionTrades{max, gap}};
      expectSame(RuleChecker::sessionHits(spec, counted, sessions), alone(spec, counted), "session trades " + std::to_string(max));
    }
    for (const double limit : {0.0, 20 * kMinute, 3 * kHour}) {
      const RuleSpec spec{RuleSpec::SessionLength{limit, gap}};
      expectSame(RuleChecker::sessionHits(spec, counted, sessions), alone(spec, counted), "session length " + std::to_string(limit));
    }
  }
  // A rule of another kind has no session hits.
  EXPECT_TRUE(RuleChecker::sessionHits(RuleSpec{RuleSpec::TokenWait{kHour}}, counted,
                                       TripSets::sessionOrder(counted, kHour)).empty());
  EXPECT_GE(flagging, 15u);

  // No trips: every setting flags nothing, and no setting is lost from the grid.
  const std::vector<RoundTrip> none;
  EXPECT_EQ(RuleChecker::tokenWaitHits(windows, none), std::vector<RuleSpec::Hits>(windows.size()));
  EXPECT_EQ(RuleChecker::tokenLimitHits(limits, none, utc), std::vector<RuleSpec::Hits>(std::size(limits)));
  EXPECT_EQ(RuleChecker::profitLockHits(amounts, none, utc), std::vector<RuleSpec::Hits>(std::size(amounts)));
  EXPECT_TRUE(RuleChecker::sessionHits(RuleSpec{RuleSpec::SessionTrades{1, kHour}}, none, {}).empty());
}

}  // namespace rule_checker_tests
}  // namespace
}  // namespace qx
