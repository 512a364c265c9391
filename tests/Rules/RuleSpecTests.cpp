// Built-in rule kinds: their stored form, identity and labels.

#include "Records/RuleSpec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/Fmt.h"
#include "Foundation/JsonCoding.h"
#include "Rules/BuiltInRuleText.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using nlohmann::json;
using S = RuleSpec;

/// Texts are checked in English.
class RuleSpecTest : public ::testing::Test {
  // Setting texts such as "45 minutes" and group names such as "Exit" are compared word for word,
  // so the language has to be fixed for each test.
  test::LocaleScope english_;
};

// Text that isn't JSON at all would throw the JSON library's own parse error here. The inputs
// below are therefore valid JSON, and what they get wrong is the shape of a rule.
RuleSpec read(const char* text) { return json::parse(text).get<RuleSpec>(); }
RuleProgram written(const char* text) { return RuleProgram::read(text); }

/// One value of every kind, in case order, with its stored form.
const std::vector<std::pair<RuleSpec, const char*>>& everyKind() {
  // A row's position must equal its kind's number in RuleSpec::Case, because a test below compares
  // the two. A new kind needs its row at the matching place. Stored keys are in alphabetical
  // order, the default of nlohmann::json, not in field order: "cap" comes before "minSize". Whole
  // doubles are written with ".0" and integers without.
  static const std::vector<std::pair<RuleSpec, const char*>> kinds = {
      {S::TimeStop{2'700}, R"({"timeStop":{"limit":2700.0}})"},
      {S::PriceStop{0.15}, R"({"priceStop":{"stop":0.15}})"},
      {S::Cooldown{1'800}, R"({"cooldown":{"window":1800.0}})"},
      {S::TokenLimit{2}, R"({"tokenLimit":{"losses":2}})"},
      {S::DailyStop{200}, R"({"dailyStop":{"limit":200.0}})"},
      {S::FeeCap{5}, R"({"feeCap":{"cap":5.0}})"},
      {S::SizeCap{512.3, 510}, R"({"sizeCap":{"above":512.3,"cap":510.0}})"},
      {S::SizeAfterLoss{900, 500, 3'600}, R"({"sizeAfterLoss":{"cap":500.0,"minSize":900.0,"window":3600.0}})"},
      {S::EntryFilter{0.3}, R"({"entryFilter":{"runUp":0.3}})"},
      {S::TradingHours{5}, R"({"tradingHours":{"block":5}})"},
      {S::TokenAge{86'400}, R"({"tokenAge":{"minAge":86400.0}})"},
      {S::Weekday{2}, R"({"weekday":{"day":2}})"},
      {S::HoldRule{60}, R"({"holdRule":{"minHold":60.0}})"},
      {S::ReviewOld{604'800}, R"({"reviewOld":{"limit":604800.0}})"},
      {S::TakeProfit{0.4}, R"({"takeProfit":{"target":0.4}})"},
      {S::TrailingStop{0.2, 0.5}, R"({"trailingStop":{"arm":0.5,"trail":0.2}})"},
      {S::SessionTrades{5, 7'200}, R"({"sessionTrades":{"gap":7200.0,"max":5}})"},
      {S::SessionLength{10'800, 1'800}, R"({"sessionLength":{"gap":1800.0,"limit":10800.0}})"},
      {S::ProfitLock{300}, R"({"profitLock":{"after":300.0}})"},
      {S::AddToLoser{0.1}, R"({"addToLoser":{"drop":0.1}})"},
      {S::TokenWait{3'600}, R"({"tokenWait":{"window":3600.0}})"},
      {S::OpenLimit{3}, R"({"openLimit":{"positions":3}})"},
      {S::CapLimit{50'000}, R"({"capLimit":{"min":50000.0}})"},
      {S::LineLimit{100}, R"({"lineLimit":{"max":100}})"},
      {S::ReloadWait{259'200, 500}, R"({"reloadWait":{"loss":500.0,"window":259200.0}})"},
      {S::RoomLeft{0.5}, R"({"roomLeft":{"share":0.5}})"},
      {S::TryLimit{2}, R"({"tryLimit":{"tries":2}})"},
      {S::BuyAgain{{S::TimeStop{60}}}, R"({"buyAgain":{"rules":[{"timeStop":{"limit":60.0}}]}})"},
      {S::SourceMute{"site:t.me/pumps", "Pumps"}, R"({"sourceMute":{"name":"Pumps","source":"site:t.me/pumps"}})"},
      {S::KnownSeller{2}, R"({"knownSeller":{"links":2}})"},
      {S::ChainLimit{3}, R"({"chainLimit":{"hops":3}})"},
      {S::DriftCap{1.5, 0.25}, R"({"driftCap":{"above":1.5,"scale":0.25}})"},
      {S::Allowance{1'000}, R"({"allowance":{"perDay":1000.0}})"},
      {written("rule Cool when buy and since.loss < 30m then skip"),
       R"({"program":{"_0":"rule Cool\n  when buy and since.loss < 30m\n  then skip"}})"},
  };
  return kinds;
}

TEST_F(RuleSpecTest, EveryKindWritesItsCaseAndSettingsAndReadsBackEqual) {
  // Stops here on a wrong count, since a kind missing from the end of the list wouldn't show in
  // the index check below.
  ASSERT_EQ(everyKind().size(), 34u);
  for (std::size_t i = 0; i < everyKind().size(); ++i) {
    const auto& [spec, text] = everyKind()[i];
    EXPECT_EQ(static_cast<std::size_t>(spec.kind()), i);
    // The case name is also the key of the stored form, so it must convert both ways without loss.
    EXPECT_EQ(ruleSpecCaseFromString(toString(spec.kind())), spec.kind());
    const json written = spec;
    // Compares the exact characters, not just the parsed values, so a change of key name or number
    // type shows up even if reading would still accept it.
    EXPECT_EQ(written.dump(), text);
    EXPECT_EQ(json::parse(text).get<RuleSpec>(), spec) << text;
  }
  // An unknown name gives an empty result and doesn't fall back to some kind.
  EXPECT_EQ(ruleSpecCaseFromString("moonShot"), std::nullopt);
}

TEST_F(RuleSpecTest, ReadingIsStrictAboutCasesAndSettings) {
  // Unknown keys are ignored both among the settings and beside the case, and a whole number is
  // accepted where a double is stored.
  EXPECT_EQ(read(R"({"cooldown":{"window":600,"unit":"s"},"note":1})"), RuleSpec{S::Cooldown{600}});
  // An integer setting accepts 2.0 because nothing is lost; 2.5 is refused further down.
  EXPECT_EQ(read(R"({"tokenLimit":{"losses":2.0}})"), RuleSpec{S::TokenLimit{2}});
  EXPECT_EQ(read(R"({"priceStop":{"stop":-0.5}})"), RuleSpec{S::PriceStop{-0.5}}) << "values read as written, never clamped";
  // There must be exactly one known case. The third text has one key, but since that key names no
  // kind, it counts as none.
  for (const char* bad : {"{}", R"({"priceStop":{"stop":0.1},"takeProfit":{"target":1}})", R"({"note":1})"}) {
    try {
      read(bad);
      // Reached when read() doesn't throw, which would otherwise let the test pass unnoticed.
      ADD_FAILURE() << bad;
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.kind(), DecodingError::Case::typeMismatch);
      EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.") << bad;
    }
  }
  // In order: a missing setting, a fraction for an integer, a number in quotes, a bare number for
  // the settings, an object for the list, a number for the rule text, a string for the settings,
  // and a list for the whole rule.
  for (const char* bad : {R"({"sizeAfterLoss":{"minSize":900,"cap":500}})", R"({"tokenLimit":{"losses":2.5}})",
                          R"({"timeStop":{"limit":"60"}})", R"({"timeStop":60})", R"({"buyAgain":{"rules":{}}})",
                          R"({"program":{"_0":7}})", R"({"program":"rule"})", "[]"})
    EXPECT_THROW(read(bad), DecodingError) << bad;
}

TEST_F(RuleSpecTest, NestedAndWrittenRulesRoundTrip) {
  // A list inside a list, with a plain rule after the inner one, so both the nesting and the order
  // must survive.
  const RuleSpec nested = S::BuyAgain{{S::BuyAgain{{S::TimeStop{60}}}, S::PriceStop{0.1}}};
  EXPECT_EQ(json(nested).get<RuleSpec>(), nested);
  // A stored text that no longer reads comes back as the same inert rule.
  const RuleSpec inert = read(R"({"program":{"_0":"rule Old\n  when buy and luck > 1\n  then skip"}})");
  // as() gives a pointer that is null for another kind, so it is checked before use.
  const auto* program = inert.as<RuleProgram>();
  ASSERT_TRUE(program);
  EXPECT_TRUE(program->isInert());
  // The text goes back out unchanged, so loading and saving a rule that can't be read doesn't lose
  // what the user wrote.
  EXPECT_EQ(json(inert).dump(), R"({"program":{"_0":"rule Old\n  when buy and luck > 1\n  then skip"}})");
  EXPECT_EQ(json(inert).get<RuleSpec>(), inert);
}

TEST_F(RuleSpecTest, NestingIsBoundedWhenRead) {
  // Wraps one time stop in the given number of buyAgain lists. The time stop itself adds no level:
  // the text for 1 is a single list holding it.
  auto nestedText = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += R"({"buyAgain":{"rules":[)";
    text += R"({"timeStop":{"limit":1}})";
    for (int i = 0; i < levels; ++i) text += "]}}";
    return text;
  };
  // The limit itself is still read; one level more is refused, with the number 32 in the message.
  EXPECT_EQ(read(nestedText(kMaxRuleNesting).c_str()).kind(), RuleSpec::Case::buyAgain);
  try {
    read(nestedText(kMaxRuleNesting + 1).c_str());
    ADD_FAILURE();
  } catch (const DecodingError& error) {
    EXPECT_STREQ(error.what(), "Rules nest more than 32 levels deep.");
  }
  // Reading has to stop at the limit and not after walking the whole text, or this depth could use
  // up the stack.
  EXPECT_THROW(read(nestedText(20'000).c_str()), DecodingError);
}

TEST_F(RuleSpecTest, ValuesThatAreNotFiniteAreNotWritten) {
  // JSON has no form for NaN or infinity, and nlohmann::json would dump them as null, which
  // doesn't read back as a number. The third rule hides the value inside a list, so nested rules
  // must be checked too.
  for (const RuleSpec& spec : {RuleSpec{S::PriceStop{NAN}}, RuleSpec{S::TimeStop{INFINITY}},
                               RuleSpec{S::BuyAgain{{S::DriftCap{1, -INFINITY}}}}}) {
    json target = "untouched";
    // to_json is called directly so that the target can be looked at afterwards: a failed write
    // must leave it as it was, with no half-written rule.
    EXPECT_THROW(to_json(target, spec), EncodingError);
    EXPECT_EQ(target, "untouched");
  }
}

TEST_F(RuleSpecTest, EqualityAndHashing) {
  std::hash<RuleSpec> hash;
  // 0.0 and -0.0 compare equal though their bits differ, so the hash can't be taken from the raw
  // bits.
  EXPECT_EQ(RuleSpec{S::PriceStop{0.0}}, RuleSpec{S::PriceStop{-0.0}});
  EXPECT_EQ(hash(S::PriceStop{0.0}), hash(S::PriceStop{-0.0}));
  // NaN isn't equal to itself, and the rule follows suit, so a rule that holds one can't be found
  // again by comparison.
  EXPECT_NE(RuleSpec{S::TimeStop{NAN}}, RuleSpec{S::TimeStop{NAN}});
  EXPECT_NE(RuleSpec{S::TimeStop{60}}, RuleSpec{S::HoldRule{60}}) << "same settings, another kind";
  // A hash may collide by right, so this is stricter than the language asks. It holds because the
  // kind goes into the hash along with the settings.
  EXPECT_NE(hash(S::TimeStop{60}), hash(S::HoldRule{60}));
  EXPECT_NE((RuleSpec{S::SizeCap{100, 50}}), (RuleSpec{S::SizeCap{100, 60}}));
  // The number of entries counts, so a repeated rule isn't folded into one.
  EXPECT_NE((RuleSpec{S::BuyAgain{{S::TimeStop{60}}}}), (RuleSpec{S::BuyAgain{{S::TimeStop{60}, S::TimeStop{60}}}}));
  EXPECT_NE((RuleSpec{S::SourceMute{"a", "b"}}), (RuleSpec{S::SourceMute{"a", "c"}}));
  // Written rules with the same text are equal whatever else they carry.
  const RuleSpec a = RuleProgram::inert("A", "rule A\n  when buy\n  then skip", "one");
  const RuleSpec b = RuleProgram::inert("B", "rule A\n  when buy\n  then skip", "two");
  EXPECT_EQ(a, b);
  EXPECT_EQ(hash(a), hash(b));
  // The texts differ in a single letter's case, which is enough to make them unequal even with the
  // same name and problem.
  EXPECT_NE(a, RuleSpec{RuleProgram::inert("A", "rule a\n  when buy\n  then skip", "one")});
}

TEST_F(RuleSpecTest, NamesKeysGroupsAndScope) {
  // Keys of built-in kinds are fixed words that can differ from the case name, such as "fees" for
  // feeCap. A written rule's key is "own." plus its slug. Its group is "Trade type", and it isn't
  // personal, when the name ends in a bracketed tag after a space: "Scalps [memes]" qualifies,
  // while "Scalps[memes]" and "Scalps [memes] now" don't. A "#" cuts the name short, and double
  // spaces become one.
  const struct {
    RuleSpec spec;
    const char* name;
    const char* key;
    const char* group;
    bool personal;
  } cases[] = {
      {S::TimeStop{60}, "Time stop", "timestop", "Exit", false},
      {S::FeeCap{5}, "Fee cap", "fees", "Fees", false},
      {S::SizeAfterLoss{1, 2, 3}, "Size after a loss", "tilt", "Size", false},
      {S::TradingHours{1}, "Trading hours", "hours", "Session", true},
      {S::Weekday{1}, "Trading days", "weekday", "Session", true},
      {S::ReviewOld{1}, "Position age", "stale", "Position", false},
      {S::OpenLimit{1}, "Open limit", "openlimit", "Entry", true},
      {S::ReloadWait{1, 2}, "Reload wait", "reload", "Money", true},
      {S::RoomLeft{0.5}, "Room", "room", "Exit", false},
      {S::BuyAgain{}, "Buy again", "again", "Exit", false},
      {S::SourceMute{"a", "b"}, "Source", "source", "Entry", true},
      {S::DriftCap{1, 0.5}, "Drift cap", "drift", "Size", true},
      {S::Allowance{1}, "Allowance", "allowance", "Money", true},
      {written("rule Scalp #2: small caps\n when buy then skip"), "Scalp", "own.scalp", "Your rule", true},
      {written("rule Scalps [memes] on base when buy then skip"), "Scalps [memes]", "own.scalps-memes", "Trade type", false},
      {written("rule Scalps[memes] when buy then skip"), "Scalps[memes]", "own.scalps-memes", "Your rule", true},
      {written("rule Scalps [memes] now when buy then skip"), "Scalps [memes] now", "own.scalps-memes-now", "Your rule", true},
      {written("rule two  words when buy then skip"), "two words", "own.two-words", "Your rule", true},
      {RuleProgram::inert("?!", "rule ?!", "p"), "?!", "own.rule", "Your rule", true},
      {RuleProgram::inert("", "", "p"), "", "own.rule", "Your rule", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.spec.name(), c.name);
    EXPECT_EQ(c.spec.key(), c.key) << c.name;
    EXPECT_EQ(c.spec.group(), c.group) << c.name;
    EXPECT_EQ(c.spec.isPersonal(), c.personal) << c.name;
  }
}

TEST_F(RuleSpecTest, BuiltInRulesAsRuleText) {
  // Every kind of the list, on base unless it concerns the whole account.
  const std::map<RuleSpec::Case, std::string> texts = {
      {S::Case::timeStop, "rule Time stop on base\n  when buy\n  then sell after 45m"},
      {S::Case::priceStop, "rule Price stop on base\n  when buy\n  then sell at -15%"},
      {S::Case::cooldown, "rule Cooldown on base\n  when buy and since.loss <= 30m\n  then skip"},
      {S::Case::tokenLimit, "rule Token limit on base\n  when buy and token.losses_today >= 2\n  then skip"},
      {S::Case::dailyStop, "rule Daily stop\n  when buy and day.low <= -$200\n  then stop"},
      {S::Case::feeCap, "rule Fee cap on base\n  when buy and trade.fees > $5\n  then skip"},
      {S::Case::sizeCap, "rule Size cap on base\n  when buy\n  then size max $510"},
      {S::Case::sizeAfterLoss, "rule Size after a loss on base\n  when buy and since.loss <= 1h and trade.size >= $900\n  then size max $500"},
      {S::Case::entryFilter, "rule Entry filter on base\n  when buy and token.runup >= 30%\n  then skip"},
      {S::Case::tradingHours, "rule Trading hours\n  when buy and hour >= 20\n  then stop"},
      {S::Case::tokenAge, "rule Token age on base\n  when buy and token.age < 1d\n  then skip"},
      {S::Case::weekday, "rule Trading days\n  when buy and weekday = monday\n  then stop"},
      {S::Case::takeProfit, "rule Profit target on base\n  when buy\n  then sell at +40%"},
      {S::Case::trailingStop, "rule Trailing stop on base\n  when buy\n  then trail 20% after +50%"},
      {S::Case::sessionTrades, "rule Trade limit\n  when buy and session(2h).trades >= 5\n  then stop"},
      {S::Case::sessionLength, "rule Session length\n  when buy and session(30m).length > 3h\n  then stop"},
      {S::Case::profitLock, "rule Profit lock\n  when buy and day.high >= $300\n  then stop"},
      {S::Case::tokenWait, "rule Token wait on base\n  when buy and token.since_loss <= 1h\n  then skip"},
      {S::Case::openLimit, "rule Open limit\n  when buy and open.count >= 3\n  then skip"},
      {S::Case::capLimit, "rule Market cap on base\n  when buy and token.cap < $50k\n  then skip"},
      {S::Case::lineLimit, "rule Place in line on base\n  when buy and line.rank >= 100\n  then skip"},
      {S::Case::reloadWait, "rule Reload wait\n  when deposit and since.stop < 3d\n  then block"},
      {S::Case::tryLimit, "rule Try limit on base\n  when buy and buy.tries >= 2\n  then skip"},
      {S::Case::knownSeller, "rule Known sellers on base\n  when buy and token.links >= 2\n  then skip"},
      {S::Case::chainLimit, "rule Chain limit on base\n  when buy and chain.hops >= 3 and chain.pnl < $0\n  then skip"},
      {S::Case::driftCap, "rule Drift cap\n  when buy and state.drift > 1.5\n  then size max x0.25"},
  };
  for (const auto& [spec, stored] : everyKind()) {
    // A network is passed for every kind, so this also shows which kinds leave it out of their
    // text.
    const auto text = BuiltInRuleText::programText(spec, Network::base());
    const auto expected = texts.find(spec.kind());
    // A kind absent from the map must have no text at all, so a kind that gains one fails here
    // until its text is added above.
    if (expected == texts.end()) {
      // Hold rule, position age, add limit, room, buy again, source, allowance, a written rule.
      EXPECT_EQ(text, std::nullopt) << stored;
      continue;
    }
    ASSERT_TRUE(text) << stored;
    EXPECT_EQ(*text, expected->second);
    // Settings within the reader's bounds read back as the same rule.
    const RuleProgram back = RuleProgram::read(*text);
    EXPECT_FALSE(back.isInert()) << *text << ": " << back.problem().value_or("");
    // The built-in text must already be canonical, down to spacing and units, or reading and
    // writing it again would change it.
    EXPECT_EQ(back.text(), *text);
  }

  // A trading block is four hours long and block n starts at 4 × n, so block 2 is 8 to 12. The
  // first block needs no lower bound and the last no upper one, which leaves a single comparison.
  // For the smallest 64-bit weekday, the remainder by seven is 6 once made positive, which is
  // friday.
  const struct {
    RuleSpec spec;
    std::string line;
  } more[] = {
      {S::TradingHours{0}, "when buy and hour < 4 then stop"},
      {S::TradingHours{2}, "when buy and hour >= 8 and hour < 12 then stop"},
      // Stored weekdays wrap by seven, as their setting text does.
      {S::Weekday{8}, "when buy and weekday = sunday then stop"},
      {S::Weekday{0}, "when buy and weekday = saturday then stop"},
      {S::Weekday{std::numeric_limits<std::int64_t>::min()}, "when buy and weekday = friday then stop"},
      {S::Cooldown{1'800}, "when buy and since.loss <= 30m then skip"},
      {S::DriftCap{2, 0.5}, "when buy and state.drift > 2 then size max x0.5"},
      {S::PriceStop{0.2}, "when buy then sell at -20%"},
  };
  for (const auto& m : more) {
    // Without a network the text has no "on ..." part, so the rule read back has none either. The
    // result is dereferenced unchecked, so each row must be a kind that has a text.
    const RuleProgram back = RuleProgram::read(*BuiltInRuleText::programText(m.spec, std::nullopt));
    EXPECT_EQ(back.line(), m.line);
    EXPECT_EQ(back.network(), std::nullopt);
  }
  EXPECT_EQ(BuiltInRuleText::programText(S{S::Cooldown{1'800}}, Network::base()), "rule Cooldown on base\n  when buy and since.loss <= 30m\n  then skip");
  // A daily stop concerns the whole account, so the network passed in doesn't appear.
  EXPECT_EQ(BuiltInRuleText::programText(S{S::DailyStop{200}}, Network::solana()), "rule Daily stop\n  when buy and day.low <= -$200\n  then stop");
}

TEST_F(RuleSpecTest, SettingTexts) {
  // The extremes check that arithmetic on stored values doesn't overflow, since settings are read
  // back without clamping.
  const std::int64_t most = std::numeric_limits<std::int64_t>::max();
  const std::int64_t least = std::numeric_limits<std::int64_t>::min();
  // For trading hours the start is 4 × block as it stands, and the end wraps at 24: block 5 gives
  // 20 and 24, shown as 00, and block 7 gives 28 and 32, shown as 08. For the largest block the
  // product exceeds 64 bits, and the number shown is 2 to the power 65. Weekdays wrap by seven
  // below zero as well: -6 lands on 1, sunday. A source's name is printed as it is, so "%@" and
  // "%lld" in it aren't treated as placeholders.
  const struct {
    RuleSpec spec;
    std::string setting;
  } cases[] = {
      {S::TimeStop{2'700}, "45 minutes"},
      {S::PriceStop{0.15}, "15%"},
      {S::TakeProfit{-0.4}, "40%"},
      {S::SizeCap{512.3, 510}, Fmt::usd(510)},
      {S::CapLimit{50'000}, Fmt::cap(50'000)},
      {S::TokenLimit{3}, "3 losses"},
      {S::SessionTrades{4, 60}, "4 trades"},
      {S::ChainLimit{2}, "2 trades"},
      {S::OpenLimit{3}, "3 positions"},
      {S::LineLimit{100}, "100 transactions"},
      {S::TryLimit{2}, "2 tries"},
      {S::KnownSeller{1}, "1 losing token"},
      {S::TradingHours{0}, "00:00\u201304:00"},
      {S::TradingHours{5}, "20:00\u201300:00"},
      {S::TradingHours{2}, "08:00\u201312:00"},
      {S::TradingHours{7}, "28:00\u201308:00"},
      {S::TradingHours{-1}, "-4:00\u201300:00"},
      {S::TradingHours{most}, "36893488147419103232:00\u201308:00"},
      {S::Weekday{2}, "Mondays"},
      {S::Weekday{8}, "Sundays"},
      {S::Weekday{0}, "Saturdays"},
      {S::Weekday{-6}, "Sundays"},
      {S::Weekday{least}, "Fridays"},
      {S::TrailingStop{0.2, 0.5}, "20% from the high"},
      {S::DriftCap{1.5, 0.25}, "drift 1.5, 25%"},
      {S::BuyAgain{}, ""},
      {S::BuyAgain{{S::TimeStop{1}, S::PriceStop{0.1}}}, "Time stop, Price stop"},
      {S::SourceMute{"site:x", "Pump %@ room %lld"}, "Pump %@ room %lld"},
      {written("rule X when buy and since.loss < 30m then skip"), "30 minutes"},
      {written("rule X when buy then size max x0.5"), "50% of the size"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.spec.setting(), c.setting) << toString(c.spec.kind());
  // The count is unsigned, so a negative maximum has to become 0 first. Converted directly, -3
  // would wrap to a huge number and allow almost endless trades.
  EXPECT_EQ((S::SessionTrades{-3, 60}.allowed()), 0u);
  EXPECT_EQ((S::SessionTrades{3, 60}.allowed()), 3u);
}

}  // namespace
}  // namespace qx
