#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/Network.h"
#include "Records/RuleSpec.h"

namespace qx {

/// What one rule-backed habit check looked at in one run (per network for the trade checks
/// of a review over several networks), and whether it found a cost, found none or lacked
/// data. The check engine makes these; checks never do.
struct Examined {
  /// What a shortfall counts.
  enum class Unit {
    trades,      ///< closed trades
    wins,        ///< winning trades
    losses,      ///< losing trades
    days,        ///< trading days
    losingDays,  ///< losing days
    sessions,    ///< trading sessions
    paths,       ///< trades with a price history from entry to exit
    known,       ///< trades for which the check's particular datum is known
  };

  /// The check lacked data: it needed `need` items of `unit` and had `have`.
  struct Needs {
    std::int64_t need{};
    std::int64_t have{};
    Unit unit{Unit::trades};
    bool operator==(const Needs&) const = default;
  };
  /// The check found a habit that costs money.
  struct Cost {
    bool operator==(const Cost&) const = default;
  };
  /// The check had enough data and found no cost.
  struct NoCost {
    bool operator==(const NoCost&) const = default;
  };
  /// The cases in their fixed order: needs, cost, noCost.
  using Result = std::variant<Needs, Cost, NoCost>;

  std::string check{};                ///< the check's registry key ("timeStop")
  std::optional<Network> network{};   ///< absent for runs over all networks
  std::int64_t trades{};              ///< counted closed trades the check saw
  Result result{NoCost{}};

  /// The check key, "|", and the network's id (nothing after the bar without one).
  std::string id() const;
  /// The rule's display name, or the key for a key without a rule; "<name> on <network>"
  /// with a network.
  std::string name() const;
  /// Whether the check lacked data.
  bool needs() const { return std::holds_alternative<Needs>(result); }
  /// have ÷ need for a shortfall (a need below 2 counts as 1); none otherwise.
  std::optional<double> progress() const;
  /// One sentence for the trader.
  std::string line() const;

  /// The shortfall that came closest to enough data (the first of equals); none when no
  /// record lacked data.
  static std::optional<Examined> nearest(const std::vector<Examined>& records);

  /// The built-in rule kind behind a check key; none for the keys that stand for no rule
  /// (and get no record).
  static std::optional<RuleSpec::Case> ruleKind(std::string_view check);
  /// The display name of the rule behind a check key, in the trader's language; none for
  /// the keys without a rule.
  static std::optional<std::string> ruleName(std::string_view check);

  /// All four fields; networks compare by their id.
  bool operator==(const Examined&) const = default;
};

}  // namespace qx

template <>
struct std::hash<qx::Examined> {
  std::size_t operator()(const qx::Examined& examined) const noexcept;
};
