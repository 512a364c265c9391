#pragma once
// layer: shared record

#include <cstddef>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"

namespace qx {

/// The sampled price of a token over one trade, from the entry onwards, with the return of
/// the position at every sample. Returns are fractions of the entry value (0.25 is +25 %).
struct PricePath {
  /// One point of a path: an instant and the token's USD price at it.
  struct Sample {
    Date time{};
    double price{};

    bool operator==(const Sample&) const = default;
  };

  std::vector<Sample> samples{};  ///< ascending in time; the first is the entry
  std::vector<double> returns{};  ///< one per sample, same order
  double peak{};                ///< the greatest return
  Date peakAt{};                ///< time of the earliest sample holding `peak`
  double trough{};              ///< the smallest return
  Date troughAt{};              ///< time of the earliest sample holding `trough`
  /// Set only by the pool-tape path builder; absent on paths from sampled market prices.
  std::optional<bool> exact{};

  /// The only builder: keeps both lists as given and finds peak and trough, the earliest
  /// sample winning ties. A return that is not a number is never chosen unless it is the
  /// first. The caller guarantees one sample per return and at least one return.
  static PricePath fromSamples(std::vector<Sample> samples, std::vector<double> returns);

  /// All seven fields; an absent `exact` differs from false.
  bool operator==(const PricePath&) const = default;
};

// Coding: every key is required except "exact", which is written only when present;
// unknown keys are ignored. Reading keeps the stored peak and trough as they are. Dates take
// the form of the carrier's DateFormScope. Writing a number that is not finite throws
// EncodingError; reading a missing or mistyped key throws DecodingError.
void to_json(nlohmann::json& json, const PricePath::Sample& sample);
void from_json(const nlohmann::json& json, PricePath::Sample& sample);
void to_json(nlohmann::json& json, const PricePath& path);
void from_json(const nlohmann::json& json, PricePath& path);

}  // namespace qx
