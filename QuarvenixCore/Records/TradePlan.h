#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Foundation/UUID.h"
#include "Records/ThesisClass.h"

namespace qx {

/// A plan written before a buy: loss limit, gain target, longest hold, largest size, the
/// reason, and an optional thesis stamp.
struct TradePlan {
  UUID id{};
  AssetID asset{};
  /// The token's symbol when the plan was made.
  std::string symbol{};
  Date madeAt{};
  /// Loss limit as a positive fraction of cost (0.1 sells at -10 %).
  std::optional<double> stop{};
  /// Gain target as a positive fraction (0.5 is +50 %).
  std::optional<double> target{};
  /// Longest hold in seconds.
  std::optional<double> maxHold{};
  /// Largest amount to put in, USD.
  std::optional<double> size{};
  /// The reason in the trader's words, at most 280 characters.
  std::optional<std::string> why{};
  std::optional<ThesisClass> thesis{};
  std::optional<ThesisAnchor> anchor{};

  /// A plan's thesis with its anchor, apart from the plan: the phone sync carries it on its
  /// own, so the thesis can change without the plan being written again.
  struct Stamp {
    ThesisClass thesis{};
    std::optional<ThesisAnchor> anchor{};
    bool operator==(const Stamp&) const = default;
  };

  bool operator==(const TradePlan&) const = default;
};

/// {"id", "asset", "symbol", "madeAt"} required; "stop", "target", "maxHold", "size",
/// "why", "thesis", "anchor" written only when present and read as absent when missing or
/// null. Values are read as they stand.
void to_json(nlohmann::json& j, const TradePlan& plan);
void from_json(const nlohmann::json& j, TradePlan& plan);

/// {"thesis"} required; "anchor" written only when present, read as absent when missing or
/// null; other keys ignored.
void to_json(nlohmann::json& j, const TradePlan::Stamp& stamp);
void from_json(const nlohmann::json& j, TradePlan::Stamp& stamp);

}  // namespace qx
