/*
 * Checks how a trader state, two maps from feature to number plus an optional drift, is written as
 * JSON and turned into fact readings. The coding tests write a state, read it back and compare
 * whole states. The feature test covers the two spellings of a feature, its raw value and its
 * snake-case fact key. The facts test then looks values up by the facts that belong to those
 * features.
 */
#include "Records/TraderState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Records/Fact.h"
#include "Records/FactReadings.h"

namespace qx {
namespace {

using nlohmann::json;
using Feature = TraderState::Feature;

TEST(TraderStateCoding, MapsAreKeyedByFeatureNamesAndDriftOnlyWhenPresent) {
  TraderState state{.values = {{Feature::hrDelta, 14.5}, {Feature::timeframe, 60}},
                    .z = {{Feature::hrDelta, 2.25}},
                    .drift = std::nullopt};
  const json written = state;
  // Compared as parsed JSON, so neither key order nor the difference between 60 and 60.0 matters.
  EXPECT_EQ(written, json::parse(R"({"values":{"hrDelta":14.5,"timeframe":60.0},"z":{"hrDelta":2.25}})"));
  EXPECT_EQ(written.get<TraderState>(), state);

  state.drift = 1.125;
  const json withDrift = state;
  EXPECT_EQ(withDrift["drift"], 1.125);
  EXPECT_EQ(withDrift.get<TraderState>(), state);
  // Drift takes part in equality: the two states differ in nothing else.
  EXPECT_NE(withDrift.get<TraderState>(), written.get<TraderState>());
}

TEST(TraderStateCoding, RefusesUnknownFeaturesMissingMapsAndMistypedValues) {
  // In turn: a key that names no feature, a string where a number belongs, a missing values map,
  // and a string as drift.
  const char* broken[] = {
      R"({"values":{"mood":1},"z":{}})",
      R"({"values":{"hrDelta":"high"},"z":{}})",
      R"({"z":{}})",
      R"({"values":{},"z":{},"drift":"x"})",
  };
  for (const char* text : broken) EXPECT_THROW(json::parse(text).get<TraderState>(), DecodingError) << text;
  // Empty maps are accepted, and a null drift reads the same as an absent one.
  EXPECT_EQ(json::parse(R"({"values":{},"z":{},"drift":null})").get<TraderState>(), TraderState{});
}

TEST(TraderStateFeature, RawValuesAreCaseNamesAndFactKeysFollowTheVocabulary) {
  ASSERT_EQ(allTraderStateFeatures().size(), 8u);
  for (Feature feature : allTraderStateFeatures()) EXPECT_EQ(traderStateFeatureFromRawValue(rawValue(feature)), feature);
  // The lookup is case-sensitive: one capital is enough to miss.
  EXPECT_FALSE(traderStateFeatureFromRawValue("ScanVelocity"));
  EXPECT_EQ(factKey(Feature::scanVelocity), "state.scan_velocity");
  EXPECT_EQ(factKey(Feature::slippageX), "state.slippage_x");
  EXPECT_EQ(factKey(Feature::hrvZ), "state.hrv_z");
  EXPECT_EQ(factKey(Feature::sleepDebt), "state.sleep_debt");
}

TEST(TraderStateFacts, ReadingsCarryTheRawValuesAndTheDriftAtOneInstant) {
  const TraderState state{.values = {{Feature::hrDelta, 14.5}, {Feature::sleepDebt, 2}},
                          .z = {{Feature::hrDelta, 2.25}, {Feature::sleepDebt, -1}},
                          .drift = 1.125};
  const FactReadings readings = state.readings(1'750'000'000);
  const Fact drift = Fact::plain(Fact::Case::stateDrift);
  EXPECT_EQ(readings.values, (std::unordered_map<Fact, double>{
                                 {fact(Feature::hrDelta), 14.5}, {fact(Feature::sleepDebt), 2}, {drift, 1.125}}));
  // Two features and the drift make three times; the z map adds no readings of its own.
  EXPECT_EQ(readings.times.size(), 3u);
  for (const auto& [each, time] : readings.times) EXPECT_EQ(time, 1'750'000'000) << each.key();
  EXPECT_TRUE(readings.regimes.empty());
  EXPECT_FALSE(readings.regimesAt);
  const TraderState noDrift{.values = {{Feature::feeX, 1}}};
  // A missing drift leaves no entry at all, so it can't be mistaken for a drift of 0.
  EXPECT_FALSE(noDrift.readings(0).values.contains(drift));

  EXPECT_EQ(state.value(fact(Feature::hrDelta)), 14.5);
  EXPECT_EQ(state.value(drift), 1.125);
  // A feature with no value gives an empty result, as does a fact that is no part of the state.
  EXPECT_FALSE(state.value(fact(Feature::feeX)));
  EXPECT_FALSE(state.value(Fact::plain(Fact::Case::dayPnL)));
}

}  // namespace
}  // namespace qx
