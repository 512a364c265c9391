#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Network.h"
#include "Records/Advice.h"
#include "Records/Replay.h"
#include "Records/RuleSpec.h"

namespace qx {

/// One finding of a review: a habit with what it cost or earned, and the rule it proposes
/// with what that rule would have done to the past trades. A copy limited to one network
/// has the network's id and "." in front of its id.
struct Insight {
  enum class Kind {
    leak,      ///< a habit that costs money
    strength,  ///< a habit that pays
    note,      ///< context without a verdict
  };

  std::string id{};
  Kind kind{Kind::leak};
  std::string title{};
  std::string detail{};
  std::optional<double> impactUSD{};
  std::optional<Advice> advice{};
  std::optional<Network> network{};
  std::optional<Replay> replay{};
  std::optional<RuleSpec> spec{};

  /// The id without the network's prefix, when the insight has a network and its id
  /// starts with that network's id and "."; the whole id otherwise.
  std::string_view baseID() const;
  /// Whether the finding is an outcome of the trading ("edge", "benchmark"), not a habit.
  bool isOutcome() const;
  /// The copy for one network: prefixed id, the network set and the advice's rule
  /// rewritten for it; everything else unchanged.
  Insight scopedToNetwork(const Network& network) const&;
  /// The same, made of this insight itself rather than a copy.
  Insight scopedToNetwork(const Network& network) &&;

  friend bool operator==(const Insight&, const Insight&) = default;
};

/// "leak", "strength", "note".
std::string_view toString(Insight::Kind kind);
std::optional<Insight::Kind> insightKindFromString(std::string_view text);

/// {"id", "kind", "title", "detail", "impactUSD", "advice", "network", "replay", "spec"}:
/// the first four required, the others written only when present. An unknown kind, a
/// missing required key or a mistyped value fails with DecodingError; writing refuses an
/// impact that is not finite.
void to_json(nlohmann::json& j, const Insight& insight);
void from_json(const nlohmann::json& j, Insight& insight);

}  // namespace qx

template <>
struct std::hash<qx::Insight> {
  std::size_t operator()(const qx::Insight& insight) const noexcept;
};
