#include "Rules/FactReadings.h"

#include <limits>
#include <map>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

using nlohmann::json;
using C = Fact::Case;

constexpr Date kAt = 1'750'000'000;

Fact plain(C kind) { return Fact::plain(kind); }

TEST(FactReadings, EachKindOfFactStaysFreshForItsOwnWindowOnEitherSide) {
  const auto readings = FactReadings::at(
      kAt, {{plain(C::stateDrift), 1.25}, {plain(C::bookMaxOverlap), 0.4}, {plain(C::marketRegime), 2}, {Fact::sessionTrades(7'200), 3}});
  struct Case {
    Fact fact;
    double window;
  };
  for (const Case& c : {Case{plain(C::stateDrift), 300}, Case{plain(C::bookMaxOverlap), 1'800},
                        Case{plain(C::marketRegime), 7'200}, Case{Fact::sessionTrades(7'200), 1'800}}) {
    const auto key = c.fact.key();
    EXPECT_TRUE(readings.freshValue(c.fact, kAt + c.window)) << key;
    EXPECT_TRUE(readings.freshValue(c.fact, kAt - c.window)) << key;
    EXPECT_FALSE(readings.freshValue(c.fact, kAt + c.window + 1)) << key;
    EXPECT_FALSE(readings.freshValue(c.fact, kAt - c.window - 1)) << key;
  }
  EXPECT_EQ(readings.freshValue(plain(C::stateDrift), kAt + 10), 1.25);
  EXPECT_FALSE(readings.freshValue(plain(C::stateHrDelta), kAt));

  // A value without a time never counts.
  FactReadings untimed;
  untimed.values[plain(C::stateDrift)] = 1;
  EXPECT_FALSE(untimed.freshValue(plain(C::stateDrift), 0));
}

TEST(FactReadings, RegimesCarryTheirOwnTime) {
  const auto readings = FactReadings::at(kAt, {}, {{MarketFamily::solana, Regime::riskOff}});
  EXPECT_EQ(readings.regimesAt, kAt);
  EXPECT_EQ(readings.freshRegime(MarketFamily::solana, kAt - 7'200), Regime::riskOff);
  EXPECT_FALSE(readings.freshRegime(MarketFamily::solana, kAt + 7'201));
  EXPECT_FALSE(readings.freshRegime(MarketFamily::evm, kAt));
  EXPECT_FALSE(FactReadings::at(kAt, {{plain(C::stateDrift), 1}}).regimesAt);
}

TEST(FactReadings, MergingLetsTheOtherReadingsWinWhatTheyCarry) {
  const auto mine = FactReadings::at(kAt, {{plain(C::stateDrift), 2}, {plain(C::bookHaircut), 0.1}},
                                     {{MarketFamily::evm, Regime::chop}});
  const auto older = FactReadings::at(kAt - 100, {{plain(C::stateDrift), 0.5}});
  const auto merged = mine.merging(older);
  EXPECT_EQ(merged.values.at(plain(C::stateDrift)), 0.5);
  EXPECT_EQ(merged.times.at(plain(C::stateDrift)), kAt - 100);
  EXPECT_EQ(merged.values.at(plain(C::bookHaircut)), 0.1);
  EXPECT_EQ(merged.regimes, mine.regimes);  // the other has no regime time
  EXPECT_EQ(merged.regimesAt, kAt);

  const auto regimes = mine.merging(FactReadings::at(kAt + 5, {}, {{MarketFamily::solana, Regime::expansion}}));
  EXPECT_EQ(regimes.regimes, (std::map<MarketFamily, Regime>{{MarketFamily::solana, Regime::expansion}}));
  EXPECT_EQ(regimes.regimesAt, kAt + 5);
  EXPECT_EQ(mine.merging(std::nullopt), mine);
}

TEST(FactReadingsCoding, WritesKeysOfFactsAndReadsLeniently) {
  const auto plainReadings = FactReadings::at(kAt, {{plain(C::stateDrift), 1.5}});
  const json written = plainReadings;
  EXPECT_EQ(written, json::parse(R"({"values":{"state.drift":1.5},"times":{"state.drift":771692800.0}})"));
  EXPECT_EQ(written.get<FactReadings>(), plainReadings);

  const auto withRegimes = FactReadings::at(kAt, {{Fact::sessionLength(1'800), 600}}, {{MarketFamily::evm, Regime::chop}});
  const json both = withRegimes;
  EXPECT_EQ(both["regimes"], json::parse(R"({"evm":3})"));
  EXPECT_EQ(both["regimesAt"], 771692800.0);
  EXPECT_EQ(both.get<FactReadings>(), withRegimes);

  const auto read = json::parse(R"({"values":{"state.drift":1,"state.made_up":2,"STATE.HR_DELTA":3},
      "times":{"state.drift":0,"state.made_up":0,"STATE.HR_DELTA":0},
      "regimes":{"solana":1,"evm":4,"tron":2}})").get<FactReadings>();
  EXPECT_EQ(read.values, (std::unordered_map<Fact, double>{{plain(C::stateDrift), 1}, {plain(C::stateHrDelta), 3}}));
  EXPECT_EQ(read.times.at(plain(C::stateDrift)), kReferenceDateOffset);
  EXPECT_EQ(read.regimes, (std::map<MarketFamily, Regime>{{MarketFamily::solana, Regime::expansion}}));
  EXPECT_FALSE(read.regimesAt);

  for (const char* bad : {R"({"values":{}})", R"({"times":{}})", R"({"values":{"state.drift":"1"},"times":{}})",
                          R"({"values":{},"times":{"state.drift":null}})", R"({"values":{},"times":{},"regimes":{"evm":"chop"}})",
                          R"([])"})
    EXPECT_THROW(json::parse(bad).get<FactReadings>(), DecodingError) << bad;

  auto infinite = plainReadings;
  infinite.values[plain(C::stateDrift)] = std::numeric_limits<double>::infinity();
  json out;
  EXPECT_THROW(to_json(out, infinite), EncodingError);
}

TEST(FactReadingsScope, BindsReadingsToTheThreadWhileItLives) {
  EXPECT_EQ(FactReadingsScope::current(), nullptr);
  {
    FactReadingsScope outer(FactReadings::at(kAt, {{plain(C::stateDrift), 1}}));
    ASSERT_NE(FactReadingsScope::current(), nullptr);
    {
      FactReadingsScope none(std::nullopt);
      EXPECT_EQ(FactReadingsScope::current(), nullptr);
    }
    EXPECT_EQ(FactReadingsScope::current()->values.at(plain(C::stateDrift)), 1);
  }
  EXPECT_EQ(FactReadingsScope::current(), nullptr);
}

}  // namespace
}  // namespace qx
