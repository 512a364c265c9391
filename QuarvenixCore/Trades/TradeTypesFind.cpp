// Trade types over a review's trips: the fact columns of the scored trades, the tree over
// them, and the figures of each type per network.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Records/Review.h"
#include "Rules/FactBook.h"
#include "Trades/TradeTypes.h"

namespace qx::TradeTypes {

Found find(const std::vector<RoundTrip>& trips, const Calendar& calendar) {
  return find(*FactBook::over(trips, calendar, FactBook::Context{}));
}

namespace {

using Column = std::vector<std::optional<double>>;
/// The book's own columns, shared rather than copied.
using Columns = std::vector<std::shared_ptr<const Column>>;

/// The trees grown lately, each kept with the very inputs it was grown over. A refresh
/// review of an unchanged history asks for the types of the same trades again, and growing
/// the tree is the dearest step of its checks; inputs are compared bit for bit, so a kept
/// tree is only ever handed to the trades it was grown over.
class GrownTrees {
 public:
  /// The leaves a grow over these inputs for the types of `wanted` (all without it) would
  /// give, stopped where `enough` first holds (a fresh predicate: it is asked along the kept
  /// leaves as the grow would ask it); none when no kept tree reaches that far. A tree grown
  /// for some types answers for any of them: where it stopped, none of those could follow.
  std::optional<std::vector<Leaf>> find(const Columns& columns, std::span<const double> results,
                                        const std::set<std::string>* wanted, const Enough& enough) const {
    std::shared_ptr<const Entry> entry;
    {
      std::lock_guard lock(mutex_);
      for (const std::shared_ptr<const Entry>& kept : newestFirst_) {
        if (sameInputs(*kept, columns, results)) {
          entry = kept;
          break;
        }
      }
    }
    if (!entry) return std::nullopt;
    if (!enough) {
      if (!entry->whole) return std::nullopt;
      return entry->leaves;
    }
    std::vector<Leaf> leaves;
    for (const Leaf& leaf : entry->leaves) {
      leaves.push_back(leaf);
      if (enough(leaves)) return leaves;
    }
    if (!entry->whole && !(wanted && covers(*entry, *wanted))) return std::nullopt;
    return leaves;
  }

  void forget() {
    std::vector<std::shared_ptr<const Entry>> dropped;  // let go of outside the lock
    std::lock_guard lock(mutex_);
    dropped.swap(newestFirst_);
  }

  /// Keeps a tree grown over these inputs, whole or only as far as one caller needed (the
  /// types it was grown for); a tree already kept for them is replaced unless it is whole,
  /// or this one is not and the kept one is as long and was grown for all its types.
  void keep(Columns columns, std::span<const double> results, Grown grown, const std::set<std::string>* wanted) {
    auto entry = std::make_shared<Entry>();
    entry->columns = std::move(columns);
    entry->results.assign(results.begin(), results.end());
    entry->leaves = std::move(grown.leaves);
    entry->whole = grown.whole;
    if (wanted) entry->grownFor = *wanted;
    std::shared_ptr<const Entry> dropped;  // let go of outside the lock
    std::lock_guard lock(mutex_);
    for (auto it = newestFirst_.begin(); it != newestFirst_.end(); ++it) {
      if (!sameInputs(**it, entry->columns, entry->results)) continue;
      const Entry& kept = **it;
      if (kept.whole || (!entry->whole && kept.leaves.size() >= entry->leaves.size() &&
                         covers(kept, entry->grownFor)))
        return;
      dropped = std::move(*it);
      newestFirst_.erase(it);
      break;
    }
    newestFirst_.insert(newestFirst_.begin(), std::move(entry));
    if (newestFirst_.size() > kKept) {
      dropped = std::move(newestFirst_.back());
      newestFirst_.pop_back();
    }
  }

 private:
  // A review asks about its trades per network and again as they stood at validation's cut.
  static constexpr std::size_t kKept = 4;

  struct Entry {
    Columns columns{};
    std::vector<double> results{};
    std::vector<Leaf> leaves{};
    bool whole = false;
    /// For a tree stopped short, the ids of the types it was grown for.
    std::set<std::string> grownFor{};
  };

  static bool covers(const Entry& entry, const std::set<std::string>& wanted) {
    return std::includes(entry.grownFor.begin(), entry.grownFor.end(), wanted.begin(), wanted.end());
  }

  static bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

  static bool sameInputs(const Entry& entry, const Columns& columns, std::span<const double> results) {
    if (entry.results.size() != results.size() || entry.columns.size() != columns.size()) return false;
    for (std::size_t i = 0; i < results.size(); ++i)
      if (!sameBits(entry.results[i], results[i])) return false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (entry.columns[c] == columns[c]) continue;  // the very column
      const Column& kept = *entry.columns[c];
      const Column& asked = *columns[c];
      if (kept.size() != asked.size()) return false;
      for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].has_value() != asked[i].has_value()) return false;
        if (kept[i] && !sameBits(*kept[i], *asked[i])) return false;
      }
    }
    return true;
  }

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<const Entry>> newestFirst_;
};

GrownTrees& grownTrees() {
  static GrownTrees trees;
  return trees;
}

/// The ids of the trades at `positions`: with a table that holds every one of them, its
/// texts copied in text order (an id repeated among the trades taken once), each put in at
/// the set's end; otherwise each built and put in by comparing texts. The same set.
std::set<std::string> idsAt(const TripRefs& trades, const std::vector<std::size_t>& positions, const TableIDs* ids) {
  std::set<std::string> made;
  if (ids) {
    const TripTable& table = ids->table;
    // A number stands for one text and its rank for its place among all the texts, so the
    // ranks order the numbers as their texts, and a rank repeats exactly where an id does.
    const std::vector<std::uint32_t>& ranks = table.textRanks();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byText;  // rank, id number
    byText.reserve(positions.size());
    for (const std::size_t position : positions) {
      const std::optional<std::uint32_t> row = ids->rowOf(trades[position]);
      if (!row || *row >= table.size()) break;
      const std::uint32_t number = table.idNo(*row);
      byText.emplace_back(ranks[number], number);
    }
    if (byText.size() == positions.size()) {
      std::sort(byText.begin(), byText.end());
      for (std::size_t k = 0; k < byText.size(); ++k) {
        if (k > 0 && byText[k].first == byText[k - 1].first) continue;
        made.emplace_hint(made.end(), table.text(byText[k].second));
      }
      return made;
    }
  }
  for (const std::size_t position : positions) made.insert(trades[position].id());
  return made;
}

/// The types over the book's trades in letter order; with `wanted`, only those of its ids,
/// the tree grown as far as the last of them. With `ids`, each type's ids are copied from
/// the caller's table.
Found typesOver(const FactBook& book, const std::set<std::string>* wanted, const TableIDs* ids) {
  const TripRefs& trades = book.trades();
  if (trades.size() < leastTrades) return {};

  std::vector<double> results;
  results.reserve(trades.size());
  for (const RoundTrip& trade : trades) results.push_back(trade.realizedPnL());
  Columns columns;
  std::vector<const Column*> pointed;
  for (const Candidate& row : candidates()) {
    columns.push_back(book.column(row.fact));
    pointed.push_back(columns.back().get());
  }

  // A leaf is a type unless it is the root alone; its letter counts the types before it.
  const auto typeOf = [](std::vector<TradeType::Condition> conditions, std::size_t before) {
    TradeType type;
    type.letter = std::string(1, static_cast<char>('A' + before));
    type.conditions = std::move(conditions);
    type.id = TradeType::idOf(type.text());
    return type;
  };
  // A predicate counts the wanted types it has seen, so each walk over leaves gets its own.
  const auto enoughFor = [&](std::size_t& seen) -> Enough {
    if (!wanted) return {};
    return [&typeOf, wanted, &seen](const std::vector<Leaf>& leaves) {
      const Leaf& leaf = leaves.back();
      if (!leaf.conditions.empty() && wanted->contains(typeOf(leaf.conditions, 0).id)) ++seen;
      return seen == wanted->size();
    };
  };
  std::size_t seenKept = 0;
  std::optional<std::vector<Leaf>> leaves = grownTrees().find(columns, results, wanted, enoughFor(seenKept));
  if (!leaves) {
    std::size_t seen = 0;
    TradeTypes::Wanted picks;
    if (wanted)
      picks = [&typeOf, wanted](const std::vector<TradeType::Condition>& conditions) {
        return wanted->contains(typeOf(conditions, 0).id);
      };
    Grown grown = growFor(std::span<const Column* const>(pointed), results, enoughFor(seen), picks);
    leaves = grown.leaves;
    grownTrees().keep(std::move(columns), results, std::move(grown), wanted);
  }

  Found types;
  std::size_t letters = 0;
  for (Leaf& leaf : *leaves) {
    if (leaf.conditions.empty()) continue;
    TradeType type = typeOf(std::move(leaf.conditions), letters++);
    if (wanted && !wanted->contains(type.id)) continue;
    FoundType found{std::move(type), idsAt(trades, leaf.positions, ids), {}};
    found.trades.reserve(leaf.positions.size());
    for (std::size_t position : leaf.positions) found.trades.push_back(trades[position]);
    types.push_back(std::move(found));
  }
  return types;
}

}  // namespace

Found find(const FactBook& book) { return typesOver(book, nullptr, nullptr); }

void forgetKept() { grownTrees().forget(); }

Found find(const FactBook& book, const std::set<std::string>& wanted) { return typesOver(book, &wanted, nullptr); }

Found find(const FactBook& book, const TableIDs& ids) { return typesOver(book, nullptr, &ids); }

Found find(const FactBook& book, const std::set<std::string>& wanted, const TableIDs& ids) {
  return typesOver(book, &wanted, &ids);
}

std::vector<TypeStats> statsOf(TripView group, const std::optional<Network>& network,
                               Found types) {
  return statsOf(group, TripTable::of(group), network, std::move(types));
}

std::vector<TypeStats> statsOf(TripView group, const TripTable& table, const std::optional<Network>& network,
                               Found types, const RowOf& rowOf) {
  // By id number, the place of the trip that counts: a repeated id counts its first scored
  // trip only.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> firstOf(table.idCount(), kNone);
  for (std::size_t i = 0; i < group.size(); ++i) {
    std::size_t& first = firstOf[table.idNo(i)];
    if (first == kNone && group[i].isScored()) first = i;
  }

  // The id numbers of a type's trades, read at their rows where all lie in the group; their
  // ids are the type's, so the numbers are those of its ids.
  std::vector<std::uint32_t> numbers;
  const auto numbersAtRows = [&](const FoundType& found) {
    numbers.clear();
    if (!rowOf || found.trades.empty()) return false;
    for (const RoundTrip& trade : found.trades) {
      const std::optional<std::uint32_t> row = rowOf(trade);
      if (!row || *row >= group.size()) return false;
      numbers.push_back(table.idNo(*row));
    }
    return true;
  };

  std::vector<TypeStats> result;
  std::vector<bool> inType(group.size());
  for (FoundType& found : types) {
    std::set<std::string>& ids = found.ids;
    TypeStats entry;
    entry.type = std::move(found.type);
    entry.network = network;
    // The counting trips of the type's ids, then the figures added in the group's order.
    std::fill(inType.begin(), inType.end(), false);
    if (numbersAtRows(found)) {
      for (const std::uint32_t number : numbers)
        if (firstOf[number] != kNone) inType[firstOf[number]] = true;
    } else {
      for (const std::string& id : ids) {
        const std::optional<std::uint32_t> number = table.idNoOf(id);
        if (number && firstOf[*number] != kNone) inType[firstOf[*number]] = true;
      }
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
