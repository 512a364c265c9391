#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Network.h"

namespace qx {

/// The advice attached to a rule: the rule sentence ("Price stop: sell each position …"),
/// why it helps, and how to tell it works.
struct Advice {
  std::string rule{};
  std::string why{};
  std::string measure{};

  /// The advice with its rule sentence limited to one network: a short label (at most 20
  /// characters before the first ": ", or the full-width "：") becomes "<label> on
  /// <network>"; otherwise "On <network>: " goes in front. `why` and `measure` stay.
  Advice scoped(const Network& network) const;

  /// A rule sentence without its label: the text after the first ": " (or "：") and the
  /// spaces after it, first letter upper-cased, when the label has at most 40 characters;
  /// the text unchanged otherwise.
  static std::string unlabelled(std::string_view text);

  bool operator==(const Advice&) const = default;
};

/// {"rule", "why", "measure"}, all required.
void to_json(nlohmann::json& j, const Advice& advice);
void from_json(const nlohmann::json& j, Advice& advice);

}  // namespace qx

template <>
struct std::hash<qx::Advice> {
  std::size_t operator()(const qx::Advice& advice) const noexcept;
};
