#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Records/TxActivity.h"

namespace qx {

/// Orders that an order program fills from an escrow account, turned back into swaps at
/// the times they were filled.
namespace OrderFills {

/// One order that the matching understood.
struct Order {
  std::string txID{};  ///< the placement
  AssetID asset{};     ///< the token sent into the escrow
  Date placedAt = 0;
  double qty = 0;
  double filled = 0;  ///< paid out of the escrow in fills; never more than `qty`
  std::optional<Date> lastFill{};
  double returned = 0;  ///< came back to the wallet from the escrow

  double resting() const;
  /// More than 0.1 % of the order still waits in the escrow.
  bool isResting() const { return resting() > qty * 0.001; }

  bool operator==(const Order&) const = default;
};

struct Result {
  std::vector<TxActivity> activity{};           ///< rewritten, input order, removed ones gone
  std::map<std::string, std::string> filled{};  ///< fill transaction id → placement transaction id
  std::int64_t open = 0;                      ///< orders without any later payout
  std::int64_t partlyFilled = 0;              ///< some fills, nothing returned, still resting
  std::vector<Order> orders{};                  ///< in placement order

  bool operator==(const Result&) const = default;
};

}  // namespace OrderFills

}  // namespace qx

template <>
struct std::hash<qx::OrderFills::Order> {
  std::size_t operator()(const qx::OrderFills::Order& order) const noexcept;
};
