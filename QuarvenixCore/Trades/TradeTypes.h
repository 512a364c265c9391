#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Network.h"
#include "Foundation/RoundBlocks.h"
#include "Records/Insight.h"
#include "Records/RoundTrip.h"
#include "Records/TradeType.h"
#include "Records/TripRefs.h"
#include "Rules/TripTable.h"

namespace qx {
class FactBook;
struct Review;
}

/// Trade types: a small decision tree over the scored trades' entry facts, at most two
/// levels of yes/no splits, each kept only when it holds on the later trades, survives a
/// bootstrap and beats 95 % of shuffled histories. Pure functions; every draw is seeded, so
/// the same trips always give the same types, letters and ids.
namespace qx::TradeTypes {

/// One row of the candidate table: a fact with its unit and the thresholds tried.
struct Candidate {
  Fact fact{};
  RuleProgram::Literal::Unit unit{};
  std::vector<double> thresholds{};
};

/// The nine rows, in table order: 42 cuts numbered 0 to 41 in that order.
const std::vector<Candidate>& candidates();

/// Fewest scored trades to type at all, and fewest trades in a node to split it.
inline constexpr std::size_t leastTrades = 60;

/// A leaf of the tree: its conditions from the root and the positions of its trades.
struct Leaf {
  std::vector<TradeType::Condition> conditions{};
  std::vector<std::size_t> positions{};
  bool operator==(const Leaf&) const = default;
};

/// The tree grown over the trades in opening order: one column of optional values per row
/// of the candidate table, each as long as `results` (each trade's realised result). The
/// leaves in tree order, yes before no; the root alone when it does not split. Fewer than
/// 60 trades give the root alone. The shuffles and bootstraps are scored by `blocks`'
/// workers; the tree is the same for any number of them.
std::vector<Leaf> grow(std::span<const std::vector<std::optional<double>>> columns, std::span<const double> results,
                       const RoundBlocks& blocks = {});

/// Whether the leaves grown so far are all a caller reads.
using Enough = std::function<bool(const std::vector<Leaf>& leaves)>;

/// The same tree grown only until `enough` holds after a leaf: the leaves up to that one,
/// the first leaves of `grow`'s, each the same. A leaf and everything before it are
/// grown alike either way (the draws of a node's tests come from one generator, in tree
/// order), so what is left out lies after every leaf given.
std::vector<Leaf> growUntil(std::span<const std::vector<std::optional<double>>> columns,
                            std::span<const double> results, const Enough& enough, const RoundBlocks& blocks = {});

/// Whether a leaf with these conditions (from the root) is one a caller reads.
using Wanted = std::function<bool(const std::vector<TradeType::Condition>& conditions)>;

/// A tree grown only as far as a caller reads it: the leaves grown, and whether they are
/// the whole tree.
struct Grown {
  std::vector<Leaf> leaves{};
  bool whole{};
};

/// The tree grown only for the leaves `wanted` picks (every leaf without it): stopped once
/// `enough` holds after a leaf, as `growUntil` stops, or as soon as no leaf still to grow
/// could be one `wanted` picks. The tree tells that when it has chosen a node's split and
/// before it tests it: the node's own leaves and those of the nodes waiting after it are
/// then among a known few. The leaves given are the first leaves of `grow`'s, each the same.
Grown growFor(std::span<const std::vector<std::optional<double>>> columns, std::span<const double> results,
              const Enough& enough, const Wanted& wanted, const RoundBlocks& blocks = {});
/// The same over columns kept elsewhere (a fact book's), each pointed at.
Grown growFor(std::span<const std::vector<std::optional<double>>* const> columns, std::span<const double> results,
              const Enough& enough, const Wanted& wanted, const RoundBlocks& blocks = {});

/// A type with its trades: their ids, and the trades themselves where the book they were
/// found over reads them (valid while those trips stay where they are). A caller that reads
/// the trips in place tells each trade's place by its address instead of its id.
struct FoundType {
  TradeType type{};
  std::set<std::string> ids{};
  /// In the book's order; each of them has one of `ids`, and each id is one of theirs.
  /// Empty in a type made without them.
  TripRefs trades{};
  /// The same type over trades of the same ids, wherever those lie.
  bool operator==(const FoundType& other) const { return type == other.type && ids == other.ids; }
};

/// Types with their trades, in letter order.
using Found = std::vector<FoundType>;

/// The types of the scored trips, in letter order, each with the ids of its trades; empty
/// under 60 scored trips or when no split holds up.
Found find(const std::vector<RoundTrip>& trips, const Calendar& calendar);
/// The same over a book built over the trips with no stop starts and no day logs, for a
/// caller that keeps that book for other readers.
Found find(const FactBook& book);
/// Of the types `find` gives over the book, those whose ids are among `wanted`, the same
/// (letter, conditions and trades); the tree is grown only as far as the last of them.
Found find(const FactBook& book, const std::set<std::string>& wanted);

/// Where a trip lies among a group's: its row, or none for a trip of another list.
using RowOf = std::function<std::optional<std::uint32_t>(const RoundTrip& trip)>;
/// The ids of a book's trips as a caller already has them: the table of the list the book
/// was made over, and each trade's row in it.
struct TableIDs {
  const TripTable& table;
  const RowOf& rowOf;
};
/// `find` with each type's ids copied from `ids.table` in id order, none built or compared
/// as text; a type with a trade the table does not hold has its ids built as `find` builds
/// them. The same types either way.
Found find(const FactBook& book, const TableIDs& ids);
/// `find(book, wanted)` with the ids taken from a table so.
Found find(const FactBook& book, const std::set<std::string>& wanted, const TableIDs& ids);
/// Lets go of the trees `find` kept from recent searches, which answer a search over the
/// very same trades again without growing them; the next search grows its tree afresh.
void forgetKept();

/// The figures of types found over `group` (the trips of `network`, or all trips for none):
/// each type's trades, wins and result over the group's scored trips, a repeated id
/// counting its first trip only.
std::vector<TypeStats> statsOf(TripView group, const std::optional<Network>& network,
                               Found types);
/// The same with the group's ids already numbered in `table`, the group's own table. With
/// `rowOf`, a type whose trades all lie in the group has its ids' numbers read at their rows
/// instead of looked up (the same numbers).
std::vector<TypeStats> statsOf(TripView group, const TripTable& table, const std::optional<Network>& network,
                               Found types, const RowOf& rowOf = {});

/// The types per network (all trips together with fewer than two networks) with each type's
/// trades, wins and result; letters start at A in every group.
std::vector<TypeStats> stats(const std::vector<RoundTrip>& trips, const std::vector<Network>& networks,
                             const Calendar& calendar);

/// The note that one type made money and another lost it, listing every type by result;
/// none unless the best made at least $0.005 and the worst lost at least as much.
std::optional<Insight> spreadInsight(const std::vector<TypeStats>& types);

/// What a review run adds for trade types: `byType` as the check run found them over the
/// review's trips (see `Checks::RunResult::byType`), and the spread note after the insights
/// when there is one.
void addTo(Review& review, std::vector<TypeStats> types);

}  // namespace qx::TradeTypes
