/*
 * Names the features of a trader state and converts the state to and from JSON. The list of
 * features and rawValue together drive both directions: writing turns each feature into its name,
 * and reading searches the list for the name. Both directions are strict, so a number that is not
 * finite or a name that is not known throws.
 */
#include "Standings/TraderState.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;
using Feature = TraderState::Feature;

// Reading looks names up through this list alone: a feature left out of it could be written but
// not read back.
const std::vector<Feature>& allTraderStateFeatures() {
  static const std::vector<Feature> all{Feature::scanVelocity, Feature::switchRate, Feature::timeframe, Feature::slippageX,
                                        Feature::feeX,         Feature::hrDelta,    Feature::hrvZ,      Feature::sleepDebt};
  return all;
}

// These names are the JSON keys, so changing one makes JSON written with the old name fail to
// decode.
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
  return "scanVelocity";
}

std::optional<Feature> traderStateFeatureFromRawValue(std::string_view text) {
  for (Feature feature : allTraderStateFeatures())
    if (rawValue(feature) == text) return feature;
  return std::nullopt;
}

// A second set of names, apart from the JSON keys: slippageX is "slippageX" in the JSON but
// "state.slippage_x" here.
std::string_view factKey(Feature feature) {
  switch (feature) {
    case Feature::scanVelocity: return "state.scan_velocity";
    case Feature::switchRate: return "state.switch_rate";
    case Feature::timeframe: return "state.timeframe";
    case Feature::slippageX: return "state.slippage_x";
    case Feature::feeX: return "state.fee_x";
    case Feature::hrDelta: return "state.hr_delta";
    case Feature::hrvZ: return "state.hrv_z";
    case Feature::sleepDebt: return "state.sleep_debt";
  }
  return "state.scan_velocity";
}

namespace {

// JSON has no form for NaN or infinity, so the write is refused instead of losing the value.
double finite(double value) {
  if (!std::isfinite(value)) throw EncodingError("A trader state value that is not finite cannot be written.");
  return value;
}

json encodeFeatures(const std::map<Feature, double>& features) {
  json out = json::object();
  for (const auto& [feature, value] : features) out[std::string(rawValue(feature))] = finite(value);
  return out;
}

std::map<Feature, double> decodeFeatures(const json& in, std::string_view key) {
  requireObject(in, key);
  std::map<Feature, double> features;
  for (const auto& [name, value] : in.items()) {
    auto feature = traderStateFeatureFromRawValue(name);
    // One unknown name rejects the whole state; it is not skipped.
    if (!feature) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Feature from invalid String value " + name);
    features[*feature] = toDouble(value, std::string(key) + "." + name);
  }
  return features;
}

}  // namespace

void to_json(json& out, const TraderState& state) {
  out = json::object();
  out["values"] = encodeFeatures(state.values);
  out["z"] = encodeFeatures(state.z);
  // An absent drift leaves the key out; no null is written.
  if (state.drift) out["drift"] = finite(*state.drift);
}

void from_json(const json& in, TraderState& state) {
  // Everything is read into a local first, so a throw halfway leaves the caller's state as it was.
  TraderState read;
  read.values = decodeFeatures(member(in, "values"), "values");
  read.z = decodeFeatures(member(in, "z"), "z");
  read.drift = optionalNumber(in, "drift");
  state = std::move(read);
}

}  // namespace qx
