/*
 * Checks how the conditions of a trade type and the trips behind it turn into a question: bounds
 * on token age and line rank, the conditions that had to be dropped, a chain and a list of
 * whole-hour windows. Small builders make the input, from times on one fixed UTC day through trips
 * and conditions to the statistics of a type. Field::ask is then tested as a whole, while
 * Field::windows and Field::horizon are also called directly to pin down single steps. Field::asks
 * takes several types at once and has to give what asking them one by one gives.
 */
#include <gtest/gtest.h>

#include "Regimes/FieldAsks.h"
#include "Rules/FactBook.h"
#include "Regimes/RegimeTrips.h"

namespace qx {
namespace {
namespace field_asks_tests {

using Field::Ask;
using Field::Window;
using Op = RuleProgram::Op;
using Unit = RuleProgram::Literal::Unit;
using regimetest::scoredTrip;

// A multiple of 3,600, so at(h) lies on a whole hour and the expected windows can be written with
// it directly.
constexpr double kDay0 = 1'699'920'000;  // 2023-11-14 00:00 UTC

// The hour is not limited to the day: at(24) is the next midnight, which a window ending there
// needs.
Date at(int hour, int minute = 0, int second = 0) { return kDay0 + hour * 3600.0 + minute * 60.0 + second; }

TradeType::Condition condition(Fact::Case fact, Op op, double value, Unit unit = Unit::number) {
  return TradeType::Condition{Fact::plain(fact), op, value, unit};
}

/// The statistics of a type over every given trip, with these conditions.
TypeStats typeOf(const std::vector<RoundTrip>& trips, std::vector<TradeType::Condition> conditions,
                 std::optional<Network> network = std::nullopt) {
  // Every given trip becomes a member even when a network is set: the network only states the
  // scope, and narrowing the trips to it is left to the code under test.
  TypeStats stats;
  stats.type.letter = "A";
  stats.type.conditions = std::move(conditions);
  // The id is made from the type's text, so the conditions have to be in place before this line.
  stats.type.id = TradeType::idOf(stats.type.text());
  stats.network = network;
  for (const auto& trip : trips) stats.ids.insert(trip.id());
  stats.trades = static_cast<std::int64_t>(trips.size());
  return stats;
}

/// Winning trips (so no loss time is known) over these spans.
std::vector<RoundTrip> spans(const Network& network, const std::vector<std::pair<Date, Date>>& times) {
  std::vector<RoundTrip> trips;
  for (const auto& [open, close] : times) trips.push_back(scoredTrip(network, open, close, 10));
  return trips;
}

// One calendar, built at the first call and kept to the end of the program, so the reference stays
// valid in every test.
const Calendar& utc() {
  static const Calendar calendar = Calendar::utc();
  return calendar;
}

TEST(FieldAsks, SortTheConditionsIntoBoundsWindowsAndDropped) {
  const auto trips = spans(Network::solana(), {{at(10, 5), at(10, 20)}});
  struct Case {
    const char* what;
    std::vector<TradeType::Condition> conditions;
    std::optional<double> ageMin, ageMax;
    std::optional<std::int64_t> lineMin, lineMax;
    std::size_t dropped;
  };
  // An empty optional means that no such bound may appear. Strict and inclusive comparisons give
  // the same bound, so "> 60" asks from 60, and of the ceilings 600 and 900 the lower one stays.
  // The hour condition is neither a bound nor dropped, because it acts through the windows; "hour
  // >= 0" holds at any time, so that case still has a question.
  const std::vector<Case> cases{
      {"cap dropped, age bound",
       {condition(Fact::Case::tokenCap, Op::lt, 100'000, Unit::usd), condition(Fact::Case::tokenAge, Op::ge, 3600, Unit::seconds)},
       3600, {}, {}, {}, 1},
      {"the tighter age ceiling",
       {condition(Fact::Case::tokenAge, Op::lt, 600, Unit::seconds), condition(Fact::Case::tokenAge, Op::le, 900, Unit::seconds)},
       {}, 600, {}, {}, 0},
      {"a strict floor is the value", {condition(Fact::Case::tokenAge, Op::gt, 60, Unit::seconds)}, 60, {}, {}, {}, 0},
      {"a floor below zero is zero", {condition(Fact::Case::tokenAge, Op::gt, -5, Unit::seconds)}, 0, {}, {}, {}, 0},
      {"a place cut toward zero", {condition(Fact::Case::lineRank, Op::le, 20.7)}, {}, {}, {}, 20, 0},
      {"a place floor", {condition(Fact::Case::lineRank, Op::ge, 3)}, {}, {}, 3, {}, 0},
      {"an exact place cannot be asked", {condition(Fact::Case::lineRank, Op::eq, 3)}, {}, {}, {}, {}, 1},
      {"a window fact is no bound", {condition(Fact::Case::hour, Op::ge, 0)}, {}, {}, {}, {}, 0},
  };
  for (const auto& c : cases) {
    const auto ask = Field::ask(trips, typeOf(trips, c.conditions), utc());
    ASSERT_TRUE(ask) << c.what;
    EXPECT_EQ(ask->ageMin, c.ageMin) << c.what;
    EXPECT_EQ(ask->ageMax, c.ageMax) << c.what;
    EXPECT_EQ(ask->lineMin, c.lineMin) << c.what;
    EXPECT_EQ(ask->lineMax, c.lineMax) << c.what;
    EXPECT_EQ(ask->dropped.size(), c.dropped) << c.what;
  }
  // The loop has asserted that this case gives an ask, so it is read here without another check.
  // The text keeps the whole type, including the cap condition that is also listed as dropped.
  const auto first = Field::ask(trips, typeOf(trips, cases[0].conditions), utc());
  EXPECT_EQ(first->dropped, (std::vector<std::string>{"token.cap < $100k"}));
  EXPECT_EQ(first->text, "token.cap < $100k and token.age >= 1h");
  EXPECT_EQ(first->chain, "solana");
  EXPECT_EQ(first->letter, "A");
  // The trip from 10:05 to 10:20 is widened outward to the full hour; neither the dropped cap nor
  // the age floor narrows it.
  EXPECT_EQ(first->windows, (std::vector<Window>{{at(10), at(11)}}));
}

TEST(FieldAsks, WindowsAreTheSessionsWhereTheConditionsHeldInWholeHours) {
  struct Case {
    const char* what;
    std::vector<std::pair<Date, Date>> trips;
    std::vector<TradeType::Condition> conditions;
    std::vector<Window> windows;
  };
  // With no conditions a session counts whole. A pause of 40 minutes (10:50 to 11:30) keeps one
  // session, one of two and a half hours (10:20 to 12:50) starts another. A condition can cut a
  // session: of 21:30 to 22:40 only the part from 22:00 holds, and its end is widened to 23:00.
  const std::vector<Case> cases{
      {"two sessions", {{at(10, 5), at(10, 20)}, {at(12, 50), at(13, 10)}}, {}, {{at(10), at(11)}, {at(12), at(14)}}},
      {"one session across a short pause", {{at(10, 5), at(10, 50)}, {at(11, 30), at(11, 40)}}, {}, {{at(10), at(12)}}},
      {"held from 22:00", {{at(21, 30), at(22, 40)}}, {condition(Fact::Case::hour, Op::ge, 22)}, {{at(22), at(23)}}},
      // The second buy makes two trades of the day from 09:59 on; the probe at 10:00 is the
      // last, so the span ends on the hour and is not widened into the next.
      {"a run to the session's end",
       {{at(9), at(10)}, {at(9, 58, 30), at(9, 58, 50)}},
       {condition(Fact::Case::dayTrades, Op::ge, 2)},
       {{at(9), at(10)}}},
      {"never held", {{at(10, 5), at(10, 20)}}, {condition(Fact::Case::hour, Op::lt, 5)}, {}},
      {"a fact without a value fails", {{at(10, 5), at(10, 20)}}, {condition(Fact::Case::sinceLoss, Op::ge, 0, Unit::seconds)}, {}},
  };
  for (const auto& c : cases) {
    const auto trips = spans(Network::base(), c.trips);
    const auto book = FactBook::build(trips, utc(), {}, {});
    EXPECT_EQ(Field::windows(trips, c.conditions, *book, utc()), c.windows) << c.what;
  }
  // A type whose conditions never held gives no question.
  const auto trips = spans(Network::base(), {{at(10, 5), at(10, 20)}});
  EXPECT_FALSE(Field::ask(trips, typeOf(trips, {condition(Fact::Case::hour, Op::lt, 5)}), utc()));
}

TEST(FieldAsks, KeepTheLatestTwoHundredWindows) {
  std::vector<std::pair<Date, Date>> times;
  // The trips start 10,800 s apart and last a minute, so each is a session of its own and gives
  // one window.
  for (int i = 0; i < 250; ++i) times.emplace_back(kDay0 + i * 10'800.0 + 60, kDay0 + i * 10'800.0 + 120);
  const auto trips = spans(Network::base(), times);
  const auto ask = Field::ask(trips, typeOf(trips, {condition(Fact::Case::tokenAge, Op::lt, 600, Unit::seconds)}), utc());
  ASSERT_TRUE(ask);
  ASSERT_EQ(ask->windows.size(), 200u);
  // Of the windows 0 to 249 the oldest 50 go, so the list starts at number 50 and still runs from
  // old to new.
  EXPECT_EQ(ask->windows.front(), (Window{kDay0 + 50 * 10'800.0, kDay0 + 50 * 10'800.0 + 3600}));
  EXPECT_EQ(ask->windows.back().from, kDay0 + 249 * 10'800.0);
}

TEST(FieldAsks, HorizonIsTheNinetiethPercentileHoldWithinItsBounds) {
  struct Case {
    std::vector<double> holds;
    double horizon;
  };
  std::vector<double> ten, eleven;
  for (int i = 1; i <= 10; ++i) ten.push_back(i * 1000.0);
  eleven = ten;
  eleven.push_back(20'000);
  // The result is rounded up to a whole minute and kept between 900 and 86,400 s: 1,000 becomes
  // 1,020 and 901 becomes 960, while 900 stays. The percentile is one of the holds, not a value
  // between two: for ten and for eleven holds it is the tenth smallest, 10,000, which rounds to
  // 10,020, so the single hold of 20,000 does not stretch it.
  for (const Case& c : {Case{{600}, 900}, Case{{1000}, 1020}, Case{{172'800}, 86'400}, Case{ten, 10'020},
                        Case{eleven, 10'020}, Case{{900}, 900}, Case{{901}, 960}}) {
    EXPECT_EQ(Field::horizon(c.holds), c.horizon) << c.holds.size() << " holds, first " << c.holds.front();
  }
}

TEST(FieldAsks, TheChainIsThatOfMostMembersWhileFactsUseEveryTrip) {
  std::vector<RoundTrip> trips = spans(Network::base(), {{at(1), at(1, 10)}, {at(1, 20), at(1, 30)}, {at(1, 40), at(1, 50)}});
  for (auto& trip : spans(Network::solana(), {{at(5), at(5, 1)}, {at(5, 2), at(5, 3)}, {at(5, 4), at(5, 5)},
                                              {at(5, 6), at(5, 7)}, {at(5, 8), at(5, 9)}})) {
    trips.push_back(trip);
  }
  // Five of the eight members are on Solana, which decides the chain, yet the session on Base from
  // 01:00 to 01:50 still gives a window.
  const auto ask = Field::ask(trips, typeOf(trips, {condition(Fact::Case::tokenAge, Op::lt, 600, Unit::seconds)}), utc());
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->chain, "solana");
  EXPECT_EQ(ask->windows, (std::vector<Window>{{at(1), at(2)}, {at(5), at(6)}}));
  EXPECT_EQ(ask->type, typeOf(trips, {condition(Fact::Case::tokenAge, Op::lt, 600, Unit::seconds)}).id());

  // With a network the type sees only that network's trips, and its id carries the network.
  const auto onBase = Field::ask(
      trips, typeOf(trips, {condition(Fact::Case::tokenAge, Op::lt, 600, Unit::seconds)}, Network::base()), utc());
  ASSERT_TRUE(onBase);
  // The Solana trips are still members and still outnumber the others, so this fails if the chain
  // is counted before the trips are narrowed to the network.
  EXPECT_EQ(onBase->chain, "base");
  EXPECT_EQ(onBase->windows, (std::vector<Window>{{at(1), at(2)}}));
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(onBase->type.rfind("base.", 0), 0u);
}

TEST(FieldAsks, SkipTypesWithoutAQuestionAndKeepTheOrder) {
  const auto solana = spans(Network::solana(), {{at(3), at(3, 10)}});
  const auto hyper = spans(Network::hyperliquid(), {{at(4), at(4, 10)}});
  std::vector<RoundTrip> all = solana;
  all.push_back(hyper.front());
  auto first = typeOf(solana, {condition(Fact::Case::tokenAge, Op::lt, 600, Unit::seconds)});
  first.type.letter = "B";
  auto none = typeOf({}, {condition(Fact::Case::tokenAge, Op::ge, 60, Unit::seconds)});  // no members
  // This type has a member and the same condition as the one before, so only its network can leave
  // it without a question.
  auto noChain = typeOf(hyper, {condition(Fact::Case::tokenAge, Op::ge, 60, Unit::seconds)});
  auto last = typeOf(solana, {condition(Fact::Case::lineRank, Op::lt, 10)});
  last.type.letter = "D";
  const auto asks = Field::asks(all, {first, none, noChain, last}, utc());
  // Skipped types leave no gap: the fourth type comes second here, so a result is matched to its
  // type by letter, not by position.
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_EQ(asks[0].letter, "B");
  EXPECT_EQ(asks[1].letter, "D");
}

// Types over one network share what their questions read of it: each still gets the windows
// of its own conditions and scope, as when asked alone.
TEST(FieldAsks, TypesSharingAScopeAskAsEachAlone) {
  std::vector<RoundTrip> trips = spans(Network::base(), {{at(9, 5), at(9, 20)}, {at(22, 10), at(22, 40)}});
  for (auto& trip : spans(Network::solana(), {{at(5), at(5, 10)}, {at(23, 5), at(23, 30)}})) trips.push_back(trip);
  const auto age = condition(Fact::Case::tokenAge, Op::lt, 600, Unit::seconds);
  // Four types have no network and two are scoped to Base. The second and the last are alike on
  // purpose: a repeated type gets its own ask and is not merged away.
  const std::vector<TypeStats> types{
      typeOf(trips, {age}),
      typeOf(trips, {age, condition(Fact::Case::hour, Op::ge, 22)}),
      typeOf(trips, {age}, Network::base()),
      typeOf(trips, {condition(Fact::Case::hour, Op::ge, 22)}, Network::base()),
      typeOf(trips, {condition(Fact::Case::hour, Op::lt, 10)}),
      typeOf(trips, {age, condition(Fact::Case::hour, Op::ge, 22)}),
  };
  std::vector<Ask> alone;
  for (const auto& type : types)
    if (auto ask = Field::ask(trips, type, utc())) alone.push_back(std::move(*ask));
  const auto together = Field::asks(trips, types, utc());
  // Has to stop the test on a mismatch, since the checks below index into the result. It also
  // shows that none of the types was skipped.
  ASSERT_EQ(together.size(), types.size());
  EXPECT_EQ(together, alone);
  // The conditions and scopes differ, and so do their windows.
  EXPECT_EQ(together[0].windows, (std::vector<Window>{{at(5), at(6)}, {at(9), at(10)}, {at(22), at(24)}}));
  // The Base trip ends at 22:40 and the Solana trip opens at 23:05, near enough to make one
  // session, so the window runs on to midnight.
  EXPECT_EQ(together[1].windows, (std::vector<Window>{{at(22), at(24)}}));
  // Without the Solana trips the late session ends at 22:40 and its window at 23:00; a window up
  // to 24:00 would mean that trips leaked in from the wider scope.
  EXPECT_EQ(together[2].windows, (std::vector<Window>{{at(9), at(10)}, {at(22), at(23)}}));
  EXPECT_EQ(together[3].windows, (std::vector<Window>{{at(22), at(23)}}));
  EXPECT_EQ(together[4].windows, (std::vector<Window>{{at(5), at(6)}, {at(9), at(10)}}));
}

}  // namespace field_asks_tests
}  // namespace
}  // namespace qx
