#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Network.h"
#include "Records/Fact.h"
#include "Records/RuleProgram.h"

namespace qx {

/// A group of the trader's closed trades that share something knowable at entry and whose
/// results differ from the rest in a way that held on later trades: one or two tests of
/// entry facts, the root's split first. Types are lettered A to D in the order found; the
/// id is the hash of the conditions' rule text, so the same conditions have the same id in
/// any review and on any network.
struct TradeType {
  /// One test of an entry fact against a fixed threshold.
  struct Condition {
    Fact fact{};
    RuleProgram::Op op{RuleProgram::Op::lt};  ///< only `lt` and `ge` are made
    double value{};
    RuleProgram::Literal::Unit unit{RuleProgram::Literal::Unit::number};
    bool operator==(const Condition&) const = default;
  };

  std::string id{};      ///< lowercase hexadecimal FNV-1a hash of `text()`, no leading zeros
  std::string letter{};  ///< "A", "B", …
  std::vector<Condition> conditions{};

  /// The conditions as one condition tree: the first test, each further one joined to the
  /// tree so far by and. A type always has a condition.
  RuleProgram::ExprPtr expression() const;
  /// The conditions in the rule language: "token.age < 1h and hour >= 12".
  std::string text() const;
  /// "type A", in the trader's language.
  std::string label() const;
  /// The id that conditions with this text have.
  static std::string idOf(const std::string& text);

  bool operator==(const TradeType&) const = default;
};

/// One type's trades, wins and result on one network, or on all networks together.
struct TypeStats {
  TradeType type{};
  std::optional<Network> network{};  ///< none when all trades were typed together
  std::int64_t trades{};
  std::int64_t wins{};    ///< realised result above 0
  double pnl{};           ///< USD, the sum of the realised results
  std::set<std::string> ids{};  ///< the trips' ids

  /// The network's id, "." and the type's id; the type's id alone without a network.
  std::string id() const;
  /// "Type A (token.age < 1h): 12 trades, −$40.00.", in the trader's language.
  std::string line() const;

  bool operator==(const TypeStats&) const = default;  // a network compares by its id
};

}  // namespace qx

template <>
struct std::hash<qx::TradeType::Condition> {
  std::size_t operator()(const qx::TradeType::Condition& condition) const noexcept;
};
template <>
struct std::hash<qx::TradeType> {
  std::size_t operator()(const qx::TradeType& type) const noexcept;
};
template <>
struct std::hash<qx::TypeStats> {
  std::size_t operator()(const qx::TypeStats& stats) const noexcept;
};
