#include "Sources/ActivityBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <span>
#include <unordered_map>
#include <vector>

#include "Solana/SolanaPrograms.h"

namespace qx {

namespace {

/// Everything one transaction's movements add up to, keyed by the readers' address texts.
struct Acc {
  Network network;
  std::string txID;
  Date time = 0;
  bool initiated = false;
  double fee = 0;
  std::map<std::string, double> net;
  std::map<std::string, double> scale;
  std::map<std::string, std::string> symbols;
  std::map<std::string, std::string> sentTo;
  std::set<std::string> split;
  std::map<std::string, std::string> receivedFrom;
  std::set<std::string> splitFrom;
  std::map<std::string, std::map<std::string, double>> drawnFrom;
  std::set<std::string> programs;
  std::optional<Costs> costs;
  std::set<std::string> wallets;
  std::optional<std::string> feeAsset;
  std::optional<std::int64_t> block;
  std::optional<std::string> leftOut;
  std::map<std::string, double> values;
};

static_assert(std::is_nothrow_move_constructible_v<Acc>);

/// Records each counterparty; an address that meets a second, different one is marked.
void collectPeers(const std::map<std::string, std::string>& peers, std::map<std::string, std::string>& seen,
                  std::set<std::string>& several) {
  for (const auto& [address, peer] : peers) {
    auto found = seen.find(address);
    if (found != seen.end() && found->second != peer) several.insert(address);
    seen[address] = peer;
  }
}

void accumulate(Acc& acc, const Movement& movement, const std::set<AssetID>& leaving) {
  acc.initiated = acc.initiated || movement.initiated;
  acc.fee += movement.fee;
  if (movement.feeAsset) acc.feeAsset = movement.feeAsset;
  if (!acc.block && movement.block) acc.block = movement.block;
  for (const auto& [address, delta] : movement.deltas) {
    if (!leaving.empty() && leaving.contains(AssetID{acc.network, address})) {
      if (!acc.leftOut) acc.leftOut = address;
      continue;
    }
    acc.net[address] += delta;
    double& scale = acc.scale[address];
    scale = std::max(scale, std::fabs(delta));
  }
  for (const auto& [address, symbol] : movement.symbols) acc.symbols.emplace(address, symbol);
  if (movement.values) {
    for (const auto& [address, value] : *movement.values) acc.values[address] += value;
  }
  if (movement.sentTo) collectPeers(*movement.sentTo, acc.sentTo, acc.split);
  if (movement.receivedFrom) collectPeers(*movement.receivedFrom, acc.receivedFrom, acc.splitFrom);
  if (movement.drawnFrom) {
    for (const auto& [address, sources] : *movement.drawnFrom) {
      auto& inner = acc.drawnFrom[address];
      for (const auto& [source, amount] : sources) inner[source] += amount;
    }
  }
  if (movement.programs) acc.programs.insert(movement.programs->begin(), movement.programs->end());
  if (movement.costs) acc.costs = acc.costs.value_or(Costs{}) + *movement.costs;
  acc.wallets.insert(movement.wallet);
}

/// Peers that are one of the transaction's own wallets, or that were several, name nobody.
std::map<AssetID, std::string> outsidePeers(const Acc& acc, const std::map<std::string, std::string>& peers,
                                            const std::set<std::string>& several) {
  std::map<AssetID, std::string> result;
  for (const auto& [address, peer] : peers) {
    if (several.contains(address) || acc.wallets.contains(peer)) continue;
    result.emplace(AssetID{acc.network, address}, peer);
  }
  return result;
}

TxActivity finish(Acc& acc) {
  TxActivity activity;
  activity.network = acc.network;
  activity.txID = acc.txID;
  activity.time = acc.time;
  activity.initiatedByUser = acc.initiated;
  const std::string native(AssetID::kNative);

  // Payments between the transaction's own wallets are no costs; what went to outsiders is
  // fee, while rent moves out of the native change without becoming fee.
  if (acc.costs) {
    auto& paidTo = acc.costs->paidTo;
    std::erase_if(paidTo, [&](const auto& entry) { return acc.wallets.contains(entry.first); });
    const double extra = acc.costs->paid() + acc.costs->rentOther;
    auto nativeEntry = acc.net.find(native);
    const double nativeChange = nativeEntry == acc.net.end() ? 0 : nativeEntry->second;
    const double adjusted = nativeChange + acc.costs->rentPaid - acc.costs->rentRefunded + extra;
    if (std::fabs(adjusted) < ActivityBuilder::kNativeResidue) {
      acc.net.erase(native);
    } else {
      acc.net[native] = adjusted;
    }
    acc.fee += extra;
    activity.costs = acc.costs;
  }
  activity.fee = acc.fee;

  // An asset that only moved between the trader's own wallets cancels to a rounding residue.
  for (const auto& [address, value] : acc.net) {
    auto scale = acc.scale.find(address);
    const bool stays = scale != acc.scale.end()
                           ? std::fabs(value) > ActivityBuilder::kRelativeResidue * scale->second
                           : value != 0;
    if (stays) activity.net.emplace(AssetID{acc.network, address}, value);
  }

  for (const auto& [address, symbol] : acc.symbols) activity.symbols.emplace(AssetID{acc.network, address}, symbol);
  for (const auto& [asset, qty] : activity.net) {
    if (asset.isNative()) activity.symbols[asset] = acc.network.nativeSymbol();
  }
  activity.sentTo = outsidePeers(acc, acc.sentTo, acc.split);
  activity.receivedFrom = outsidePeers(acc, acc.receivedFrom, acc.splitFrom);
  for (auto& [address, sources] : acc.drawnFrom) {
    activity.drawnFrom.emplace(AssetID{acc.network, address}, std::move(sources));
  }
  for (const auto& [address, value] : acc.values) activity.values.emplace(AssetID{acc.network, address}, value);

  // Only a transaction that gave assets away and got nothing back can be an order placement.
  const bool onlyOutflows = !activity.net.empty() &&
                            std::all_of(activity.net.begin(), activity.net.end(),
                                        [](const auto& entry) { return entry.second < 0; });
  if (onlyOutflows) {
    const auto& orderPrograms = solana::orderPrograms();
    for (const auto& program : acc.programs) {  // a std::set: ascending text order
      if (orderPrograms.contains(program)) {
        activity.orderProgram = program;
        break;
      }
    }
  }
  if (!acc.programs.empty()) {
    std::vector<std::string> programs(acc.programs.begin(), acc.programs.end());
    activity.venue = venueOf(std::span<const std::string>(programs));
  }
  if (acc.feeAsset) activity.feeAsset = AssetID{acc.network, *acc.feeAsset};
  if (acc.leftOut) activity.leftOut = AssetID{acc.network, *acc.leftOut};
  activity.block = acc.block;
  return activity;
}

}  // namespace

std::vector<TxActivity> ActivityBuilder::build(const std::vector<Movement>& movements,
                                               const std::set<AssetID>& leaving) {
  std::vector<Acc> accs;
  accs.reserve(movements.size());
  std::unordered_map<std::string, std::size_t> byKey;
  byKey.reserve(movements.size());
  std::string key;
  for (const auto& movement : movements) {
    key.assign(movement.network.id());
    key += '|';
    key += movement.txID;
    auto [slot, inserted] = byKey.try_emplace(key, accs.size());
    if (inserted) {
      Acc acc;
      acc.network = movement.network;
      acc.txID = movement.txID;
      acc.time = movement.time;
      accs.push_back(std::move(acc));
    }
    accumulate(accs[slot->second], movement, leaving);
  }

  std::vector<TxActivity> activities;
  activities.reserve(accs.size());
  for (auto& acc : accs) activities.push_back(finish(acc));
  std::sort(activities.begin(), activities.end(), [](const TxActivity& a, const TxActivity& b) {
    if (a.time != b.time) return a.time < b.time;
    return a.txID < b.txID;
  });
  return activities;
}

}  // namespace qx
