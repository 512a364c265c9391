// The pre-trade check as a whole: which rules take part, the order of their lines, the
// verdict and its headline; the lines the standings judge; the largest allowed size and the
// exits the rules will call for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Fmt.h"
#include "Foundation/Network.h"
#include "PreTrade/AllowedSize.h"
#include "PreTrade/Check.h"
#include "Records/AdoptedRule.h"
#include "Records/RuleProgram.h"
#include "Standings/Standing.h"
#include "Standings/TripFixtures.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace pre_trade_check_tests {

using test::closedTrip;
using Case = PreTradeCheck::State::Case;
using Verdict = PreTradeCheck::Verdict;

// 2024-11-18 00:00 UTC, a Monday.
constexpr Date kDay = 1'731'888'000;
constexpr Date kHour = 3'600;
constexpr Date kNoon = kDay + 12 * kHour;

AdoptedRule rule(std::string id, RuleSpec spec, std::optional<Network> network = std::nullopt) {
  return AdoptedRule::make(std::move(id), std::move(spec), std::move(network), "", Advice{}, kDay - 86'400);
}

AdoptedRule written(std::string id, std::string_view text, std::optional<Network> network = std::nullopt) {
  return rule(std::move(id), RuleSpec{RuleProgram::read(text)}, std::move(network));
}

/// A token on Base that is ten days old and worth $2M.
TokenFacts token(std::optional<double> size = std::nullopt) {
  TokenFacts facts;
  facts.asset = AssetID{Network::base(), "0xtoken"};
  facts.symbol = "WIF";
  facts.firstTraded = kNoon - 10 * 86'400;
  facts.marketCap = 2'000'000;
  facts.size = size;
  return facts;
}

std::vector<std::string> ids(const PreTradeCheck& check) {
  std::vector<std::string> result;
  for (const auto& line : check.lines) result.push_back(line.id());
  return result;
}

class PreTradeCheckTest : public ::testing::Test {
 protected:
  test::LocaleScope locale_{"en_US"};
  const Calendar utc = Calendar::utc();

  PreTradeCheck check(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips = {},
                      const std::optional<ManualStop>& manual = std::nullopt, TokenFacts facts = token()) const {
    return PreTrade::check(facts, rules, trips, utc, kNoon, manual);
  }
};

TEST_F(PreTradeCheckTest, WithoutRulesOnTheTokensNetworkEverythingIsAllowed) {
  auto result = check({});
  EXPECT_EQ(result.token, "WIF");
  EXPECT_EQ(result.verdict, Verdict::allowed());
  EXPECT_EQ(result.headline, "Your rules let you buy it.");
  EXPECT_TRUE(result.lines.empty());

  // A rule limited to another network gives no line at all; one without a network takes part.
  result = check({rule("sol", RuleSpec::TokenAge{30 * 86'400}, Network::solana()), rule("any", RuleSpec::FeeCap{5})});
  EXPECT_EQ(ids(result), (std::vector<std::string>{"any"}));

  // Without a symbol the token is named by its asset.
  TokenFacts unnamed = token();
  unnamed.symbol.reset();
  EXPECT_EQ(check({}, {}, std::nullopt, unnamed).token, unnamed.asset.shortName());
}

TEST_F(PreTradeCheckTest, AHoldingManualStopWinsOverEveryLineAndKeepsThemListed) {
  const std::vector<AdoptedRule> rules{rule("fees", RuleSpec::FeeCap{5}), rule("age", RuleSpec::TokenAge{30 * 86'400})};
  const ManualStop today = ManualStop::today(kNoon - kHour, utc);
  auto result = check(rules, {}, today);
  EXPECT_EQ(result.verdict, Verdict::notNow(kDay + 86'400));
  EXPECT_EQ(result.headline, "Don't buy right now. " + today.line(utc) + " You can buy tomorrow.");
  EXPECT_EQ(ids(result), (std::vector<std::string>{"age", "fees"}));
  EXPECT_EQ(result.lines.front().state.kind, Case::no);

  // A stop that ends before tomorrow names its time.
  result = check(rules, {}, ManualStop{kNoon - kHour, kNoon + 3 * kHour});
  EXPECT_EQ(result.verdict, Verdict::notNow(kNoon + 3 * kHour));
  EXPECT_EQ(result.headline, "Don't buy right now. You set a stop at 11:00\u202fAM. You can buy at 3:00\u202fPM.");

  // A stop that starts later, or that ended at or before now, is ignored.
  for (const ManualStop& stop : {ManualStop{kNoon + 1, kDay + 86'400}, ManualStop{kNoon - kHour, kNoon}}) {
    result = check(rules, {}, stop);
    EXPECT_EQ(result.verdict, Verdict::no()) << stop.setAt;
  }
}

TEST_F(PreTradeCheckTest, NoBeatsWaitAndTheEarliestRuleWordsTheNo) {
  // A loss at 11:00: the cooldowns wait until 14:00 and 16:30.
  const std::vector<RoundTrip> trips{closedTrip(kNoon - 2 * kHour, -50, kHour)};
  const AdoptedRule shortWait = rule("short", RuleSpec::Cooldown{3 * kHour});
  const AdoptedRule longWait = rule("long", RuleSpec::Cooldown{5.5 * kHour});

  auto result = check({shortWait, longWait}, trips);
  EXPECT_EQ(result.verdict, Verdict::notNow(kNoon + 4.5 * kHour));
  EXPECT_EQ(result.headline, "Don't buy right now. You can buy at 4:30\u202fPM.");
  EXPECT_EQ(result.lines[0].state, PreTradeCheck::State::wait(kNoon + 2 * kHour));

  TokenFacts young = token();
  young.firstTraded = kNoon - 3'600;
  TokenFacts small = young;
  small.marketCap = 10'000;
  const AdoptedRule age = rule("age", RuleSpec::TokenAge{86'400});
  const AdoptedRule cap = rule("cap", RuleSpec::CapLimit{100'000});
  result = check({shortWait, cap, age}, trips, std::nullopt, small);
  EXPECT_EQ(result.verdict, Verdict::no());
  EXPECT_EQ(ids(result), (std::vector<std::string>{"cap", "age", "short"}));
  EXPECT_EQ(result.headline, "Don't buy. " + result.lines[0].text);
  EXPECT_NE(result.headline.find("market cap"), std::string::npos) << result.headline;
}

TEST_F(PreTradeCheckTest, LinesSortByStateAndTiesKeepTheRulesOrder) {
  TokenFacts facts = token();
  facts.marketCap.reset();  // the cap rules cannot be checked
  const std::vector<AdoptedRule> rules{
      rule("fees", RuleSpec::FeeCap{5}),                   // plan
      rule("cap1", RuleSpec::CapLimit{1'000}),             // unknown
      rule("size", RuleSpec::SizeCap{400, 500}),           // limit
      rule("age", RuleSpec::TokenAge{60}),                 // ok
      rule("stop", RuleSpec::PriceStop{0.1}),              // plan
      rule("cap2", RuleSpec::CapLimit{2'000}),             // unknown
  };
  const auto result = check(rules, {}, std::nullopt, facts);
  EXPECT_EQ(ids(result), (std::vector<std::string>{"size", "cap1", "cap2", "fees", "stop", "age"}));
  EXPECT_EQ(result.verdict, Verdict::allowed());
  EXPECT_EQ(result.headline, "Your rules let you buy a position of $500 or less. Vornacle couldn't check 2 rules.");

  const auto one = check({rule("cap1", RuleSpec::CapLimit{1'000})}, {}, std::nullopt, facts);
  EXPECT_EQ(one.headline, "Your rules let you buy it. Vornacle couldn't check 1 rule.");
}

TEST_F(PreTradeCheckTest, OnlySizeCapsAndWrittenMaximumsNameTheAllowedSize) {
  // A loss at 11:30 puts the size-after-loss rule in caution for two hours.
  const std::vector<RoundTrip> trips{closedTrip(kNoon - kHour, -50, 1'800)};
  const AdoptedRule cap = rule("cap", RuleSpec::SizeCap{400, 500});
  const AdoptedRule afterLoss = rule("after", RuleSpec::SizeAfterLoss{200, 250, 2 * kHour});
  const AdoptedRule maximum = written("max", "rule Max when buy then size max $300");
  const AdoptedRule share = written("share", "rule Half when buy then size max x0.5");

  struct Row {
    std::vector<AdoptedRule> rules;
    std::string headline;
  };
  const Row rows[] = {
      {{cap, afterLoss}, "Your rules let you buy a position of $250 or less."},
      {{maximum, cap}, "Your rules let you buy a position of $300 or less."},
      {{share}, "Your rules let you buy it."},
      {{share, cap}, "Your rules let you buy a position of $500 or less."},
  };
  for (const Row& row : rows) {
    const auto result = check(row.rules, trips);
    EXPECT_EQ(result.verdict, Verdict::allowed()) << row.headline;
    EXPECT_EQ(result.headline, row.headline);
    for (const auto& line : result.lines) EXPECT_EQ(line.state.kind, Case::limit) << line.id() << ": " << line.text;
  }
}

TEST_F(PreTradeCheckTest, StandingKindsHoldABuyOnlyWithADatedStanding) {
  // A $300 loss at 10:00: the daily stop holds until tomorrow, so the check waits for it.
  const std::vector<RoundTrip> trips{closedTrip(kDay + 9 * kHour, -300, kHour)};
  auto result = check({rule("day", RuleSpec::DailyStop{200})}, trips);
  ASSERT_EQ(result.lines.size(), 1u);
  EXPECT_EQ(result.lines[0].state, PreTradeCheck::State::wait(kDay + 86'400));
  EXPECT_EQ(result.verdict, Verdict::notNow(kDay + 86'400));
  EXPECT_EQ(result.headline, "Don't buy right now. You can buy tomorrow.");

  // Past its window the cooldown lets the buy through with its standing's sentence; so do a
  // reload wait and a written deposit rule, which never hold a buy back here.
  const AdoptedRule deposit = written("deposit", "rule Deposit when deposit and since.stop < 72h then block");
  for (const AdoptedRule& each :
       {rule("cool", RuleSpec::Cooldown{kHour}), rule("reload", RuleSpec::ReloadWait{86'400, 200}), deposit}) {
    const auto line = PreTrade::ruleLine(each, kNoon, utc, trips, std::nullopt, token(), "WIF");
    EXPECT_EQ(line.state.kind, Case::ok) << each.id;
    EXPECT_EQ(line.text, Standings::standing(each, trips, utc, kNoon, std::nullopt).line) << each.id;
  }
  EXPECT_EQ(check({deposit}, trips).verdict, Verdict::allowed());
}

TEST_F(PreTradeCheckTest, SizeAfterALossCapsTheBuyOnlyInItsWindow) {
  const std::vector<RoundTrip> trips{closedTrip(kNoon - kHour, -50, 1'800)};  // lost at 11:30
  const AdoptedRule afterLoss = rule("after", RuleSpec::SizeAfterLoss{200, 250, 2 * kHour});
  struct Row {
    Date now;
    std::optional<double> size;
    Case state;
  };
  const Row rows[] = {
      {kNoon, std::nullopt, Case::limit},  // in caution, size unknown
      {kNoon, 252.5, Case::limit},         // within the 1% tolerance
      {kNoon, 252.51, Case::no},
      {kNoon + 1.5 * kHour - 1, 1'000, Case::no},
      {kNoon + 1.5 * kHour, 1'000, Case::ok},  // the window ends at 13:30
  };
  for (const Row& row : rows) {
    const auto line = PreTrade::ruleLine(afterLoss, row.now, utc, trips, std::nullopt, token(row.size), "WIF");
    EXPECT_EQ(line.state.kind, row.state) << row.now - kNoon << " " << row.size.value_or(-1) << ": " << line.text;
    if (row.state == Case::no) {
      EXPECT_EQ(line.text, "This buy is " + Fmt::usd(*row.size) + ". Your limit is $250.");
    }
  }
}

TEST_F(PreTradeCheckTest, AnOffDayOfATestGivesTheOffDayLineForAStandingKindToo) {
  const std::vector<RoundTrip> trips{closedTrip(kDay + 9 * kHour, -300, kHour)};
  AdoptedRule day = rule("day", RuleSpec::DailyStop{200});
  day.experiment = Experiment{kDay - 86'400, {true, false, true}, 7};  // today is the off day
  const auto result = check({day}, trips);
  EXPECT_EQ(result.verdict, Verdict::allowed());
  ASSERT_EQ(result.lines.size(), 1u);
  EXPECT_EQ(result.lines[0].text, "Today is an off day of your test.");
}

// --- Allowed size and exit guards --------------------------------------------------------------

class AllowedSizeTest : public PreTradeCheckTest {
 protected:
  std::optional<double> allowed(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips = {},
                                TokenFacts facts = token()) const {
    return PreTrade::allowedSize(rules, facts, trips, utc, kNoon, std::nullopt);
  }
};

TEST_F(AllowedSizeTest, TheSmallestApplyingCapWins) {
  EXPECT_FALSE(allowed({rule("fees", RuleSpec::FeeCap{5}), rule("age", RuleSpec::TokenAge{60})}));
  EXPECT_EQ(allowed({rule("a", RuleSpec::SizeCap{400, 500}), written("b", "rule B when buy then size max $200")}), 200);

  // A cap on another network is passed over; one without a network applies everywhere.
  EXPECT_EQ(allowed({rule("sol", RuleSpec::SizeCap{0, 100}, Network::solana()), rule("all", RuleSpec::SizeCap{0, 700})}),
            700);
  EXPECT_EQ(allowed({rule("base", RuleSpec::SizeCap{0, 150}, Network::base())}), 150);

  // A share of the usual size needs five counted trades: $10 … $50 give a usual size of $30.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 5; ++i) {
    trips.push_back(closedTrip(kDay + i * kHour, 5));
    trips.back().invested = 10.0 * (i + 1);
  }
  const AdoptedRule half = written("half", "rule Half when buy then size max x0.5");
  EXPECT_EQ(allowed({half}, trips), 15);
  EXPECT_FALSE(allowed({half}, {trips.begin(), trips.end() - 1}));
}

TEST_F(AllowedSizeTest, CapsWhoseConditionDoesNotHoldArePassedOver) {
  const AdoptedRule young = written("young", "rule Young when buy and token.age < 1d then size max $50");
  EXPECT_EQ(allowed({young}, {}, [] {
              TokenFacts facts = token();
              facts.firstTraded = kNoon - 3'600;
              return facts;
            }()),
            50);
  EXPECT_FALSE(allowed({young}));  // ten days old

  // The card's first pass knows only the asset and symbol: the condition is unknown.
  TokenFacts bare;
  bare.asset = token().asset;
  bare.symbol = "WIF";
  EXPECT_FALSE(allowed({young}, {}, bare));

  EXPECT_FALSE(allowed({written("deposit", "rule D when deposit then size max $50")}));
  EXPECT_FALSE(allowed({written("broken", "rule Broken when buy then size max")}));
}

TEST_F(AllowedSizeTest, ExitGuardsNameEachSellInTheRulesOrder) {
  AdoptedRule hold = rule("hold", RuleSpec::HoldRule{1'800});
  hold.name = "Hold rule";
  AdoptedRule again = rule("again", RuleSpec::BuyAgain{{RuleSpec::TokenAge{86'400}}});
  again.name = "Buy again";
  const std::vector<AdoptedRule> rules{
      rule("time", RuleSpec::TimeStop{2'700}),
      rule("stop", RuleSpec::PriceStop{0.2}),
      rule("cool", RuleSpec::Cooldown{600}),
      rule("target", RuleSpec::TakeProfit{0.5}),
      hold,
      rule("trail", RuleSpec::TrailingStop{0.2, 0.4}),
      again,
      rule("sol", RuleSpec::PriceStop{0.3}, Network::solana()),
  };
  EXPECT_EQ(PreTrade::exitGuards(rules, Network::base()),
            (std::vector<std::string>{"sell after 45 minutes", "stop \u221220%", "target +50%", "Hold rule",
                                      "trail 20% after +40%", "Buy again"}));
}

}  // namespace pre_trade_check_tests
}  // namespace
}  // namespace qx
