#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"

namespace qx {

/// What one rule would have done to each past trade it touches, keyed by the trip's id,
/// with the rule's hold and loss limits when it has them.
struct Replay {
  /// Not let the trader open the trip at all.
  struct Skip {
    friend bool operator==(const Skip&, const Skip&) = default;
  };
  /// Sold after this fraction of the hold; the gross result is taken to scale with it.
  struct ExitEarly {
    double fraction{};
    friend bool operator==(const ExitEarly&, const ExitEarly&) = default;
  };
  /// Cut the result (after fees) at this many US dollars at worst.
  struct Floor {
    double usd{};
    friend bool operator==(const Floor&, const Floor&) = default;
  };
  /// Held a position of this many times the size.
  struct Scale {
    double factor{};
    friend bool operator==(const Scale&, const Scale&) = default;
  };
  /// Sold everything at `time`, at the return `ret` (a fraction of the cost).
  struct ExitAt {
    double ret{};
    Date time{};
    friend bool operator==(const ExitAt&, const ExitAt&) = default;
  };
  /// Left out the buys that averaged down: the trip's gross result, cost of what was sold
  /// and fees without them.
  struct Trimmed {
    double gross{};
    double cost{};
    double fee{};
    friend bool operator==(const Trimmed&, const Trimmed&) = default;
  };

  /// One effect; the cases in their fixed order (0 skip … 5 trimmed).
  using Effect = std::variant<Skip, ExitEarly, Floor, Scale, ExitAt, Trimmed>;

  /// The kind of change a rule makes to one trip.
  enum class Change { notBought, soldSooner, fewerBuys, smaller, none };

  std::map<std::string, Effect> effects{};
  /// Seconds: the limit of a time stop, or a written rule's sell-after duration.
  std::optional<double> holdLimit{};
  /// Fraction of cost: the stop of a price stop, or a written rule's negative sell level.
  std::optional<double> lossLimit{};

  /// True when any effect is a floor: the saving shown is the most the rule could keep.
  bool isUpperBound() const;

  friend bool operator==(const Replay&, const Replay&) = default;
};

/// "notBought", "soldSooner", "fewerBuys", "smaller", "none".
std::string_view toString(Replay::Change change);
std::optional<Replay::Change> replayChangeFromString(std::string_view text);

/// {"effects": {<trip id>: <effect>}, "holdLimit", "lossLimit"}, the limits left out when
/// absent; an effect is {"<case>": {<payload>}}, single values under "_0", the exit time in
/// the carrier's date form. Reading fails with "Invalid number of keys found, expected
/// one." for an effect without exactly one case key; writing refuses numbers that are not
/// finite.
void to_json(nlohmann::json& j, const Replay& replay);
void from_json(const nlohmann::json& j, Replay& replay);
void to_json(nlohmann::json& j, const Replay::Effect& effect);
void from_json(const nlohmann::json& j, Replay::Effect& effect);

}  // namespace qx

/// Over the effects (trip id, case number, payload with both zeros alike) and the limits.
template <>
struct std::hash<qx::Replay> {
  std::size_t operator()(const qx::Replay& replay) const noexcept;
};
