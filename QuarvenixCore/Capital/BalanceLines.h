#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Capital/Valuation.h"
#include "Foundation/TextHash.h"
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
/// The same key written into `into`, whose room is kept from call to call: a lookup per
/// fill then makes no text of its own. Valid until `into` changes.
std::string_view txKey(const Network& network, std::string_view txID, std::string& into);

/// The hash of a transaction key, asked with views too: the key ends in the transaction id,
/// a random-looking text that the quick hash of its ends tells apart.
struct TxKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept { return AddressHash{}(key); }
};

/// Each transaction's position in the activity, by transaction key.
using TxPlaces = std::unordered_map<std::string, std::int64_t, TxKeyHash, std::equal_to<>>;

/// The change of the asset's balance by the activity: its net entry less the fee when the
/// fee was paid in that asset (the network's coin unless the activity names another).
double netChange(const TxActivity& activity, const Network& network, const AssetID& asset);

/// Walks each covered network backward from its current cash when that is known, forward
/// from nothing when not. `activities` are in build order; `seq` maps transaction keys to
/// their position.
Result build(const std::vector<TxActivity>& activities, const TxPlaces& seq,
             const std::vector<Network>& covered, const CapitalFlows::CashNow& cashNow,
             const Valuation::Context& valuation);
/// The same with each activity's position given: `places[i]` is that of `activities[i]`
/// (read only for the covered networks' activities).
Result build(const std::vector<TxActivity>& activities, std::span<const std::int64_t> places,
             const std::vector<Network>& covered, const CapitalFlows::CashNow& cashNow,
             const Valuation::Context& valuation);

}  // namespace qx::BalanceLines
