#include "Rules/RotationLinks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Foundation/KeyedSort.h"
#include "Foundation/TextOrder.h"
#include "Records/RoundTrip.h"
#include "Rules/TripTable.h"

namespace qx {
namespace Rotation {
namespace {

/// A buy event: bought with money (not a transfer in), of a token that is neither the
/// network's coin nor one of its stablecoins.
bool givesBuy(const RoundTrip& trip) {
  return !trip.basisFromTransfer && !trip.asset.isNative() && !trip.asset.isStable() && std::isfinite(trip.openedAt);
}

/// The ids of the ranks, ascending, each once: the table's texts by their numbers, which
/// outlive the linking, or texts of the linking's own. A text is read only where a result
/// names a trip, so a linking that names few reads few of them.
class RankIds {
 public:
  RankIds() = default;
  RankIds(const TripTable& table, std::vector<std::uint32_t> numbers) : table_(&table), numbers_(std::move(numbers)) {}
  explicit RankIds(std::vector<std::string> owned) : owned_(std::move(owned)) {}

  std::string_view operator[](std::uint32_t rank) const {
    return table_ ? std::string_view(table_->text(numbers_[rank])) : std::string_view(owned_[rank]);
  }
  std::size_t size() const { return table_ ? numbers_.size() : owned_.size(); }
  /// By rank: the table's numbers of the ids; empty without a table.
  std::vector<std::uint32_t>& numbers() { return numbers_; }
  /// By rank: the texts, when no table holds them.
  std::vector<std::string>& owned() { return owned_; }

 private:
  const TripTable* table_{};
  std::vector<std::uint32_t> numbers_{};
  std::vector<std::string> owned_{};
};

/// The trips' ids ranked once: trips that share an id share a rank, and ranks order as the
/// ids do, so the pass below works on numbers and still orders and sums by id.
struct Ranked {
  RankIds ids{};
  std::vector<std::uint32_t> rankOf{};   ///< by trip position
  std::vector<std::size_t> firstTrip{};  ///< by rank: the first trip with that id
};

/// The same ranks from the trips' table: its ids are each text once, ranked in text order,
/// so the trips' ranks follow their id numbers' text ranks, and the first trip of a rank is
/// the first row with that number. A subset's table also numbers ids of the list it was made
/// of that none of its rows has: the ranks count only the ids the trips hold.
Ranked rankTrips(TripView trips, const TripTable& table) {
  const std::vector<std::uint32_t>& textRanks = table.textRanks();
  constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();
  // By text rank: the first trip with that id, and the id's number.
  std::vector<std::size_t> firstOfText(table.idCount(), kUnset);
  std::vector<std::uint32_t> numberOfText(table.idCount());
  for (std::size_t i = 0; i < trips.size(); ++i) {
    const std::uint32_t number = table.idNo(i);
    const std::uint32_t text = textRanks[number];
    if (firstOfText[text] != kUnset) continue;
    firstOfText[text] = i;
    numberOfText[text] = number;
  }
  // By text rank: the rank among the trips' own ids.
  std::vector<std::uint32_t> rankOfText(firstOfText.size());
  std::vector<std::uint32_t> numbers;
  Ranked ranked;
  for (std::size_t text = 0; text < firstOfText.size(); ++text) {
    if (firstOfText[text] == kUnset) continue;
    rankOfText[text] = static_cast<std::uint32_t>(numbers.size());
    ranked.firstTrip.push_back(firstOfText[text]);
    numbers.push_back(numberOfText[text]);
  }
  ranked.ids = RankIds(table, std::move(numbers));
  ranked.rankOf.resize(trips.size());
  for (std::size_t i = 0; i < trips.size(); ++i) ranked.rankOf[i] = rankOfText[textRanks[table.idNo(i)]];
  return ranked;
}

Ranked rankTrips(TripView trips) {
  std::vector<std::string> ids;
  ids.reserve(trips.size());
  for (const RoundTrip& trip : trips) ids.push_back(trip.id());
  const std::vector<std::uint32_t> order = textOrder(ids);
  Ranked ranked;
  std::vector<std::string> owned;
  ranked.rankOf.resize(trips.size());
  for (const std::size_t i : order) {
    if (owned.empty() || owned.back() != ids[i]) {
      owned.push_back(std::move(ids[i]));
      ranked.firstTrip.push_back(i);
    }
    ranked.rankOf[i] = static_cast<std::uint32_t>(owned.size() - 1);
  }
  ranked.ids = RankIds(std::move(owned));
  return ranked;
}

/// A linking event with what the pass reads of its trip, gathered in one walk over the trips
/// so that the pass in time order reads the events alone.
struct Event {
  Date time{};
  double usd{};             ///< a sale's proceeds, a buy's money invested
  std::uint32_t id{};       ///< the trip's rank
  std::uint32_t trip{};     ///< the trip's place in the list
  std::uint32_t network{};  ///< the trip's network, numbered in order of first sight
  Kind kind{};
};

/// The order of the events: by time, at one instant sales before buys, then by id, and events
/// equal in all three in the order of their trips. Each trip gives at most one event of each
/// kind, so no two events tie, and the order is the one a stable sort by the first three
/// gives.
bool eventBefore(const Event& a, const Event& b) {
  if (a.time != b.time) return a.time < b.time;
  if (a.kind != b.kind) return a.kind < b.kind;
  if (a.id != b.id) return a.id < b.id;
  return a.trip < b.trip;
}

/// Puts events gathered in the order of their trips in the order `eventBefore` gives. The times
/// are sorted a byte at a time, which keeps the trips' order among equal times and takes no
/// comparison of times; the few events that share a time are then put in order of id.
void sortEvents(std::vector<Event>& events) {
  const auto before = [](const Event& a, const Event& b) { return eventBefore(a, b); };
  if (std::is_sorted(events.begin(), events.end(), before)) return;
  std::vector<const Event*> order(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) order[i] = &events[i];
  stableSortByKey(order, [](const Event& event) { return event.time; });
  std::vector<Event> sorted;
  sorted.reserve(events.size());
  for (const Event* event : order) sorted.push_back(*event);
  for (std::size_t from = 0; from < sorted.size();) {
    std::size_t to = from + 1;
    while (to < sorted.size() && sorted[to].time == sorted[from].time) ++to;
    if (to - from > 1) std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(from), sorted.begin() + static_cast<std::ptrdiff_t>(to), before);
    from = to;
  }
  events.swap(sorted);
}

/// Unspent proceeds of one sale, by rank.
struct Proceeds {
  std::uint32_t id{};
  double left{};
  Date at{};
};

/// A transfer between two ranks.
struct Edge {
  std::uint32_t from{};
  std::uint32_t to{};
  double usd{};
};

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

/// A node of the forest the linking grows: a buy's place in its chain, or a sale whose
/// proceeds a buy used while no buy of its id had a place. A node's set, the trips upstream
/// of it, is made of the owners of its proper ancestors and the extras of every node from it
/// up to its root. A buy keeps a link to the node of the sale it drew most from, and as
/// extras only the trips the other sales bring that this one's set lacks: a chain of n buys
/// holds n nodes, where copying each buy's set would hold n²/2 ranks.
struct Node {
  std::uint32_t owner{};         ///< the trip's rank
  std::uint32_t parent = kNone;  ///< the node whose set and owner this node's set holds
  std::uint32_t chain{};         ///< the rank of the chain's root
  std::uint32_t hop{};           ///< the size of the set
  std::uint32_t extrasFrom{};    ///< the node's extras, in `Forest::extras`
  std::uint32_t extrasTo{};
  std::uint32_t sameOwner = kNone;  ///< the next node of the same owner
  bool holdsOwner{};                ///< the owner is in the node's own set
};

/// A node's way up, kept apart from the rest of it: the ancestor tests climb these alone, and
/// a long chain's climbs stay within a few cache lines' worth of them rather than whole nodes.
struct Up {
  std::uint32_t parent = kNone;  ///< as the node's
  std::uint32_t jump = kNone;    ///< an ancestor further up, so the ancestor test takes log steps
  std::uint32_t depth{};         ///< proper ancestors
};

/// The nodes of one linking, and for each rank where it stands among them.
class Forest {
 public:
  explicit Forest(std::size_t ranks)
      : current_(ranks, kNone), standIn_(ranks, kNone), firstOfOwner_(ranks, kNone), firstExtraAt_(ranks, kNone),
        marks_(ranks, 0) {}

  const std::vector<Node>& nodes() const { return nodes_; }
  /// The place of the last buy of this rank; kNone while it has none.
  std::uint32_t current(std::uint32_t rank) const { return current_[rank]; }
  std::span<const std::uint32_t> extras(const Node& node) const {
    return {extras_.data() + node.extrasFrom, extras_.data() + node.extrasTo};
  }

  /// The size of a node's set with its owner.
  std::uint32_t reach(std::uint32_t node) const { return nodes_[node].hop + (nodes_[node].holdsOwner ? 0 : 1); }

  /// The node a buy draws on for this sale: the place of the sale's own buy, or else one
  /// standing for the sale alone.
  std::uint32_t source(std::uint32_t sale) {
    if (current_[sale] != kNone) return current_[sale];
    if (standIn_[sale] == kNone) standIn_[sale] = add(sale, kNone, sale);
    return standIn_[sale];
  }

  /// The place of a buy of rank `owner` that drew on the nodes `sources` (those of its
  /// used sales): its set is their sets and owners together.
  void place(std::uint32_t owner, std::span<const std::uint32_t> sources, std::uint32_t chain) {
    if (sources.empty()) {
      current_[owner] = add(owner, kNone, chain);
      return;
    }
    // The source with the largest set becomes the parent; the others add what it lacks.
    std::uint32_t base = sources[0];
    for (const std::uint32_t source : sources)
      if (reach(source) > reach(base)) base = source;
    const std::uint32_t mark = ++marking_;
    // Gathered apart: the walk reads the extras of earlier nodes.
    fresh_.clear();
    const auto consider = [&](std::uint32_t rank) {
      if (marks_[rank] == mark) return;
      marks_[rank] = mark;
      if (!holds(base, rank)) fresh_.push_back(rank);
    };
    for (const std::uint32_t source : sources) {
      // Above the lowest ancestor the walk shares with the parent, everything is the parent's.
      for (std::uint32_t at = source; at != kNone && !above(at, base); at = nodes_[at].parent) {
        consider(nodes_[at].owner);
        for (const std::uint32_t rank : extras(nodes_[at])) consider(rank);
      }
    }
    const bool holdsOwner = holds(base, owner) || marks_[owner] == mark;
    const std::uint32_t node = add(owner, base, chain);
    Node& made = nodes_[node];
    made.extrasFrom = static_cast<std::uint32_t>(extras_.size());
    extras_.insert(extras_.end(), fresh_.begin(), fresh_.end());
    made.extrasTo = static_cast<std::uint32_t>(extras_.size());
    made.hop = reach(base) + (made.extrasTo - made.extrasFrom);
    made.holdsOwner = holdsOwner;
    for (std::uint32_t i = made.extrasFrom; i < made.extrasTo; ++i) {
      extraLinks_.push_back({node, firstExtraAt_[extras_[i]]});
      firstExtraAt_[extras_[i]] = static_cast<std::uint32_t>(extraLinks_.size() - 1);
    }
    current_[owner] = node;
  }

  /// The ranks of a node's set, each once, ascending.
  std::vector<std::uint32_t> setOf(std::uint32_t node) const {
    std::vector<std::uint32_t> set;
    addSet(node, set);
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    return set;
  }

  /// Appends the ranks of a node's set to `into`, some perhaps twice.
  void addSet(std::uint32_t node, std::vector<std::uint32_t>& into) const {
    const auto& own = extras(nodes_[node]);
    into.insert(into.end(), own.begin(), own.end());
    for (std::uint32_t at = nodes_[node].parent; at != kNone; at = nodes_[at].parent) {
      into.push_back(nodes_[at].owner);
      const auto& theirs = extras(nodes_[at]);
      into.insert(into.end(), theirs.begin(), theirs.end());
    }
  }

 private:
  std::uint32_t add(std::uint32_t owner, std::uint32_t parent, std::uint32_t chain) {
    Node node;
    node.owner = owner;
    node.parent = parent;
    node.chain = chain;
    node.extrasFrom = node.extrasTo = static_cast<std::uint32_t>(extras_.size());
    const auto at = static_cast<std::uint32_t>(nodes_.size());
    Up way;
    way.parent = parent;
    if (parent == kNone) {
      way.jump = at;
    } else {
      // Jump pointers in skew-binary steps: any ancestor is reached in O(log depth) jumps.
      const Up& up = ups_[parent];
      way.depth = up.depth + 1;
      const Up& upJump = ups_[up.jump];
      way.jump = up.depth - upJump.depth == upJump.depth - ups_[upJump.jump].depth ? upJump.jump : parent;
    }
    node.sameOwner = firstOfOwner_[owner];
    firstOfOwner_[owner] = at;
    nodes_.push_back(node);
    ups_.push_back(way);
    return at;
  }

  /// Whether `a` is `b` or one of its ancestors.
  bool above(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t depth = ups_[a].depth;
    if (depth > ups_[b].depth) return false;
    while (ups_[b].depth > depth) {
      const Up& up = ups_[b];
      b = ups_[up.jump].depth >= depth ? up.jump : up.parent;
    }
    return a == b;
  }

  /// Whether `rank` is in the set of `node` or is its owner.
  bool holds(std::uint32_t node, std::uint32_t rank) const {
    for (std::uint32_t at = firstOfOwner_[rank]; at != kNone; at = nodes_[at].sameOwner)
      if (above(at, node)) return true;
    for (std::uint32_t link = firstExtraAt_[rank]; link != kNone; link = extraLinks_[link].next)
      if (above(extraLinks_[link].node, node)) return true;
    return false;
  }

  struct ExtraAt {
    std::uint32_t node{};
    std::uint32_t next = kNone;
  };

  std::vector<Node> nodes_{};
  std::vector<Up> ups_{};  ///< by node
  std::vector<std::uint32_t> extras_{};
  std::vector<ExtraAt> extraLinks_{};
  std::vector<std::uint32_t> current_;       ///< by rank
  std::vector<std::uint32_t> standIn_;       ///< by rank
  std::vector<std::uint32_t> firstOfOwner_;  ///< by rank
  std::vector<std::uint32_t> firstExtraAt_;  ///< by rank: the first link of the nodes it is an extra of
  std::vector<std::uint32_t> marks_;         ///< by rank: the last place that considered it
  std::uint32_t marking_ = 0;
  std::vector<std::uint32_t> fresh_{};       ///< scratch: the extras of the place being made
};

/// `sums[i] += value` for i in [0, count): each sum on its own, as one addition at a time
/// would make it, two lanes at a time.
void addToEach(double* sums, std::size_t count, double value) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128d add = _mm_set1_pd(value);
  for (; i + 4 <= count; i += 4) {
    _mm_storeu_pd(sums + i, _mm_add_pd(_mm_loadu_pd(sums + i), add));
    _mm_storeu_pd(sums + i + 2, _mm_add_pd(_mm_loadu_pd(sums + i + 2), add));
  }
#endif
  for (; i < count; ++i) sums[i] += value;
}

/// Every node's result before: the sum of the results over its set, in the order of the
/// ranks. Ordered so that each node's descendants follow it, the nodes that hold a rank form
/// a few runs (below each node it owns, and at and below each node it is an extra of), so the
/// ranks are added in their order, each to its runs: a node's sum comes out as adding its
/// set's results one by one in rank order makes it, without a set written out.
std::vector<double> befores(const Forest& forest, std::span<const double> results) {
  const std::vector<Node>& nodes = forest.nodes();
  const std::size_t count = nodes.size();
  // 1. Preorder: `first[v]` is the node's place, `last[v]` the end of its descendants' run.
  // A node is made after its parent, so one sweep up the nodes sizes every subtree, and one
  // sweep down places each node after its parent and the subtrees of its earlier siblings.
  std::vector<std::uint32_t> last(count, 1);  // the subtrees' sizes, until placed
  for (std::size_t i = count; i-- > 0;)
    if (nodes[i].parent != kNone) last[nodes[i].parent] += last[i];
  std::vector<std::uint32_t> first(count);
  std::vector<std::uint32_t> next(count);  ///< by node: the place of its next child
  std::uint32_t nextRoot = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t& place = nodes[i].parent == kNone ? nextRoot : next[nodes[i].parent];
    first[i] = place;
    place += last[i];
    next[i] = first[i] + 1;
    last[i] += first[i];
  }
  // 2. The runs, by rank.
  struct Run {
    std::uint32_t rank{}, from{}, to{};
  };
  std::vector<Run> runs;
  runs.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Node& node = nodes[i];
    if (!node.holdsOwner && last[i] > first[i] + 1) runs.push_back({node.owner, first[i] + 1, last[i]});
    for (const std::uint32_t rank : forest.extras(node)) runs.push_back({rank, first[i], last[i]});
  }
  std::vector<std::uint32_t> byRank(results.size() + 1, 0);
  for (const Run& run : runs) ++byRank[run.rank + 1];
  for (std::size_t r = 0; r < results.size(); ++r) byRank[r + 1] += byRank[r];
  std::vector<Run> sorted(runs.size());
  for (const Run& run : runs) sorted[byRank[run.rank]++] = run;
  // 3. The sums, rank after rank.
  std::vector<double> sums(count, 0.0);
  for (const Run& run : sorted) addToEach(sums.data() + run.from, run.to - run.from, results[run.rank]);
  std::vector<double> out(count);
  for (std::uint32_t i = 0; i < count; ++i) out[i] = sums[first[i]];
  return out;
}

/// What a linking works out of the buys' places: none, their places (chain and hop), or
/// those and the results before.
enum class Places { none, placed, withBefore };

/// The linking pass over ranks.
struct Pass {
  Ranked ranked{};
  std::vector<double> results{};  ///< by rank: the first trip's result, 0 when not scored
  std::vector<Edge> edges{};
  std::map<Network, std::vector<Proceeds>> pending{};
  std::optional<Forest> forest{};  ///< the buys' places, when asked; the last buy with an id wins
  std::vector<double> before{};    ///< by node, when asked
};

Pass linkTrips(TripView trips, std::optional<Date> moment, Places places, const TripTable* table = nullptr) {
  Pass out;
  // A table of another number of trips is not theirs: the ranks are then made here.
  out.ranked = TripTable::fits(table, trips) ? rankTrips(trips, *table) : rankTrips(trips);
  const auto& rankOf = out.ranked.rankOf;
  const auto& firstTrip = out.ranked.firstTrip;
  out.results.resize(out.ranked.ids.size());
  if (places != Places::none) out.forest.emplace(out.ranked.ids.size());

  // The networks in order of first sight; the few a list holds are found by a short scan.
  std::vector<Network> networks;
  const auto numberOf = [&networks](const Network& network) {
    for (std::size_t n = 0; n < networks.size(); ++n)
      if (networks[n] == network) return static_cast<std::uint32_t>(n);
    networks.push_back(network);
    return static_cast<std::uint32_t>(networks.size() - 1);
  };
  // The sales and the buys gathered apart: the buys mostly come in order already, the sales
  // less so, and two sorted runs merge in one pass.
  std::vector<Event> sales;
  std::vector<Event> buys;
  sales.reserve(trips.size());
  buys.reserve(trips.size());
  // One walk over the trips in their order, each read once: a rank's result is its first
  // trip's, found here rather than looked up trip by trip in the ranks' order.
  for (std::size_t i = 0; i < trips.size(); ++i) {
    const RoundTrip& trip = trips[i];
    const bool scored = trip.isScored();
    if (firstTrip[rankOf[i]] == i) out.results[rankOf[i]] = scored ? trip.realizedPnL() : 0.0;
    const bool sale = scored && std::isfinite(*trip.closedAt);
    const bool buy = givesBuy(trip);
    if (!sale && !buy) continue;
    const std::uint32_t network = numberOf(trip.asset.network);
    const auto at = static_cast<std::uint32_t>(i);
    if (sale) sales.push_back({*trip.closedAt, trip.proceeds, rankOf[i], at, network, Kind::sale});
    if (buy) buys.push_back({trip.openedAt, trip.invested, rankOf[i], at, network, Kind::buy});
  }
  // No two events tie, so the order of the merged runs is the one a sort of all of them makes.
  const auto before = [](const Event& a, const Event& b) { return eventBefore(a, b); };
  sortEvents(sales);
  sortEvents(buys);
  std::vector<Event> events(sales.size() + buys.size());
  std::merge(sales.begin(), sales.end(), buys.begin(), buys.end(), events.begin(), before);

  std::vector<std::uint32_t> used;
  std::vector<std::uint32_t> sources;
  // Scratch for each buy's waiting proceeds: it swaps places with the network's list, so
  // both keep their room from one buy to the next.
  std::vector<Proceeds> live;
  // The waiting proceeds by network number; a network's list exists from its first sale
  // with proceeds on.
  std::vector<std::vector<Proceeds>> pending(networks.size());
  std::vector<bool> sold(networks.size(), false);
  for (const Event& event : events) {
    if (moment && event.time >= *moment) break;
    if (event.kind == Kind::sale) {
      if (event.usd > moneyFloor) {
        pending[event.network].push_back({event.id, event.usd, event.time});
        sold[event.network] = true;
      }
      continue;
    }

    // Only proceeds still inside the window stay waiting, whether this buy used them or not.
    const bool waiting = sold[event.network];
    std::vector<Proceeds>& list = pending[event.network];
    live.clear();
    if (waiting) {
      for (const Proceeds& entry : list)
        if (event.time - entry.at <= window) live.push_back(entry);
    }
    double need = event.usd;
    used.clear();
    for (Proceeds& entry : live) {
      if (!(need > moneyFloor)) break;
      const double take = std::min(need, entry.left);
      if (take > moneyFloor) {
        out.edges.push_back({entry.id, event.id, take});
        entry.left -= take;
        need -= take;
        used.push_back(entry.id);
      }
    }
    if (waiting) {
      std::erase_if(live, [](const Proceeds& entry) { return !(entry.left > moneyFloor); });
      list.swap(live);
    }
    if (!out.forest) continue;

    Forest& forest = *out.forest;
    sources.clear();
    std::optional<std::uint32_t> root;
    for (const std::uint32_t sale : used) {
      const std::uint32_t earlier = forest.current(sale);
      const std::uint32_t candidate = earlier != kNone ? forest.nodes()[earlier].chain : sale;
      if (!root || candidate < *root) root = candidate;
      sources.push_back(forest.source(sale));
    }
    forest.place(event.id, sources, root.value_or(event.id));
  }
  for (std::size_t n = 0; n < networks.size(); ++n)
    if (sold[n]) out.pending.emplace(networks[n], std::move(pending[n]));
  if (places == Places::withBefore) out.before = befores(*out.forest, out.results);
  return out;
}

/// The place of the last buy of `rank`; none for a rank that bought nothing.
std::optional<ChainRef> refOf(const Pass& pass, std::uint32_t rank) {
  const std::uint32_t node = pass.forest->current(rank);
  if (node == kNone) return std::nullopt;
  const Node& place = pass.forest->nodes()[node];
  return ChainRef{std::string(pass.ranked.ids[place.chain]), static_cast<std::int64_t>(place.hop), pass.before[node]};
}

/// The waiting proceeds with every rank as its id.
std::map<Network, std::vector<Pending>> publishedPending(const Pass& pass) {
  std::map<Network, std::vector<Pending>> out;
  for (const auto& [network, entries] : pass.pending) {
    auto& list = out[network];
    for (const Proceeds& entry : entries) list.push_back({std::string(pass.ranked.ids[entry.id]), entry.left, entry.at});
  }
  return out;
}

/// The pass in the published form, every rank as its id.
Links published(const Pass& pass) {
  const auto& ids = pass.ranked.ids;
  Links links;
  links.edges.reserve(pass.edges.size());
  for (const Edge& edge : pass.edges) links.edges.push_back({std::string(ids[edge.from]), std::string(ids[edge.to]), edge.usd});
  links.pending = publishedPending(pass);
  for (std::uint32_t rank = 0; rank < ids.size(); ++rank) {
    const auto ref = refOf(pass, rank);
    if (!ref) continue;
    const std::string id(ids[rank]);
    std::set<std::string>& upstream = links.upstream[id];
    for (const std::uint32_t in : pass.forest->setOf(pass.forest->current(rank))) upstream.emplace_hint(upstream.end(), ids[in]);
    links.roots[id] = ids[pass.forest->nodes()[pass.forest->current(rank)].chain];
    links.refs[id] = *ref;
  }
  return links;
}

/// Follows parent links to the root, pointing every rank on the way straight at it.
std::uint32_t findRoot(std::vector<std::uint32_t>& parent, std::uint32_t id) {
  std::uint32_t root = id;
  while (parent[root] != root) root = parent[root];
  while (parent[id] != root) {
    const std::uint32_t next = parent[id];
    parent[id] = root;
    id = next;
  }
  return root;
}

}  // namespace

Links link(TripView trips, std::optional<Date> moment) {
  return published(linkTrips(trips, moment, Places::withBefore));
}

std::unordered_map<std::string, ChainRef> refs(TripView trips) {
  const Pass pass = linkTrips(trips, std::nullopt, Places::withBefore);
  std::unordered_map<std::string, ChainRef> out;
  for (std::uint32_t rank = 0; rank < pass.ranked.ids.size(); ++rank) {
    if (auto ref = refOf(pass, rank)) out.emplace(std::string(pass.ranked.ids[rank]), std::move(*ref));
  }
  return out;
}

ChainPlaces::ChainPlaces(TripView trips, const TripTable* table) {
  Pass pass = linkTrips(trips, std::nullopt, Places::withBefore, table);
  places_.resize(pass.ranked.ids.size());
  for (std::uint32_t rank = 0; rank < places_.size(); ++rank) {
    const std::uint32_t node = pass.forest->current(rank);
    if (node == kNone) continue;
    const Node& place = pass.forest->nodes()[node];
    places_[rank] = {place.chain, static_cast<std::int64_t>(place.hop), pass.before[node]};
  }
  // The ids by the table's numbers, read from a copy that shares its texts, or the linking's
  // own texts, moved here whole.
  if (!pass.ranked.ids.numbers().empty()) {
    table_ = std::make_shared<const TripTable>(*table);
    idNumbers_ = std::move(pass.ranked.ids.numbers());
  } else {
    owned_ = std::make_shared<const std::vector<std::string>>(std::move(pass.ranked.ids.owned()));
  }
  rankOf_ = std::move(pass.ranked.rankOf);
  positions_ = TripPositions(trips);
}

std::optional<ChainRef> ChainPlaces::placeOf(std::uint32_t rank) const {
  const Place& place = places_[rank];
  if (place.chain == kNoPlace) return std::nullopt;
  return ChainRef{std::string(idOf(place.chain)), place.hop, place.before};
}

std::size_t ChainPlaces::idCount() const { return table_ ? idNumbers_.size() : owned_ ? owned_->size() : 0; }

std::string_view ChainPlaces::idOf(std::uint32_t rank) const {
  return table_ ? std::string_view(table_->text(idNumbers_[rank])) : std::string_view((*owned_)[rank]);
}

std::optional<ChainRef> ChainPlaces::at(std::size_t position) const { return placeOf(rankOf_[position]); }

std::optional<ChainRef> ChainPlaces::standingAt(std::size_t position) const {
  const Place& place = places_[rankOf_[position]];
  if (place.chain == kNoPlace) return std::nullopt;
  return ChainRef{{}, place.hop, place.before};
}

std::optional<std::size_t> ChainPlaces::positionOf(const RoundTrip* trip) const { return positions_.of(trip); }

std::optional<ChainRef> ChainPlaces::of(std::string_view id) const {
  // The ranks order as their ids do.
  std::uint32_t low = 0;
  auto high = static_cast<std::uint32_t>(idCount());
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    if (idOf(middle) < id) low = middle + 1;
    else high = middle;
  }
  if (low == idCount() || idOf(low) != id) return std::nullopt;
  return placeOf(low);
}

std::map<Network, std::vector<Pending>> pending(TripView trips, Date moment) {
  return publishedPending(linkTrips(trips, moment, Places::none));
}

std::optional<ChainRef> joining(TripView trips, const Network& network, Date at) {
  const Pass pass = linkTrips(trips, at, Places::placed);
  auto found = pass.pending.find(network);
  if (found == pass.pending.end()) return std::nullopt;
  const Forest& forest = *pass.forest;
  std::vector<std::uint32_t> group;
  std::optional<std::uint32_t> root;
  for (const Proceeds& entry : found->second) {
    if (!(at - entry.at <= window) || !(entry.left > moneyFloor)) continue;
    const std::uint32_t place = forest.current(entry.id);
    if (place != kNone) forest.addSet(place, group);
    group.push_back(entry.id);
    const std::uint32_t candidate = place != kNone ? forest.nodes()[place].chain : entry.id;
    if (!root || candidate < *root) root = candidate;
  }
  if (!root) return std::nullopt;
  std::sort(group.begin(), group.end());
  group.erase(std::unique(group.begin(), group.end()), group.end());
  double before = 0;
  for (const std::uint32_t id : group) before += pass.results[id];
  return ChainRef{std::string(pass.ranked.ids[*root]), static_cast<std::int64_t>(group.size()), before};
}

void addChains(std::vector<RoundTrip>& trips, const TripTable* table) {
  const Pass pass = linkTrips(trips, std::nullopt, Places::withBefore, table);
  for (std::size_t i = 0; i < trips.size(); ++i) trips[i].chain = refOf(pass, pass.ranked.rankOf[i]);
}

namespace {

/// The chains of a linking of `trips`; its transfers are the same whatever places it made.
std::vector<Chain> chainsOf(const Pass& pass, const std::vector<RoundTrip>& trips) {
  if (pass.edges.empty()) return {};
  const auto& ids = pass.ranked.ids;

  // The smaller id of two joined groups becomes the root, so each group's root is its
  // smallest id.
  std::vector<std::uint32_t> parent(ids.size());
  std::iota(parent.begin(), parent.end(), std::uint32_t{0});
  std::vector<bool> linked(ids.size(), false);
  for (const Edge& edge : pass.edges) {
    linked[edge.from] = linked[edge.to] = true;
    const std::uint32_t a = findRoot(parent, edge.from);
    const std::uint32_t b = findRoot(parent, edge.to);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
  // The groups by their roots, ascending, each group's ids ascending; a rank is in one group
  // at most, so the inflows into ranks are summed for all groups at once, each in edge order.
  std::vector<std::vector<std::uint32_t>> groups(ids.size());
  std::vector<std::uint32_t> roots;
  for (std::uint32_t id = 0; id < ids.size(); ++id) {
    if (!linked[id]) continue;
    const std::uint32_t root = findRoot(parent, id);
    if (groups[root].empty()) roots.push_back(root);
    groups[root].push_back(id);
  }
  std::sort(roots.begin(), roots.end());
  // Every edge joined its two ends, so both lie in the group of its source: the edges of
  // each group, in edge order.
  std::vector<std::vector<const Edge*>> groupEdges(ids.size());
  std::vector<double> inflow(ids.size(), 0.0);
  for (const Edge& edge : pass.edges) {
    groupEdges[findRoot(parent, edge.from)].push_back(&edge);
    inflow[edge.to] += edge.usd;
  }

  std::vector<Chain> out;
  for (const std::uint32_t root : roots) {
    const std::vector<std::uint32_t>& members = groups[root];
    if (members.size() < 2) continue;
    std::vector<std::pair<std::uint32_t, const RoundTrip*>> found;
    found.reserve(members.size());
    for (const std::uint32_t id : members) found.emplace_back(id, &trips[pass.ranked.firstTrip[id]]);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      if (a.second->openedAt != b.second->openedAt) return a.second->openedAt < b.second->openedAt;
      return a.first < b.first;
    });
    Chain chain;
    chain.edges.reserve(groupEdges[root].size());
    for (const Edge* edge : groupEdges[root])
      chain.edges.push_back({std::string(ids[edge->from]), std::string(ids[edge->to]), edge->usd});
    std::vector<const RoundTrip*> scored;
    bool allClosed = true;
    std::optional<Date> latestClose;
    for (std::size_t i = 0; i < found.size(); ++i) {
      const auto& [id, trip] = found[i];
      chain.trips.emplace_back(ids[id]);
      chain.stake += std::max(trip->invested - inflow[id], 0.0);
      for (const Fill& fill : trip->fills) chain.toll += fill.feeUSD + (fill.toll ? fill.toll->total() : 0.0);
      if (trip->isScored()) scored.push_back(trip);
      if (!trip->closedAt) {
        allClosed = false;
      } else {
        if (!latestClose || *trip->closedAt > *latestClose) latestClose = *trip->closedAt;
        if (i > 0 && *trip->closedAt - trip->openedAt < panicHold && trip->isScored() && trip->realizedPnL() < 0)
          ++chain.panicHops;
      }
    }
    stableSortByKey(scored, [](const RoundTrip& trip) { return *trip.closedAt; });
    double running = 0, best = 0;
    for (const RoundTrip* trip : scored) {
      running += trip->realizedPnL();
      if (running >= best) best = running;
      chain.drawdown = std::max(chain.drawdown, best - running);
    }
    chain.pnl = running;
    chain.id = ids[found.front().first];
    chain.network = found.front().second->asset.network;
    chain.start = found.front().second->openedAt;
    if (allClosed) chain.end = latestClose;
    out.push_back(std::move(chain));
  }
  std::sort(out.begin(), out.end(), [](const Chain& a, const Chain& b) {
    if (a.start != b.start) return a.start > b.start;
    return a.id < b.id;
  });
  return out;
}

}  // namespace

std::vector<Chain> chains(const std::vector<RoundTrip>& trips, const TripTable* table) {
  return chainsOf(linkTrips(trips, std::nullopt, Places::none, table), trips);
}

std::vector<Chain> addChainsListed(std::vector<RoundTrip>& trips, const TripTable* table) {
  const Pass pass = linkTrips(trips, std::nullopt, Places::withBefore, table);
  for (std::size_t i = 0; i < trips.size(); ++i) trips[i].chain = refOf(pass, pass.ranked.rankOf[i]);
  return chainsOf(pass, trips);
}

}  // namespace Rotation
}  // namespace qx
