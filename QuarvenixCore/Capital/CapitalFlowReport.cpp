#include "Capital/CapitalFlowReport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <unordered_set>

#include "Capital/BalanceLines.h"
#include "Capital/ReloadHabit.h"
#include "Capital/UnitWalk.h"
#include "Capital/Valuation.h"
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
  std::stable_sort(order.begin(), order.end(), [](const TxActivity* a, const TxActivity* b) {
    return a->time != b->time ? a->time < b->time : a->txID < b->txID;
  });
  if (order.empty()) return std::nullopt;
  bool asGiven = order.size() == activity.size();
  for (std::size_t i = 0; asGiven && i < order.size(); ++i) asGiven = order[i] == &activity[i];
  std::vector<TxActivity> sorted;
  if (!asGiven) {
    sorted.reserve(order.size());
    for (const TxActivity* entry : order) sorted.push_back(*entry);
  }
  const std::vector<TxActivity>& activities = asGiven ? activity : sorted;

  // 2. Each transaction's place, and its first activity; each activity's key is made once.
  std::vector<std::string> txKeys;
  txKeys.reserve(activities.size());
  BalanceLines::TxPlaces seq;
  std::unordered_map<std::string, const TxActivity*, TextViewHash, std::equal_to<>> firstOf;
  for (std::size_t i = 0; i < activities.size(); ++i) {
    const std::string& key = txKeys.emplace_back(BalanceLines::txKey(activities[i].network, activities[i].txID));
    seq.insert_or_assign(key, static_cast<std::int64_t>(i));
    firstOf.emplace(key, &activities[i]);
  }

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
  BalanceLines::Result lines = BalanceLines::build(activities, seq, covered, cashNow, valuation);

  // 5. The traded positions followed over time.
  std::vector<UnitWalk::Held> holdings;
  for (const RoundTrip& trip : trips) {
    if (!isCovered(trip.asset.network) || Valuation::isCashAsset(trip.asset)) continue;
    if (auto held = UnitWalk::heldOf(trip, seq)) holdings.push_back(std::move(*held));
  }

  // 6. Which transactions sold, and what each one bought. A fill's key is written into one
  // buffer, and kept as a text of its own only when it is new.
  std::string keyText;
  std::unordered_set<std::string, TextViewHash, std::equal_to<>> sellKeys;
  std::unordered_map<std::string, double, TextViewHash, std::equal_to<>> buyValue;
  for (const RoundTrip& trip : trips) {
    for (const Fill& fill : trip.fills) {
      if (fill.side == Fill::Side::sell) {
        const std::string_view sold = BalanceLines::txKey(fill.network, fill.txID, keyText);
        if (!sellKeys.contains(sold)) sellKeys.emplace(sold);
      }
      if (fill.side == Fill::Side::buy) {
        const std::string_view bought = BalanceLines::txKey(fill.network, fill.txID, keyText);
        auto found = buyValue.find(bought);
        if (found == buyValue.end()) found = buyValue.emplace(std::string(bought), 0.0).first;
        found->second += fill.usd;
      }
    }
  }

  // 7. Flows from the activities.
  std::vector<Keyed> keyed;
  for (std::size_t i = 0; i < activities.size(); ++i) {
    const TxActivity& entry = activities[i];
    if (entry.orderProgram) continue;
    const std::string& txKey = txKeys[i];
    const Key key{entry.time, seq.at(txKey), 1};
    const std::optional<AssetID> leftOut = entry.leftOut ? std::optional<AssetID>(*entry.leftOut) : std::nullopt;
    const TxActivity::Kind kind = entry.kind();
    if (const auto* sent = std::get_if<TxActivity::Sent>(&kind); sent && Valuation::isCashAsset(sent->asset)) {
      const double value = sent->qty * valuation.usdOrZero(sent->asset, entry.time);
      if (!Valuation::reaches(value, kFlowFloor)) continue;
      keyed.emplace_back(key, leftOut ? flowOf(entry, leftOut, 0, value, CashFlow::Kind::positionOut, std::nullopt, true)
                                      : flowOf(entry, sent->asset, sent->qty, value, CashFlow::Kind::withdrawal,
                                               entryFor(entry.sentTo, sent->asset)));
    } else if (const auto* got = std::get_if<TxActivity::Received>(&kind); got && Valuation::isCashAsset(got->asset)) {
      const double value = got->qty * valuation.usdOrZero(got->asset, entry.time);
      if (!Valuation::reaches(value, kFlowFloor)) continue;
      keyed.emplace_back(key, leftOut ? flowOf(entry, leftOut, 0, value, CashFlow::Kind::positionIn, std::nullopt, true)
                                      : flowOf(entry, got->asset, got->qty, value, CashFlow::Kind::deposit,
                                               entryFor(entry.receivedFrom, got->asset)));
    } else if (const auto* swap = std::get_if<TxActivity::Swap>(&kind);
               swap && !Valuation::isCashAsset(swap->out) && !sellKeys.contains(txKey)) {
      // A token given away that no trip sold here came from outside the ledger.
      std::optional<double> value;
      if (Valuation::isCashAsset(swap->in)) {
        value = swap->inQty * valuation.usdOrZero(swap->in, entry.time);
      } else if (const auto bought = buyValue.find(txKey); bought != buyValue.end()) {
        value = bought->second;
      }
      if (value && Valuation::reaches(*value, kFlowFloor)) keyed.emplace_back(key, flowOf(entry, swap->out, 0, *value, CashFlow::Kind::positionIn));
    }
  }

  // 8. Position flows of the holdings' transfers.
  for (const UnitWalk::Held& held : holdings) {
    const RoundTrip& trip = *held.trip;
    for (const Fill& fill : trip.fills) {
      if (fill.side != Fill::Side::received && fill.side != Fill::Side::sent) continue;
      if (fill.side == Fill::Side::sent && fill.recipient && isBurnAddress(*fill.recipient)) continue;
      const std::string_view txKey = BalanceLines::txKey(fill.network, fill.txID, keyText);
      const auto position = seq.find(txKey);
      if (position == seq.end()) continue;
      const Key key{fill.time, position->second, 1};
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
        if (const auto first = firstOf.find(txKey); first != firstOf.end())
          flow.counterparty = entryFor(first->second->receivedFrom, trip.asset);
      } else {
        const auto before = std::lower_bound(held.keys.begin(), held.keys.end(), key);
        const double price = before != held.keys.begin()
                                 ? held.price[static_cast<std::size_t>(before - held.keys.begin()) - 1]
                                 : (fill.qty > 0 ? fill.usd / fill.qty : 0);
        flow.kind = CashFlow::Kind::positionOut;
        flow.usd = fill.qty * price;
        flow.counterparty = fill.recipient;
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
    const TxActivity::Kind kind = entry.kind();
    const auto* got = std::get_if<TxActivity::Received>(&kind);
    if (got && Valuation::isCashAsset(got->asset) && entry.time + kWeek <= now) times.push_back(entry.time + kWeek);
  }
  for (const AssetID& coin : coins)
    for (Date time : times) wanted.emplace_back(coin, time);
  return wanted;
}

}  // namespace CapitalFlowReport
}  // namespace qx
