#include "Sources/ActivityBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/ParallelFor.h"
#include "Sources/SolanaPrograms.h"

namespace qx {

namespace {

using std::string_view;

/// No movement, no group.
constexpr std::size_t kNoGroup = std::numeric_limits<std::size_t>::max();

/// One transaction's movements, in input order, as a chain through `next`.
struct TransferGroup {
  std::size_t first = 0;
  std::size_t last = 0;
};

/// Finds the group of a transaction: its network and its id, so that movements of one id on
/// two networks stay apart. Open addressing over one flat table, since a history has a
/// group for almost every movement and a node per group would cost an allocation each.
template <class Rows>
class GroupIndex {
 public:
  GroupIndex(const Rows& movements, const std::vector<TransferGroup>& groups)
      : movements_(movements), groups_(groups) {
    std::size_t capacity = 16;
    while (capacity < 2 * movements.size()) capacity *= 2;
    slots_.assign(capacity, Slot{});
  }

  /// Where a transaction's group is, or where a new one goes.
  struct Probe {
    std::size_t group = kNoGroup;  ///< none when the transaction has no group yet
    std::size_t place = 0;
    std::size_t hash = 0;
  };

  /// The hash a movement's transaction is filed under.
  static std::size_t hashOf(const Movement& movement) {
    std::size_t hash = movement.network.idHash();
    hash ^= std::hash<string_view>{}(movement.txID) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash;
  }

  /// Asks for the slot where a search for `hash` starts, before it is read.
  void prefetch(std::size_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

  /// Where the transaction of `movement`, whose hash is `hash`, is.
  Probe find(const Movement& movement, std::size_t hash) const {
    Probe probe;
    probe.hash = hash;
    const std::size_t mask = slots_.size() - 1;
    for (probe.place = probe.hash & mask;; probe.place = (probe.place + 1) & mask) {
      const Slot& slot = slots_[probe.place];
      if (slot.group == kNoGroup) return probe;
      if (slot.hash != probe.hash) continue;
      const Movement& first = movements_[groups_[slot.group].first];
      if (first.network == movement.network && first.txID == movement.txID) {
        probe.group = slot.group;
        return probe;
      }
    }
  }

  /// Files a new group where `find` found none.
  void add(const Probe& probe, std::size_t group) { slots_[probe.place] = {probe.hash, group}; }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::size_t group = kNoGroup;
  };

  const Rows& movements_;
  const std::vector<TransferGroup>& groups_;
  std::vector<Slot> slots_;
};

/// Movements held elsewhere, read through pointers in the order given.
struct PointedRows {
  std::span<const Movement* const> pointers;
  std::size_t size() const { return pointers.size(); }
  const Movement& operator[](std::size_t at) const { return *pointers[at]; }
};

/// The assets whose deltas are not counted, asked by network and address text so that no
/// AssetID is made for every delta.
class LeftOut {
 public:
  explicit LeftOut(const std::set<AssetID>& leaving) {
    keys_.reserve(leaving.size());
    for (const auto& asset : leaving) keys_.emplace_back(asset.network.order(), asset.address);
    std::sort(keys_.begin(), keys_.end());
  }
  bool contains(const Network& network, string_view address) const {
    return !keys_.empty() && std::binary_search(keys_.begin(), keys_.end(), std::pair(network.order(), address));
  }

 private:
  std::vector<std::pair<int, string_view>> keys_;
};

/// What one transaction's movements add up to before it becomes an activity, keyed by the
/// readers' address texts, which stay owned by the movements. One is reused for every
/// transaction, so its buffers are allocated once per build.
struct Scratch {
  struct Change {
    string_view address;
    double net = 0;
    double scale = 0;       ///< the largest absolute single delta
    bool hasScale = false;  ///< false only for a native entry that costs alone made
  };
  struct Peer {
    string_view address;
    string_view peer;
    bool several = false;  ///< met a second, different counterparty
  };
  struct Named {
    string_view address;
    string_view text;
  };
  struct Amount {
    string_view address;
    double sum = 0;
  };

  std::vector<Change> changes;
  std::vector<Named> symbols;
  std::vector<Peer> sentTo;
  std::vector<Peer> receivedFrom;
  std::vector<Amount> values;
  std::vector<string_view> programs;
  std::vector<string_view> wallets;
  std::optional<Costs> costs;
  const std::string* feeAsset = nullptr;
  const std::string* leftOut = nullptr;

  void clear() {
    changes.clear();
    symbols.clear();
    sentTo.clear();
    receivedFrom.clear();
    values.clear();
    programs.clear();
    wallets.clear();
    costs.reset();
    feeAsset = nullptr;
    leftOut = nullptr;
  }

  bool isWallet(string_view address) const {
    return std::find(wallets.begin(), wallets.end(), address) != wallets.end();
  }
};

/// The entry of `address` in one of the scratch lists, or null.
template <typename Entry>
Entry* findEntry(std::vector<Entry>& entries, string_view address) {
  for (auto& entry : entries) {
    if (entry.address == address) return &entry;
  }
  return nullptr;
}

/// The entry of `address` in one of the scratch lists, made when missing.
template <typename Entry>
Entry& entryOf(std::vector<Entry>& entries, string_view address) {
  if (Entry* found = findEntry(entries, address)) return *found;
  return entries.emplace_back(Entry{address});
}

/// Records each counterparty; an address that meets a second, different one is marked.
void collectPeers(const Movement::Texts& peers, std::vector<Scratch::Peer>& seen) {
  for (const auto& [address, peer] : peers) {
    if (auto* entry = findEntry(seen, address)) {
      if (entry->peer != peer) entry->several = true;
      entry->peer = peer;
    } else {
      seen.push_back({address, peer, false});
    }
  }
}

void accumulate(TxActivity& activity, Scratch& scratch, const Movement& movement, const LeftOut& leaving) {
  activity.initiatedByUser = activity.initiatedByUser || movement.initiated;
  activity.fee += movement.fee;
  if (movement.feeAsset) scratch.feeAsset = &*movement.feeAsset;
  if (!activity.block && movement.block) activity.block = movement.block;
  for (const auto& [address, delta] : movement.deltas) {
    if (leaving.contains(activity.network, address)) {
      if (!scratch.leftOut) scratch.leftOut = &address.str();
      continue;
    }
    auto& change = entryOf(scratch.changes, address);
    change.net += delta;
    change.scale = std::max(change.scale, std::fabs(delta));
    change.hasScale = true;
  }
  for (const auto& [address, symbol] : movement.symbols) {
    if (!findEntry(scratch.symbols, address)) scratch.symbols.push_back({address, symbol});  // the first one stays
  }
  if (movement.values) {
    for (const auto& [address, value] : *movement.values) entryOf(scratch.values, address).sum += value;
  }
  if (movement.sentTo) collectPeers(*movement.sentTo, scratch.sentTo);
  if (movement.receivedFrom) collectPeers(*movement.receivedFrom, scratch.receivedFrom);
  if (movement.drawnFrom) {
    for (const auto& [address, sources] : *movement.drawnFrom) {
      auto& inner = activity.drawnFrom[AssetID{activity.network, address}];
      for (const auto& [source, amount] : sources) inner[source] += amount;
    }
  }
  if (movement.programs) scratch.programs.insert(scratch.programs.end(), movement.programs->begin(), movement.programs->end());
  if (movement.costs) scratch.costs = scratch.costs.value_or(Costs{}) + *movement.costs;
  if (!scratch.isWallet(movement.wallet)) scratch.wallets.push_back(movement.wallet);
}

/// Peers that are one of the transaction's own wallets, or that were several, name nobody.
void outsidePeers(const TxActivity& activity, const Scratch& scratch, const std::vector<Scratch::Peer>& peers,
                  AssetMap<std::string>& into) {
  for (const auto& entry : peers) {
    if (entry.several || scratch.isWallet(entry.peer)) continue;
    into.emplace(AssetID{activity.network, std::string(entry.address)}, entry.peer);
  }
}

void finish(TxActivity& activity, Scratch& scratch) {
  const string_view native = AssetID::kNative;

  // Payments between the transaction's own wallets are no costs; what went to outsiders is
  // fee, while rent moves out of the native change without becoming fee.
  if (scratch.costs) {
    Costs& costs = *scratch.costs;
    std::erase_if(costs.paidTo, [&](const auto& entry) { return scratch.isWallet(entry.first); });
    const double extra = costs.paid() + costs.rentOther;
    auto nativeEntry = std::find_if(scratch.changes.begin(), scratch.changes.end(),
                                    [&](const Scratch::Change& change) { return change.address == native; });
    const double nativeChange = nativeEntry == scratch.changes.end() ? 0 : nativeEntry->net;
    const double adjusted = nativeChange + costs.rentPaid - costs.rentRefunded + extra;
    if (std::fabs(adjusted) < ActivityBuilder::kNativeResidue) {
      if (nativeEntry != scratch.changes.end()) scratch.changes.erase(nativeEntry);
    } else if (nativeEntry != scratch.changes.end()) {
      nativeEntry->net = adjusted;
    } else {
      scratch.changes.push_back({native, adjusted, 0, false});
    }
    activity.fee += extra;
    activity.costs = std::move(costs);
  }

  // An asset that only moved between the trader's own wallets cancels to a rounding residue.
  activity.net.reserve(scratch.changes.size());
  for (const auto& change : scratch.changes) {
    const bool stays = change.hasScale ? std::fabs(change.net) > ActivityBuilder::kRelativeResidue * change.scale
                                       : change.net != 0;
    if (stays) activity.net.emplace(AssetID{activity.network, std::string(change.address)}, change.net);
  }

  activity.symbols.reserve(scratch.symbols.size() + 1);
  for (const auto& named : scratch.symbols) {
    activity.symbols.emplace(AssetID{activity.network, std::string(named.address)}, named.text);
  }
  for (const auto& [asset, qty] : activity.net) {
    if (asset.isNative()) activity.symbols.insert_or_assign(asset, activity.network.nativeSymbol());
  }
  outsidePeers(activity, scratch, scratch.sentTo, activity.sentTo);
  outsidePeers(activity, scratch, scratch.receivedFrom, activity.receivedFrom);
  for (const auto& amount : scratch.values) {
    activity.values.emplace(AssetID{activity.network, std::string(amount.address)}, amount.sum);
  }

  if (!scratch.programs.empty()) {
    auto& programs = scratch.programs;
    std::sort(programs.begin(), programs.end());
    programs.erase(std::unique(programs.begin(), programs.end()), programs.end());
    // Only a transaction that gave assets away and got nothing back can be an order placement.
    const bool onlyOutflows = !activity.net.empty() &&
                              std::all_of(activity.net.begin(), activity.net.end(),
                                          [](const auto& entry) { return entry.second < 0; });
    if (onlyOutflows) {
      const auto& orderPrograms = solana::orderPrograms();
      auto found = std::find_if(programs.begin(), programs.end(),
                                [&](string_view program) { return orderPrograms.contains(program); });
      if (found != programs.end()) activity.orderProgram = std::string(*found);
    }
    activity.venue = venueOf(std::span<const string_view>(programs));
  }
  if (scratch.feeAsset) activity.feeAsset = AssetID{activity.network, *scratch.feeAsset};
  if (scratch.leftOut) activity.leftOut = AssetID{activity.network, *scratch.leftOut};
}

/// Sorts `entries` under `before`, under which no two entries are equal, so that the order
/// is the one any sort gives. The movements come as one list per wallet and network read,
/// each in time order: their transactions make a few ascending runs, which are merged
/// rather than sorted afresh. Many runs are sorted as a whole.
template <typename Entry, typename Before>
void sortRuns(std::vector<Entry>& entries, Before before) {
  constexpr std::size_t kMostRuns = 64;
  std::vector<std::size_t> starts{0};
  for (std::size_t at = 1; at < entries.size(); ++at) {
    if (!before(entries[at], entries[at - 1])) continue;
    if (starts.size() == kMostRuns) {
      std::sort(entries.begin(), entries.end(), before);
      return;
    }
    starts.push_back(at);
  }
  const auto place = [&](std::size_t at) { return entries.begin() + static_cast<std::ptrdiff_t>(at); };
  // Neighbouring runs merge in pairs until one is left.
  while (starts.size() > 1) {
    std::vector<std::size_t> merged;
    for (std::size_t run = 0; run < starts.size(); run += 2) {
      merged.push_back(starts[run]);
      if (run + 1 == starts.size()) break;
      const std::size_t end = run + 2 < starts.size() ? starts[run + 2] : entries.size();
      std::inplace_merge(place(starts[run]), place(starts[run + 1]), place(end), before);
    }
    starts = std::move(merged);
  }
}

}  // namespace

namespace {

template <class Rows>
std::vector<TxActivity> buildFrom(const Rows& movements, const std::set<AssetID>& leaving) {
  // 1. Group the movements by transaction, keeping their input order within each.
  // The movements lie wherever their histories keep them, and past a few thousand of them
  // neither they, their ids' texts nor the index's slots are in the cache when they are
  // read: a movement is asked for, its id's text, then the slot its hash starts at, each
  // some movements before the one after.
  constexpr std::size_t kAhead = 8;
  const std::size_t count = movements.size();
  std::size_t hashes[kAhead];
  const auto hashAhead = [&](std::size_t at) {
    if (at + 3 * kAhead < count) __builtin_prefetch(&movements[at + 3 * kAhead]);
    if (at + 2 * kAhead < count) __builtin_prefetch(movements[at + 2 * kAhead].txID.data());
    if (at + kAhead < count) hashes[at % kAhead] = GroupIndex<Rows>::hashOf(movements[at + kAhead]);
  };

  // 2. Order the transactions by their first movement's time, then id, before any activity
  // is made, so that each activity is built once, in its place. A transaction's key is
  // taken from its first movement as its group is made.
  // One transaction id on two networks at one time comes in catalogue order, so that the
  // same movements always give the same list. An exchange's trades at one time keep the
  // order they came in: the import reader gives them as they happened, the file's order at
  // a tie, and their ids (the exchange's own, or digests of lines) say nothing of it.
  struct Order {
    Date time;
    bool fromFile;
    const std::string* txID;
    int network;
    std::size_t group;
  };
  std::vector<TransferGroup> groups;
  groups.reserve(count);
  std::vector<Order> order;
  order.reserve(count);
  std::vector<std::size_t> next(count, kNoGroup);
  {
    GroupIndex<Rows> index(movements, groups);
    for (std::size_t at = 0; at < std::min(count, kAhead); ++at) {
      hashes[at] = GroupIndex<Rows>::hashOf(movements[at]);
      index.prefetch(hashes[at]);
    }
    for (std::size_t at = 0; at < count; ++at) {
      const std::size_t hash = hashes[at % kAhead];
      hashAhead(at);
      if (at + kAhead < count) index.prefetch(hashes[at % kAhead]);
      const Movement& movement = movements[at];
      const auto probe = index.find(movement, hash);
      if (probe.group == kNoGroup) {
        index.add(probe, groups.size());
        order.push_back({movement.time, movement.network.family() == Network::Family::venue, &movement.txID,
                         movement.network.order(), groups.size()});
        groups.push_back({at, at});
      } else {
        TransferGroup& group = groups[probe.group];
        next[group.last] = at;
        group.last = at;
      }
    }
  }
  sortRuns(order, [](const Order& a, const Order& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.fromFile != b.fromFile) return b.fromFile;
    // Groups are numbered in the order of their first movements.
    if (a.fromFile) return a.group < b.group;
    if (const int byID = a.txID->compare(*b.txID); byID != 0) return byID < 0;
    return a.network < b.network;
  });

  // 3. Accumulate each transaction straight into its activity, then finish it. Each reads
  // only its own movements into its own place: blocks of them go to the workers, each with
  // scratch of its own.
  const LeftOut leftOut(leaving);
  // In time order a transaction's group and first movement are anywhere among the others:
  // they are gathered in that order first, where no read waits for the one before, and
  // each first movement is asked for some transactions before it is read.
  std::vector<TransferGroup> inOrder;
  inOrder.reserve(order.size());
  for (const Order& entry : order) inOrder.push_back(groups[entry.group]);
  std::vector<const Movement*> firsts;
  firsts.reserve(order.size());
  for (const TransferGroup& group : inOrder) firsts.push_back(&movements[group.first]);
  std::vector<TxActivity> activities(order.size());
  constexpr std::size_t kBlock = 1024;
  const std::size_t blocks = (order.size() + kBlock - 1) / kBlock;
  parallelFor(blocks, defaultWorkers(blocks), [&](std::size_t block) {
    Scratch scratch;
    const std::size_t end = std::min(order.size(), (block + 1) * kBlock);
    for (std::size_t at = block * kBlock; at < end; ++at) {
      if (at + kAhead < end) __builtin_prefetch(firsts[at + kAhead]);
      const TransferGroup& group = inOrder[at];
      TxActivity& activity = activities[at];
      const Movement& first = *firsts[at];
      activity.network = first.network;
      activity.txID = first.txID;
      activity.time = first.time;
      scratch.clear();
      accumulate(activity, scratch, first, leftOut);
      // Most transactions have one movement: their chain is not read.
      for (std::size_t index = group.first; index != group.last;) {
        index = next[index];
        accumulate(activity, scratch, movements[index], leftOut);
      }
      finish(activity, scratch);
    }
  });
  return activities;
}

}  // namespace

std::vector<TxActivity> ActivityBuilder::build(const std::vector<Movement>& movements,
                                               const std::set<AssetID>& leaving) {
  return buildFrom(movements, leaving);
}

std::vector<TxActivity> ActivityBuilder::buildOver(std::span<const Movement* const> movements,
                                                   const std::set<AssetID>& leaving) {
  return buildFrom(PointedRows{movements}, leaving);
}

}  // namespace qx
