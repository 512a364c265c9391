// Trade types over a review's trips: the fact columns of the scored trades, the tree over
// them, and the figures of each type per network.

#include <algorithm>
#include <map>
#include <memory>

#include "Foundation/TextHash.h"
#include "Foundation/TextNumbers.h"
#include "Records/Review.h"
#include "Rules/FactBook.h"
#include "Trades/TradeTypes.h"

namespace qx::TradeTypes {

Found find(const std::vector<RoundTrip>& trips, const Calendar& calendar) {
  return find(*FactBook::over(trips, calendar, FactBook::Context{}));
}

namespace {

/// The types over the book's trades in letter order; with `wanted`, only those of its ids,
/// the tree grown as far as the last of them.
Found typesOver(const FactBook& book, const std::set<std::string>* wanted) {
  const TripRefs& trades = book.trades();
  if (trades.size() < leastTrades) return {};

  std::vector<double> results;
  results.reserve(trades.size());
  for (const RoundTrip& trade : trades) results.push_back(trade.realizedPnL());
  std::vector<std::vector<std::optional<double>>> columns;
  for (const Candidate& row : candidates()) columns.push_back(*book.column(row.fact));

  // A leaf is a type unless it is the root alone; its letter counts the types before it.
  const auto typeOf = [](std::vector<TradeType::Condition> conditions, std::size_t before) {
    TradeType type;
    type.letter = std::string(1, static_cast<char>('A' + before));
    type.conditions = std::move(conditions);
    type.id = TradeType::idOf(type.text());
    return type;
  };
  Enough enough;
  std::size_t seen = 0;
  if (wanted) {
    enough = [&](const std::vector<Leaf>& leaves) {
      const Leaf& leaf = leaves.back();
      if (!leaf.conditions.empty() && wanted->contains(typeOf(leaf.conditions, 0).id)) ++seen;
      return seen == wanted->size();
    };
  }

  Found types;
  std::size_t letters = 0;
  for (Leaf& leaf : growUntil(columns, results, enough)) {
    if (leaf.conditions.empty()) continue;
    TradeType type = typeOf(std::move(leaf.conditions), letters++);
    if (wanted && !wanted->contains(type.id)) continue;
    std::set<std::string> ids;
    for (std::size_t position : leaf.positions) ids.insert(trades[position].id());
    types.emplace_back(std::move(type), std::move(ids));
  }
  return types;
}

}  // namespace

Found find(const FactBook& book) { return typesOver(book, nullptr); }

Found find(const FactBook& book, const std::set<std::string>& wanted) { return typesOver(book, &wanted); }

std::vector<TypeStats> statsOf(TripView group, const std::optional<Network>& network,
                               Found types) {
  // The scored trips' ids numbered in the group's order: a repeated id counts its first
  // trip only.
  std::vector<std::string> scoredIDs;
  std::vector<std::size_t> firstOf;  // by id number, the place of the trip that counts
  scoredIDs.reserve(group.size());
  BasicTextNumbers<WholeTextHash> numbers;
  numbers.reserve(group.size());
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (!group[i].isScored()) continue;
    // Kept before it is numbered, the list's room set, so the numbers' views stay put.
    scoredIDs.push_back(group[i].id());
    if (numbers.number(scoredIDs.back()) == firstOf.size()) {
      firstOf.push_back(i);
    } else {
      scoredIDs.pop_back();
    }
  }

  std::vector<TypeStats> result;
  std::vector<bool> inType(group.size());
  for (auto& [type, ids] : types) {
    TypeStats entry;
    entry.type = std::move(type);
    entry.network = network;
    // The counting trips of the type's ids, then the figures added in the group's order.
    std::fill(inType.begin(), inType.end(), false);
    for (const std::string& id : ids) {
      if (const auto number = numbers.find(id)) inType[firstOf[*number]] = true;
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (!inType[i]) continue;
      const double pnl = group[i].realizedPnL();
      ++entry.trades;
      if (pnl > 0) ++entry.wins;
      entry.pnl += pnl;
    }
    entry.ids = std::move(ids);
    result.push_back(std::move(entry));
  }
  return result;
}

std::vector<TypeStats> stats(const std::vector<RoundTrip>& trips, const std::vector<Network>& networks,
                             const Calendar& calendar) {
  const auto typed = [&calendar](const std::vector<RoundTrip>& group, const std::optional<Network>& network) {
    return statsOf(group, network, find(group, calendar));
  };
  if (networks.size() < 2) return typed(trips, std::nullopt);
  std::vector<TypeStats> result;
  for (const Network& network : networks) {
    for (TypeStats& entry : typed(tripsOn(trips, network), network)) result.push_back(std::move(entry));
  }
  return result;
}

void addTo(Review& review, std::vector<TypeStats> types) {
  if (auto note = spreadInsight(types)) review.insights.push_back(std::move(*note));
  review.byType = std::move(types);
}

}  // namespace qx::TradeTypes
