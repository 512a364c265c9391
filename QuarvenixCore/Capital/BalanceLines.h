#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Capital/Valuation.h"
#include "Records/CapitalFlows.h"
#include "Records/TxActivity.h"

// The cash balances of each covered network over its history, the money that moved without
// a transaction that was read, and what the wallets held when the history starts.
namespace qx::BalanceLines {

using Key = CapitalFlows::Key;

/// The balance of one cash asset: `values[i]` just after `keys[i]`, `opening` before the
/// first key. Never below 0.
struct Line {
  double opening{};
  std::vector<Key> keys{};
  std::vector<double> values{};
};

struct Result {
  std::unordered_map<AssetID, Line> lines{};
  std::vector<std::pair<Key, CashFlow>> unseen{};
  std::vector<CashFlow> openings{};
};

/// The network's transaction key of an activity or a fill: network id, "|", transaction id.
std::string txKey(const Network& network, const std::string& txID);

/// The change of the asset's balance by the activity: its net entry less the fee when the
/// fee was paid in that asset (the network's coin unless the activity names another).
double netChange(const TxActivity& activity, const Network& network, const AssetID& asset);

/// Walks each covered network backward from its current cash when that is known, forward
/// from nothing when not. `activities` are in build order; `seq` maps transaction keys to
/// their position.
Result build(const std::vector<TxActivity>& activities, const std::unordered_map<std::string, std::int64_t>& seq,
             const std::vector<Network>& covered, const CapitalFlows::CashNow& cashNow,
             const Valuation::Context& valuation);

}  // namespace qx::BalanceLines
