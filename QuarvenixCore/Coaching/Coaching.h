#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// A second opinion on a review: whatever advisor wrote it, this one value. Immutable once
/// made; compared field by field, lists element by element in order.
struct Coaching {
  /// Something the trader does well, with its evidence.
  struct Point {
    std::string title{};
    std::string evidence{};
    bool operator==(const Point&) const = default;
  };
  /// A costly habit with its evidence and, when known, its cost in US dollars.
  struct Leak {
    std::string title{};
    std::string evidence{};
    std::optional<double> costUSD{};  ///< JSON "cost_usd"
    bool operator==(const Leak&) const = default;
  };
  /// A measurable rule to follow and why.
  struct Rule {
    std::string rule{};
    std::string why{};
    bool operator==(const Rule&) const = default;
  };

  std::string headline{};
  std::string summary{};
  std::vector<Point> strengths{};
  std::vector<Leak> leaks{};
  std::vector<Rule> rules{};
  /// One change to try for the next 30 days, with how to measure it.
  std::string experiment{};

  bool operator==(const Coaching&) const = default;
};

// Coding: the field names as keys, except "cost_usd". Reading needs every key but
// "cost_usd" (missing or null: no cost) and ignores keys it does not know; writing leaves
// "cost_usd" out when there is no cost and refuses one that is not finite (EncodingError).
// A missing key or a mistyped value fails with DecodingError.
void to_json(nlohmann::json& j, const Coaching::Point& point);
void from_json(const nlohmann::json& j, Coaching::Point& point);
void to_json(nlohmann::json& j, const Coaching::Leak& leak);
void from_json(const nlohmann::json& j, Coaching::Leak& leak);
void to_json(nlohmann::json& j, const Coaching::Rule& rule);
void from_json(const nlohmann::json& j, Coaching::Rule& rule);
void to_json(nlohmann::json& j, const Coaching& coaching);
void from_json(const nlohmann::json& j, Coaching& coaching);

/// Who writes the coaching.
enum class Advisor {
  rules,       ///< the built-in rules coach, no model
  claudeCode,  ///< the `claude` command-line tool
  local,       ///< a model server on this computer
};

/// rules, claudeCode, local.
inline constexpr std::array<Advisor, 3> kAllAdvisors{Advisor::rules, Advisor::claudeCode, Advisor::local};

/// The raw value, which is also the advisor's id: "rules", "claudeCode", "local".
std::string_view toString(Advisor advisor);
/// The advisor whose raw value is exactly `text` (letter case counts); none otherwise.
std::optional<Advisor> advisorFromString(std::string_view text);
/// The name shown for it, in the trader's language: "Built-in rules", "Claude Code",
/// "Local model".
std::string displayName(Advisor advisor);

/// Coded as its raw value text; any other text fails with DecodingError.
void to_json(nlohmann::json& j, Advisor advisor);
void from_json(const nlohmann::json& j, Advisor& advisor);

/// Coaching failed. `what()` is the description shown to the trader.
class CoachError : public std::runtime_error {
 public:
  enum class Case {
    unavailable,  ///< the advisor cannot be reached (not installed, not answering)
    failed,       ///< it ran and reported a failure or a bad status
    unreadable,   ///< it answered, but not with a readable coaching
  };

  static CoachError unavailable(std::string message) { return {Case::unavailable, std::move(message)}; }
  static CoachError failed(std::string message) { return {Case::failed, std::move(message)}; }
  static CoachError unreadable(std::string reason) { return {Case::unreadable, std::move(reason)}; }

  Case kind() const noexcept { return case_; }
  /// The message or the reason the case carries.
  const std::string& text() const noexcept { return text_; }

 private:
  CoachError(Case kind, std::string text);

  Case case_;
  std::string text_;
};

}  // namespace qx

template <>
struct std::hash<qx::Coaching::Point> {
  std::size_t operator()(const qx::Coaching::Point& point) const noexcept;
};
template <>
struct std::hash<qx::Coaching::Leak> {
  std::size_t operator()(const qx::Coaching::Leak& leak) const noexcept;
};
template <>
struct std::hash<qx::Coaching::Rule> {
  std::size_t operator()(const qx::Coaching::Rule& rule) const noexcept;
};
