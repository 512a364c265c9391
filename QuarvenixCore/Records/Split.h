#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// A trip's realised result in USD, split into what the token choice, the entry, the exit,
/// the size and the swaps' costs each made or took.
struct Split {
  enum class Part { pick, entry, exit, size, toll };

  double pick = 0;
  double entry = 0;
  double exit = 0;
  double size = 0;
  double toll = 0;

  /// Every part in the order the lenses show them.
  static const std::vector<Part>& allParts();

  double operator[](Part part) const;
  double total() const { return pick + entry + exit + size + toll; }
  /// The part with the lowest value when that value is below 0; ties go to the earlier part.
  std::optional<Part> worst() const;

  bool operator==(const Split&) const = default;
};

std::string_view rawValue(Split::Part part);
/// Exactly "pick", "entry", "exit", "size" or "toll".
std::optional<Split::Part> splitPartFromRawValue(std::string_view text);

/// A part is coded as its raw text; any other text throws DecodingError.
void to_json(nlohmann::json& json, Split::Part part);
void from_json(const nlohmann::json& json, Split::Part& part);

}  // namespace qx

template <>
struct std::hash<qx::Split> {
  std::size_t operator()(const qx::Split& split) const noexcept;
};
