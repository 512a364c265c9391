#include "Records/PoolTape.h"

#include <algorithm>
#include <string_view>

#include <boost/container/small_vector.hpp>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Records/RoundTrip.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;

std::string_view rawValue(PoolTape::Kind kind) {
  switch (kind) {
    case PoolTape::Kind::v2: return "v2";
    case PoolTape::Kind::v3: return "v3";
    case PoolTape::Kind::curve: return "curve";
    case PoolTape::Kind::product: return "product";
  }
  return "v2";
}

std::optional<PoolTape::Kind> poolTapeKindFromRawValue(std::string_view text) {
  for (auto kind : {PoolTape::Kind::v2, PoolTape::Kind::v3, PoolTape::Kind::curve, PoolTape::Kind::product})
    if (rawValue(kind) == text) return kind;
  return std::nullopt;
}

bool TxIDProbe::sameText(const SwapTxID& other) const {
  const std::string_view front = other.front();
  if (front.size() < 8) return other == id_;
  return head(front) == head_ && id_.starts_with(front) &&
         std::string_view(id_.data() + front.size(), id_.size() - front.size()) == other.tail();
}

PoolTape::Own PoolTape::own(const RoundTrip& trip) const {
  // A trip has a handful of fills: a short list of their transaction ids, searched in place
  // for every swap, costs no allocation and fewer comparisons than a tree of them.
  boost::container::small_vector<TxIDProbe, 4> buyTx;
  boost::container::small_vector<TxIDProbe, 4> sellTx;
  for (const auto& fill : trip.fills) {
    if (fill.side == Fill::Side::buy) buyTx.emplace_back(fill.txID);
    if (fill.side == Fill::Side::sell) sellTx.emplace_back(fill.txID);
  }
  const auto among = [](const auto& ids, const SwapTxID& txID) {
    return std::any_of(ids.begin(), ids.end(), [&](const TxIDProbe& id) { return id.matches(txID); });
  };
  Own found;
  for (std::size_t at = 0; at < swaps.size(); ++at) {
    const PoolSwap& swap = swaps[at];
    // Each swap is held against the ids of its own side only; one that moved no number
    // (NaN) is on neither.
    if (swap.tokenIn < 0) {
      if (among(buyTx, swap.txID)) found.buys.push_back(at);
    } else if (swap.tokenIn >= 0 && among(sellTx, swap.txID)) {
      found.sells.push_back(at);
    }
  }
  return found;
}

std::optional<std::size_t> PoolTape::lastSwapIndex(Date time) const {
  std::size_t lo = 0;
  std::size_t hi = swaps.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (swaps[mid].time <= time) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) return std::nullopt;
  return lo - 1;
}

void to_json(json& out, const PoolTape& tape) {
  out = json::object();
  out["pool"] = tape.pool;
  out["kind"] = std::string(rawValue(tape.kind));
  // Element by element into finished values: a swap that refuses to be written then
  // throws outside any half-built JSON value, which would otherwise leak.
  json swaps = json::array();
  for (const auto& swap : tape.swaps) {
    json item;
    to_json(item, swap);
    swaps.push_back(std::move(item));
  }
  out["swaps"] = std::move(swaps);
  out["complete"] = tape.complete;
  if (tape.orders) {
    json orders = json::object();
    for (const auto& [txID, order] : *tape.orders) orders[txID] = order;
    out["orders"] = std::move(orders);
  }
  if (tape.covered) out["covered"] = encodeDate(*tape.covered);
}

void from_json(const json& in, PoolTape& tape) {
  PoolTape read;
  read.pool = text(in, "pool");
  const std::string kind = text(in, "kind");
  auto parsedKind = poolTapeKindFromRawValue(kind);
  if (!parsedKind)
    throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Kind from invalid String value " + kind);
  read.kind = *parsedKind;
  const json& swaps = member(in, "swaps");
  if (!swaps.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array at \"swaps\".");
  read.swaps.reserve(swaps.size());
  for (const auto& item : swaps) {
    PoolSwap& swap = read.swaps.emplace_back(item.get<PoolSwap>());
    // The swaps of one transaction lie together on a tape: they share one text of its id.
    if (read.swaps.size() > 1) {
      const SwapTxID& before = read.swaps[read.swaps.size() - 2].txID;
      if (!before.empty() && before == swap.txID) swap.txID = before;
    }
  }
  read.complete = flag(in, "complete");
  if (const json* orders = optionalMember(in, "orders")) {
    requireObject(*orders, "orders");
    auto& map = read.orders.emplace();
    for (const auto& [txID, order] : orders->items()) map.emplace(txID, order.get<SwapOrder>());
  }
  read.covered = optionalDate(in, "covered");
  tape = std::move(read);
}

}  // namespace qx
