/*
 * Links each state feature to its JSON name and its fact, and uses those links to answer fact
 * queries and to code a state. Lookups by name or fact go through the forward functions instead of
 * separate reverse tables. A new feature therefore needs an entry in the list and in both
 * switches, or it cannot be read back. Decoding fills a local state first, so a failed read
 * changes nothing for the caller.
 */
#include "Records/TraderState.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;
using Feature = TraderState::Feature;

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<Feature>& allTraderStateFeatures() {
  static const std::vector<Feature> all{Feature::scanVelocity, Feature::switchRate, Feature::timeframe, Feature::slippageX,
                                        Feature::feeX,         Feature::hrDelta,    Feature::hrvZ,      Feature::sleepDebt};
  return all;
}

std::string_view rawValue(Feature feature) {
  switch (feature) {
    case Feature::scanVelocity: return "scanVelocity";
    case Feature::switchRate: return "switchRate";
    case Feature::timeframe: return "timeframe";
    case Feature::slippageX: return "slippageX";
    case Feature::feeX: return "feeX";
    case Feature::hrDelta: return "hrDelta";
    case Feature::hrvZ: return "hrvZ";
    case Feature::sleepDebt: return "sleepDebt";
  }
  // Reached only by a value outside the enum, as the switch returns for all eight cases.
  return "scanVelocity";
}

// Compares the whole name with case: "hrDelta" is found, "hrdelta" is not.
std::optional<Feature> traderStateFeatureFromRawValue(std::string_view text) {
  for (Feature feature : allTraderStateFeatures())
    if (rawValue(feature) == text) return feature;
  return std::nullopt;
}

// Must stay one to one. If two features shared a fact, readings() would overwrite one value with
// the other and value() would return the first match.
Fact fact(Feature feature) {
  switch (feature) {
    case Feature::scanVelocity: return Fact::plain(Fact::Case::stateScanVelocity);
    case Feature::switchRate: return Fact::plain(Fact::Case::stateSwitchRate);
    case Feature::timeframe: return Fact::plain(Fact::Case::stateTimeframe);
    case Feature::slippageX: return Fact::plain(Fact::Case::stateSlippageX);
    case Feature::feeX: return Fact::plain(Fact::Case::stateFeeX);
    case Feature::hrDelta: return Fact::plain(Fact::Case::stateHrDelta);
    case Feature::hrvZ: return Fact::plain(Fact::Case::stateHrvZ);
    case Feature::sleepDebt: return Fact::plain(Fact::Case::stateSleepDebt);
  }
  return Fact::plain(Fact::Case::stateScanVelocity);
}

std::string factKey(Feature feature) { return fact(feature).key(); }

FactReadings TraderState::readings(Date at) const {
  std::unordered_map<Fact, double> facts;
  for (const auto& [feature, value] : values) facts[fact(feature)] = value;
  if (drift) facts[Fact::plain(Fact::Case::stateDrift)] = *drift;
  return FactReadings::at(at, std::move(facts));
}

std::optional<double> TraderState::value(const Fact& asked) const {
  // Drift belongs to no feature, so the loop below could not find it. It is returned as it stands,
  // empty when the state has none.
  if (asked.kind == Fact::Case::stateDrift) return drift;
  for (const auto& [feature, measured] : values)
    if (fact(feature) == asked) return measured;
  return std::nullopt;
}

namespace {

// Checked before writing because nlohmann prints NaN and infinity as null, which would read back
// as an absent drift or a mistyped feature.
double stateValue(double value) {
  if (!std::isfinite(value)) throw EncodingError("A trader state value that is not finite cannot be written.");
  return value;
}

json encodeFeatures(const TraderState::ByFeature& features) {
  json out = json::object();
  for (const auto& [feature, value] : features) out[std::string(rawValue(feature))] = stateValue(value);
  return out;
}

TraderState::ByFeature decodeFeatures(const json& in, std::string_view key) {
  requireObject(in, key);
  TraderState::ByFeature features;
  for (const auto& [name, value] : in.items()) {
    auto feature = traderStateFeatureFromRawValue(name);
    // One unknown name fails the whole read instead of being skipped.
    if (!feature) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Feature from invalid String value " + name);
    // The path passed along places a mistyped number, for example "values.hrDelta".
    features[*feature] = toDouble(value, std::string(key) + "." + name);
  }
  return features;
}

}  // namespace

void to_json(json& out, const TraderState& state) {
  out = json::object();
  out["values"] = encodeFeatures(state.values);
  out["z"] = encodeFeatures(state.z);
  if (state.drift) out["drift"] = stateValue(*state.drift);
}

void from_json(const json& in, TraderState& state) {
  TraderState read;
  read.values = decodeFeatures(member(in, "values"), "values");
  read.z = decodeFeatures(member(in, "z"), "z");
  read.drift = optionalNumber(in, "drift");
  state = std::move(read);
}

}  // namespace qx
