#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Foundation/UUID.h"
#include "Vault/Attestation.h"

namespace qx {

/// One exit line of a vault position.
struct UnwindGuard {
  enum class Kind { stop, target, trail, time, poolDrop, holdersSold, creatorSold };

  Kind kind = Kind::stop;
  /// By kind: a fraction of the entry price (stop, target), of the peak (trail), of the
  /// entry's pool cash or holders (poolDrop, holdersSold), or seconds after the buy (time).
  double value = 0;
  /// The gain over the entry price that arms a trail; 0 for the other kinds.
  double arm = 0;
  /// "stamp", the adopted rule's name, "veto", or none for an always-on line.
  std::optional<std::string> from{};

  bool operator==(const UnwindGuard&) const = default;
};

std::string_view toString(UnwindGuard::Kind kind);
std::optional<UnwindGuard::Kind> unwindGuardKind(std::string_view text);

/// One reading of a position's market, in the chain's raw units.
struct UnwindReading {
  Date at = 0;
  double price = 0;     ///< pool cash units per token unit
  double poolCash = 0;  ///< the cash side of the pool or curve
  std::optional<double> holders{};
  std::optional<double> creator{};
  std::optional<Attestation::Venue> venue{};

  bool operator==(const UnwindReading&) const = default;
};

/// A vault position watched for an automatic exit.
struct ArmedPosition {
  UUID id{};
  std::string vault{};
  std::string token{};
  std::optional<std::string> symbol{};
  std::optional<std::string> pool{};
  Attestation::Venue venue = Attestation::Venue::uniswapV2;
  Date boughtAt = 0;
  UnwindReading entry{};
  double peak = 0;
  std::vector<UnwindGuard> guards{};

  /// A position whose peak starts at the entry price.
  static ArmedPosition make(UUID id, std::string vault, std::string token, std::optional<std::string> symbol,
                            std::optional<std::string> pool, Attestation::Venue venue, Date boughtAt, UnwindReading entry,
                            std::vector<UnwindGuard> guards);

  bool operator==(const ArmedPosition&) const = default;
};

/// The outcome of one automatic exit.
struct UnwindResult {
  ArmedPosition position{};
  UnwindGuard guardTripped{};
  Date trippedAt = 0;
  std::optional<Date> landedAt{};
  std::optional<double> quote{};
  std::optional<double> got{};
  std::optional<std::string> transaction{};
  int tries = 0;
  std::optional<std::string> failure{};
  std::optional<double> tripPrice{};
  std::optional<double> after5{};
  std::optional<double> after30{};

  const UUID& id() const { return position.id; }

  bool operator==(const UnwindResult&) const = default;
};

// JSON with the field names as keys; optionals left out when empty. Dates follow the
// current DateFormScope. Encoding throws EncodingError for a number that is not finite;
// decoding throws DecodingError for a missing required key, a wrong type, an unknown guard
// kind or venue number.
void to_json(nlohmann::json& j, const UnwindGuard& guard);
void from_json(const nlohmann::json& j, UnwindGuard& guard);
void to_json(nlohmann::json& j, const UnwindReading& reading);
void from_json(const nlohmann::json& j, UnwindReading& reading);
void to_json(nlohmann::json& j, const ArmedPosition& position);
void from_json(const nlohmann::json& j, ArmedPosition& position);
void to_json(nlohmann::json& j, const UnwindResult& result);
void from_json(const nlohmann::json& j, UnwindResult& result);

}  // namespace qx
