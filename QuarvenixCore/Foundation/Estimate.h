#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

namespace qx {

/// When an effect becomes known.
struct Known {
  enum class Kind {
    by,             // by the start of `date`'s day
    now,            // known already
    notWithinYear,  // not within 365 days at the present pace
    noEffect,       // too few values, or a mean within 1e-9 of zero
  };

  Kind kind = Kind::noEffect;
  Date date = 0;  // meaningful for `by` only

  static Known by(Date date) { return {Kind::by, date}; }
  static Known now() { return {Kind::now, 0}; }
  static Known notWithinYear() { return {Kind::notWithinYear, 0}; }
  static Known noEffect() { return {Kind::noEffect, 0}; }

  friend bool operator==(const Known& a, const Known& b) {
    return a.kind == b.kind && (a.kind != Kind::by || a.date == b.date);
  }
};

/// An effect with its resampled range.
struct Estimate {
  /// The histogram of an estimate's resampled values.
  struct Draws {
    static constexpr int bins = 20;

    std::int64_t count = 0;      // finite values
    std::int64_t aboveZero = 0;  // of those, how many are greater than 0
    std::vector<std::int64_t> counts;  // `bins` counts from `low` to `high`
    double low = 0;   // smallest finite value (0 when none)
    double high = 0;  // largest finite value (0 when none)

    /// The histogram of the finite ones among `values`.
    static Draws of(std::span<const double> values);

    friend bool operator==(const Draws&, const Draws&) = default;
  };

  Estimate() = default;
  /// The five measured fields; `known` and `draws` start empty.
  Estimate(double value, double low, double high, std::int64_t days, bool upperBound)
      : value(value), low(low), high(high), days(days), upperBound(upperBound) {}

  double value = 0;  // for rule effects: USD, positive when the rules would have kept money
  double low = 0;
  double high = 0;
  std::int64_t days = 0;    // how many days (or groups) the estimate rests on
  bool upperBound = false;  // some effects were not priced exactly
  std::optional<Known> known;
  std::optional<Draws> draws;

  /// The whole range lies above or below zero.
  bool excludesZero() const { return low > 0 || high < 0; }

  /// "The range is −$12.50 to +$40.00.": both ends as money, "+" before an end of half a
  /// cent or more.
  std::string rangeSentence() const;
  /// "On Mar 5, the entire range sits above $0." (below when the value is negative), the
  /// day in `calendar`; none unless the effect becomes known by a date.
  std::optional<std::string> knownSentence(const Calendar& calendar = Calendar::current()) const;

  // Doubles compare numerically, so an estimate holding a NaN never equals anything.
  friend bool operator==(const Estimate&, const Estimate&) = default;
};

void to_json(nlohmann::json& json, const Known& known);
void from_json(const nlohmann::json& json, Known& known);
void to_json(nlohmann::json& json, const Estimate::Draws& draws);
void from_json(const nlohmann::json& json, Estimate::Draws& draws);
void to_json(nlohmann::json& json, const Estimate& estimate);
void from_json(const nlohmann::json& json, Estimate& estimate);

}  // namespace qx
