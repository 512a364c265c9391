#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Foundation/UUID.h"
#include "Records/RuleSpec.h"
#include "Records/ThesisClass.h"

namespace qx {

/// A plan written before a buy: loss limit, gain target, longest hold, largest size, the
/// reason, and an optional thesis stamp.
struct TradePlan {
  /// The thesis part of a plan on its own, made only from a plan that has a thesis. The phone
  /// sync carries it apart from the plan, so the thesis can change without the plan being
  /// written again.
  struct Stamp {
    ThesisClass thesis{};
    std::optional<ThesisAnchor> anchor{};
    bool operator==(const Stamp&) const = default;
  };

  /// The longest reason kept, in characters as the trader sees them.
  static constexpr std::size_t maxWhyLength = 280;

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

  bool operator==(const TradePlan&) const = default;

  /// A plan as the trader makes it: every value as passed except the reason, which loses the
  /// white space and line breaks at both ends, keeps its first 280 characters and is absent
  /// when nothing is left.
  static TradePlan make(UUID id, AssetID asset, std::string symbol, Date madeAt, std::optional<double> stop,
                        std::optional<double> target, std::optional<double> maxHold, std::optional<double> size,
                        std::optional<std::string> why, std::optional<ThesisClass> thesis = std::nullopt,
                        std::optional<ThesisAnchor> anchor = std::nullopt);

  /// No stop, target, hold, size, reason or thesis; the anchor alone does not count.
  bool isEmpty() const;
  /// The built-in rules the plan stands for, each only when its part is present: the price
  /// stop, the profit target, the time stop and the size cap (the size as both values).
  std::vector<RuleSpec> rules() const;
  /// The thesis and anchor; none without a thesis.
  std::optional<Stamp> stamp() const;
};

/// {"id", "asset", "symbol", "madeAt"} required; "stop", "target", "maxHold", "size",
/// "why", "thesis", "anchor" written only when present and read as absent when missing or
/// null. Values are read as they stand.
void to_json(nlohmann::json& j, const TradePlan& plan);
void from_json(const nlohmann::json& j, TradePlan& plan);
/// {"thesis", "anchor"}: the thesis required, the anchor written only when present and read as
/// absent when missing or null; other keys ignored.
void to_json(nlohmann::json& j, const TradePlan::Stamp& stamp);
void from_json(const nlohmann::json& j, TradePlan::Stamp& stamp);

}  // namespace qx

/// Over all eleven fields in their order.
template <>
struct std::hash<qx::TradePlan> {
  std::size_t operator()(const qx::TradePlan& plan) const noexcept;
};
