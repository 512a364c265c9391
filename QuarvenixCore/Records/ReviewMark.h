#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Records/KeepsMark.h"
#include "Records/Trust.h"

namespace qx {

/// The mark of one proposed rule at a review.
struct RuleMark {
  std::optional<Trust::Grade> grade{};
  /// The setting text of the rule's built-in kind.
  std::optional<std::string> setting{};
  /// The rule kind's JSON, keys sorted, no white space.
  std::optional<std::string> key{};
  /// Dollars the rule keeps.
  std::optional<double> keeps{};

  bool operator==(const RuleMark&) const = default;
};

/// What the trader had in front of them at one review.
struct ReviewMark {
  Date date{};
  /// Latest close among the review's scored trips; absent when none is scored.
  std::optional<Date> lastClosed{};
  std::int64_t scored{};
  double realizedPnL{};
  /// One mark per proposed rule; absent when the mark was made from the review alone.
  std::optional<std::map<std::string, RuleMark>> rules{};
  std::optional<KeepsMark> keeps{};

  bool operator==(const ReviewMark&) const = default;
};

/// Keys are the field names, each written only when present. "grade" is the raw integer.
void to_json(nlohmann::json& j, const RuleMark& mark);
void from_json(const nlohmann::json& j, RuleMark& mark);
/// "date", "scored", "realizedPnL" required; "lastClosed", "rules", "keeps" written only
/// when present. The settings keep review marks with ISO 8601 dates (DateForm::iso8601).
void to_json(nlohmann::json& j, const ReviewMark& mark);
void from_json(const nlohmann::json& j, ReviewMark& mark);

}  // namespace qx
