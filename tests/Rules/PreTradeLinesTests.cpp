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

const std::string kToken = "PEPE";

/// Texts are checked in English, times in UTC.
class PreTradeLines : public ::testing::Test {
 protected:
  test::LocaleScope english_;
  const Calendar utc_ = Calendar::utc();
};

AdoptedRule adopted(RuleSpec spec) { return AdoptedRule::make("r1", std::move(spec), std::nullopt, "Rule", {}, 0); }

RuleProgram written(const std::string& text) {
  RuleProgram read = RuleProgram::read("rule Mine " + text);
  EXPECT_FALSE(read.isInert()) << text << ": " << read.problem().value_or("");
  return read;
}

TokenFacts token() { return testing::tokenOn("0xpepe"); }

/// The line a rule gives at noon for the token, with the trips.
Line lineOf(const AdoptedRule& rule, const TokenFacts& facts, const std::vector<RoundTrip>& trips = {},
            Date now = at(12)) {
  const auto line = PreTrade::factLine(rule, now, Calendar::utc(), trips, std::nullopt, facts, kToken);
  EXPECT_TRUE(line.has_value());
  return line.value_or(Line{});
}

/// Closed trips of other tokens, opened an hour apart from the day before, each invested the
/// given amount.
std::vector<RoundTrip> investedTrips(const std::vector<double>& amounts) {
  std::vector<RoundTrip> trips;
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    const Date open = kDay - 86'400 + static_cast<double>(i) * 3'600;
    RoundTrip t = testing::trip("0xold" + std::to_string(i), open, open + 600, 5);
    t.invested = amounts[i];
    trips.push_back(t);
  }
  return trips;
}

// --- Usual size ------------------------------------------------------------------------------------

TEST_F(PreTradeLines, UsualSizeIsTheUpperMedianOfTheNewestFiftyCountedTrips) {
  struct Row {
    const char* name;
    std::vector<double> amounts;
    std::optional<double> usual;
  };
  std::vector<double> sixty(10, 1'000.0);  // the ten oldest, beyond the newest fifty
  for (int i = 0; i < 50; ++i) sixty.push_back(i < 25 ? 10 : 20);
  const Row rows[] = {
      {"four trips are too few", {10, 20, 30, 40}, std::nullopt},
      {"five: the middle", {50, 10, 40, 20, 30}, 30},
      {"six: the upper of the two middles", {10, 20, 30, 40, 50, 60}, 40},
      {"only the newest fifty count", sixty, 20},
  };
  for (const Row& row : rows) EXPECT_EQ(PreTrade::usualSize(investedTrips(row.amounts)), row.usual) << row.name;

  // An open trip does not count toward the five.
  auto four = investedTrips({10, 20, 30, 40});
  four.push_back(testing::trip("0xopen", kDay, std::nullopt));
  EXPECT_EQ(PreTrade::usualSize(four), std::nullopt);
}

// --- Token-entry kinds ------------------------------------------------------------------------------

TEST_F(PreTradeLines, TokenEntryKindsJudgeTheTokensFacts) {
  struct Row {
    const char* name;
    RuleSpec spec;
    std::function<void(TokenFacts&)> set;
    Case state;
    std::string text;
    std::optional<PreTradeMeasure> measure;
  };
  const Date now = at(12);
  const Row rows[] = {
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
         f.weekAgo = 0;
       },
       Case::unknown, "Can't find PEPE's price from 7 days ago.", std::nullopt},
      {"run-up exactly at the limit", RuleSpec::EntryFilter{0.5},
       [](TokenFacts& f) {
         f.price = 1.5;
         f.weekAgo = 1;
       },
       Case::no, "PEPE is up 50% this week. Your limit is 50%.", std::nullopt},
      {"down 12%, unsigned", RuleSpec::EntryFilter{0.5},
       [](TokenFacts& f) {
         f.price = 0.88;
         f.weekAgo = 1;
       },
       Case::ok, "PEPE is down 12% this week. Your limit is 50%.", std::nullopt},
  };
  for (const Row& row : rows) {
    TokenFacts facts = token();
    row.set(facts);
    const Line line = lineOf(adopted(row.spec), facts);
    EXPECT_EQ(line.state, State::of(row.state)) << row.name;
    EXPECT_EQ(line.text, row.text) << row.name;
    EXPECT_EQ(line.measure, row.measure) << row.name;
    EXPECT_EQ(line.rule, adopted(row.spec)) << row.name;
  }
}

// --- The written-rule verdict ---------------------------------------------------------------------

TEST_F(PreTradeLines, WrittenSkipOnATokenFactSaysNoWithTheFactsNote) {
  TokenFacts facts = token();
  facts.firstTraded = at(12) - 1'200;
  const auto [state, text] =
      preTradeLine(written("when buy and token.age < 1h then skip"), facts, kToken, {}, utc_, at(12), std::nullopt);
  EXPECT_EQ(state, State::of(Case::no));
  EXPECT_EQ(text, "Your rule applies to PEPE. (token.age: 20 minutes)");

  // The same through the line of an adopted rule, and a token old enough.
  facts.firstTraded = at(10);
  const Line line = lineOf(adopted(written("when buy and token.age < 1h then skip")), facts);
  EXPECT_EQ(line.state, State::of(Case::ok));
  EXPECT_EQ(line.text, "Your rule doesn't apply to PEPE. (token.age: 2 hours)");
}

}  // namespace pre_trade_lines_tests
}  // namespace
}  // namespace qx
