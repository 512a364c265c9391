#include "Capital/BalanceLines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qx::BalanceLines {
namespace {

// A shortfall worth less than this is rounding or dust, not money that moved unseen.
constexpr double kUnseenFloor = 5;
// What the wallets held at the start counts as an inflow only from this much.
constexpr double kOpeningFloor = 1;

}  // namespace

std::string txKey(const Network& network, const std::string& txID) { return network.id() + "|" + txID; }

std::string_view txKey(const Network& network, std::string_view txID, std::string& into) {
  into.assign(network.id()).append("|").append(txID);
  return into;
}

double netChange(const TxActivity& activity, const Network& network, const AssetID& asset) {
  double change = 0;
  if (const auto found = activity.net.find(asset); found != activity.net.end()) change = found->second;
  // The fee's asset is compared where it stands: this runs for every activity and asset.
  const bool paidIn = activity.feeAsset ? *activity.feeAsset == asset : asset.network == network && asset.isNative();
  if (paidIn) change -= activity.fee;
  return change;
}

Result build(const std::vector<TxActivity>& activities, const TxPlaces& seq,
             const std::vector<Network>& covered, const CapitalFlows::CashNow& cashNow,
             const Valuation::Context& valuation) {
  std::vector<std::int64_t> places(activities.size(), -1);
  std::string key;
  for (std::size_t i = 0; i < activities.size(); ++i) {
    const TxActivity& activity = activities[i];
    if (std::find(covered.begin(), covered.end(), activity.network) == covered.end()) continue;
    const auto found = seq.find(txKey(activity.network, activity.txID, key));
    if (found == seq.end()) throw std::out_of_range("BalanceLines::build: an activity without a position");
    places[i] = found->second;
  }
  return build(activities, places, covered, cashNow, valuation);
}

Result build(const std::vector<TxActivity>& activities, std::span<const std::int64_t> placeOf,
             const std::vector<Network>& covered, const CapitalFlows::CashNow& cashNow,
             const Valuation::Context& valuation) {
  Result result;
  // Each covered network's activities, in their order, found in one walk over a long
  // history rather than one per network: the activities do not stay in the cache between
  // two walks.
  std::vector<std::vector<std::size_t>> byNetwork(covered.size());
  for (std::size_t i = 0; i < activities.size(); ++i) {
    const auto at = std::find(covered.begin(), covered.end(), activities[i].network);
    if (at != covered.end()) byNetwork[static_cast<std::size_t>(at - covered.begin())].push_back(i);
  }
  for (const Network& network : covered) {
    // A network listed twice is walked twice, over the activities filed under its first place.
    const auto first = std::find(covered.begin(), covered.end(), network);
    const std::vector<std::size_t>& indices = byNetwork[static_cast<std::size_t>(first - covered.begin())];
    std::vector<const TxActivity*> own;
    std::vector<std::int64_t> places;  // each of `own`'s position
    own.reserve(indices.size());
    places.reserve(indices.size());
    for (const std::size_t i : indices) {
      own.push_back(&activities[i]);
      places.push_back(placeOf[i]);
    }
    if (own.empty()) continue;

    // Each activity's cash entries, found in one walk over the activity's few entries: a
    // long history's activities and their address texts do not stay in the cache, so each
    // entry is read once, its asset numbered among the few cash assets met so far.
    struct Entry {
      std::uint32_t activity{};
      std::uint32_t asset{};  ///< in `met`
      double qty{};
    };
    std::vector<const AssetID*> met;
    std::vector<Entry> entries;
    std::vector<std::pair<const AssetID*, double>> fees;  // by activity: its fee asset (none for the coin), its fee
    fees.reserve(own.size());
    // What the walk reads of an activity lies in three places (the activity, its entries,
    // their assets' texts), asked for ahead in that order so that the reads overlap.
    constexpr std::size_t kAhead = 8;
    const auto fetchEntries = [&own](std::size_t i) {
      if (!own[i]->net.empty()) __builtin_prefetch(&*own[i]->net.begin());
    };
    const auto fetchTexts = [&own](std::size_t i) {
      for (const auto& entry : own[i]->net) __builtin_prefetch(entry.first.address.data());
    };
    for (std::size_t i = 0; i < own.size(); ++i) {
      if (i + 3 * kAhead < own.size()) __builtin_prefetch(own[i + 3 * kAhead]);
      if (i + 2 * kAhead < own.size()) fetchEntries(i + 2 * kAhead);
      if (i + kAhead < own.size()) fetchTexts(i + kAhead);
      const TxActivity& activity = *own[i];
      fees.emplace_back(activity.feeAsset ? &*activity.feeAsset : nullptr, activity.fee);
      for (const auto& [asset, qty] : activity.net) {
        if (!Valuation::isCashAsset(asset)) continue;
        std::size_t at = 0;
        while (at < met.size() && *met[at] != asset) ++at;
        if (at == met.size()) met.push_back(&asset);
        entries.push_back(Entry{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(at), qty});
      }
    }

    const auto now = cashNow.find(network);
    std::set<AssetID> assets;  // ordered by network order, then address
    for (const AssetID* asset : met) assets.insert(*asset);
    assets.insert(AssetID::native(network));
    if (now != cashNow.end())
      for (const auto& [asset, qty] : now->second)
        if (Valuation::isCashAsset(asset)) assets.insert(asset);

    // Each activity's `netChange` of every listed asset, by asset, then by activity. Only
    // cash assets are listed, so the entries left out above change none of them.
    const std::vector<AssetID> listed(assets.begin(), assets.end());
    const std::size_t count = own.size();
    std::vector<double> changes(listed.size() * count, 0.0);
    {
      const auto placeOf = [&listed](const AssetID& asset) -> std::optional<std::size_t> {
        const auto at = std::lower_bound(listed.begin(), listed.end(), asset);
        if (at == listed.end() || *at != asset) return std::nullopt;
        return static_cast<std::size_t>(at - listed.begin());
      };
      std::vector<std::size_t> listedAt;  // by `met`
      for (const AssetID* asset : met) listedAt.push_back(*placeOf(*asset));
      for (const Entry& entry : entries) changes[listedAt[entry.asset] * count + entry.activity] = entry.qty;
      const std::optional<std::size_t> native = placeOf(AssetID::native(network));
      for (std::size_t i = 0; i < count; ++i) {
        // Paid in its fee asset, or in the network's own coin when it names none.
        const auto& [feeAsset, fee] = fees[i];
        if (const auto paid = feeAsset ? placeOf(*feeAsset) : native) changes[*paid * count + i] -= fee;
      }
    }

    const Date firstTime = own.front()->time;
    double openingValue = 0;
    for (std::size_t listedAt = 0; listedAt < listed.size(); ++listedAt) {
      const AssetID& asset = listed[listedAt];
      const double* const changeOf = changes.data() + listedAt * count;
      Line line;
      const auto unseen = [&](const TxActivity& activity, double missing, Key key, CashFlow::Kind kind) {
        CashFlow flow;
        flow.network = network;
        flow.txID = activity.txID;
        flow.time = activity.time;
        flow.asset = asset;
        flow.qty = missing;
        flow.usd = missing * valuation.usdOrZero(asset, activity.time);
        flow.kind = kind;
        flow.source = CashSource::unknown();
        result.unseen.emplace_back(key, std::move(flow));
      };

      if (now != cashNow.end()) {
        // Backward from what is held now: a balance the history cannot explain left unseen
        // just after the activity that would otherwise overdraw it.
        const auto held = now->second.find(asset);
        double balance = held == now->second.end() ? 0 : held->second;
        std::vector<std::pair<Key, double>> recorded;
        for (std::size_t i = own.size(); i-- > 0;) {
          const TxActivity& activity = *own[i];
          const std::int64_t position = places[i];
          const double before = balance - changeOf[i];
          const double missing = -before;
          if (before < 0 && Valuation::reaches(missing * valuation.usdOrZero(asset, activity.time), kUnseenFloor)) {
            recorded.emplace_back(Key{activity.time, position, 2}, balance);
            recorded.emplace_back(Key{activity.time, position, 1}, balance + missing);
            unseen(activity, missing, Key{activity.time, position, 2}, CashFlow::Kind::unseenOut);
            balance = 0;
          } else {
            recorded.emplace_back(Key{activity.time, position, 1}, balance);
            balance = before >= 0 ? before : 0;
          }
        }
        std::reverse(recorded.begin(), recorded.end());
        for (auto& [key, value] : recorded) {
          line.keys.push_back(key);
          line.values.push_back(value);
        }
        line.opening = balance;
      } else {
        // Forward from nothing: money spent before any was seen came in unseen just before.
        double running = 0;
        for (std::size_t i = 0; i < own.size(); ++i) {
          const TxActivity* activity = own[i];
          const std::int64_t position = places[i];
          const double after = running + changeOf[i];
          const double missing = -after;
          if (after < 0 && Valuation::reaches(missing * valuation.usdOrZero(asset, activity->time), kUnseenFloor)) {
            line.keys.push_back(Key{activity->time, position, 0});
            line.values.push_back(running + missing);
            unseen(*activity, missing, Key{activity->time, position, 0}, CashFlow::Kind::unseenIn);
          }
          running = after >= 0 ? after : 0;
          line.keys.push_back(Key{activity->time, position, 1});
          line.values.push_back(running);
        }
        line.opening = 0;
      }
      openingValue += Valuation::finiteOrZero(line.opening * valuation.usdOrZero(asset, firstTime));
      result.lines.insert_or_assign(asset, std::move(line));
    }

    if (Valuation::reaches(openingValue, kOpeningFloor)) {
      CashFlow opening;
      opening.network = network;
      opening.time = firstTime;
      opening.usd = openingValue;
      opening.kind = CashFlow::Kind::opening;
      opening.source = CashSource::unknown();
      result.openings.push_back(std::move(opening));
    }
  }
  return result;
}

}  // namespace qx::BalanceLines
