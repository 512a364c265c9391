// The one setting of a written rule: which number it is, the rule at another value, and
// the rule at the usual values around its own.

#include <gtest/gtest.h>

#include "Foundation/Fmt.h"
#include "Records/RuleProgram.h"
#include "Rules/RuleSetting.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace rule_setting_tests {  // the file's own names, apart from its folder's in the unity build

/// Texts are checked in English.
class RuleSettingTest : public ::testing::Test {
  test::LocaleScope english_;
};

RuleProgram rule(const std::string& line) {
  RuleProgram read = RuleProgram::read("rule R " + line);
  EXPECT_FALSE(read.isInert()) << line << ": " << read.problem().value_or("");
  return read;
}

/// The rules of RuleSetting::variants on one line each.
std::vector<std::string> lines(const std::optional<std::vector<RuleProgram>>& rules) {
  std::vector<std::string> out;
  if (rules)
    for (const RuleProgram& each : *rules) out.push_back(each.line());
  return out;
}

TEST_F(RuleSettingTest, VariantsAtTheUsualValuesAroundTheSetting) {
  const struct {
    const char* rule;
    std::vector<std::string> variants;
  } cases[] = {
      {"when buy and since.loss < 30m then skip",
       {"when buy and since.loss < 15m then skip", "when buy and since.loss < 20m then skip",
        "when buy and since.loss < 30m then skip", "when buy and since.loss < 45m then skip",
        "when buy and since.loss < 1h then skip"}},
      // Between two grid values: the value itself and two on each side.
      {"when buy and since.loss < 25m then skip",
       {"when buy and since.loss < 15m then skip", "when buy and since.loss < 20m then skip",
        "when buy and since.loss < 25m then skip", "when buy and since.loss < 30m then skip",
        "when buy and since.loss < 45m then skip"}},
      // At or past either end of the grid.
      {"when buy and since.loss < 10s then skip",
       {"when buy and since.loss < 10s then skip", "when buy and since.loss < 30s then skip",
        "when buy and since.loss < 1m then skip"}},
      {"when buy and since.loss < 400d then skip",
       {"when buy and since.loss < 180d then skip", "when buy and since.loss < 365d then skip",
        "when buy and since.loss < 400d then skip"}},
      // A negative setting keeps its values ascending.
      {"when buy and day.pnl <= -$200 then stop",
       {"when buy and day.pnl <= -$400 then stop", "when buy and day.pnl <= -$300 then stop",
        "when buy and day.pnl <= -$200 then stop", "when buy and day.pnl <= -$150 then stop",
        "when buy and day.pnl <= -$100 then stop"}},
      {"when buy then sell at -15%",
       {"when buy then sell at -25%", "when buy then sell at -20%", "when buy then sell at -15%",
        "when buy then sell at -10%", "when buy then sell at -7.5%"}},
      // Dollars scale and round to two significant digits, halves away from zero.
      {"when buy then size max $60",
       {"when buy then size max $30", "when buy then size max $45", "when buy then size max $60",
        "when buy then size max $90", "when buy then size max $120"}},
      {"when buy then size max $1234",
       {"when buy then size max $620", "when buy then size max $930", "when buy then size max $1234",
        "when buy then size max $1.9k", "when buy then size max $2.5k"}},
      // 0.15 × 1.5 is a hair under 0.225 in binary; written, it is a half and rounds up.
      {"when buy then size max $0.15",
       {"when buy then size max $0.075", "when buy then size max $0.11", "when buy then size max $0.15",
        "when buy then size max $0.23", "when buy then size max $0.3"}},
      // Values the text cannot tell apart are one rule, kept once, the rule itself among them.
      {"when buy then size max $0.0001", {"when buy then size max $0.0001", "when buy then size max $0.0002"}},
      {"when buy then size max x0.5",
       {"when buy then size max x0.3", "when buy then size max x0.4", "when buy then size max x0.5",
        "when buy then size max x0.6", "when buy then size max x0.7"}},
      {"when buy and open.count >= 2 then skip",
       {"when buy and open.count >= 1 then skip", "when buy and open.count >= 2 then skip",
        "when buy and open.count >= 3 then skip", "when buy and open.count >= 4 then skip"}},
      // The plain facts with their own grids; a session fact goes by its literal's unit.
      {"when buy and token.age < 2h then skip",
       {"when buy and token.age < 1h then skip", "when buy and token.age < 2h then skip",
        "when buy and token.age < 6h then skip", "when buy and token.age < 1d then skip"}},
      {"when buy and token.cap < $250k then skip",
       {"when buy and token.cap < $30k then skip", "when buy and token.cap < $100k then skip",
        "when buy and token.cap < $250k then skip", "when buy and token.cap < $300k then skip",
        "when buy and token.cap < $1m then skip"}},
      {"when buy and line.rank >= 300 then skip",
       {"when buy and line.rank >= 50 then skip", "when buy and line.rank >= 100 then skip",
        "when buy and line.rank >= 300 then skip", "when buy and line.rank >= 1000 then skip",
        "when buy and line.rank >= 3000 then skip"}},
      {"when buy and day.sleep < 6 then stop",
       {"when buy and day.sleep < 4 then stop", "when buy and day.sleep < 5 then stop",
        "when buy and day.sleep < 6 then stop", "when buy and day.sleep < 7 then stop",
        "when buy and day.sleep < 8 then stop"}},
      {"when buy and day.mood <= 1 then stop",
       {"when buy and day.mood <= 1 then stop", "when buy and day.mood <= 2 then stop",
        "when buy and day.mood <= 3 then stop"}},
      {"when buy and session(2h).length > 3h then stop",
       {"when buy and session(2h).length > 1h then stop", "when buy and session(2h).length > 2h then stop",
        "when buy and session(2h).length > 3h then stop", "when buy and session(2h).length > 4h then stop",
        "when buy and session(2h).length > 6h then stop"}},
  };
  for (const auto& c : cases) {
    const RuleProgram own = rule(c.rule);
    const auto variants = RuleSetting::variants(own);
    EXPECT_EQ(lines(variants), c.variants) << c.rule;
    if (variants) {
      EXPECT_NE(std::find(variants->begin(), variants->end(), own), variants->end()) << c.rule;
    }
  }
}

TEST_F(RuleSettingTest, WhichNumberIsTheSettingAndHowItShows) {
  const struct {
    const char* rule;
    std::optional<RuleProgram::Primary> primary;
    std::string setting;
  } cases[] = {
      {"when buy and since.loss < 30m then skip", RuleProgram::Primary{{1'800, RuleProgram::Literal::Unit::seconds}, Fact::plain(Fact::Case::sinceLoss)},
       Fmt::duration(1'800)},
      {"when buy and open.count >= 2 and not day.first_trade then size max $60", RuleProgram::Primary{{60, RuleProgram::Literal::Unit::usd}, std::nullopt},
       Fmt::usd(60)},
      {"when buy and open.count >= 2 and not day.first_trade then skip",
       RuleProgram::Primary{{2, RuleProgram::Literal::Unit::number}, Fact::plain(Fact::Case::openCount)}, "2"},
      {"when buy then trail 20% after +40%", RuleProgram::Primary{{0.2, RuleProgram::Literal::Unit::fraction}, std::nullopt}, "20%"},
      {"when buy then size max x0.5", RuleProgram::Primary{{0.5, RuleProgram::Literal::Unit::number}, std::nullopt}, "50% of the size"},
      // An hour, a weekday, a regime or a flag in the last test with a literal: no setting,
      // and earlier tests are not searched.
      {"when buy and hour >= 22 then stop", std::nullopt, "stop"},
      {"when buy and weekday = friday then stop", std::nullopt, "stop"},
      {"when buy and since.loss < 1h and market.regime = chop then skip", std::nullopt, "skip"},
      {"when buy and open.count >= 2 and token.on_curve = 1 then skip", std::nullopt, "skip"},
      {"when buy and token.held then skip", std::nullopt, "skip"},
      {"when deposit and since.stop < 3d then block", RuleProgram::Primary{{259'200, RuleProgram::Literal::Unit::seconds}, Fact::plain(Fact::Case::sinceStop)},
       Fmt::duration(259'200)},
  };
  for (const auto& c : cases) {
    const RuleProgram own = rule(c.rule);
    EXPECT_EQ(own.primary(), c.primary) << c.rule;
    EXPECT_EQ(own.setting(), c.setting) << c.rule;
    if (!c.primary) {
      EXPECT_EQ(RuleSetting::variants(own), std::nullopt) << c.rule;
      EXPECT_EQ(RuleSetting::withPrimary(own, 5).text(), own.text()) << c.rule;
    }
  }
  const RuleProgram inert = RuleProgram::read("rule Broken when buy and luck then skip");
  EXPECT_EQ(inert.primary(), std::nullopt);
  EXPECT_EQ(inert.setting(), "skip");
  EXPECT_EQ(RuleSetting::variants(inert), std::nullopt);
  EXPECT_EQ(RuleSetting::withPrimary(inert, 5).text(), inert.text());
}

TEST_F(RuleSettingTest, WithPrimaryRewritesOnlyTheSetting) {
  const struct {
    const char* rule;
    double value;
    const char* becomes;
  } cases[] = {
      {"when buy then trail 20% after +40%", 0.25, "when buy then trail 25% after +40%"},
      {"when buy then sell after 45m", 3'600, "when buy then sell after 1h"},
      {"when buy then sell at +40%", 0.5, "when buy then sell at +50%"},
      {"when buy and since.loss < 30m then size max $60", 100, "when buy and since.loss < 30m then size max $100"},
      // The last test with a literal, wherever it sits in the tree; the rest is kept.
      {"when buy and (since.loss < 30m or hour >= 22) and not token.held and day.trades >= 3 then stop", 5,
       "when buy and (since.loss < 30m or hour >= 22) and not token.held and day.trades >= 5 then stop"},
      {"when buy and not (since.loss < 30m) and token.held then skip", 3'600,
       "when buy and not since.loss < 1h and token.held then skip"},
      {"when buy and day.pnl <= -$200 or streak.losses >= 3 and day.low <= -$100 then stop", -300,
       "when buy and day.pnl <= -$200 or streak.losses >= 3 and day.low <= -$300 then stop"},
  };
  for (const auto& c : cases) {
    const RuleProgram changed = RuleSetting::withPrimary(rule(c.rule), c.value);
    EXPECT_FALSE(changed.isInert()) << c.rule;
    EXPECT_EQ(changed.line(), c.becomes) << c.rule;
    EXPECT_EQ(changed.name(), "R");
  }
  const RuleProgram onBase = RuleSetting::withPrimary(RuleProgram::read("rule Cool on base when buy and since.loss < 30m then skip"), 60);
  EXPECT_EQ(onBase.text(), "rule Cool on base\n  when buy and since.loss < 1m\n  then skip");

  // A value the reader would refuse makes an inert rule rather than one that cannot be
  // stored and read again.
  EXPECT_TRUE(RuleSetting::withPrimary(rule("when buy then size max x0.5"), 1.5).isInert());
  EXPECT_TRUE(RuleSetting::withPrimary(rule("when buy then sell after 45m"), 0.5).isInert());
}

TEST_F(RuleSettingTest, NearbyAndScaledValues) {
  const std::vector<double> grid = {1, 2, 3, 5, 8};
  EXPECT_EQ(RuleSetting::nearby(grid, 4), (std::vector<double>{2, 3, 4, 5, 8}));
  // A grid value within a millionth of the setting is the setting itself.
  EXPECT_EQ(RuleSetting::nearby(grid, 3.000001), (std::vector<double>{1, 2, 3.000001, 5, 8}));
  EXPECT_EQ(RuleSetting::nearby(grid, 3.00001), (std::vector<double>{2, 3, 3.00001, 5, 8}));
  EXPECT_EQ(RuleSetting::nearby(grid, 0), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(RuleSetting::nearby(grid, 100), (std::vector<double>{5, 8, 100}));

  const struct {
    double value;
    double rounded;
  } digits[] = {
      {225, 230}, {125, 130}, {187.5, 190}, {617, 620}, {1'851, 1'900}, {112.5, 110},
      {0.15 * 1.5, 0.23}, {0.3 * 0.75, 0.23}, {0.075, 0.075}, {0.0149999, 0.015}, {99.5, 100},
      {1e-300 * 1.25, 1.3e-300}, {0, 0}, {-5, 0},
  };
  for (const auto& d : digits) EXPECT_DOUBLE_EQ(RuleSetting::twoSignificantDigits(d.value), d.rounded) << d.value;
  EXPECT_EQ(RuleSetting::scaled(150), (std::vector<double>{75, 110, 150, 230, 300}));
  EXPECT_EQ(RuleSetting::scaled(250), (std::vector<double>{130, 190, 250, 380, 500}));
  EXPECT_EQ(RuleSetting::scaled(0), (std::vector<double>{0, 0, 0, 0, 0}));
}

}  // namespace rule_setting_tests
}  // namespace
}  // namespace qx
