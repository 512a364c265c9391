#include "Capital/CapitalFlowReport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Capital/BalanceLines.h"
#include "Capital/ReloadHabit.h"
#include "Capital/UnitWalk.h"
#include "Capital/Valuation.h"
#include "Foundation/Prefetch.h"
#include "Foundation/TextHash.h"
#include "Records/RoundTrip.h"
#include "Records/SolanaKey.h"

namespace qx {
namespace {

using Key = CapitalFlows::Key;
using Keyed = std::pair<Key, CashFlow>;

// Transfers and position moves worth less than this are dust, not money moved.
constexpr double kFlowFloor = 1;
constexpr double kWeek = 604'800;
// A withdrawal and a deposit on two of the trader's networks are one move when the deposit
// lands from a minute before to an hour after and within 3 % of the amount.
constexpr double kPairBefore = 60;
constexpr double kPairAfter = 3'600;
constexpr double kPairTolerance = 0.03;

CashFlow flowOf(const TxActivity& activity, std::optional<AssetID> asset, double qty, double usd, CashFlow::Kind kind,
                std::optional<std::string> counterparty = std::nullopt, bool removed = false) {
  CashFlow flow;
  flow.network = activity.network;
  flow.txID = activity.txID;
  flow.time = activity.time;
  flow.asset = std::move(asset);
  flow.qty = qty;
  flow.usd = usd;
  flow.kind = kind;
  flow.counterparty = std::move(counterparty);
  flow.source = CashSource::unknown();
  flow.removed = removed;
  return flow;
}

std::optional<std::string> entryFor(const AssetMap<std::string>& table, const AssetID& asset) {
  const auto found = table.find(asset);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

// Where an inflow came from or an outflow went, by the counterparty.
CashSource sourceOf(const CashFlow& flow, const std::set<std::string>& apps, std::unordered_set<std::string>& sentTo) {
  const Network::Family family = flow.network.family();
  const std::string address = AssetID::normalizedAddress(*flow.counterparty, family);
  if (!flow.isIn()) {
    sentTo.insert(address);
    if (auto known = CashSources::known(address, family)) return *known;
    return apps.contains(address) ? CashSource::app() : CashSource::wallet();
  }
  if (auto known = CashSources::known(address, family)) return *known;
  if (address == CashSources::kZeroAddress) return CashSource::bridge(std::nullopt);
  if (sentTo.contains(address)) return CashSource::returned();
  if (apps.contains(address)) return CashSource::app();
  if (family == Network::Family::solana) {
    // An address off the curve is derived by a program: no one holds its key.
    const auto bytes = SolanaKey::base58Decode(address);
    if (bytes && bytes->size() == 32 && !SolanaKey::isOnCurve(*bytes)) return CashSource::app();
  }
  return CashSource::wallet();
}

/// The transactions of a list of activities, a transaction being a network and an id: each
/// numbered once in open addressing with linear probing over a power of two of slots at
/// most half full, a slot holding its transaction's number (none when empty) and the high
/// half of its hash. No key text is written for an activity or a fill, the table is one
/// block, and a probe reads an activity and its id only where the hash's high half matches.
class Transactions {
 public:
  explicit Transactions(const std::vector<TxActivity>& activities) : activities_(activities) {
    std::size_t size = 8;
    while (size < 2 * activities.size()) size *= 2;
    slots_.assign(size, Slot{});
    txOf_.reserve(activities.size());
    for (std::size_t i = 0; i < activities.size(); ++i) {
      // The ids lie apart from the activities: asked for a few activities ahead, their
      // reads overlap.
      if (i + kAhead < activities.size()) prefetchText(activities[i + kAhead].txID);
      const TxActivity& activity = activities[i];
      const std::uint64_t hash = hashOf(activity.network, activity.txID);
      Slot& slot = slots_[probe(hash, activity.network, activity.txID)];
      if (slot.tx == kEmpty) {
        slot = Slot{static_cast<std::uint32_t>(firsts_.size()), tagOf(hash)};
        firsts_.push_back(i);
        lasts_.push_back(i);
      }
      lasts_[slot.tx] = i;
      txOf_.push_back(slot.tx);
    }
  }

  /// The place of activity `i`'s transaction: the position of its last activity.
  std::size_t place(std::size_t i) const { return lasts_[txOf_[i]]; }
  /// The first activity of the transaction at a place.
  std::size_t firstAt(std::size_t place) const { return firsts_[txOf_[place]]; }
  /// The place of every trip's fill's transaction (-1 for one no activity has), fill after
  /// fill of trip after trip, with what each look-up reads (the fill and its id, its slot,
  /// the activity there and that activity's id) asked for ahead: the fills and activities
  /// of a long history are far apart in memory, and read one after the other each look-up
  /// would wait on several of them in turn.
  std::vector<std::int64_t> placesOfFills(const std::vector<RoundTrip>& trips) const {
    std::vector<const Fill*> fills;
    for (const RoundTrip& trip : trips)
      for (const Fill& fill : trip.fills) fills.push_back(&fill);
    const std::size_t count = fills.size();
    std::vector<std::uint64_t> hashes(count);
    for (std::size_t j = 0; j < count; ++j) {
      if (j + 2 * kAhead < count) __builtin_prefetch(fills[j + 2 * kAhead]);
      if (j + kAhead < count) prefetchText(fills[j + kAhead]->txID);
      hashes[j] = hashOf(fills[j]->network, fills[j]->txID);
    }
    const std::size_t mask = slots_.size() - 1;
    // The activity in a fill's first slot, if any: mostly the fill's own.
    const auto firstIn = [&](std::size_t j) -> const TxActivity* {
      const Slot& slot = slots_[hashes[j] & mask];
      return slot.tx == kEmpty ? nullptr : &activities_[firsts_[slot.tx]];
    };
    std::vector<std::int64_t> places(count);
    for (std::size_t j = 0; j < count; ++j) {
      if (j + 3 * kAhead < count) __builtin_prefetch(&slots_[hashes[j + 3 * kAhead] & mask]);
      if (j + 2 * kAhead < count) {
        __builtin_prefetch(fills[j + 2 * kAhead]);
        if (const TxActivity* activity = firstIn(j + 2 * kAhead)) __builtin_prefetch(&activity->txID);
      }
      if (j + kAhead < count) {
        prefetchText(fills[j + kAhead]->txID);
        if (const TxActivity* activity = firstIn(j + kAhead)) prefetchText(activity->txID);
      }
      places[j] = placeAt(probe(hashes[j], fills[j]->network, fills[j]->txID));
    }
    return places;
  }

 private:
  static constexpr std::uint32_t kEmpty = static_cast<std::uint32_t>(-1);
  static constexpr std::size_t kAhead = 16;

  struct Slot {
    std::uint32_t tx = kEmpty;
    std::uint32_t tag = 0;  ///< the high half of the transaction's hash
  };

  static std::uint64_t hashOf(const Network& network, std::string_view txID) {
    return AddressHash{}(txID) ^ network.idHash();
  }
  static std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

  std::int64_t placeAt(std::size_t at) const {
    const std::uint32_t tx = slots_[at].tx;
    return tx == kEmpty ? -1 : static_cast<std::int64_t>(lasts_[tx]);
  }

  /// The slot of the transaction, or the empty one where it would go.
  std::size_t probe(std::uint64_t hash, const Network& network, std::string_view txID) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = tagOf(hash);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.tx == kEmpty) return at;
      if (slot.tag != tag) continue;
      const TxActivity& first = activities_[firsts_[slot.tx]];
      if (first.network == network && first.txID == txID) return at;
    }
  }

  const std::vector<TxActivity>& activities_;
  std::vector<Slot> slots_;
  std::vector<std::size_t> firsts_;  ///< by transaction number
  std::vector<std::size_t> lasts_;   ///< by transaction number
  std::vector<std::uint32_t> txOf_;  ///< by activity
};

}  // namespace

namespace CapitalFlowReport {

std::optional<CapitalFlows> make(const std::vector<TxActivity>& activity, const std::vector<RoundTrip>& trips,
                                  const PriceSnapshot& prices, const std::unordered_map<AssetID, double>& current,
                                  const CapitalFlows::CashNow& cashNow, const std::vector<Network>& networks,
                                  const std::set<std::string>& apps, const std::vector<Date>& stopStarts,
                                  const Calendar& calendar, Date now) {
  std::vector<Network> covered;
  for (const Network& network : networks) {
    const bool chain = network.family() == Network::Family::evm || network.family() == Network::Family::solana;
    if (chain && std::find(covered.begin(), covered.end(), network) == covered.end()) covered.push_back(network);
  }
  std::stable_sort(covered.begin(), covered.end(),
                   [](const Network& a, const Network& b) { return a.order() < b.order(); });
  const auto isCovered = [&covered](const Network& network) {
    return std::find(covered.begin(), covered.end(), network) != covered.end();
  };

  // 1. The covered activity up to now, by time and then transaction id. The order is found
  // among pointers, and the activity is copied once into it, or not at all when it is the
  // whole list in the order it already has.
  std::vector<const TxActivity*> order;
  order.reserve(activity.size());
  for (const TxActivity& entry : activity)
    if (isCovered(entry.network) && entry.time <= now) order.push_back(&entry);
  // The activity mostly comes in this order already: one walk tells, where a sort would
  // read every activity again at each of its merges.
  const auto earlier = [](const TxActivity* a, const TxActivity* b) {
    return a->time != b->time ? a->time < b->time : a->txID < b->txID;
  };
  if (!std::is_sorted(order.begin(), order.end(), earlier)) std::stable_sort(order.begin(), order.end(), earlier);
  if (order.empty()) return std::nullopt;
  bool asGiven = order.size() == activity.size();
  for (std::size_t i = 0; asGiven && i < order.size(); ++i) asGiven = order[i] == &activity[i];
  std::vector<TxActivity> sorted;
  if (!asGiven) {
    sorted.reserve(order.size());
    for (const TxActivity* entry : order) sorted.push_back(*entry);
  }
  const std::vector<TxActivity>& activities = asGiven ? activity : sorted;

  // 2. Each transaction's place, the position of its last activity, and its first
  // activity. From here on a transaction is told by its place rather than by its network
  // and id.
  const Transactions txs(activities);

  // Each fill's transaction place (-1 for one outside the activity), looked up once for all
  // the steps below: fill k of trip t is at `fillPlaces[fillStarts[t] + k]`.
  std::vector<std::size_t> fillStarts;
  fillStarts.reserve(trips.size() + 1);
  fillStarts.push_back(0);
  for (const RoundTrip& trip : trips) fillStarts.push_back(fillStarts.back() + trip.fills.size());
  const std::vector<std::int64_t> fillPlaces = txs.placesOfFills(trips);
  const auto placesOf = [&](std::size_t trip) {
    return std::span<const std::int64_t>(fillPlaces.data() + fillStarts[trip], fillStarts[trip + 1] - fillStarts[trip]);
  };

  // 3. The coins' price points.
  std::vector<Date> times;
  std::vector<AssetID> coins;
  for (const TxActivity& entry : activities) {
    times.push_back(entry.time);
    const AssetID coin = AssetID::native(entry.network);
    if (std::find(coins.begin(), coins.end(), coin) == coins.end()) coins.push_back(coin);
  }
  Valuation::Context valuation{prices, now, current, {}};
  valuation.points = Valuation::pricePoints(times, coins, prices, current, now, calendar);

  // 4. Cash balance lines, unseen and opening flows.
  std::vector<std::int64_t> activityPlaces(activities.size());
  for (std::size_t i = 0; i < activities.size(); ++i) activityPlaces[i] = static_cast<std::int64_t>(txs.place(i));
  BalanceLines::Result lines = BalanceLines::build(activities, activityPlaces, covered, cashNow, valuation);

  // 5. The traded positions followed over time.
  std::vector<UnitWalk::Held> holdings;
  std::vector<std::size_t> heldTrips;  // each holding's trip
  for (std::size_t t = 0; t < trips.size(); ++t) {
    const RoundTrip& trip = trips[t];
    if (!isCovered(trip.asset.network) || Valuation::isCashAsset(trip.asset)) continue;
    if (auto held = UnitWalk::heldAt(trip, placesOf(t))) {
      holdings.push_back(std::move(*held));
      heldTrips.push_back(t);
    }
  }

  // 6. Which transactions sold, and what each one bought, by place: only the activity's own
  // transactions are asked about.
  std::vector<char> sold(activities.size(), 0);
  std::vector<char> bought(activities.size(), 0);
  std::vector<double> buyValue(activities.size(), 0.0);
  for (std::size_t t = 0; t < trips.size(); ++t) {
    const auto places = placesOf(t);
    for (std::size_t k = 0; k < places.size(); ++k) {
      if (places[k] < 0) continue;
      const Fill& fill = trips[t].fills[k];
      const auto at = static_cast<std::size_t>(places[k]);
      if (fill.side == Fill::Side::sell) sold[at] = 1;
      if (fill.side == Fill::Side::buy) {
        bought[at] = 1;
        buyValue[at] += fill.usd;
      }
    }
  }

  // 7. Flows from the activities.
  std::vector<Keyed> keyed;
  // An activity's entries and their assets' texts lie apart from it: asked for a few
  // activities ahead, their reads overlap.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < activities.size(); ++i) {
    if (i + 2 * kAhead < activities.size() && !activities[i + 2 * kAhead].net.empty())
      __builtin_prefetch(&*activities[i + 2 * kAhead].net.begin());
    if (i + kAhead < activities.size())
      for (const auto& leg : activities[i + kAhead].net) __builtin_prefetch(leg.first.address.data());
    const TxActivity& entry = activities[i];
    if (entry.orderProgram) continue;
    const std::size_t at = txs.place(i);
    const Key key{entry.time, static_cast<std::int64_t>(at), 1};
    const std::optional<AssetID> leftOut = entry.leftOut ? std::optional<AssetID>(*entry.leftOut) : std::nullopt;
    // The activity's legs read in place (what `kind()` would copy out): a sent leg's
    // quantity is the negated outflow, a received or swapped-in one the inflow.
    using Pattern = TxActivity::Shape::Pattern;
    const TxActivity::Shape legs = entry.shape();
    if (legs.pattern == Pattern::sent && Valuation::isCashAsset(legs.out->first)) {
      const AssetID& asset = legs.out->first;
      const double qty = -legs.out->second;
      const double value = qty * valuation.usdOrZero(asset, entry.time);
      if (!Valuation::reaches(value, kFlowFloor)) continue;
      keyed.emplace_back(key, leftOut ? flowOf(entry, leftOut, 0, value, CashFlow::Kind::positionOut, std::nullopt, true)
                                      : flowOf(entry, asset, qty, value, CashFlow::Kind::withdrawal,
                                               entryFor(entry.sentTo, asset)));
    } else if (legs.pattern == Pattern::received && Valuation::isCashAsset(legs.in->first)) {
      const AssetID& asset = legs.in->first;
      const double qty = legs.in->second;
      const double value = qty * valuation.usdOrZero(asset, entry.time);
      if (!Valuation::reaches(value, kFlowFloor)) continue;
      keyed.emplace_back(key, leftOut ? flowOf(entry, leftOut, 0, value, CashFlow::Kind::positionIn, std::nullopt, true)
                                      : flowOf(entry, asset, qty, value, CashFlow::Kind::deposit,
                                               entryFor(entry.receivedFrom, asset)));
    } else if (legs.pattern == Pattern::swap && !Valuation::isCashAsset(legs.out->first) && !sold[at]) {
      // A token given away that no trip sold here came from outside the ledger.
      const AssetID& in = legs.in->first;
      std::optional<double> value;
      if (Valuation::isCashAsset(in)) {
        value = legs.in->second * valuation.usdOrZero(in, entry.time);
      } else if (bought[at]) {
        value = buyValue[at];
      }
      if (value && Valuation::reaches(*value, kFlowFloor)) keyed.emplace_back(key, flowOf(entry, legs.out->first, 0, *value, CashFlow::Kind::positionIn));
    }
  }

  // 8. Position flows of the holdings' transfers.
  for (std::size_t h = 0; h < holdings.size(); ++h) {
    const UnitWalk::Held& held = holdings[h];
    const RoundTrip& trip = *held.trip;
    const auto places = placesOf(heldTrips[h]);
    for (std::size_t k = 0; k < trip.fills.size(); ++k) {
      const Fill& fill = trip.fills[k];
      if (fill.side != Fill::Side::received && fill.side != Fill::Side::sent) continue;
      if (fill.side == Fill::Side::sent && fill.recipient && isBurnAddress(*fill.recipient)) continue;
      if (places[k] < 0) continue;
      const Key key{fill.time, places[k], 1};
      CashFlow flow;
      flow.network = fill.network;
      flow.txID = fill.txID;
      flow.time = fill.time;
      flow.asset = trip.asset;
      flow.qty = fill.qty;
      flow.source = CashSource::unknown();
      if (fill.side == Fill::Side::received) {
        // A position that came in at a value that is not a finite number brings in nothing
        // the account could be valued by.
        if (!std::isfinite(fill.usd)) continue;
        flow.kind = CashFlow::Kind::positionIn;
        flow.usd = fill.usd;
        flow.counterparty = entryFor(activities[txs.firstAt(static_cast<std::size_t>(places[k]))].receivedFrom, trip.asset);
      } else {
        const auto before = std::lower_bound(held.keys.begin(), held.keys.end(), key);
        const double price = before != held.keys.begin()
                                 ? held.price[static_cast<std::size_t>(before - held.keys.begin()) - 1]
                                 : (fill.qty > 0 ? fill.usd / fill.qty : 0);
        flow.kind = CashFlow::Kind::positionOut;
        flow.usd = fill.qty * price;
        if (fill.recipient) flow.counterparty = *fill.recipient;
        if (!Valuation::reaches(flow.usd, kFlowFloor)) continue;
      }
      keyed.emplace_back(key, std::move(flow));
    }
  }

  // 9. A withdrawal on one network met by a deposit on another is a move between two of
  // the trader's own wallets, not money in or out.
  // Each withdrawal takes the first deposit (in gathering order) inside its time window;
  // the deposits are sorted by time once so that a withdrawal looks only at its window, and
  // the ids are made only for a deposit that passed the cheap tests.
  std::vector<std::size_t> deposits;
  std::vector<std::size_t> untimed;  // a time that is not a number falls in every window
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    if (keyed[i].second.kind != CashFlow::Kind::deposit) continue;
    (std::isnan(keyed[i].second.time) ? untimed : deposits).push_back(i);
  }
  std::stable_sort(deposits.begin(), deposits.end(),
                   [&keyed](std::size_t a, std::size_t b) { return keyed[a].second.time < keyed[b].second.time; });
  std::unordered_set<std::string> paired;
  std::vector<std::size_t> candidates;
  for (const auto& [wKey, withdrawal] : keyed) {
    if (withdrawal.kind != CashFlow::Kind::withdrawal) continue;
    const Date from = withdrawal.time - kPairBefore;
    const Date until = withdrawal.time + kPairAfter;
    const auto first = std::partition_point(deposits.begin(), deposits.end(),
                                            [&](std::size_t d) { return keyed[d].second.time < from; });
    const auto last = std::partition_point(first, deposits.end(),
                                           [&](std::size_t d) { return !(keyed[d].second.time > until); });
    candidates.assign(first, last);
    if (std::isnan(withdrawal.time)) candidates = deposits;
    candidates.insert(candidates.end(), untimed.begin(), untimed.end());
    std::sort(candidates.begin(), candidates.end());
    for (const std::size_t d : candidates) {
      const CashFlow& deposit = keyed[d].second;
      if (deposit.network == withdrawal.network) continue;
      if (!(std::abs(deposit.usd / withdrawal.usd - 1) <= kPairTolerance)) continue;
      std::string id = deposit.id();
      if (paired.contains(id)) continue;
      paired.insert(std::move(id));
      paired.insert(withdrawal.id());
      break;
    }
  }
  // Without a pair no flow's id need be written out.
  if (!paired.empty())
    std::erase_if(keyed, [&paired](const Keyed& entry) { return paired.contains(entry.second.id()); });

  // 10. One list in key order; equal keys keep the order gathered.
  for (auto& entry : lines.unseen) keyed.push_back(std::move(entry));
  for (CashFlow& opening : lines.openings) keyed.emplace_back(Key{opening.time, -1, 0}, std::move(opening));
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.first < b.first; });

  // 11. Sources, in key order, so that money coming back follows the send it returns from.
  std::unordered_set<std::string> sentTo;
  for (auto& [key, flow] : keyed)
    if (flow.counterparty) flow.source = sourceOf(flow, apps, sentTo);

  // 12. The unit walk over the flows, the day ends and now.
  std::vector<std::pair<Key, UnitWalk::Step>> steps;
  for (const auto& [key, flow] : keyed) steps.emplace_back(key, flow);
  for (Date end : Valuation::dayEnds(activities.front().time, now, calendar))
    steps.emplace_back(Key{end, Key::kLast, 0}, UnitWalk::Look{});
  steps.emplace_back(Key{now, Key::kLast, 1}, UnitWalk::Look{});
  std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  UnitWalk::Outcome walked = UnitWalk::run(steps, UnitWalk::Inputs{lines.lines, holdings, valuation});

  // 13. The result, with the reload habit over its tranches.
  CapitalFlows result;
  for (auto& [key, flow] : keyed) {
    if (flow.kind == CashFlow::Kind::unseenIn || flow.kind == CashFlow::Kind::unseenOut) result.gaps.push_back(flow);
    result.flows.push_back(std::move(flow));
  }
  result.tranches = std::move(walked.tranches);
  result.series = std::move(walked.series);
  result.navNow = walked.navNow;
  result.navpuNow = walked.navpuNow;
  result.covered = std::move(covered);
  result.unpricedNow = walked.unpricedNow;
  result.reload = ReloadHabit::make(result.tranches, trips, stopStarts, calendar, now);
  return result;
}

std::vector<std::pair<AssetID, Date>> wants(const std::vector<TxActivity>& activity, const Calendar& calendar,
                                            Date now) {
  std::vector<std::pair<AssetID, Date>> wanted;
  if (activity.empty()) return wanted;
  std::set<AssetID> coins;  // by network order, then address
  Date first = activity.front().time;
  for (const TxActivity& entry : activity) {
    coins.insert(AssetID::native(entry.network));
    first = std::min(first, entry.time);
  }
  std::vector<Date> times = Valuation::dayEnds(first, now, calendar);
  for (const TxActivity& entry : activity) {
    const TxActivity::Shape legs = entry.shape();
    if (legs.pattern == TxActivity::Shape::Pattern::received && Valuation::isCashAsset(legs.in->first) &&
        entry.time + kWeek <= now)
      times.push_back(entry.time + kWeek);
  }
  for (const AssetID& coin : coins)
    for (Date time : times) wanted.emplace_back(coin, time);
  return wanted;
}

}  // namespace CapitalFlowReport
}  // namespace qx
