// The pre-trade lines the rule language gives by itself: the off-day frame, the token, size,
// record, exit and plan kinds, and the verdict of a written rule.

#include "Rules/PreTradeLines.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FactBookTrips.h"
#include "Records/FactReadings.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace pre_trade_lines_tests {

using testing::at;
using testing::kDay;
using State = PreTradeCheck::State;
using Case = PreTradeCheck::State::Case;
using Line = PreTradeCheck::Line;

// The name shown in the texts, passed beside the facts. It plays no part in matching trips to the
// token, which goes by the address in `token()`. The expected texts below spell it out, so a
// change here must be made there too.
const std::string kToken = "PEPE";

/// Texts are checked in English, times in UTC.
class PreTradeLines : public ::testing::Test {
 protected:
  // A member, so the scope lasts through the whole test body, where the lines are made and
  // compared.
  test::LocaleScope english_;
  // For the tests that call `PreTrade::factLine` or `preTradeLine` directly. `lineOf` stands
  // outside the fixture and makes its own UTC calendar.
  const Calendar utc_ = Calendar::utc();
};

// The id, name and time are fixed, so two calls with equal specs give rules that compare equal.
// `expectLines` relies on this when it builds the rule a second time to check the one the line
// kept.
AdoptedRule adopted(RuleSpec spec) { return AdoptedRule::make("r1", std::move(spec), std::nullopt, "Rule", {}, 0); }

// Reads a rule from its text. The header is added here, so callers start at "when".
RuleProgram written(const std::string& text) {
  RuleProgram read = RuleProgram::read("rule Mine " + text);
  // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a value. A
  // rule that fails to read is still returned, and the message carries the text and the problem
  // found.
  EXPECT_FALSE(read.isInert()) << text << ": " << read.problem().value_or("");
  return read;
}

// Starts with the facts the tables vary left unset, so a row that sets nothing checks the unknown
// case. The address is the one that trips on "0xpepe" share, which is how the tests on losses and
// held positions tie trips to this token.
TokenFacts token() { return testing::tokenOn("0xpepe"); }

/// The line a rule gives at noon for the token, with the trips.
Line lineOf(const AdoptedRule& rule, const TokenFacts& facts, const std::vector<RoundTrip>& trips = {},
            Date now = at(12)) {
  // The result is optional because kinds judged by their standing give no line. Tests that expect
  // no line must call `factLine` themselves, since a missing line fails here.
  const auto line = PreTrade::factLine(rule, now, Calendar::utc(), trips, std::nullopt, facts, kToken);
  EXPECT_TRUE(line.has_value());
  // An empty line stands in for a missing one, so the caller's comparisons still run and no empty
  // optional is read.
  return line.value_or(Line{});
}

/// Closed trips of other tokens, opened an hour apart from the day before, each invested the
/// given amount.
std::vector<RoundTrip> investedTrips(const std::vector<double>& amounts) {
  std::vector<RoundTrip> trips;
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    // Index order is time order, so the last amounts given belong to the newest trips. The first
    // trip opens 86,400 seconds before `kDay`, the second 3,600 seconds after that, and each
    // closes ten minutes after it opens.
    const Date open = kDay - 86'400 + static_cast<double>(i) * 3'600;
    // The index makes each address different, and none is the address of `token()`, so these trips
    // feed the usual size without counting as a record on the token itself.
    RoundTrip t = testing::trip("0xold" + std::to_string(i), open, open + 600, 5);
    t.invested = amounts[i];
    trips.push_back(t);
  }
  return trips;
}

/// A kind's line for facts set one way, as a row of a table: the line keeps the rule, and
/// only the token-age and market-cap kinds give a measure.
struct FactsRow {
  const char* name;
  RuleSpec spec;
  // Applied to fresh facts just before the line is made. Some rows capture locals of their test by
  // reference, so the rows must be used before that test returns.
  std::function<void(TokenFacts&)> set;
  Case state;
  std::string text;
  // Empty by default, and still compared: a row that leaves it out asserts that the line gives no
  // measure.
  std::optional<PreTradeMeasure> measure{};
};

// Takes the array by reference so that its length is deduced and the range loop works. Passed as a
// pointer, the rows would lose their length.
template <std::size_t N>
void expectLines(const FactsRow (&rows)[N]) {
  for (const FactsRow& row : rows) {
    // Made anew for each row, so a fact set by one row can't reach the next.
    TokenFacts facts = token();
    row.set(facts);
    // Judged at noon with no trips, the defaults of `lineOf`. Rows that set a time must measure it
    // from the same noon.
    const Line line = lineOf(adopted(row.spec), facts);
    EXPECT_EQ(line.state, State::of(row.state)) << row.name;
    EXPECT_EQ(line.text, row.text) << row.name;
    EXPECT_EQ(line.measure, row.measure) << row.name;
    EXPECT_EQ(line.rule, adopted(row.spec)) << row.name;
  }
}

// --- Usual size ------------------------------------------------------------------------------------

TEST_F(PreTradeLines, UsualSizeIsTheUpperMedianOfTheNewestFiftyCountedTrips) {
  struct Row {
    const char* name;
    std::vector<double> amounts;
    std::optional<double> usual;
  };
  // The ten oldest, beyond the newest fifty: counted, they would pull the median down to 10.
  std::vector<double> sixty(10, 1.0);
  // In time order the amounts are ten of 1, twenty-five of 10 and twenty-five of 20. The newest
  // fifty are then half 10 and half 20, the two middles are 10 and 20, and the upper one gives 20.
  for (int i = 0; i < 50; ++i) sixty.push_back(i < 25 ? 10 : 20);
  const Row rows[] = {
      {"four trips are too few", {10, 20, 30, 40}, std::nullopt},
      {"five: the middle", {50, 10, 40, 20, 30}, 30},
      {"six: the upper of the two middles", {10, 20, 30, 40, 50, 60}, 40},
      {"only the newest fifty count", sixty, 20},
  };
  // An empty result is compared as well, so the row of four trips checks that no size is given
  // rather than a size of 0.
  for (const Row& row : rows) EXPECT_EQ(PreTrade::usualSize(investedTrips(row.amounts)), row.usual) << row.name;

  // An open trip does not count toward the five.
  auto four = investedTrips({10, 20, 30, 40});
  // The list now has five trips but still four closed ones. If the open trip counted, there would
  // be enough for a median.
  four.push_back(testing::trip("0xopen", kDay, std::nullopt));
  EXPECT_EQ(PreTrade::usualSize(four), std::nullopt);
}

// --- Token-entry kinds ------------------------------------------------------------------------------

TEST_F(PreTradeLines, TokenEntryKindsJudgeTheTokensFacts) {
  // Must equal the default time of `lineOf`: the ages in the rows are the gap between this and
  // `firstTraded`.
  const Date now = at(12);
  // The edges differ by kind. A minimum age or cap is met at exactly its value, while a
  // transaction count or weekly rise is refused once it reaches its limit. A count marked as "at
  // least" is judged when it already settles the matter: 60+ is past 50, but 40+ could end on
  // either side, so it stays unknown. A token first traded 600 seconds after now has age 0, not
  // −600.
  const FactsRow rows[] = {
      {"age unknown", RuleSpec::TokenAge{3'600}, [](TokenFacts&) {}, Case::unknown,
       "Can't find the start date for PEPE.", std::nullopt},
      {"age under the minimum", RuleSpec::TokenAge{3'600}, [&](TokenFacts& f) { f.firstTraded = now - 1'800; },
       Case::no, "PEPE is 30 minutes old. Your minimum is 1 hour.", PreTradeMeasure{1'800, 3'600}},
      {"age exactly the minimum", RuleSpec::TokenAge{3'600}, [&](TokenFacts& f) { f.firstTraded = now - 3'600; },
       Case::ok, "PEPE is 1 hour old.", PreTradeMeasure{3'600, 3'600}},
      {"first traded after now is age 0", RuleSpec::TokenAge{0}, [&](TokenFacts& f) { f.firstTraded = now + 600; },
       Case::ok, "PEPE is 0 seconds old.", PreTradeMeasure{0, 0}},
      {"cap unknown", RuleSpec::CapLimit{100'000}, [](TokenFacts&) {}, Case::unknown,
       "Can't find the market cap for PEPE.", std::nullopt},
      {"cap under the minimum", RuleSpec::CapLimit{100'000}, [](TokenFacts& f) { f.marketCap = 99'000; }, Case::no,
       "PEPE has a market cap of $99K. Your minimum is $100K.", PreTradeMeasure{99'000, 100'000}},
      {"cap exactly the minimum", RuleSpec::CapLimit{100'000}, [](TokenFacts& f) { f.marketCap = 100'000; }, Case::ok,
       "PEPE has a market cap of $100K.", PreTradeMeasure{100'000, 100'000}},
      {"no place in line", RuleSpec::LineLimit{50}, [](TokenFacts& f) { f.line = LineInfo{}; }, Case::unknown,
       "Can't find the transaction count for PEPE.", std::nullopt},
      {"at least 40 of 50", RuleSpec::LineLimit{50}, [](TokenFacts& f) { f.line = LineInfo{40, true}; },
       Case::unknown, "PEPE has 40+ transactions. Vornacle can't get the exact total.", std::nullopt},
      {"at least 60 of 50", RuleSpec::LineLimit{50}, [](TokenFacts& f) { f.line = LineInfo{60, true}; }, Case::no,
       "PEPE has 60+ transactions. Your limit is 50.", std::nullopt},
      {"exactly 49 of 50", RuleSpec::LineLimit{50}, [](TokenFacts& f) { f.line = LineInfo{49, false}; }, Case::ok,
       "PEPE has 49 transactions.", std::nullopt},
      {"exactly 1 of 50", RuleSpec::LineLimit{50}, [](TokenFacts& f) { f.line = LineInfo{1, false}; }, Case::ok,
       "PEPE has 1 transaction.", std::nullopt},
      {"exactly 50 of 50", RuleSpec::LineLimit{50}, [](TokenFacts& f) { f.line = LineInfo{50, false}; }, Case::no,
       "PEPE has 50 transactions. Your limit is 50.", std::nullopt},
      {"no price", RuleSpec::EntryFilter{0.5}, [](TokenFacts& f) { f.weekAgo = 1; }, Case::unknown,
       "Can't find the current price of PEPE.", std::nullopt},
      {"week-ago price 0", RuleSpec::EntryFilter{0.5},
       [](TokenFacts& f) {
         f.price = 1;
         // A rise can't be worked out from a starting price of 0, so it is treated like a price
         // that wasn't found, even though a current price is known.
         f.weekAgo = 0;
       },
       Case::unknown, "Can't find PEPE's price from 7 days ago.", std::nullopt},
      {"run-up exactly at the limit", RuleSpec::EntryFilter{0.5},
       [](TokenFacts& f) {
         // 1.5 / 1 − 1 is 0.5, equal to the limit, and both prices are exact in binary, so
         // rounding can't move the result off the edge.
         f.price = 1.5;
         f.weekAgo = 1;
       },
       Case::no, "PEPE is up 50% this week. Your limit is 50%.", std::nullopt},
      {"down 12%, unsigned", RuleSpec::EntryFilter{0.5},
       [](TokenFacts& f) {
         // 0.88 / 1 − 1 is −0.12. The word "down" carries the sign, so the text shows 12% and not
         // −12%. A fall can't reach a limit on the rise.
         f.price = 0.88;
         f.weekAgo = 1;
       },
       Case::ok, "PEPE is down 12% this week. Your limit is 50%.", std::nullopt},
  };
  expectLines(rows);
}

TEST_F(PreTradeLines, OtherTokenAndSizeKindsStateTheRuleWithoutTheirFact) {
  const Origin site(Origin::Kind::site, "dex.example");
  const Origin app(Origin::Kind::app, "org.wallet", "Wallet");
  // Holds the origin's key for matching and a name for the texts. The row with no known origin
  // still says "Dex Example", which can then come from nowhere but the rule.
  const RuleSpec muted = RuleSpec::SourceMute{site.key(), "Dex Example"};
  // Without their fact these kinds restate the rule as a plan, or as a limit for the size cap,
  // where the kinds in the table above answer unknown. Tries and links are refused on reaching the
  // limit: two failed buys make this one buy #3. The size cap allows 1% over, so with $500 a buy
  // of 505 passes and 505.01 doesn't, though the text rounds it to $505.
  const FactsRow rows[] = {
      {"tries unknown", RuleSpec::TryLimit{2}, [](TokenFacts&) {}, Case::plan,
       "If 2 buys of a token fail to go through, stop. Don't retry."},
      {"tries unknown, limit 1", RuleSpec::TryLimit{1}, [](TokenFacts&) {}, Case::plan,
       "If 1 buy of a token fails to go through, stop. Don't retry."},
      {"one try of two", RuleSpec::TryLimit{2}, [](TokenFacts& f) { f.tries = 1; }, Case::ok,
       "1 buy of PEPE didn't go through before this one. Your limit is 2."},
      {"two tries of two: buy #3", RuleSpec::TryLimit{2}, [](TokenFacts& f) { f.tries = 2; }, Case::no,
       "This is buy #3 of PEPE in a short window. Your limit is 2 incomplete buys."},
      {"links unknown", RuleSpec::KnownSeller{3}, [](TokenFacts&) {}, Case::plan,
       "Don't buy a token whose creator or creator's funder was near 3 or more of your losing tokens."},
      {"links under the limit", RuleSpec::KnownSeller{3}, [](TokenFacts& f) { f.links = 2; }, Case::ok,
       "The creator of PEPE was linked to 2 of your losing tokens."},
      {"links at the limit", RuleSpec::KnownSeller{3}, [](TokenFacts& f) { f.links = 3; }, Case::no,
       "The creator of PEPE, or the wallet that funded them, was linked to 3 of your losing tokens. Your limit is 3."},
      {"origin unknown", muted, [](TokenFacts&) {}, Case::plan, "Don't buy tokens from Dex Example."},
      {"the muted origin", muted, [&](TokenFacts& f) { f.origin = site; }, Case::no,
       "You found PEPE on Dex Example. You don't buy tokens from there."},
      {"another origin", muted, [&](TokenFacts& f) { f.origin = app; }, Case::ok, "You found PEPE on Wallet."},
      {"no size", RuleSpec::SizeCap{1'000, 500}, [](TokenFacts&) {}, Case::limit, "Keep it at $500 or less."},
      {"505 is within 1% of 500", RuleSpec::SizeCap{1'000, 500}, [](TokenFacts& f) { f.size = 505; }, Case::limit,
       "Keep it at $500 or less."},
      {"505.01 is beyond", RuleSpec::SizeCap{1'000, 500}, [](TokenFacts& f) { f.size = 505.01; }, Case::no,
       "This buy is $505. Your limit is $500."},
      {"no drift reading", RuleSpec::DriftCap{2, 0.5}, [](TokenFacts&) {}, Case::plan,
       "When your drift is over 2.0, buy at most 50% of your usual size."},
  };
  // The rows give no measure, so this also checks that these kinds leave it empty.
  expectLines(rows);
}

TEST_F(PreTradeLines, DriftCapReadsOnlyAFreshDriftAndLimitsToAShareOfTheUsualSize) {
  struct Row {
    const char* name;
    double drift;
    Date readAt;
    // The amounts of earlier trips, from which the usual size is worked out, not the usual size
    // itself.
    std::vector<double> usual;
    std::optional<double> size;
    Case state;
    std::string text;
  };
  const Date now = at(12);
  const std::vector<double> five{100, 200, 300, 400, 500};  // usual size 300, limit 150
  // A drift of exactly 2.0 is not over the level, so even a buy of $1,000 is fine. A reading 300
  // seconds old still counts, while one of 301 is dropped and the line reads as if there were
  // none. With a usual size of 300 the limit is 150, and the 1% allowance takes it to 151.5: that
  // size passes and 151.51 is refused. One earlier trip is too few for a usual size, so that line
  // gives the share without dollars.
  const Row rows[] = {
      {"drift at the level", 2.0, now - 60, five, 1'000, Case::ok, "Your drift is 2.0."},
      {"a reading older than 300 s", 3.0, now - 301, five, 1'000, Case::plan,
       "When your drift is over 2.0, buy at most 50% of your usual size."},
      {"no usual size", 2.5, now - 300, {100}, 1'000, Case::limit,
       "Your drift is 2.5. Buy at most 50% of your usual size."},
      {"over the limit", 2.5, now, five, 151.51, Case::no, "This buy is $152. Your drift is 2.5, so your limit is $150."},
      {"within 1% of the limit", 2.5, now, five, 151.5, Case::limit, "Your drift is 2.5. Keep it at $150 or less."},
      {"no size", 2.5, now, five, std::nullopt, Case::limit, "Your drift is 2.5. Keep it at $150 or less."},
  };
  for (const Row& row : rows) {
    FactReadings readings = FactReadings::at(row.readAt, {{Fact::plain(Fact::Case::stateDrift), row.drift}});
    // Needs a name: an unnamed scope would end with this statement, before the line is made.
    // Declared after the readings, it is also destroyed before them, at the end of each turn of
    // the loop, so one row's drift doesn't carry into the next.
    const FactReadingsScope bound(readings);
    TokenFacts facts = token();
    facts.size = row.size;
    const Line line = lineOf(adopted(RuleSpec::DriftCap{2, 0.5}), facts, investedTrips(row.usual), now);
    EXPECT_EQ(line.state, State::of(row.state)) << row.name;
    EXPECT_EQ(line.text, row.text) << row.name;
  }
}

TEST_F(PreTradeLines, ChainLimitSaysNoOnlyForALosingChainAtTheLimit) {
  struct Row {
    const char* name;
    std::vector<RoundTrip> trips;
    // The limit of the rule, not the length of the chain, which comes from the trips.
    std::int64_t hops;
    Case state;
    std::string text;
  };
  using testing::trip;
  // The buy is at noon, so a sale at 11:00 is too old to fund it and one at 11:50 is not. In the
  // last row 0xa is sold at 11:40, just as 0xb is bought, which joins them: two hops and 30 − 20 =
  // $10. That is past the limit of 1 but not a loss, so it is allowed. The refusal writes the loss
  // as "down $10.00", the other lines with a minus sign.
  const Row rows[] = {
      {"no sale in the last 30 minutes", {trip("0xa", at(10), at(11), -10)}, 1, Case::ok,
       "This buy uses fresh capital, not proceeds from a sale in the last 30 minutes."},
      {"a losing hop at the limit", {trip("0xa", at(11), at(11, 50), -10)}, 1, Case::no,
       "Prior trades with this same capital: 1, down $10.00. Your limit is 1."},
      {"a losing hop under the limit", {trip("0xa", at(11), at(11, 50), -10)}, 2, Case::ok,
       "Prior trades with this same capital: 1, −$10.00."},
      {"a chain at exactly zero is never no", {trip("0xa", at(11), at(11, 50), 0)}, 1, Case::ok,
       "Prior trades with this same capital: 1, $0.00."},
      {"a winning chain is never no", {trip("0xa", at(10), at(11, 40), 30), trip("0xb", at(11, 40), at(11, 50), -20)},
       1, Case::ok, "Prior trades with this same capital: 2, $10.00."},
  };
  for (const Row& row : rows) {
    // The token has no trips of its own here. The chain is found from the time of the buy and the
    // earlier sales, whichever tokens they were of.
    const Line line = lineOf(adopted(RuleSpec::ChainLimit{row.hops}), token(), row.trips);
    EXPECT_EQ(line.state, State::of(row.state)) << row.name;
    EXPECT_EQ(line.text, row.text) << row.name;
  }
}

// --- The off-day frame and the kinds left to the standings -------------------------------------

TEST_F(PreTradeLines, AnOffDayOfATestOverridesEveryKindAndOtherDaysAreJudged) {
  AdoptedRule young = adopted(RuleSpec::TokenAge{3'600});
  // The schedule starts at `kDay` with an off day and then an on day. Noon of `kDay` falls on the
  // first, a day later on the second, and three days later lies past its end, where the rule is
  // judged as usual.
  young.experiment = Experiment{kDay, {false, true}, 7};
  // A kind that gives no line of its own on a judged day. On the off day it must still give the
  // off-day line, which shows that the frame is checked before the kind.
  AdoptedRule cooldown = adopted(RuleSpec::Cooldown{1'800});
  cooldown.experiment = young.experiment;
  // The token is a minute old on every day below: it breaks the age rule wherever it is judged.
  TokenFacts facts = token();
  const Date offDay = at(12), onDay = at(12) + 86'400, pastSchedule = at(12) + 3 * 86'400;
  facts.firstTraded = offDay - 60;
  EXPECT_EQ(lineOf(young, facts, {}, offDay).text, "Today is an off day of your test.");
  EXPECT_EQ(lineOf(young, facts, {}, offDay).state, State::of(Case::ok));
  // The token's age is known, so the rule would give a measure if it were judged. The off day
  // leaves that out too.
  EXPECT_EQ(lineOf(young, facts, {}, offDay).measure, std::nullopt);
  EXPECT_EQ(lineOf(cooldown, facts, {}, offDay).text, "Today is an off day of your test.");
  for (const Date day : {onDay, pastSchedule}) {
    // Moved along with the day, so the token is again 60 seconds old. Left at its first value it
    // would be a day old and pass the one-hour minimum.
    facts.firstTraded = day - 60;
    EXPECT_EQ(lineOf(young, facts, {}, day).state, State::of(Case::no));
    // Called directly because no line is the expected result, which `lineOf` would report as a
    // failure.
    EXPECT_EQ(PreTrade::factLine(cooldown, day, utc_, {}, std::nullopt, facts, kToken), std::nullopt);
  }
}

TEST_F(PreTradeLines, KindsJudgedByTheirStanding) {
  // A written rule belongs here when its trigger is a deposit. The same kinds must give no line
  // from `factLine`, so the loop checks both answers together: if they came apart, a rule could be
  // shown twice or not at all.
  const RuleSpec standing[] = {RuleSpec::Cooldown{1},      RuleSpec::DailyStop{1},     RuleSpec::TradingHours{1},
                               RuleSpec::Weekday{1},       RuleSpec::SessionTrades{1, 1}, RuleSpec::SessionLength{1, 1},
                               RuleSpec::ProfitLock{1},    RuleSpec::ReloadWait{1, 1}, RuleSpec::SizeAfterLoss{1, 1, 1},
                               written("when deposit and since.stop < 3d then block")};
  for (const RuleSpec& spec : standing) {
    EXPECT_TRUE(PreTrade::judgedByStanding(spec)) << spec.key();
    EXPECT_EQ(PreTrade::factLine(adopted(spec), at(12), utc_, {}, std::nullopt, token(), kToken), std::nullopt)
        << spec.key();
  }
  // The inert rule stays out of the standings although its text starts with "when deposit". What
  // puts a written rule there is a program that could be read, not the words of its source.
  const RuleSpec own[] = {RuleSpec::TokenAge{1}, RuleSpec::OpenLimit{1}, RuleSpec::BuyAgain{},
                          written("when buy then skip"),
                          RuleProgram::inert("Mine", "rule Mine\n  when deposit\n  then", "The action is missing.")};
  for (const RuleSpec& spec : own) EXPECT_FALSE(PreTrade::judgedByStanding(spec)) << spec.key();
}

// --- The trader's record on the token ----------------------------------------------------------

TEST_F(PreTradeLines, LossesOnTheTokenTodayCountTripsOpenedTodayThatLostOrBrokeEven) {
  using testing::trip;
  // Judged at noon, this leaves two losses: the breakeven trip and the one closed at 11:58. The
  // trip sold at 13:00 isn't closed yet at that time, and the first trip is left out by its
  // opening at 23:00 the day before, even though it was sold today.
  const std::vector<RoundTrip> trips = {
      trip("0xpepe", at(-1), at(1), -10),    // opened yesterday: not today's
      trip("0xpepe", at(9), at(9, 30), 0),   // breakeven counts
      trip("0xpepe", at(10), at(10, 30), 5), // a win does not
      trip("0xother", at(10), at(10, 30), -5),
      trip("0xpepe", at(11), at(11, 58), -10),  // closed two minutes ago
      trip("0xpepe", at(11, 30), at(13), -10),  // closes after now
  };
  struct Row {
    std::int64_t limit;
    std::vector<RoundTrip> trips;
    Case state;
    std::string text;
  };
  // Two losses meet a limit of 2 and are refused, but stay under 3. The last two rows pick trips
  // by index, so the order of the list above matters to them: together with yesterday's trip, one
  // adds the breakeven and the other the win.
  const Row rows[] = {
      {2, trips, Case::no, "You had 2 losses on PEPE today. Your limit is 2."},
      {3, trips, Case::ok, "You had 2 losses on PEPE today. Your limit is 3."},
      {3, {trips[0], trips[1]}, Case::ok, "You had 1 loss on PEPE today. Your limit is 3."},
      {3, {trips[0], trips[2]}, Case::ok, "No losses on PEPE today."},
  };
  for (const Row& row : rows) {
    const Line line = lineOf(adopted(RuleSpec::TokenLimit{row.limit}), token(), row.trips);
    EXPECT_EQ(line.state, State::of(row.state)) << row.text;
    EXPECT_EQ(line.text, row.text);
  }

  // The day is the calendar's: a loss opened at 23:30 UTC opened after midnight in Berlin.
  const std::vector<RoundTrip> lateLoss{trip("0xpepe", at(-1, 30), at(0, 30), -5)};
  // A limit of 1 lets a single loss decide, so moving it across midnight changes the state as well
  // as the text.
  const AdoptedRule one = adopted(RuleSpec::TokenLimit{1});
  const auto berlin =
      PreTrade::factLine(one, at(12), Calendar("Europe/Berlin"), lateLoss, std::nullopt, token(), kToken);
  // ASSERT ends the test here if there is no line, before the lines below read through the
  // optional.
  ASSERT_TRUE(berlin.has_value());
  EXPECT_EQ(berlin->state, State::of(Case::no));
  EXPECT_EQ(berlin->text, "You had 1 loss on PEPE today. Your limit is 1.");
  // The same trip and time by the UTC calendar: it opened the day before, so nothing counts. The
  // calendar alone makes the difference.
  EXPECT_EQ(lineOf(one, token(), lateLoss).text, "No losses on PEPE today.");
}

TEST_F(PreTradeLines, TokenWaitRunsFromTheLatestLossStillInTheWindow) {
  using testing::trip;
  // 7,200 seconds, counted from the close of the losing trip and not from its opening.
  const RuleSpec twoHours = RuleSpec::TokenWait{7'200};
  const Line waiting =
      lineOf(adopted(twoHours), token(), {trip("0xpepe", at(9), at(11), -5), trip("0xpepe", at(8), at(10), -5)});
  // The loss closed at 11:00 runs to 13:00. The one closed at 10:00 ran out at 12:00, which is
  // now, so it adds nothing. Here the newer loss is listed first and in the next case last, and
  // the wait is the same.
  EXPECT_EQ(waiting.state, State::wait(at(13)));
  // The character before AM and PM is a narrow no-break space. An ordinary space looks the same on
  // screen but fails the comparison.
  EXPECT_EQ(waiting.text, "You lost on PEPE at 11:00\u202FAM. You can buy it again at 1:00\u202FPM.");
  // At 11:30 both losses are in their windows: the later one sets the wait.
  const Line both = lineOf(adopted(twoHours), token(),
                           {trip("0xpepe", at(8), at(10), -5), trip("0xpepe", at(9), at(11), -5)}, at(11, 30));
  // The windows end at 12:00 and 13:00, and the buy has to wait for both, so the later end is
  // kept.
  EXPECT_EQ(both.state, State::wait(at(13)));
  EXPECT_EQ(both.text, "You lost on PEPE at 11:00\u202FAM. You can buy it again at 1:00\u202FPM.");

  // A window that ends exactly now keeps nothing; a win and another token's loss never count.
  const Line clear = lineOf(adopted(twoHours), token(),
                            {trip("0xpepe", at(9), at(10), -5), trip("0xpepe", at(11), at(11, 30), 5),
                             trip("0xother", at(11), at(11, 30), -5)});
  EXPECT_EQ(clear.state, State::of(Case::ok));
  EXPECT_EQ(clear.text, "No loss on PEPE in the last 2 hours.");
}

TEST_F(PreTradeLines, OpenLimitCountsOpenPositionsButNotTransfersOrTheHeldToken) {
  using testing::trip;
  RoundTrip transferred = trip("0xgift", at(9), std::nullopt);
  transferred.basisFromTransfer = true;
  // Three open positions and a closed one, 0xc, which must not bring the count to four.
  const std::vector<RoundTrip> three = {trip("0xa", at(9), std::nullopt), trip("0xpepe", at(10), std::nullopt),
                                        trip("0xb", at(11), std::nullopt), trip("0xc", at(8), at(9), -5)};
  struct Row {
    const char* name;
    std::vector<RoundTrip> trips;
    std::string asset;
    Case state;
    std::string text;
  };
  // Buying a held token opens no new position, so it is allowed with the limit already reached. In
  // the last row 0xa and 0xb count. The transferred position doesn't, nor does 0xlater, which
  // opens at 13:00, an hour after the time judged.
  const Row rows[] = {
      {"a fourth token", three, "0xnew", Case::no, "You have 3 positions open. Your limit is 3."},
      {"one of the three held", three, "0xpepe", Case::ok,
       "You're already holding PEPE, which counts toward your limit."},
      {"a transfer does not count",
       {three[0], three[2], transferred, trip("0xlater", at(13), std::nullopt)},
       "0xnew",
       Case::ok,
       "You have 2 of 3 positions open."},
  };
  for (const Row& row : rows) {
    // The asset changes by row but the shown name doesn't, so the texts say PEPE for "0xnew" as
    // well.
    const Line line = lineOf(adopted(RuleSpec::OpenLimit{3}), testing::tokenOn(row.asset), row.trips);
    EXPECT_EQ(line.state, State::of(row.state)) << row.name;
    EXPECT_EQ(line.text, row.text) << row.name;
  }
}

TEST_F(PreTradeLines, AddingToALoserReadsTheHeldPositionsOpenReturn) {
  // Builds an open position of 10 tokens bought at 10 each. The mark is the current price, and no
  // mark means the return can't be worked out.
  const auto held = [](std::optional<double> mark) {
    RoundTrip t = testing::trip("0xpepe", at(9), std::nullopt);
    t.held = 10;
    t.lots.push_back({10, 10});  // $100 of cost left
    t.markPrice = mark;
    return t;
  };
  struct Row {
    const char* name;
    std::vector<RoundTrip> trips;
    Case state;
    std::string text;
  };
  // Against the entry of 10, a mark of 7.5 is −25%, which equals the drop and is refused. 8 gives
  // −20% and 11 gives +10%, both allowed. With no price or no position there is nothing to judge,
  // so the rule is stated as a plan.
  const Row rows[] = {
      {"down exactly the drop", {held(7.5)}, Case::no, "You hold PEPE at 25% below your average entry. Don't add more."},
      {"down less", {held(8)}, Case::ok, "You hold PEPE at −20% from your average entry."},
      {"up", {held(11)}, Case::ok, "You hold PEPE at +10% from your average entry."},
      {"no price", {held(std::nullopt)}, Case::plan, "If price drops 25% below your entry, don't add."},
      {"not held", {}, Case::plan, "If price drops 25% below your entry, don't add."},
  };
  for (const Row& row : rows) {
    const Line line = lineOf(adopted(RuleSpec::AddToLoser{0.25}), token(), row.trips);
    EXPECT_EQ(line.state, State::of(row.state)) << row.name;
    EXPECT_EQ(line.text, row.text) << row.name;
  }
}

// --- Exit and plan kinds ----------------------------------------------------------------------

TEST_F(PreTradeLines, ExitAndPlanKindsSayWhatTheRuleWillDo) {
  struct Row {
    RuleSpec spec;
    std::optional<double> price;
    std::string text;
  };
  // These lines judge nothing, so the state is a plan with or without a price. A price adds the
  // level in dollars: 0.002 × 0.9 = 0.0018 for the stop and 0.002 × 1.3 = 0.0026 for the target.
  // The trailing stop gives none even with a price, as its level depends on a high not yet
  // reached. The time stop counts from noon, hence 1:00 PM.
  const Row rows[] = {
      {RuleSpec::TimeStop{3'600}, std::nullopt, "Sell by 1:00\u202FPM, 1 hour after entry, profit or loss."},
      {RuleSpec::PriceStop{0.1}, 0.002, "Your stop: sell if it drops 10% (to $0.0018)."},
      {RuleSpec::PriceStop{0.1}, std::nullopt, "Your stop: sell if it drops 10%."},
      {RuleSpec::TakeProfit{0.3}, 0.002, "Your target: sell if it's up 30% (to $0.0026)."},
      {RuleSpec::TakeProfit{0.3}, std::nullopt, "Your target: sell if it's up 30%."},
      {RuleSpec::TrailingStop{0.2, 0.4}, 0.002, "Once it's up 40%, sell if it drops 20% from its high."},
      {RuleSpec::HoldRule{1'800}, std::nullopt, "Hold for at least 30 minutes."},
      {RuleSpec::ReviewOld{86'400}, std::nullopt, "Close it in 1 day or less. If you keep it, add a note."},
      {RuleSpec::RoomLeft{0.5}, std::nullopt, "Sell when wallets that bought near your entry have sold 50% of their tokens."},
      {RuleSpec::FeeCap{5}, std::nullopt, "Don't buy if round-trip fees exceed $5.00."},
      {RuleSpec::Allowance{250}, std::nullopt, "Your vault sends at most $250 per day."},
      {RuleSpec::BuyAgain{{RuleSpec::PriceStop{0.1}, RuleSpec::TakeProfit{0.3}}}, std::nullopt,
       "Sell it when your rules (" + RuleSpec(RuleSpec::PriceStop{0.1}).name() + ", " +
           RuleSpec(RuleSpec::TakeProfit{0.3}).name() + ") wouldn't let you buy it."},
  };
  for (const Row& row : rows) {
    TokenFacts facts = token();
    facts.price = row.price;
    const Line line = lineOf(adopted(row.spec), facts);
    EXPECT_EQ(line.state, State::of(Case::plan)) << row.text;
    EXPECT_EQ(line.text, row.text);
  }
}

TEST_F(PreTradeLines, WrittenExitRulesShowAsTheBuiltInExitUnlessTheyDontApply) {
  struct Row {
    const char* name;
    RuleSpec spec;
    std::optional<double> cap;
    Case state;
    std::string text;
  };
  // A program that couldn't be read keeps the reason, and the line must show it.
  const RuleProgram inert = RuleProgram::inert("Mine", "rule Mine\n  when buy\n  then sell at", "The move is missing.");
  // A written exit uses the words of the built-in kind: −15% of 0.002 gives a stop at 0.0017. Its
  // condition hides the exit only when known to be false, as with a cap of $5 million against $1
  // million. With no cap known the exit is still shown, since the rule may apply.
  const Row rows[] = {
      {"sell at -15%", written("when buy then sell at -15%"), std::nullopt, Case::plan,
       "Your stop: sell if it drops 15% (to $0.0017)."},
      {"sell at +30%", written("when buy then sell at +30%"), std::nullopt, Case::plan,
       "Your target: sell if it's up 30% (to $0.0026)."},
      {"sell after", written("when buy then sell after 1h"), std::nullopt, Case::plan,
       "Sell by 1:00\u202FPM, 1 hour after entry, profit or loss."},
      {"condition false", written("when buy and token.cap < $1m then sell at -15%"), 5e6, Case::ok,
       "Your rule doesn't apply to PEPE."},
      {"condition true", written("when buy and token.cap < $1m then sell at -15%"), 5e5, Case::plan,
       "Your stop: sell if it drops 15% (to $0.0017)."},
      {"condition reads a missing fact", written("when buy and token.cap < $1m then sell at -15%"), std::nullopt,
       Case::plan, "Your stop: sell if it drops 15% (to $0.0017)."},
      {"a problem", inert, 5e5, Case::unknown, "Vornacle can't run this rule. The move is missing."},
  };
  for (const Row& row : rows) {
    TokenFacts facts = token();
    facts.price = 0.002;
    facts.marketCap = row.cap;
    const AdoptedRule rule = adopted(row.spec);
    const Line line = lineOf(rule, facts);
    EXPECT_EQ(line.state, State::of(row.state)) << row.name;
    EXPECT_EQ(line.text, row.text) << row.name;
    // The text is that of a built-in exit, but the line must still carry the rule the trader
    // adopted, not the exit it was turned into.
    EXPECT_EQ(line.rule, rule) << row.name << ": the line keeps the written rule";
  }
}

// --- The written-rule verdict ---------------------------------------------------------------------

TEST_F(PreTradeLines, WrittenSkipOnATokenFactSaysNoWithTheFactsNote) {
  TokenFacts facts = token();
  // 1,200 seconds before noon, the 20 minutes in the expected note.
  facts.firstTraded = at(12) - 1'200;
  const auto [state, text] =
      preTradeLine(written("when buy and token.age < 1h then skip"), facts, kToken, {}, utc_, at(12), std::nullopt);
  EXPECT_EQ(state, State::of(Case::no));
  EXPECT_EQ(text, "Your rule applies to PEPE. (token.age: 20 minutes)");

  // The same through the line of an adopted rule, and a token old enough.
  facts.firstTraded = at(10);
  // First traded at 10:00, the token is 2 hours old and the condition is false. The note with the
  // value read is given for this answer as well as for a refusal.
  const Line line = lineOf(adopted(written("when buy and token.age < 1h then skip")), facts);
  EXPECT_EQ(line.state, State::of(Case::ok));
  EXPECT_EQ(line.text, "Your rule doesn't apply to PEPE. (token.age: 2 hours)");
}

TEST_F(PreTradeLines, WrittenVerdictTable) {
  using testing::trip;
  const std::vector<RoundTrip> none;
  // One short of the five closed trips needed for a usual size.
  const std::vector<RoundTrip> fourTrips = investedTrips({100, 200, 300, 400});
  const std::vector<RoundTrip> fiveTrips = investedTrips({100, 200, 300, 400, 500});  // usual size 300
  const std::vector<RoundTrip> lossAt1150 = {trip("0xa", at(11), at(11, 50), -10)};
  struct Row {
    const char* name;
    RuleProgram rule;
    std::vector<RoundTrip> trips;
    std::optional<double> size;
    // A full state and not just its case, because a wait also carries the time it ends.
    State state;
    std::string text;
  };
  // A fact that can't be read makes the verdict unknown even when the rest of the condition holds,
  // and the note lists the facts that were read. Sizes get the same 1% allowance as the built-in
  // kinds: 505 passes for $500, and half of 300 is 150, so 151.5 passes and 151.6 doesn't. With no
  // usual size even $10,000 isn't refused. A loss at 11:50 reaches 30 minutes at 12:20, which
  // gives a wait, while the skip on token age is a plain refusal.
  const Row rows[] = {
      {"inert", RuleProgram::inert("Mine", "rule Mine\n  when buy\n  then", "The action is missing."), none, 506,
       State::of(Case::unknown), "Vornacle can't run this rule. The action is missing."},
      {"condition no", written("when buy and day.trades >= 3 then size max $500"), none, 506, State::of(Case::ok),
       "Your rule doesn't apply to PEPE. (day.trades: 0)"},
      {"condition unknown", written("when buy and state.hrv_z < -1 and day.trades < 3 then skip"), none, 506,
       State::of(Case::unknown), "Vornacle couldn't find all the data needed for this rule. (day.trades: 0)"},
      {"size max, $505 within", written("when buy and day.trades < 3 then size max $500"), none, 505,
       State::of(Case::limit), "Keep it $500 or less."},
      {"size max, $506 beyond", written("when buy and day.trades < 3 then size max $500"), none, 506,
       State::of(Case::no), "This buy is $506. Your limit is $500. (day.trades: 0)"},
      {"size max, no size", written("when buy then size max $500"), none, std::nullopt, State::of(Case::limit),
       "Keep it $500 or less."},
      {"size scale, usual size unknown", written("when buy then size max x0.5"), fourTrips, 10'000,
       State::of(Case::limit), "Keep it 50% of your usual size."},
      {"size scale, within", written("when buy then size max x0.5"), fiveTrips, 151.5, State::of(Case::limit),
       "Keep it 50% of your usual size."},
      {"size scale, beyond", written("when buy then size max x0.5"), fiveTrips, 151.6, State::of(Case::no),
       "This buy is $152. Your limit is $150."},
      {"skip on a token fact", written("when buy and token.age < 1h then skip"), none, std::nullopt,
       State::of(Case::no), "Your rule applies to PEPE. (token.age: 20 minutes)"},
      {"skip until the loss is 30 minutes old", written("when buy and since.loss < 30m then skip"), lossAt1150,
       std::nullopt, State::wait(at(12, 20)), "Your rule applies. You can buy at 12:20\u202FPM. (since.loss: 10 minutes)"},
      {"skip that never ends within the week", written("when buy then skip"), none, std::nullopt, State::of(Case::no),
       "Your rule applies to PEPE."},
  };
  for (const Row& row : rows) {
    TokenFacts facts = token();
    // The same for every row: 20 minutes old at noon. Rows that don't read the age must not
    // mention it in their note.
    facts.firstTraded = at(11, 40);
    facts.size = row.size;
    const auto [state, text] = preTradeLine(row.rule, facts, kToken, row.trips, utc_, at(12), std::nullopt);
    EXPECT_EQ(state, row.state) << row.name;
    EXPECT_EQ(text, row.text) << row.name;
  }
}

TEST_F(PreTradeLines, WrittenBuyRulesTakeTheirVerdictInTheLine) {
  TokenFacts facts = token();
  // Past the 505 that the 1% allowance on $500 permits, so the rule must refuse. At 505 or less
  // the line would state the limit instead.
  facts.size = 506;
  const AdoptedRule rule = adopted(written("when buy then size max $500"));
  const Line line = lineOf(rule, facts);
  EXPECT_EQ(line.state, State::of(Case::no));
  EXPECT_EQ(line.text, "This buy is $506. Your limit is $500.");
  EXPECT_EQ(line.rule, rule);
  // A written rule gives no measure, even when it compares a size with a limit.
  EXPECT_EQ(line.measure, std::nullopt);
}

}  // namespace pre_trade_lines_tests
}  // namespace
}  // namespace qx
