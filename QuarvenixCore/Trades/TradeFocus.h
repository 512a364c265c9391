#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Records/AdoptedRule.h"
#include "Records/RoundTrip.h"
#include "RuleBooks/Adoption.h"
#include "RuleBooks/RuleBook.h"

namespace qx {

/// A named group of trades that the trade list or the open-positions list is narrowed to:
/// the trades of one rule, of rules switched on together, of an adopted rule's breaks, or
/// the one trade behind an alert. Pages also make their own from the five fields.
struct TradeFocus {
  enum class List { trades, positions };

  /// The chip's title, already in the trader's language.
  std::string title{};
  std::set<std::string> trips{};
  /// Ids of the proposed rules whose replays the list shows over these trips.
  std::set<std::string> rules{};
  List list{List::trades};
  /// The trip to open when the focus is applied.
  std::optional<std::string> selected{};

  /// The trades one proposed rule touches.
  static TradeFocus forRule(const RuleBook::Rule& rule);
  /// The trades that the switched-on rules with these ids change together.
  static TradeFocus replaying(const RuleBook::RuleIDs& ids, const RuleBook& book);
  /// The trades that broke an adopted rule.
  static TradeFocus breaks(const CheckIn& checkIn, const RuleBook& book);
  /// The one trade behind an alert whose id has three fields separated by "|", the last a
  /// trip id ("broke|<rule>|<trip>", "closed||<trip>", ...); none for any other id or a
  /// trip that is not among `trips`.
  static std::optional<TradeFocus> alert(std::string_view id, std::string title, const std::vector<RoundTrip>& trips,
                                         const RuleBook& book, const std::vector<AdoptedRule>& adopted);

  /// Trip id → the trip's result with the replays of all the focus's rules applied at once.
  std::map<std::string, double> replayed(const std::vector<RoundTrip>& trips, const RuleBook& book) const;
  /// How much the focus's rules together change the total result of the trips.
  double change(const std::vector<RoundTrip>& trips, const RuleBook& book) const;

  bool operator==(const TradeFocus&) const = default;
};

}  // namespace qx

template <>
struct std::hash<qx::TradeFocus> {
  std::size_t operator()(const qx::TradeFocus& focus) const noexcept;
};
