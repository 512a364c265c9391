#pragma once

#include <map>
#include <optional>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Records/Fact.h"
#include "Records/MarketFamily.h"
#include "Records/Regime.h"

namespace qx {

/// Facts measured outside the trade record (the open book's shape, the trader state, the
/// market regime per family), each with the time it was measured. A reading counts only
/// while it is fresh: within 300 s of its time for the "state." facts, 7,200 s for the
/// market regime and 1,800 s for the others, on either side.
struct FactReadings {
  static constexpr double stateWindow = 300;
  static constexpr double regimeWindow = 7'200;
  static constexpr double otherWindow = 1'800;

  std::unordered_map<Fact, double> values{};
  std::unordered_map<Fact, Date> times{};
  std::map<MarketFamily, Regime> regimes{};
  /// When `regimes` was measured; absent when there are none.
  std::optional<Date> regimesAt{};

  /// Readings measured at one time: every value stamped `at`, and the regimes too when
  /// there are any.
  static FactReadings at(Date at, std::unordered_map<Fact, double> values, std::map<MarketFamily, Regime> regimes = {});

  /// A copy in which `other` wins every fact it carries, whatever its times, and its
  /// regimes replace these whole when it has a regime time. No `other`: this, unchanged.
  FactReadings merging(const std::optional<FactReadings>& other) const;

  /// The fact's value when its reading is fresh at `date`.
  std::optional<double> freshValue(const Fact& fact, Date date) const;
  /// The family's regime when the regimes are fresh at `date`.
  std::optional<Regime> freshRegime(MarketFamily family, Date date) const;

  /// How long a reading of the fact stays fresh, in seconds.
  static double window(const Fact& fact);

  bool operator==(const FactReadings&) const = default;
};

/// {"values": {fact key: number}, "times": {fact key: date}, "regimes": {family: 1…3},
/// "regimesAt": date}; "regimes" only when not empty, "regimesAt" only when present;
/// dates in the current DateForm. Reading drops keys that name no fact and regime entries
/// of an unknown family or number; a missing "values" or "times", or a value of the wrong
/// type, throws DecodingError. A number that is not finite throws EncodingError.
void to_json(nlohmann::json& json, const FactReadings& readings);
void from_json(const nlohmann::json& json, FactReadings& readings);

/// Binds readings to the running thread while it lives, the way a caller hands the live
/// readings to the fact values and standings it calls; scopes nest. Code that binds none
/// sees none. Work handed to another thread takes its readings along explicitly.
class FactReadingsScope {
 public:
  explicit FactReadingsScope(std::optional<FactReadings> readings);
  ~FactReadingsScope();
  FactReadingsScope(const FactReadingsScope&) = delete;
  FactReadingsScope& operator=(const FactReadingsScope&) = delete;

  /// The readings bound to this thread, or none.
  static const FactReadings* current();

 private:
  std::optional<FactReadings> readings_;
  const FactReadings* previous_;
};

}  // namespace qx
