// Written rules at a moment: the three-valued condition, the facts note, until when a rule
// keeps applying, and what a rule would have done to past trades.

#include "Rules/RuleEvaluation.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FactBookTrips.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using testing::at;
using testing::kDay;
using testing::tokenOn;
using testing::trip;
using Truth = RuleProgram::Truth;
using Probe = FactBook::Probe;
using C = Fact::Case;

/// Texts are checked in English.
class RuleEvaluationTest : public ::testing::Test {
  test::LocaleScope english_;
};

RuleProgram rule(const std::string& line) {
  RuleProgram read = RuleProgram::read("rule R " + line);
  EXPECT_FALSE(read.isInert()) << line << ": " << read.problem().value_or("");
  return read;
}


const char* text(Truth truth) { return truth == Truth::yes ? "yes" : truth == Truth::no ? "no" : "unknown"; }

TEST_F(RuleEvaluationTest, JoiningReadsOnlyTheSidesItNeeds) {
  const struct {
    const char* condition;
    std::map<std::string, double> values;  // a fact missing here has no value
    Truth truth;
    std::vector<std::string> read;
  } cases[] = {
      {"day.trades >= 3 and token.age < 1h", {{"day.trades", 1}}, Truth::no, {"day.trades"}},
      {"day.trades >= 3 and token.age < 1h", {{"day.trades", 3}, {"token.age", 60}}, Truth::yes, {"day.trades", "token.age"}},
      {"day.trades >= 3 and token.age < 1h", {{"day.trades", 3}}, Truth::unknown, {"day.trades", "token.age"}},
      {"token.age < 1h and day.trades >= 3", {{"day.trades", 1}}, Truth::no, {"token.age", "day.trades"}},
      {"token.age < 1h or day.trades >= 3", {{"day.trades", 3}}, Truth::yes, {"token.age", "day.trades"}},
      {"token.age < 1h or day.trades >= 3", {{"day.trades", 2}}, Truth::unknown, {"token.age", "day.trades"}},
      {"day.trades >= 3 or token.age < 1h", {{"day.trades", 3}}, Truth::yes, {"day.trades"}},
      {"day.trades >= 3 or token.age < 1h", {{"day.trades", 2}, {"token.age", 7'200}}, Truth::no, {"day.trades", "token.age"}},
      {"not token.age < 1h", {}, Truth::unknown, {"token.age"}},
      {"not token.age < 1h", {{"token.age", 60}}, Truth::no, {"token.age"}},
      {"not (day.trades >= 3 or token.age < 1h) and since.loss < 1h", {{"day.trades", 5}}, Truth::no, {"day.trades"}},
      // A flag written alone holds when it is not 0.
      {"token.held", {{"token.held", 1}}, Truth::yes, {"token.held"}},
      {"token.held", {{"token.held", 0}}, Truth::no, {"token.held"}},
      {"token.held", {}, Truth::unknown, {"token.held"}},
  };
  for (const auto& c : cases) {
    const RuleProgram written = rule(std::string("when buy and ") + c.condition + " then skip");
    std::vector<std::string> read;
    const Truth truth = evaluate(*written.condition(), Probe::forToken(at(12), std::nullopt), [&](const Fact& fact) {
      read.push_back(fact.key());
      const auto found = c.values.find(fact.key());
      return found == c.values.end() ? std::nullopt : std::optional(found->second);
    });
    EXPECT_EQ(text(truth), std::string(text(c.truth))) << c.condition;
    EXPECT_EQ(read, c.read) << c.condition;
  }
}

// A fact the book cannot give, or gives as a value that is not a number, leaves the
// condition undecided: never a crash, and never a "no" that "not" would turn into "yes".
TEST_F(RuleEvaluationTest, MissingFactsLeaveTheConditionUndecided) {
  RoundTrip odd = trip("a", at(10), at(12));
  odd.tokenAgeAtEntry = std::numeric_limits<double>::quiet_NaN();
  const FactBook book({odd}, Calendar::utc(), {});
  const char* conditions[] = {"token.age < 1h", "not token.age < 1h", "token.age >= 0s or trade.toll > $0",
                              "not not token.on_curve", "state.drift > 1 and market.regime = chop"};
  for (const char* condition : conditions) {
    const RuleProgram written = rule(std::string("when buy and ") + condition + " then skip");
    EXPECT_EQ(evaluate(*written.condition(), book, Probe::forTrip(odd)), Truth::unknown) << condition;
  }
  EXPECT_EQ(evaluate(*rule("when buy and token.held then skip").condition(), book, Probe::forToken(at(12), std::nullopt)),
            Truth::unknown);
}

TEST_F(RuleEvaluationTest, APlaceInLineKnownOnlyAsALowerBound) {
  RoundTrip bounded = trip("a", at(10), at(11));
  bounded.lineAtEntry = 120;
  bounded.lineAtLeast = true;
  RoundTrip exact = bounded;
  exact.lineAtLeast = false;
  RoundTrip received = bounded;
  received.basisFromTransfer = true;
  TokenFacts token = tokenOn("a");
  LineInfo line;
  line.count = 120;
  line.atLeast = true;
  token.line = line;
  const FactBook book({}, Calendar::utc(), {});
  const struct {
    const char* test;
    Truth atLeast;
    Truth exactly;
  } cases[] = {
      {"line.rank >= 100", Truth::yes, Truth::yes},   {"line.rank > 200", Truth::unknown, Truth::no},
      {"line.rank <= 100", Truth::no, Truth::no},     {"line.rank < 150", Truth::unknown, Truth::yes},
      {"line.rank = 120", Truth::unknown, Truth::yes}, {"line.rank != 100", Truth::yes, Truth::yes},
      {"line.rank != 120", Truth::unknown, Truth::no}, {"line.rank < 120", Truth::no, Truth::no},
  };
  for (const auto& c : cases) {
    const RuleProgram written = rule(std::string("when buy and ") + c.test + " then skip");
    const auto& condition = *written.condition();
    EXPECT_EQ(text(evaluate(condition, book, Probe::forTrip(bounded))), std::string(text(c.atLeast))) << c.test;
    EXPECT_EQ(text(evaluate(condition, book, Probe::forToken(at(12), token))), std::string(text(c.atLeast))) << c.test;
    EXPECT_EQ(text(evaluate(condition, book, Probe::forTrip(exact))), std::string(text(c.exactly))) << c.test;
    // A position that came in by a transfer has no place in line.
    EXPECT_EQ(evaluate(condition, book, Probe::forTrip(received)), Truth::unknown) << c.test;
    EXPECT_EQ(evaluate(condition, book, Probe::forToken(at(12), std::nullopt)), Truth::unknown) << c.test;
  }
}

TEST_F(RuleEvaluationTest, FactsNoteListsTheValuesItHas) {
  const FactBook book({trip("a", at(9), at(10), -20), trip("b", at(11), at(11, 30), 5)}, Calendar::utc(), {});
  const Probe now = Probe::forToken(at(10, 10), std::nullopt);
  EXPECT_EQ(factsNote(rule("when buy and since.loss < 30m and day.trades >= 1 and token.age < 1h then skip"), book, now),
            " (since.loss: 10 minutes; day.trades: 1)");
  EXPECT_EQ(factsNote(rule("when buy and token.age < 1h or state.drift > 2 then skip"), book, now), "");
  EXPECT_EQ(factsNote(rule("when buy then size max $50"), book, now), "");
}

TEST_F(RuleEvaluationTest, UntilWhenARuleKeepsApplying) {
  const Calendar utc = Calendar::utc();
  const FactBook lossAtNine({trip("a", at(8), at(9), -20)}, utc, {});
  EXPECT_EQ(appliesUntil(rule("when buy and since.loss < 30m then skip"), lossAtNine, at(9, 10), utc, std::nullopt), at(9, 30));
  EXPECT_EQ(appliesUntil(rule("when buy and since.loss <= 30m then skip"), lossAtNine, at(9, 10), utc, std::nullopt),
            at(9, 30, 1));
  // The horizon of seven days is inclusive.
  EXPECT_EQ(appliesUntil(rule("when buy and since.loss < 7d then skip"), lossAtNine, at(9), utc, std::nullopt), at(9) + 604'800);
  EXPECT_EQ(appliesUntil(rule("when buy and since.loss < 604801s then skip"), lossAtNine, at(9), utc, std::nullopt), std::nullopt);

  std::vector<RoundTrip> five;
  for (int h = 1; h <= 5; ++h) five.push_back(trip("t" + std::to_string(h), at(h), std::nullopt));
  const FactBook busy(five, utc, {});
  EXPECT_EQ(appliesUntil(rule("when buy and day.trades >= 5 then stop"), busy, at(6), utc, std::nullopt), kDay + 86'400);
  EXPECT_EQ(appliesUntil(rule("when buy and hour < 9 then stop"), busy, at(7, 20), utc, std::nullopt), at(9));
  // A session of buys an hour apart ends an hour after the last one.
  EXPECT_EQ(appliesUntil(rule("when buy and session(1h).trades >= 3 then stop"), busy, at(5, 30), utc, std::nullopt), at(6, 0, 1));

  TokenFacts young = tokenOn("young");
  young.firstTraded = at(12) - 50 * 60;
  EXPECT_EQ(appliesUntil(rule("when buy and token.age < 1h then skip"), busy, at(12), utc, young), at(12, 10));

  // Nothing the rule reads changes with time alone.
  EXPECT_EQ(appliesUntil(rule("when buy and trade.size > $100 or state.drift > 2 or book.max_overlap > 50% then skip"), busy,
                         at(12), utc, young),
            std::nullopt);
  EXPECT_EQ(appliesUntil(rule("when buy then size max $50"), busy, at(12), utc, young), std::nullopt);

  // A bad day stays bad until the day ends.
  const FactBook badDay({trip("a", at(8), at(9), -250)}, utc, {});
  EXPECT_EQ(appliesUntil(rule("when buy and day.pnl < -$200 then stop"), badDay, at(21), utc, std::nullopt), kDay + 86'400);
  // Day starts follow the calendar's time zone.
  const Calendar newYork("America/New_York");
  const FactBook badDayThere({trip("a", at(8), at(9), -250)}, newYork, {});
  EXPECT_EQ(appliesUntil(rule("when buy and day.pnl < -$200 then stop"), badDayThere, at(21), newYork, std::nullopt),
            kDay + 86'400 + 4 * 3'600);
}

TEST_F(RuleEvaluationTest, ProceedsWaitingForAChainLapse) {
  const Calendar utc = Calendar::utc();
  const FactBook book({trip("a", at(9), at(9, 50), -10)}, utc, {});
  TokenFacts next = tokenOn("next");
  const RuleProgram chained = rule("when buy and chain.hops >= 1 then skip");
  ASSERT_EQ(evaluate(*chained.condition(), book, Probe::forToken(at(10), next)), Truth::yes);
  EXPECT_EQ(appliesUntil(chained, book, at(10), utc, next), at(10, 20, 1));
  // Without the token, nothing says which network's proceeds to wait for.
  EXPECT_EQ(appliesUntil(chained, book, at(10), utc, std::nullopt), std::nullopt);
}

PricePath pathOf(Date open, const std::vector<double>& returns, double step = 600) {
  std::vector<PricePath::Sample> samples;
  for (std::size_t i = 0; i < returns.size(); ++i) samples.push_back({open + step * static_cast<double>(i), 1 + returns[i]});
  return PricePath::fromSamples(samples, returns);
}

TEST_F(RuleEvaluationTest, EffectOfEachActionOnAPastTrade) {
  RoundTrip twoHours = trip("a", at(12), at(14), -30);
  twoHours.feeUSD = 2;
  RoundTrip withPath = twoHours;
  withPath.path = pathOf(at(12), {0, 0.1, 0.2, 0.3, 0.2, 0.1, 0.0, -0.1, -0.2, -0.3, -0.25, -0.3, -0.3});
  RoundTrip heavy = twoHours;
  heavy.invested = 1'000.2;
  RoundTrip atCap = twoHours;
  atCap.invested = 1'000.05;
  RoundTrip risingTo60 = twoHours;
  risingTo60.path = pathOf(at(12), {0, 0.2, 0.3, 0.4, 0.45, 0.48, 0.6, 0.5});
  RoundTrip peakAt40 = twoHours;
  peakAt40.path = pathOf(at(12), {0, 0.2, 0.4, 0.3});
  RoundTrip lostTen = trip("b", at(12), at(14), -10);
  RoundTrip trailing = twoHours;
  trailing.path = pathOf(at(12), {0, 0.25, 0.15, 0.05, -0.1});
  RoundTrip trailingAtClose = twoHours;
  trailingAtClose.path = pathOf(at(12), {0, 0.25, 0.15, 0.05}, 2'400);  // the fourth sample is the close

  using E = Replay::Effect;
  const struct {
    const char* action;
    RoundTrip trip;
    std::optional<E> effect;
  } cases[] = {
      {"size max $1000", atCap, std::nullopt},
      {"size max $1000", heavy, E{Replay::Scale{1'000 / 1'000.2}}},
      {"size max x0.5", twoHours, E{Replay::Scale{0.5}}},
      {"sell after 1h", twoHours, E{Replay::ExitEarly{0.5}}},
      {"sell after 1h", withPath, E{Replay::ExitAt{withPath.path->ret(at(13)), at(13)}}},
      {"sell after 2h", twoHours, std::nullopt},  // held exactly that long
      {"sell at +50%", peakAt40, std::nullopt},
      {"sell at +50%", risingTo60, E{Replay::ExitAt{0.5, at(13)}}},
      {"sell at +50%", twoHours, std::nullopt},
      {"sell at -20%", twoHours, E{Replay::Floor{100 * -0.2 - 2}}},  // lost 30 % of its cost, no path
      {"sell at -20%", lostTen, std::nullopt},
      {"sell at -20%", withPath, E{Replay::ExitAt{-0.2, at(13, 20)}}},
      {"trail 10% after +20%", trailing, E{Replay::ExitAt{0.05, at(12, 30)}}},
      {"trail 10% after +20%", trailingAtClose, std::nullopt},
      {"trail 10% after +20%", twoHours, std::nullopt},
      {"skip", twoHours, E{Replay::Skip{}}},
      {"stop", twoHours, E{Replay::Skip{}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(effect(rule(std::string("when buy then ") + c.action), c.trip), c.effect) << c.action << " on " << c.trip.id();
  EXPECT_EQ(effect(rule("when deposit and since.stop < 3d then block"), twoHours), std::nullopt);
}

TEST_F(RuleEvaluationTest, ViolationsAreTheCountedTradesWhoseEntryMetTheCondition) {
  const std::vector<RoundTrip> trips = {
      trip("a", at(8), at(9), -20),   trip("b", at(9, 30), at(10), 15),  // within the hour after a's loss
      trip("c", at(10, 59), at(11)),                                      // over an hour after a, the loss before it is a's
      trip("d", at(11, 10), std::nullopt),                                // open: never counted
      trip("e", at(11, 40), at(12), 5),                                   // within the hour after c's loss
  };
  const auto found = violations(rule("when buy and since.loss < 1h then skip"), trips, Calendar::utc());
  std::vector<std::string> ids;
  for (const auto& [trip, change] : found) {
    ids.push_back(trip.asset.address);
    EXPECT_EQ(change, Replay::Effect{Replay::Skip{}});
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "e"}));
  EXPECT_EQ(violations(rule("when buy then skip"), trips, Calendar::utc()).size(), 4u) << "no condition: every counted trade";
  // Trades the action would not change are left out.
  EXPECT_TRUE(violations(rule("when buy then size max $500"), trips, Calendar::utc()).empty());
  EXPECT_TRUE(violations(rule("when deposit and since.stop < 3d then block"), trips, Calendar::utc()).empty());
  EXPECT_TRUE(violations(RuleProgram::read("rule R when buy and luck then skip"), trips, Calendar::utc()).empty());
}

TEST_F(RuleEvaluationTest, KeptColumnsGiveTheHitsTheFactsGive) {
  // Entry facts and a fact of the history before each trade; some trades without a known age.
  std::vector<RoundTrip> trips = {
      trip("a", at(8), at(9), -20), trip("b", at(9, 30), at(10), 15), trip("c", at(10, 59), at(11)),
      trip("d", at(11, 10), std::nullopt), trip("e", at(11, 40), at(12), 5), trip("f", at(13), at(14), -3),
  };
  const double ages[] = {600, 7'200, 1'800, 60, std::numeric_limits<double>::quiet_NaN(), 300};
  for (std::size_t i = 0; i < trips.size(); ++i) {
    trips[i].tokenAgeAtEntry = ages[i];
    trips[i].marketCapAtEntry = 1'000.0 * static_cast<double>(i + 1);
  }
  const std::shared_ptr<const FactBook> book = FactBook::buildInPlace(trips, Calendar::utc());
  const TripRefs& trades = book->trades();
  TripRefs backwards;
  for (std::size_t i = trades.size(); i-- > 0;) backwards.push_back(trades[i]);
  const char* const conditions[] = {
      "token.age < 1h",
      "token.age < 1h and since.loss < 2h",
      "not (token.cap >= $3000 or token.age < 15m)",
      "since.loss < 1h or token.cap < $2500",
  };
  for (const char* condition : conditions) {
    SCOPED_TRACE(condition);
    const RuleProgram written = rule(std::string("when buy and ") + condition + " then skip");
    const RuleHits worked = hits(written, *book, trades);
    const RuleHits workedBackwards = hits(written, *book, backwards);
    for (const Fact& fact : written.facts()) book->column(fact);
    // Over the book's own trades the kept columns are read by place; over the same trades
    // in another order each fact is worked out at its trade as before.
    EXPECT_EQ(hits(written, *book, trades), worked);
    EXPECT_EQ(hits(written, *book, backwards), workedBackwards);
    std::vector<const RoundTrip*> forwards(worked.trips().begin(), worked.trips().end());
    std::vector<const RoundTrip*> reversed(workedBackwards.trips().rbegin(), workedBackwards.trips().rend());
    EXPECT_EQ(forwards, reversed) << "each trade is judged alone here, whatever the order";
  }
  // The fixture reaches both outcomes.
  EXPECT_FALSE(hits(rule("when buy and token.age < 1h then skip"), *book, trades).empty());
  EXPECT_LT(hits(rule("when buy and token.age < 1h then skip"), *book, trades).size(), trades.size());
}

TEST_F(RuleEvaluationTest, HitsJudgeEachTradeAtItsOwnToken) {
  // Two tokens taking turns, one that always loses and one that always wins, so that the
  // token's own history facts differ between neighbours; places in line on some trades.
  // Each trade's hit is what the condition says at a probe made for that trade alone, with
  // none of the book's columns kept and with one kept: a fact read from a kept column reads
  // nothing of the trade, and the facts read from the book after it must still see the
  // trade's own token.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 8; ++i) {
    RoundTrip made = trip(i % 2 == 0 ? "x" : "y", at(8 + i), at(8 + i, 40), i % 2 == 0 ? -7 : 12);
    made.tokenAgeAtEntry = 900.0 * (i + 1);
    if (i % 3 != 1) made.lineAtEntry = 2 + i;
    trips.push_back(std::move(made));
  }
  const char* const conditions[] = {
      "token.age < 3h and token.since_loss < 3h",
      "not token.held and token.losses_today >= 1",
      "line.rank <= 6 and token.age < 2h and token.losses_today >= 1",
      "token.since_loss < 2h or token.age < 30m",
  };
  const std::shared_ptr<const FactBook> book = FactBook::buildInPlace(trips, Calendar::utc());
  const TripRefs& trades = book->trades();
  const auto hitTrades = [&](const RuleProgram& written) {
    std::vector<const RoundTrip*> out;
    for (auto&& [trade, change] : hits(written, *book, trades)) {
      EXPECT_EQ(change, Replay::Effect{Replay::Skip{}});
      out.push_back(trade);
    }
    return out;
  };
  for (const bool ageKept : {false, true}) {
    if (ageKept) book->column(Fact::plain(C::tokenAge));
    for (const char* condition : conditions) {
      SCOPED_TRACE(std::string(condition) + (ageKept ? ", the age kept" : ""));
      const RuleProgram written = rule(std::string("when buy and ") + condition + " then skip");
      std::vector<const RoundTrip*> alone;
      for (const RoundTrip& trade : trades)
        if (evaluate(*written.condition(), *book, Probe::forTrip(trade)) == Truth::yes) alone.push_back(&trade);
      EXPECT_EQ(hitTrades(written), alone);
      // The fixture reaches both outcomes.
      EXPECT_FALSE(alone.empty());
      EXPECT_LT(alone.size(), trades.size());
    }
  }
}

TEST_F(RuleEvaluationTest, GridHitsAreEachProgramsOwnHits) {
  // Two tokens taking turns, one losing and one winning, with ages, caps and places in line
  // on some trades; a grid of one rule's settings beside rules reading other facts, an
  // inert rule and a missing one. Over the book's own trades with no column kept, with some
  // kept, and over the same trades backwards (kept columns not read), each program's hits
  // are those it has judged alone.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 10; ++i) {
    RoundTrip made = trip(i % 2 == 0 ? "x" : "y", at(8 + i), at(8 + i, 40), i % 3 == 0 ? -7 : 12);
    made.tokenAgeAtEntry = 900.0 * (i + 1);
    made.marketCapAtEntry = 1'000.0 * (10 - i);
    if (i % 3 != 1) made.lineAtEntry = 2 + i;
    trips.push_back(std::move(made));
  }
  const std::shared_ptr<const FactBook> book = FactBook::buildInPlace(trips, Calendar::utc());
  const TripRefs& trades = book->trades();
  TripRefs backwards;
  for (std::size_t i = trades.size(); i-- > 0;) backwards.push_back(trades[i]);
  const std::vector<RuleProgram> written = {
      rule("when buy and token.age < 1h then skip"),
      rule("when buy and token.age < 2h then skip"),
      rule("when buy and token.age < 4h and token.cap >= $4000 then skip"),
      rule("when buy and not (token.since_loss < 2h or token.cap < $3000) then skip"),
      rule("when buy and line.rank <= 6 and token.losses_today >= 1 then skip"),
      rule("when buy and since.loss < 90m then size max $1"),
      rule("when buy then skip"),
      RuleProgram::read("rule R when buy and luck then skip"),
  };
  std::vector<const RuleProgram*> programs;
  for (const RuleProgram& program : written) programs.push_back(&program);
  programs.insert(programs.begin() + 3, nullptr);
  for (const bool kept : {false, true}) {
    if (kept) {
      book->column(Fact::plain(C::tokenAge));
      book->column(Fact::plain(C::sinceLoss));
    }
    for (const TripRefs* counted : {&trades, static_cast<const TripRefs*>(&backwards)}) {
      SCOPED_TRACE(std::string(kept ? "some columns kept" : "no column kept") +
                   (counted == &trades ? ", the book's order" : ", backwards"));
      const std::vector<RuleHits> grid = gridHits(programs, *book, *counted);
      ASSERT_EQ(grid.size(), programs.size());
      for (std::size_t k = 0; k < programs.size(); ++k) {
        SCOPED_TRACE(k);
        if (!programs[k]) {
          EXPECT_TRUE(grid[k].empty());
          continue;
        }
        EXPECT_EQ(grid[k], hits(*programs[k], *book, *counted));
      }
      // The fixture reaches both outcomes for the rules with a condition.
      for (std::size_t k : {0u, 1u, 2u, 4u, 5u, 6u}) {
        EXPECT_FALSE(grid[k].empty()) << k;
        EXPECT_LT(grid[k].size(), counted->size()) << k;
      }
    }
  }
}

}  // namespace
}  // namespace qx
