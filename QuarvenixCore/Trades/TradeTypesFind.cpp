// Trade types over a review's trips: the fact columns of the scored trades, the tree over
// them, and the figures of each type per network.

#include <algorithm>
#include <map>
#include <memory>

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
  return statsOf(group, TripTable::of(group), network, std::move(types));
}

std::vector<TypeStats> statsOf(TripView group, const TripTable& table, const std::optional<Network>& network,
                               Found types) {
  // By id number, the place of the trip that counts: a repeated id counts its first scored
  // trip only.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> firstOf(table.idCount(), kNone);
  for (std::size_t i = 0; i < group.size(); ++i) {
    std::size_t& first = firstOf[table.idNo(i)];
    if (first == kNone && group[i].isScored()) first = i;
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
      const std::optional<std::uint32_t> number = table.idNoOf(id);
      if (number && firstOf[*number] != kNone) inType[firstOf[*number]] = true;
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
