// The current trading session, its status on the session panel, the gauge of one open
// position, and what the refresh loop's live watch has to read.
#include <gtest/gtest.h>

#include "Foundation/Network.h"
#include "Records/AdoptedRule.h"
#include "Records/RuleProgram.h"
#include "Standings/Session.h"
#include "TripFixtures.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace session_and_watch_tests {

using test::closedTrip;
using test::openTrip;

constexpr Date kTen = 1'731'924'000;  // 2024-11-18 10:00 UTC
// Dates count in seconds, so a minute is 60 and spans are added straight to `kTen`.
constexpr double kMinute = 60;

// Leaving `network` out makes a rule that covers trips on every network. The adoption date is
// `kTen` for each rule.
AdoptedRule adopted(RuleSpec spec, std::optional<Network> network = std::nullopt) {
  return AdoptedRule::make("r", std::move(spec), std::move(network), "", Advice{}, kTen);
}

/// An open position bought for $100 whose mark price puts it `move` from its cost.
RoundTrip marked(double move) {
  // No mark price or lot can be taken for granted on a plain open trip, so both are set here. One
  // lot costing 100 with a move of -0.25 gets a mark price of 75, which the gauge should read as
  // 0.25 down.
  auto trip = openTrip(kTen);
  trip.lots = {RoundTrip::Lot{1, 100}};
  trip.markPrice = 100 * (1 + move);
  return trip;
}

// Everything but the action is fixed, so a difference between two written rules in the tables
// below comes from the action alone.
RuleSpec written(RuleProgram::Action action) {
  return RuleSpec{RuleProgram::make("Mine", std::nullopt, RuleProgram::Event::buy, nullptr, action)};
}

// Returns 0 when there is no session. Checks that must prove the session itself is absent test the
// optional directly instead.
std::size_t sessionSize(const std::vector<RoundTrip>& trips, Date now, double gap) {
  auto session = Standings::currentSession(trips, now, gap);
  return session ? session->trades.size() : 0;
}

TEST(CurrentSession, RunsUntilTheEventsGoQuietForLongerThanTheGap) {
  const double gap = 30 * kMinute;
  // A pause of exactly the gap still joins two events. The opens lie 30 minutes apart with a 30
  // minute gap, so both belong, and the end is the last event plus one gap: 30 + 30 = 60 minutes
  // after `kTen`.
  const std::vector<RoundTrip> close{openTrip(kTen), openTrip(kTen + 30 * kMinute)};
  auto session = Standings::currentSession(close, kTen + 45 * kMinute, gap);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->start, kTen);
  EXPECT_EQ(session->trades.size(), 2u);
  EXPECT_EQ(session->end, kTen + 60 * kMinute);

  // One minute more than the gap splits the run. Only the open at minute 31 is left, and it is
  // still current at minute 45 because its session lasts until minute 61.
  const std::vector<RoundTrip> apart{openTrip(kTen), openTrip(kTen + 31 * kMinute)};
  session = Standings::currentSession(apart, kTen + 45 * kMinute, gap);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->start, kTen + 31 * kMinute);
  EXPECT_EQ(session->trades.size(), 1u);

  // The session is over exactly one gap after its last event.
  const std::vector<RoundTrip> one{closedTrip(kTen, 5, 10 * kMinute)};
  // The close at minute 10 is an event too, so the session ends at minute 40, not at minute 30 as
  // the open alone would give. The end is exclusive: one second earlier the trip still counts.
  EXPECT_EQ(sessionSize(one, kTen + 40 * kMinute - 1, gap), 1u);
  EXPECT_EQ(sessionSize(one, kTen + 40 * kMinute, gap), 0u);

  // A close alone, of a trip opened before the run, makes no session.
  EXPECT_FALSE(Standings::currentSession({closedTrip(kTen, 5, 2 * 60 * kMinute)}, kTen + 150 * kMinute, 60 * kMinute));
  // With no trips the result is empty rather than a session of zero trades.
  EXPECT_FALSE(Standings::currentSession({}, kTen, gap));
}

TEST(CurrentSession, WhichTripsTakePart) {
  const double gap = 60 * kMinute;
  const Date now = kTen + 30 * kMinute;
  auto transferred = closedTrip(kTen, 5, 10 * kMinute);
  // The flag alone keeps this trip out: opened at minute 0 and closed at minute 10, it would
  // otherwise be well within the 60 minute gap at minute 30.
  transferred.endedByTransfer = true;
  // Still open at `now` though it closes later; opened after `now`.
  const auto closesLater = closedTrip(kTen + 5 * kMinute, 5, 60 * kMinute);
  // One second past `now` is enough to leave a trip out, so only `closesLater` is counted below.
  const auto later = openTrip(now + 1);
  EXPECT_EQ(sessionSize({transferred}, now, gap), 0u);
  EXPECT_EQ(sessionSize({closesLater, later}, now, gap), 1u);

  // No calendar takes part: a session runs across midnight.
  const Date midnight = 1'731'974'400;  // 2024-11-19 00:00 UTC
  // The two opens are 30 minutes apart, within the 60 minute gap, so the change of date between
  // them does not split the session.
  EXPECT_EQ(sessionSize({openTrip(midnight - 20 * kMinute), openTrip(midnight + 10 * kMinute)}, midnight + 20 * kMinute, gap),
            2u);
}

TEST(SessionStatus, TheSessionRulesLimitsAndTheLargerSession) {
  const Date now = kTen + 42 * kMinute;
  auto onSolana = openTrip(kTen - 20 * kMinute);
  onSolana.asset.network = Network::solana();
  // The Solana trip opened first but stands last, so the expected start also shows that the list
  // need not be in order of opening.
  const std::vector<RoundTrip> trips{openTrip(kTen), openTrip(kTen + 20 * kMinute), onSolana};

  // A status needs at least one session rule; a cooldown gives none, even with trips in progress.
  EXPECT_FALSE(Standings::sessionStatus({adopted(RuleSpec::Cooldown{600})}, trips, now));

  // The base rule does not see the Solana trip; the all-networks rule does.
  auto status = Standings::sessionStatus(
      {adopted(RuleSpec::SessionTrades{3, 30 * kMinute}, Network::base()), adopted(RuleSpec::SessionTrades{5, 60 * kMinute}),
       adopted(RuleSpec::SessionLength{3'600, 60 * kMinute})},
      trips, now);
  ASSERT_TRUE(status);
  // Start and count come from the larger session, seen by the rules for all networks: three trips
  // from minute -20. The trade limit of 3 is the base rule's, lower than the other rule's 5,
  // though that rule's own session holds only two trips. The length limit is the third rule's.
  EXPECT_EQ(*status, (SessionStatus{kTen - 20 * kMinute, 3, 3, 3'600.0, now}));

  // A rule without a current session sets no limit.
  status = Standings::sessionStatus({adopted(RuleSpec::SessionTrades{3, 30 * kMinute}, Network::arbitrum()),
                                     adopted(RuleSpec::SessionLength{3'600, 60 * kMinute})},
                                    trips, now);
  // The length rule still has a session and yields a status by itself; only the trade limit stays
  // empty.
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->maxTrades);
  EXPECT_EQ(status->length, 3'600.0);
}

TEST(SessionStatus, ShareLevelAndLine) {
  // The expected lines are exact English text, so this object has to live until the end of the
  // test.
  test::LocaleScope english;
  struct Case {
    std::int64_t trades;
    std::optional<std::int64_t> maxTrades;
    std::optional<double> length;
    double elapsed;
    double share;
    SessionStatus::Level level;
    const char* line;
  };
  using L = SessionStatus::Level;
  // The share is the larger of trades over limit and elapsed over length: 2 of 3 is 0.67 and 42 of
  // 60 minutes is 0.7, so 0.7 wins. The level is still clear at 0.79, near at 0.8 and stop at 1. A
  // limit of 0 trades gives a full share instead of a division by zero, and no limits give 0.
  // Elapsed minutes round down (59 seconds show 0, 100 show 1), while limits of 90 and 150 seconds
  // show as 2 and 3.
  const Case cases[] = {
      {2, 3, 3'600.0, 42 * kMinute, 0.7, L::clear, "Session 42 of 60 min \u00B7 trade 2 of 3"},
      {4, 5, std::nullopt, 59, 0.8, L::near, "Session 0 min \u00B7 trade 4 of 5"},
      {1, 0, std::nullopt, 0, 1.0, L::stop, "Session 0 min \u00B7 trade 1 of 0"},
      {1, std::nullopt, 90.0, 60, 60.0 / 90, L::clear, "Session 1 of 2 min"},
      {1, std::nullopt, 150.0, 60, 0.4, L::clear, "Session 1 of 3 min"},
      {79, 100, std::nullopt, 0, 0.79, L::clear, "Session 0 min \u00B7 trade 79 of 100"},
      {1, std::nullopt, 100.0, 100, 1.0, L::stop, "Session 1 of 2 min"},
      {9, std::nullopt, std::nullopt, 600, 0, L::clear, "Session 10 min"},
      // A limit too large for a whole number of minutes shows as the largest one.
      {1, std::nullopt, 1e300, 60, 60 / 1e300, L::clear, "Session 1 of 9223372036854775807 min"},
  };
  for (const auto& c : cases) {
    // Elapsed time is not a field: the status derives it from its start and its last date.
    const SessionStatus status{kTen, c.trades, c.maxTrades, c.length, kTen + c.elapsed};
    EXPECT_DOUBLE_EQ(status.share(), c.share) << c.line;
    EXPECT_EQ(status.level(), c.level) << c.line;
    EXPECT_EQ(status.line(), c.line);
  }
}

TEST(PositionGauge, KindsBoundariesAndPositionsWithoutAMeasure) {
  struct Case {
    const char* name;
    RuleSpec spec;
    RoundTrip trip;
    Date now;
    std::optional<Gauge> gauge;
  };
  using U = Gauge::Unit;
  // Sets a room even when the list is empty, because a trip without a room has no gauge while a
  // room without points reads 0.
  auto roomTrip = [](std::vector<Room::Point> left) {
    auto trip = openTrip(kTen);
    Room room;
    room.left = std::move(left);
    trip.room = room;
    return trip;
  };
  // The edges differ by kind. A time limit applies only once passed, so 3,600 of 3,600 seconds
  // does not, while price limits apply on reaching them. The 20 % row is sensitive to rounding: 1
  // - 80.0 / 100 comes out just below 0.2 in doubles, so rewriting the formula can lose that edge.
  // Trailing stops and written exits have no gauge, even when the written time has run out.
  const Case cases[] = {
      {"time at its limit", RuleSpec::TimeStop{3'600}, openTrip(kTen), kTen + 3'600, Gauge{3'600, 3'600, U::seconds, false}},
      {"time past it", RuleSpec::TimeStop{3'600}, openTrip(kTen), kTen + 3'601, Gauge{3'601, 3'600, U::seconds, true}},
      {"review of a closed trip", RuleSpec::ReviewOld{60}, closedTrip(kTen, 5), kTen + 120, Gauge{120, 60, U::seconds, true}},
      {"price down 25 %", RuleSpec::PriceStop{0.2}, marked(-0.25), kTen, Gauge{0.25, 0.2, U::fraction, true}},
      {"price down 20 %", RuleSpec::PriceStop{0.2}, marked(-0.2), kTen, Gauge{0.2, 0.2, U::fraction, true}},
      {"price down 10 %", RuleSpec::PriceStop{0.2}, marked(-0.1), kTen, Gauge{0.1, 0.2, U::fraction, false}},
      {"no mark price", RuleSpec::PriceStop{0.2}, openTrip(kTen), kTen, std::nullopt},
      {"no open cost", RuleSpec::TakeProfit{0.5}, [] { auto t = marked(0.5); t.lots = {}; return t; }(), kTen, std::nullopt},
      {"profit up 50 %", RuleSpec::TakeProfit{0.5}, marked(0.5), kTen, Gauge{0.5, 0.5, U::fraction, true}},
      {"room without data", RuleSpec::RoomLeft{0.5}, openTrip(kTen), kTen, std::nullopt},
      {"room without points", RuleSpec::RoomLeft{0.5}, roomTrip({}), kTen, Gauge{0, 0.5, U::fraction, false}},
      {"room sold", RuleSpec::RoomLeft{0.5}, roomTrip({{kTen + 1, 0.2}, {kTen + 2, 0.6}}), kTen, Gauge{0.6, 0.5, U::fraction, true}},
      {"trailing stop", RuleSpec::TrailingStop{0.1, 0.2}, marked(0.5), kTen, std::nullopt},
      {"written exit", written(RuleProgram::Action::sellAfter(60)), openTrip(kTen), kTen + 120, std::nullopt},
  };
  for (const auto& c : cases) {
    auto gauge = Standings::gauge(c.spec, c.trip, c.now);
    // A mismatch ends the test here, so the lines below never read an empty expected gauge. Rows
    // where both are empty have nothing more to compare.
    ASSERT_EQ(gauge.has_value(), c.gauge.has_value()) << c.name;
    if (!gauge) continue;
    // The value is calculated from prices and may be off in the last digits; the limit is the
    // rule's own number and must match exactly.
    EXPECT_NEAR(gauge->value, c.gauge->value, 1e-12) << c.name;
    EXPECT_EQ(gauge->limit, c.gauge->limit) << c.name;
    EXPECT_EQ(gauge->unit, c.gauge->unit) << c.name;
    EXPECT_EQ(gauge->applies, c.gauge->applies) << c.name;
  }
}

TEST(LiveWatch, WhichRulesWatchPositionsPricesAndRooms) {
  using Action = RuleProgram::Action;
  // A program whose action could not be understood must watch nothing.
  const auto inert = RuleSpec{RuleProgram::inert("Mine", "rule Mine\n  then sell soon", "no such action")};
  struct Case {
    const char* name;
    RuleSpec spec;
    bool positions;
    bool prices;
    bool rooms;
  };
  // In each row, watching prices or rooms goes together with watching positions. Written exits
  // match their built-in counterparts: `sellAfter` needs only the clock, and `sellAt` needs prices
  // for a loss as well as a gain. Both forms of trailing stop watch nothing here.
  const Case cases[] = {
      {"time stop", RuleSpec::TimeStop{60}, true, false, false},
      {"review", RuleSpec::ReviewOld{60}, true, false, false},
      {"price stop", RuleSpec::PriceStop{0.2}, true, true, false},
      {"take profit", RuleSpec::TakeProfit{0.2}, true, true, false},
      {"room", RuleSpec::RoomLeft{0.5}, true, false, true},
      {"trailing stop", RuleSpec::TrailingStop{0.1, 0.2}, false, false, false},
      {"hold rule", RuleSpec::HoldRule{60}, false, false, false},
      {"buy again", RuleSpec::BuyAgain{}, false, false, false},
      {"cooldown", RuleSpec::Cooldown{60}, false, false, false},
      {"written sell after", written(Action::sellAfter(60)), true, false, false},
      {"written sell at", written(Action::sellAt(-0.2)), true, true, false},
      {"written take", written(Action::sellAt(0.3)), true, true, false},
      {"written trail", written(Action::trail(0.1, 0.2)), false, false, false},
      {"written skip", written(Action::skip()), false, false, false},
      {"inert", inert, false, false, false},
  };
  // The closed trip beside the open one shows that a single open position is enough to start a
  // watch.
  const std::vector<RoundTrip> open{closedTrip(kTen - 7'200, 5), openTrip(kTen)};
  const std::vector<RoundTrip> closed{closedTrip(kTen, 5)};
  for (const auto& c : cases) {
    // This answer depends on the rule alone, whereas the two below also need an open trip that the
    // rule covers.
    EXPECT_EQ(Standings::watchesPositions(c.spec), c.positions) << c.name;
    EXPECT_EQ(Standings::watchesPrices({adopted(c.spec)}, open), c.prices) << c.name;
    EXPECT_EQ(Standings::watchesRooms({adopted(c.spec)}, open), c.rooms) << c.name;
    EXPECT_FALSE(Standings::watchesPrices({adopted(c.spec)}, closed)) << c.name;
    EXPECT_FALSE(Standings::watchesRooms({adopted(c.spec)}, closed)) << c.name;
  }
  // Only open trips on the rule's own network count.
  EXPECT_FALSE(Standings::watchesPrices({adopted(RuleSpec::PriceStop{0.2}, Network::solana())}, open));
  // The cooldown comes first and watches nothing, so the search has to go on to the later rules.
  // The open trip is on Base, which is why this rule finds it and the Solana rule above does not.
  EXPECT_TRUE(Standings::watchesRooms({adopted(RuleSpec::Cooldown{60}), adopted(RuleSpec::RoomLeft{0.5}, Network::base())}, open));
}

}  // namespace session_and_watch_tests
}  // namespace
}  // namespace qx
