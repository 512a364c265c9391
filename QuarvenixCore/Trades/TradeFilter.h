#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Network.h"
#include "Records/RoundTrip.h"
#include "Records/TripNote.h"
#include "Records/TripRefs.h"
#include "RuleBooks/RuleBook.h"

namespace qx {

/// One filter chip of the trade list. Filters of one kind widen each other (a trip passes
/// when any of them picks it); groups of different kinds narrow each other.
struct TradeFilter {
  /// In declaration order, which equality and hashing follow.
  enum class Case { won, lost, unscored, broke, network, tag, untagged };
  enum class Kind { result, rule, network, tag };

  Case which{Case::won};
  /// `broke`: the proposed rule's id; none for "broke any rule".
  std::optional<std::string> rule{};
  /// `network`: the network (compared by id).
  std::optional<Network> network{};
  /// `tag`: the tag as written (filters for "Fomo" and "fomo" differ, though both pick the
  /// same trips).
  std::string tag{};

  static TradeFilter won() { return {Case::won}; }
  static TradeFilter lost() { return {Case::lost}; }
  static TradeFilter unscored() { return {Case::unscored}; }
  static TradeFilter broke(std::optional<std::string> ruleID = std::nullopt) { return {Case::broke, std::move(ruleID)}; }
  static TradeFilter on(Network network) { return {Case::network, std::nullopt, std::move(network)}; }
  static TradeFilter tagged(std::string tag) { return {Case::tag, std::nullopt, std::nullopt, std::move(tag)}; }
  static TradeFilter untagged() { return {Case::untagged}; }

  Kind kind() const;
  /// Whether the open-positions list keeps the filter: network and tag filters.
  bool appliesToOpen() const;
  /// Whether this one filter picks the trip.
  bool picks(const RoundTrip& trip, const RuleBook& book, const TripNote& note) const;

  using Groups = std::vector<std::vector<TradeFilter>>;
  /// One group per kind present, each in the filters' order.
  static Groups groups(const std::vector<TradeFilter>& filters);
  /// Whether the trip passes every group: some filter of each group picks it.
  static bool pass(const RoundTrip& trip, const Groups& groups, const RuleBook& book, const TripNote& note);

  bool operator==(const TradeFilter&) const = default;
};

/// The totals of a list of trips against a rule book. Its lists point into the list it was
/// made from (a copy of each trip made a redraw of the overview of 30,000 trips take a
/// second): valid while that list is.
struct Tally {
  std::int64_t count{};
  /// Σ realised results of every trip, open ones included (without their fees).
  double pnl{};
  TripRefs scored{};
  /// The scored trips that made money.
  TripRefs wins{};
  /// The trips that broke at least one rule of the book.
  TripRefs broke{};
  double fees{};

  Tally() = default;
  Tally(const std::vector<RoundTrip>& trips, const RuleBook& book);

  /// wins ÷ scored; none without scored trips.
  std::optional<double> winRate() const;
  /// Mean result per scored trip; none without scored trips.
  std::optional<double> perTrade() const;

 private:
  double scoredPnL_{};  ///< Σ realised results of `scored`, in their order
};

}  // namespace qx

template <>
struct std::hash<qx::TradeFilter> {
  std::size_t operator()(const qx::TradeFilter& filter) const noexcept;
};
