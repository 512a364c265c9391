#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Foundation/SmallMap.h"
#include "Records/Fact.h"
#include "Records/FactReadings.h"

namespace qx {

/// The trader's state at one instant: eight features measured against the trader's own
/// history, and the drift that sums up how far from the usual state the trader is.
struct TraderState {
  /// Raw values are the case names.
  enum class Feature { scanVelocity, switchRate, timeframe, slippageX, feeX, hrDelta, hrvZ, sleepDebt };

  /// A number for some of the eight features, in their order, kept inline: a review holds a
  /// state for each of its trades, where a map took a heap node for each feature.
  using ByFeature = SmallMap<Feature, double, 8>;

  /// The features measured at the instant; a feature without enough readings is absent.
  ByFeature values{};
  /// Each measured feature's z-score; absent for a feature the baseline cannot score.
  ByFeature z{};
  /// Mean of the positive parts of the z-scores; absent with fewer than two z-scores.
  std::optional<double> drift{};

  /// The state as readings of the "state." facts, every one taken at `at`: the raw
  /// feature values (not their scores) and "state.drift" when there is a drift.
  FactReadings readings(Date at) const;

  /// The value a "state." fact has in this state: a feature's measured value, or the
  /// drift; none for any other fact.
  std::optional<double> value(const Fact& fact) const;

  bool operator==(const TraderState&) const = default;
};

/// The eight features in declaration order.
const std::vector<TraderState::Feature>& allTraderStateFeatures();
std::string_view rawValue(TraderState::Feature feature);
/// The feature whose case name matches exactly; any other text names none.
std::optional<TraderState::Feature> traderStateFeatureFromRawValue(std::string_view text);
/// The fact each feature is read as, and its key, which rules and the state file use
/// ("state.hr_delta").
Fact fact(TraderState::Feature feature);
std::string factKey(TraderState::Feature feature);

// Coding: {"values": {feature: number}, "z": {feature: number}, "drift": number}, "drift"
// left out when absent. Both maps are required; a key that names no feature, a missing map
// or a mistyped value throws DecodingError. A number that is not finite throws
// EncodingError.
void to_json(nlohmann::json& json, const TraderState& state);
void from_json(const nlohmann::json& json, TraderState& state);

}  // namespace qx
