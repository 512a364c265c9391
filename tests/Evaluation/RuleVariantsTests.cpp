// Nearby settings of built-in and written rules, as the sensitivity test replays them.

#include <gtest/gtest.h>

#include <limits>

#include "Foundation/Fmt.h"
#include "Records/RuleSpec.h"
#include "Rules/RuleVariants.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using S = RuleSpec;

/// Texts are checked in English.
class RuleVariantsTest : public ::testing::Test {
  // GoogleTest builds a new fixture for each test, so the scope is held from before the test body
  // starts until after it ends.
  test::LocaleScope english_;
};

/// Each variant as its rule, and which one is fitted.
struct Expected {
  std::vector<RuleSpec> specs;
  // Zero-based index into specs, so it must stay below specs.size(): 0 for a cooldown already at
  // the bottom of its list, 4 for a token limit of 6 that follows 1 to 4.
  std::size_t fitted;
};

// Order counts, since variants are compared position by position. A failed ASSERT leaves only this
// helper and the caller goes on with its next rule, which is why the messages name the kind or
// setting.
void expectVariants(const RuleSpec& rule, const Expected& expected) {
  const auto variants = RuleVariants::of(rule);
  ASSERT_TRUE(variants) << toString(rule.kind());
  // Must be fatal, because the loop indexes expected.specs by the position in variants.
  ASSERT_EQ(variants->size(), expected.specs.size()) << rule.setting();
  for (std::size_t i = 0; i < variants->size(); ++i) {
    const RuleVariant& variant = (*variants)[i];
    EXPECT_EQ(variant.spec, expected.specs[i]) << rule.setting() << " #" << i << ": " << variant.label;
    // The label is checked against the expected rule's own setting text, so the tables need no
    // strings.
    EXPECT_EQ(variant.label, expected.specs[i].setting());
    // Checked at each position, false as well as true, so a second fitted variant fails as surely
    // as a missing one.
    EXPECT_EQ(variant.isFitted, i == expected.fitted) << rule.setting() << " #" << i;
  }
}

TEST_F(RuleVariantsTest, EachKindVariesTheSettingThatMakesItStricter) {
  // Expected settings ascend, with the rule's own value in its sorted place. Stepped kinds take up
  // to two neighbours on each side and fewer at an end of their steps: 100 session trades gets 30
  // and 50 below and nothing above. Scaled kinds multiply by 0.5, 0.75, 1.5 and 2 and then round:
  // 150 gives 75, 112.5 as 110, 225 as 230, and 300.
  const struct {
    RuleSpec rule;
    Expected expected;
  } cases[] = {
      {S::TimeStop{14'400}, {{S::TimeStop{7'200}, S::TimeStop{10'800}, S::TimeStop{14'400}, S::TimeStop{21'600}, S::TimeStop{28'800}}, 2}},
      // Off the grid: the setting itself among its neighbours.
      {S::TimeStop{5'000}, {{S::TimeStop{2'700}, S::TimeStop{3'600}, S::TimeStop{5'000}, S::TimeStop{7'200}, S::TimeStop{10'800}}, 2}},
      {S::Cooldown{30}, {{S::Cooldown{30}, S::Cooldown{60}, S::Cooldown{120}}, 0}},
      {S::PriceStop{0.12}, {{S::PriceStop{0.075}, S::PriceStop{0.1}, S::PriceStop{0.12}, S::PriceStop{0.15}, S::PriceStop{0.2}}, 2}},
      {S::OpenLimit{7}, {{S::OpenLimit{5}, S::OpenLimit{6}, S::OpenLimit{7}, S::OpenLimit{8}, S::OpenLimit{10}}, 2}},
      {S::TryLimit{1}, {{S::TryLimit{1}, S::TryLimit{2}, S::TryLimit{3}}, 0}},
      // Other settings of the case stay.
      {S::SessionTrades{100, 5'400}, {{S::SessionTrades{30, 5'400}, S::SessionTrades{50, 5'400}, S::SessionTrades{100, 5'400}}, 2}},
      {S::TrailingStop{0.2, 0.4}, {{S::TrailingStop{0.1, 0.4}, S::TrailingStop{0.15, 0.4}, S::TrailingStop{0.2, 0.4}, S::TrailingStop{0.25, 0.4}, S::TrailingStop{0.3, 0.4}}, 2}},
      {S::SizeAfterLoss{900, 500, 3'600}, {{S::SizeAfterLoss{900, 250, 3'600}, S::SizeAfterLoss{900, 380, 3'600}, S::SizeAfterLoss{900, 500, 3'600}, S::SizeAfterLoss{900, 750, 3'600}, S::SizeAfterLoss{900, 1'000, 3'600}}, 2}},
      // Scaled to two significant digits, halves away from zero.
      {S::DailyStop{150}, {{S::DailyStop{75}, S::DailyStop{110}, S::DailyStop{150}, S::DailyStop{230}, S::DailyStop{300}}, 2}},
      {S::DailyStop{250}, {{S::DailyStop{130}, S::DailyStop{190}, S::DailyStop{250}, S::DailyStop{380}, S::DailyStop{500}}, 2}},
      // 0.15 × 1.5 falls a hair under 0.225 in binary; as money it is a half and rounds up.
      {S::DailyStop{0.15}, {{S::DailyStop{0.075}, S::DailyStop{0.11}, S::DailyStop{0.15}, S::DailyStop{0.23}, S::DailyStop{0.3}}, 2}},
      // Five equal candidates share one label: the fitted one alone remains.
      {S::DailyStop{0}, {{S::DailyStop{0}}, 0}},
      // Fixed sets: all of them, with the setting, ascending.
      {S::TokenLimit{6}, {{S::TokenLimit{1}, S::TokenLimit{2}, S::TokenLimit{3}, S::TokenLimit{4}, S::TokenLimit{6}}, 4}},
      {S::TokenLimit{2}, {{S::TokenLimit{1}, S::TokenLimit{2}, S::TokenLimit{3}, S::TokenLimit{4}}, 1}},
      {S::KnownSeller{2}, {{S::KnownSeller{1}, S::KnownSeller{2}, S::KnownSeller{3}}, 1}},
      {S::DriftCap{1.25, 0.5}, {{S::DriftCap{0.75, 0.5}, S::DriftCap{1, 0.5}, S::DriftCap{1.25, 0.5}, S::DriftCap{1.5, 0.5}, S::DriftCap{2, 0.5}}, 2}},
      {S::TokenAge{86'400}, {{S::TokenAge{3'600}, S::TokenAge{21'600}, S::TokenAge{86'400}, S::TokenAge{259'200}, S::TokenAge{604'800}}, 2}},
      {S::CapLimit{1'000'000}, {{S::CapLimit{100'000}, S::CapLimit{300'000}, S::CapLimit{1'000'000}, S::CapLimit{3'000'000}, S::CapLimit{10'000'000}}, 2}},
      {S::LineLimit{3'000}, {{S::LineLimit{300}, S::LineLimit{1'000}, S::LineLimit{3'000}}, 2}},
      {S::AddToLoser{0.1}, {{S::AddToLoser{0.05}, S::AddToLoser{0.1}, S::AddToLoser{0.2}, S::AddToLoser{0.3}}, 1}},
      {S::RoomLeft{0.6}, {{S::RoomLeft{0.4}, S::RoomLeft{0.5}, S::RoomLeft{0.6}, S::RoomLeft{0.7}, S::RoomLeft{0.8}}, 2}},
      // Labels that come out the same: the first stays, unless a later one is the rule itself.
      {S::PriceStop{0.1004}, {{S::PriceStop{0.075}, S::PriceStop{0.1004}, S::PriceStop{0.15}, S::PriceStop{0.2}}, 1}},
      {S::PriceStop{0.0996}, {{S::PriceStop{0.05}, S::PriceStop{0.075}, S::PriceStop{0.0996}, S::PriceStop{0.15}}, 2}},
      {S::DriftCap{1.04, 0.5}, {{S::DriftCap{0.75, 0.5}, S::DriftCap{1.04, 0.5}, S::DriftCap{1.5, 0.5}, S::DriftCap{2, 0.5}}, 1}},
  };
  for (const auto& c : cases) expectVariants(c.rule, c.expected);

  // Labels are the settings as the trader reads them.
  const auto hours = RuleVariants::of(S{S::TimeStop{14'400}});
  ASSERT_TRUE(hours);
  EXPECT_EQ(hours->at(0).label, Fmt::duration(7'200));
  // Index 3 is the first setting above the fitted one: 150 × 1.5 = 225, shown as 230.
  EXPECT_EQ(RuleVariants::of(S{S::DailyStop{150}})->at(3).label, Fmt::usd(230));
}

TEST_F(RuleVariantsTest, KindsWithoutNearbySettings) {
  // Written rules appear here too: being a program is not enough to have variants.
  const RuleSpec none[] = {
      S::TradingHours{2}, S::Weekday{6}, S::ReloadWait{259'200, 500}, S::BuyAgain{{S::TimeStop{60}}},
      S::SourceMute{"site:x", "X"}, S::Allowance{1'000},
      RuleProgram::read("rule Late when buy and hour >= 22 then stop"),
      RuleProgram::read("rule Broken when buy and luck then skip"),
  };
  // Only an absent list passes. An empty vector would fail, and so would a list of just the fitted
  // rule, which is what a daily stop of 0 gets.
  for (const RuleSpec& rule : none) EXPECT_EQ(RuleVariants::of(rule), std::nullopt) << toString(rule.kind()) << " " << rule.setting();
}

TEST_F(RuleVariantsTest, WrittenRulesVaryTheirPrimarySetting) {
  // The 30m is 1,800 seconds, the middle value of the labels expected below.
  const RuleProgram own = RuleProgram::read("rule Cool when buy and since.loss < 30m then skip");
  const auto variants = RuleVariants::of(S{own});
  ASSERT_TRUE(variants);
  std::vector<std::string> labels;
  for (const RuleVariant& variant : *variants) {
    labels.push_back(variant.label);
    // Fatal, so that the program pointer taken from the spec on the next line is there to
    // dereference.
    ASSERT_EQ(variant.spec.kind(), S::Case::program);
    // The fitted variant must keep the program text exactly as it was read, and the others must
    // differ from it.
    EXPECT_EQ(variant.isFitted, variant.spec.as<RuleProgram>()->text() == own.text());
  }
  // Durations move along steps instead of being scaled: 0.75 × 1,800 would be 1,350, yet the
  // neighbour below is 1,200.
  EXPECT_EQ(labels, (std::vector<std::string>{Fmt::duration(900), Fmt::duration(1'200), Fmt::duration(1'800),
                                              Fmt::duration(2'700), Fmt::duration(3'600)}));
  // The new value is written back into the rule's source, with 3,600 seconds as 1h, while the rest
  // of the condition and the action stay as they were.
  EXPECT_EQ(variants->at(4).spec.as<RuleProgram>()->line(), "when buy and since.loss < 1h then skip");
}

TEST_F(RuleVariantsTest, CountsTooLargeForARealKeepTheirExactValue) {
  // This is 2^63 − 1. A double has 53 significant bits and would round it to 2^63, which no longer
  // fits the integer, so a detour through a real would change the fitted setting.
  const std::int64_t most = std::numeric_limits<std::int64_t>::max();
  // No step lies above the setting, so just the two nearest below join it.
  expectVariants(S::OpenLimit{most}, {{S::OpenLimit{15}, S::OpenLimit{20}, S::OpenLimit{most}}, 2});
  // A fixed set is kept whole however far away the setting is, which then comes last at index 4.
  expectVariants(S::ChainLimit{most}, {{S::ChainLimit{1}, S::ChainLimit{2}, S::ChainLimit{3}, S::ChainLimit{4}, S::ChainLimit{most}}, 4});
}

}  // namespace
}  // namespace qx
