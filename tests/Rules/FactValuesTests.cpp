// The value of every fact at a moment: for a past trip from its own record, before a buy
// from the token's facts and the readings, and the history facts from the book.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FactBookTrips.h"
#include "Rules/FactBook.h"

namespace qx {
namespace {

using testing::at;
using testing::kDay;
using testing::tokenOn;
using testing::trip;
using C = Fact::Case;
using Probe = FactBook::Probe;

Fact plain(C kind) { return Fact::plain(kind); }

// Days are cut at midnight UTC, in step with kDay. The default context holds neither manual stops
// nor day logs.
FactBook bookOf(std::vector<RoundTrip> trips, FactBook::Context context = {}) {
  return FactBook(std::move(trips), Calendar::utc(), std::move(context));
}

/// The probe of a token examined at `moment`.
Probe examining(Date moment, TokenFacts token) { return Probe::forToken(moment, std::move(token)); }
// With `atLeast` set, the count is only a lower bound of the true place in line.
LineInfo lineOf(std::int64_t count, bool atLeast) {
  LineInfo line;
  line.count = count;
  line.atLeast = atLeast;
  return line;
}
Toll tollOf(double impact, std::optional<double> sandwich) {
  Toll toll;
  toll.impact = impact;
  toll.sandwich = sandwich;
  return toll;
}

TEST(FactValues, EntryFactsFromTheTripOrTheTokenBeingExamined) {
  RoundTrip bought = trip("a", at(10), at(12));
  bought.tokenAgeAtEntry = 600;
  bought.marketCapAtEntry = 50'000;
  bought.runUpBeforeEntry = 0.4;
  bought.lineAtEntry = 3'000;
  bought.lineAtLeast = true;
  bought.tries = 2;
  bought.links = 1;
  // A copy with the same entry fields, so only the transfer flag can explain why its entry facts
  // are missing.
  RoundTrip received = bought;
  received.asset.address = "b";
  received.basisFromTransfer = true;
  const FactBook book = bookOf({bought, received});

  TokenFacts token = tokenOn("c");
  // The first trade lies 90 seconds ahead of the probe, and the age is expected to be 0, not -90.
  token.firstTraded = at(9) + 90;  // after the moment: a clock that runs ahead
  // The run-up is the rise over the price a week ago: 3 / 2 - 1 = 0.5.
  token.price = 3;
  token.weekAgo = 2;
  token.marketCap = 80'000;
  token.line = lineOf(2'999, true);
  // A known zero is a value and reads as 0 below, while the links, which are left unset, read as
  // no value.
  token.tries = 0;
  const Probe now = examining(at(9), token);

  const struct {
    C fact;
    Probe probe;
    std::optional<double> value;
  } cases[] = {
      {C::tokenAge, Probe::forTrip(bought), 600},
      {C::tokenCap, Probe::forTrip(bought), 50'000},
      {C::tokenRunup, Probe::forTrip(bought), 0.4},
      {C::lineRank, Probe::forTrip(bought), 3'000},  // a lower bound of 3,000 counts as the place
      {C::buyTries, Probe::forTrip(bought), 2},
      {C::tokenLinks, Probe::forTrip(bought), 1},
      {C::tokenOnCurve, Probe::forTrip(bought), std::nullopt},  // no launch venue on its fills
      // A position that came in by a transfer has no buy to describe.
      {C::tokenAge, Probe::forTrip(received), std::nullopt},
      {C::tokenCap, Probe::forTrip(received), std::nullopt},
      {C::lineRank, Probe::forTrip(received), std::nullopt},
      {C::buyTries, Probe::forTrip(received), std::nullopt},
      {C::tokenAge, now, 0},
      {C::tokenRunup, now, 0.5},
      {C::tokenCap, now, 80'000},
      {C::lineRank, now, std::nullopt},  // a lower bound under 3,000 says too little
      {C::buyTries, now, 0},
      {C::tokenLinks, now, std::nullopt},
      {C::tokenOnCurve, now, std::nullopt},
      {C::tokenAge, Probe::forToken(at(9), std::nullopt), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(book.value(plain(c.fact), c.probe), c.value) << plain(c.fact).key();
  // ... but the hour and the history facts are there for it.
  EXPECT_EQ(book.value(plain(C::hour), Probe::forTrip(received)), 10);
  // Both trips were bought at exactly 10:00, the moment of the probe, and only buys before the
  // moment count.
  EXPECT_EQ(book.value(plain(C::dayTrades), Probe::forTrip(received)), 0);

  // A price of 0 a week ago gives nothing to divide by, so it is treated like an unknown price. A
  // new probe is built after each change because `now` was made from a copy of the token.
  token.weekAgo = 0;
  EXPECT_EQ(book.value(plain(C::tokenRunup), examining(at(9), token)), std::nullopt);
  token.weekAgo.reset();
  EXPECT_EQ(book.value(plain(C::tokenRunup), examining(at(9), token)), std::nullopt);
  // An exact count is taken as it is, however small. The floor of 3,000 applies to lower bounds
  // only.
  token.line = lineOf(12, false);
  EXPECT_EQ(book.value(plain(C::lineRank), examining(at(9), token)), 12);
}

TEST(FactValues, MomentFactsFromTheTripOrFromFreshReadings) {
  RoundTrip past = trip("a", at(10), at(12));
  TraderState state;
  state.values[TraderState::Feature::hrvZ] = -1.5;
  state.drift = 2;
  past.setState(state);
  past.regime = Regime::chop;
  RoundTrip bare = trip("b", at(11), at(12));
  // This is the last trip to open, so a probe without an asset takes its market family from here.
  RoundTrip perp = trip("p", at(13), std::nullopt, -10, Network::hyperliquid());
  const FactBook book = bookOf({past, bare, perp});

  EXPECT_EQ(book.value(plain(C::stateHrvZ), Probe::forTrip(past)), -1.5);
  EXPECT_EQ(book.value(plain(C::stateDrift), Probe::forTrip(past)), 2);
  // The trip has a state, but that state never recorded the sleep debt, so this one feature is
  // missing while its neighbours have values.
  EXPECT_EQ(book.value(plain(C::stateSleepDebt), Probe::forTrip(past)), std::nullopt);
  // A regime becomes its number as a fact value: chop is 3 here, and risk-off is 2 below.
  EXPECT_EQ(book.value(plain(C::marketRegime), Probe::forTrip(past)), 3);
  EXPECT_EQ(book.value(plain(C::stateDrift), Probe::forTrip(bare)), std::nullopt);
  EXPECT_EQ(book.value(plain(C::marketRegime), Probe::forTrip(bare)), std::nullopt);

  const Probe now = examining(at(14), tokenOn("c"));
  const Fact moment[] = {plain(C::stateDrift), plain(C::bookMaxOverlap), plain(C::marketRegime)};
  // Nothing bound: no moment fact has a value.
  for (const Fact& fact : moment) EXPECT_EQ(book.value(fact, now), std::nullopt) << fact.key();

  // Stamped 300 seconds before 14:00, so the drift reading sits right on the edge of its window at
  // `now` and is past it one second later.
  FactReadings readings = FactReadings::at(at(14) - 300, {{plain(C::stateDrift), 1.2}, {plain(C::bookMaxOverlap), 0.3}},
                                             {{MarketFamily::evm, Regime::riskOff}});
  {
    // The book does not hold the readings. It looks up what is bound on this thread at each call,
    // so the same book and probe give values inside this block only.
    FactBook::ReadingsBinding bound(readings);
    EXPECT_EQ(book.value(plain(C::stateDrift), now), 1.2);
    EXPECT_EQ(book.value(plain(C::bookMaxOverlap), now), 0.3);
    // The token is on base, which belongs to the evm family, so the evm regime applies.
    EXPECT_EQ(book.value(plain(C::marketRegime), now), 2);
    // 301 seconds old: the trader-state reading is stale, the others still fresh.
    const Probe later = examining(at(14) + 1, tokenOn("c"));
    EXPECT_EQ(book.value(plain(C::stateDrift), later), std::nullopt);
    EXPECT_EQ(book.value(plain(C::bookMaxOverlap), later), 0.3);
    // Without an asset the family is the last trip's, a Hyperliquid one with no market here.
    EXPECT_EQ(book.value(plain(C::marketRegime), Probe::forToken(at(14), std::nullopt)), std::nullopt);
  }
  // The same question had the answer 1.2 a moment ago. A value that came from readings must not be
  // remembered past the binding.
  EXPECT_EQ(book.value(plain(C::stateDrift), now), std::nullopt);
}

TEST(FactValues, TimesSinceLossesWinsBuysAndStops) {
  RoundTrip older = trip("a", at(8), at(9), -20);
  RoundTrip win = trip("b", at(9), at(10), 30);
  RoundTrip self = trip("c", at(10), at(11), -5);
  RoundTrip later = trip("d", at(11, 30), at(12), -5);
  // By 11:00 the closes are a loss at 9:00, a win at 10:00 and the loss of `self` at 11:00. The
  // close at 12:00 is still to come. The manual stops are at 7:00 and 10:30.
  const FactBook book = bookOf({older, win, self, later}, {{at(7), at(10, 30)}, {}});
  // The own close is passed over: the older loss counts.
  Probe ownClose = Probe::forTrip(self);
  // Only the time moves, from the buy to the close. The probe still stands for `self`, which is
  // how its own close can be told apart.
  ownClose.at = at(11);
  EXPECT_EQ(book.value(plain(C::sinceLoss), ownClose), 7'200);
  EXPECT_EQ(book.value(plain(C::sinceWin), ownClose), 3'600);
  // That buy, at 10:00, is the trip's own: its close is left out of the loss and win facts, but
  // its buy counts once the probe has moved past it.
  EXPECT_EQ(book.value(plain(C::sinceTrade), ownClose), 3'600);  // the latest buy strictly before
  EXPECT_EQ(book.value(plain(C::sinceStop), ownClose), 1'800);
  EXPECT_EQ(book.value(plain(C::tokenSinceLoss), ownClose), std::nullopt);  // c's only loss is its own

  const FactBook alone = bookOf({self});
  EXPECT_EQ(alone.value(plain(C::sinceLoss), ownClose), std::nullopt);
  // Probed at its own opening, the only buy is not strictly before the moment, so there is no
  // earlier trade.
  EXPECT_EQ(alone.value(plain(C::sinceTrade), Probe::forTrip(self)), std::nullopt);
  EXPECT_EQ(alone.value(plain(C::sinceStop), ownClose), std::nullopt);
}

TEST(FactValues, StreakOfLossesAmongTheLatestCloses) {
  // Trip i opens at hour 1 + i and closes half an hour later, so the closes fall in the order of
  // the results.
  const auto streakAt = [](const std::vector<double>& results, Date moment) {
    std::vector<RoundTrip> trips;
    for (std::size_t i = 0; i < results.size(); ++i)
      trips.push_back(trip("t" + std::to_string(i), at(1 + static_cast<int>(i)), at(1 + static_cast<int>(i), 30), results[i]));
    return bookOf(trips).value(plain(C::streakLosses), Probe::forToken(moment, std::nullopt));
  };
  // Counted back from the latest close until a win: -3 and -1 are losses, then 20 ends the streak
  // at 2.
  EXPECT_EQ(streakAt({-10, -5, 20, -1, -3}, at(20)), 2);
  EXPECT_EQ(streakAt({-10, -5, 20}, at(20)), 0);
  // Nothing has closed by midnight. The streak is then 0, a real value, and not a missing one.
  EXPECT_EQ(streakAt({-10, -5}, at(0)), 0);
  EXPECT_EQ(streakAt({-10, 0, -5}, at(20)), 3);  // a result of exactly 0 is a loss
}

TEST(FactValues, TheProbesOwnTradeIsLeftOutByItsIdAlone) {
  // Every fact that leaves the probe's own trade out, at the instant the trade opened and
  // closed, beside a twin closed then too: left out with it when the twin has the same id,
  // counted when any part of the id differs, the sign of a zero open time included.
  const Date noon = at(12);
  const auto loss = [](std::string address, Date open, Date close, Network network = Network::base()) {
    return trip(std::move(address), open, close, -5, network);
  };
  struct Case {
    const char* what;
    RoundTrip own;
    RoundTrip twin;
    RoundTrip older;
    // For the day's result and the token's losses today, an empty entry means that the fact is not
    // checked. For the other facts it means that no value is expected.
    std::optional<double> sinceLoss, streak, dayPnL, tokenLossesToday, tokenSinceLoss;
  };
  // Opens and closes at noon, so a probe at its opening already meets its own close.
  const RoundTrip own = loss("t", noon, noon);
  const RoundTrip older = trip("o", at(8), at(9), -20);
  // With the same id only the older loss is left: 12:00 - 9:00 = 10,800 seconds, a streak of 1 and
  // -20. With a different id the twin's close counts as well: 0 seconds ago, a streak of 2 and -20
  // - 5 = -25. The losses of the token count the twin only if it has the same asset.
  const Case cases[] = {
      {"the same trip again", own, own, older, 10'800, 1, -20, 0, std::nullopt},
      {"the address on another network", own, loss("t", noon, noon, Network::solana()), older, 0, 2, -25, 0, std::nullopt},
      {"another address", own, loss("t2", noon, noon), older, 0, 2, -25, 0, std::nullopt},
      {"opened a hair before", own, loss("t", std::nextafter(noon, 0.0), noon), older, 0, 2, -25, 1, 0},
      {"opened at -0 beside +0", loss("t", 0.0, 0.0), loss("t", -0.0, 0.0), trip("o", -7'200, -3'600, -20), 0, 2,
       std::nullopt, std::nullopt, 0},
      {"the same trip at 0", loss("t", 0.0, 0.0), loss("t", 0.0, 0.0), trip("o", -7'200, -3'600, -20), 3'600, 1,
       std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const FactBook book = bookOf({c.older, c.own, c.twin});
    // The book's own copy of the trade, as the rule checks probe it.
    const RoundTrip* probed = nullptr;
    // Takes the first match, since the book can hold two equal copies. The sign bits are compared
    // because 0.0 == -0.0 is true and would let the twin pass for the trade itself.
    for (const RoundTrip& t : book.trades())
      if (t.asset == c.own.asset && t.openedAt == c.own.openedAt && !std::signbit(t.openedAt) == !std::signbit(c.own.openedAt))
        probed = probed ? probed : &t;
    ASSERT_NE(probed, nullptr) << c.what;
    const Probe probe = Probe::forTrip(*probed);
    EXPECT_EQ(book.value(plain(C::sinceLoss), probe), c.sinceLoss) << c.what;
    EXPECT_EQ(book.value(plain(C::streakLosses), probe), c.streak) << c.what;
    // The rows around time 0 leave this out, as their trades do not lie in the test day.
    if (c.dayPnL) {
      EXPECT_EQ(book.value(plain(C::dayPnL), probe), c.dayPnL) << c.what;
    }
    if (c.tokenLossesToday) {
      EXPECT_EQ(book.value(plain(C::tokenLossesToday), probe), c.tokenLossesToday) << c.what;
    }
    EXPECT_EQ(book.value(plain(C::tokenSinceLoss), probe), c.tokenSinceLoss) << c.what;
  }
}

// Moving one probe from trade to trade must give the same answers as a new probe for each.
// Anything left over from the previous trade or from the token would show as a difference.
TEST(FactValues, AProbeMovedAlongTheTradesReadsAsEachTradesOwn) {
  RoundTrip young = trip("y", at(9), at(10), 20);
  young.tokenAgeAtEntry = 600;
  RoundTrip other = trip("z", at(9, 30), at(10), -5, Network::solana());
  // The trades share an address, an opening time or a closing time in several ways, and one opens
  // and closes in the same instant, so an id only partly carried over can change an answer.
  const FactBook book = bookOf({trip("a", at(8), at(9), -20), young, trip("a", at(9), at(9), -5), other});
  TokenFacts examined = tokenOn("x");
  // Gives the token an age of eleven hours at noon, which would turn up as the token age of a
  // trade if moveTo kept the token.
  examined.firstTraded = at(1);
  Probe probe = Probe::forToken(at(12), examined);  // a probe that held a token's facts first
  for (const RoundTrip& t : book.trades()) {
    probe.moveTo(t);
    EXPECT_FALSE(probe.token);
    for (C kind : {C::tokenAge, C::sinceLoss, C::streakLosses, C::dayPnL, C::tokenLossesToday, C::tokenSinceLoss,
                   C::tradeSize, C::openCount})
      EXPECT_EQ(book.value(plain(kind), probe), book.value(plain(kind), Probe::forTrip(t))) << t.asset.address;
  }
}

TEST(FactValues, TheDaysRunningResultAndBuys) {
  RoundTrip first = trip("a", at(8), at(9), -50);
  RoundTrip second = trip("b", at(10), at(10), 80);  // bought and sold in one instant
  RoundTrip third = trip("c", at(11), std::nullopt);
  const FactBook book = bookOf({first, second, third});
  // The running result of the day starts at 0, which therefore counts for the low and the high:
  // after -50 alone the high is 0. After +80 the result is 30, with a low of -50 and a high of 30.
  // Closes at the moment itself count, buys at the moment do not, so at 10:00 the second trip has
  // added its result but not its buy.
  const struct {
    Probe probe;
    double pnl, low, high, trades;
  } cases[] = {
      {Probe::forTrip(second), -50, -50, 0, 1},  // its own close is left out
      {Probe::forToken(at(10), std::nullopt), 30, -50, 30, 1},
      {Probe::forToken(at(11), std::nullopt), 30, -50, 30, 2},
      {Probe::forToken(at(7), std::nullopt), 0, 0, 0, 0},
      {Probe::forToken(kDay + 86'400 + 60, std::nullopt), 0, 0, 0, 0},  // a day without closes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(book.value(plain(C::dayPnL), c.probe), c.pnl);
    EXPECT_EQ(book.value(plain(C::dayLow), c.probe), c.low);
    EXPECT_EQ(book.value(plain(C::dayHigh), c.probe), c.high);
    EXPECT_EQ(book.value(plain(C::dayTrades), c.probe), c.trades);
    // A flag: 1 as long as no buy of the day lies before the moment.
    EXPECT_EQ(book.value(plain(C::dayFirstTrade), c.probe), c.trades == 0 ? 1 : 0);
  }
}

TEST(FactValues, PositionsOpenAndLossesOfTheToken) {
  const FactBook book = bookOf({trip("a", at(10), at(12)), trip("b", at(11), std::nullopt), trip("c", at(12), at(12))});
  const auto open = [&](Date moment) { return book.value(plain(C::openCount), Probe::forToken(moment, std::nullopt)); };
  // A position is open if it was bought before the moment and has not closed by then. At 12:00 the
  // first has just closed and the third is only being bought, which leaves one.
  EXPECT_EQ(open(at(11, 59)), 2);
  EXPECT_EQ(open(at(12)), 1);
  EXPECT_EQ(open(at(10)), 0);

  RoundTrip yesterday = trip("t", kDay - 3'600, at(1), -10);  // opened the day before, closed today
  RoundTrip early = trip("t", at(2), at(3), -10);
  RoundTrip later = trip("t", at(4), at(6), -10);
  RoundTrip held = trip("h", at(2), at(5));
  const FactBook tokens = bookOf({yesterday, early, later, held});
  // The probe knows which token it is about but has no facts of it. That is enough for the facts
  // that come from the history of the trades.
  const auto probeOf = [](std::string address, Date moment) {
    Probe probe = Probe::forToken(moment, std::nullopt);
    probe.asset = AssetID{Network::base(), std::move(address)};
    return probe;
  };
  // Two losses of the token have closed by 5:00, at 1:00 and 3:00, but the one opened the day
  // before does not count. At 6:00 the next loss counts at the very instant of its close.
  EXPECT_EQ(tokens.value(plain(C::tokenLossesToday), probeOf("t", at(5))), 1);
  EXPECT_EQ(tokens.value(plain(C::tokenLossesToday), probeOf("t", at(6))), 2);
  EXPECT_EQ(tokens.value(plain(C::tokenLossesToday), probeOf("x", at(6))), 0);
  // Without an asset there is no token to ask about, so the value is missing. A known token that
  // was never traded has 0 instead.
  EXPECT_EQ(tokens.value(plain(C::tokenLossesToday), Probe::forToken(at(6), std::nullopt)), std::nullopt);
  EXPECT_EQ(tokens.value(plain(C::tokenHeld), probeOf("h", at(5))), 0);  // closed at the very moment
  EXPECT_EQ(tokens.value(plain(C::tokenHeld), probeOf("h", at(5) - 1)), 1);
  EXPECT_EQ(tokens.value(plain(C::tokenHeld), probeOf("x", at(5))), 0);
  EXPECT_EQ(tokens.value(plain(C::tokenHeld), Probe::forToken(at(5), std::nullopt)), std::nullopt);
}

TEST(FactValues, AfterAndLifeFacts) {
  RoundTrip closed = trip("a", at(10), at(12));
  closed.feeUSD = 1.5;
  Fill tolled = closed.fills[0];
  // The tolls of both fills are added up: 2 + 1 on the buy and 3 on the sell make 6. The missing
  // sandwich part adds nothing and does not void the sum.
  tolled.toll = tollOf(2, 1);
  Fill other = closed.fills[1];
  other.toll = tollOf(3, std::nullopt);
  closed.fills = {tolled, other};
  RoundTrip open = trip("b", at(11), std::nullopt);
  DayLog slept;
  slept.sleep = 6.5;
  // The logs are keyed by calendar day, so the log answers for 23:00 of that day, while hour 24 is
  // already the next day and finds none.
  const FactBook book = bookOf({closed, open}, {{}, {{"2024-05-01", slept}}});

  EXPECT_EQ(book.value(plain(C::tradeToll), Probe::forTrip(closed)), 6);
  EXPECT_EQ(book.value(plain(C::tradeFees), Probe::forTrip(closed)), 1.5);
  EXPECT_EQ(book.value(plain(C::tradeHold), Probe::forTrip(closed)), 7'200);
  // The size is known from the buy on, but the time held needs a close.
  EXPECT_EQ(book.value(plain(C::tradeSize), Probe::forTrip(open)), 100);
  EXPECT_EQ(book.value(plain(C::tradeHold), Probe::forTrip(open)), std::nullopt);
  EXPECT_EQ(book.value(plain(C::tradeToll), Probe::forTrip(open)), std::nullopt);
  EXPECT_EQ(book.value(plain(C::tradeSize), Probe::forToken(at(11), std::nullopt)), std::nullopt);

  EXPECT_EQ(book.value(plain(C::daySleep), Probe::forToken(at(23), std::nullopt)), 6.5);
  // The day has a log, but no mood was entered in it, so the mood is missing while the sleep has a
  // value.
  EXPECT_EQ(book.value(plain(C::dayMood), Probe::forToken(at(23), std::nullopt)), std::nullopt);
  EXPECT_EQ(book.value(plain(C::daySleep), Probe::forToken(at(24), std::nullopt)), std::nullopt);
}

// A value that is not a number is no value: a rule must not read it as false.
TEST(FactValues, ValuesThatAreNotNumbersAreMissing) {
  RoundTrip odd = trip("a", at(10), at(12));
  odd.tokenAgeAtEntry = std::numeric_limits<double>::quiet_NaN();
  const FactBook book = bookOf({odd});
  EXPECT_EQ(book.value(plain(C::tokenAge), Probe::forTrip(odd)), std::nullopt);
  // Here the moment itself is not a number. A count would come out as 0 if nothing compared as
  // earlier, which would pass for a day without trades, so the value has to be missing.
  EXPECT_EQ(book.value(plain(C::dayTrades), Probe::forToken(std::numeric_limits<double>::quiet_NaN(), std::nullopt)),
            std::nullopt);
}

TEST(FactValues, ColumnsAndTheBookAsOfAMoment) {
  RoundTrip a = trip("a", at(9), at(10));
  a.marketCapAtEntry = 1'000;
  RoundTrip b = trip("b", at(11), at(13));
  RoundTrip c = trip("c", at(12, 30), at(14));
  // The trips go in out of order and come out by opening time: the market cap of `a` is first in
  // the column below.
  const FactBook book = bookOf({b, a, c});
  const auto column = book.column(plain(C::tokenCap));
  // Trades without a value keep an empty place, so that positions in the column still match the
  // trades.
  EXPECT_EQ(*column, (std::vector<std::optional<double>>{1'000, std::nullopt, std::nullopt}));
  EXPECT_EQ(book.column(plain(C::tokenCap)), column) << "kept once computed";

  // Shows the history as it stood at noon: `c`, bought at 12:30, is not there yet, and `b`, closed
  // at 13:00, becomes an open position again.
  const auto asOfNoon = FactBook::forMoment(std::vector<RoundTrip>{a, b, c}, at(12), Calendar::utc(), ManualStop{at(11, 30), at(20)});
  EXPECT_EQ(testing::addresses(asOfNoon->all()), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(asOfNoon->all()[1].closedAt) << "closed only after the moment: open then";
  EXPECT_EQ(asOfNoon->value(plain(C::openCount), Probe::forToken(at(12), std::nullopt)), 1);
  // Measured from the start of the stop at 11:30, so 1,800 seconds. Its other time, 20:00, lies
  // after the moment and plays no part.
  EXPECT_EQ(asOfNoon->value(plain(C::sinceStop), Probe::forToken(at(12), std::nullopt)), 1'800);
  // Each call gets its own vector of trips, so the two results have to match by what the trips
  // contain and not by where they are stored.
  EXPECT_EQ(FactBook::forMoment(std::vector<RoundTrip>{a, b, c}, at(12), Calendar::utc(), std::nullopt), FactBook::forMoment(std::vector<RoundTrip>{a, b, c}, at(12), Calendar::utc(), std::nullopt));
}

}  // namespace
}  // namespace qx
