#pragma once
// layer: shared record

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Ledger/OrderIntent.h"

namespace qx {

/// One buy that was sent and failed on chain: what the trader tried, and what the attempt
/// cost in fees.
struct Try {
  Network network;
  std::string txID;
  Date at = 0;
  std::string wallet;
  OrderIntent intent;
  /// Fee paid, in units of the network's coin.
  double fee = 0;
  /// The gas price in gwei on EVM networks.
  std::optional<double> priority;
  std::optional<double> tip;
  std::optional<bool> onSlippage;

  bool operator==(const Try&) const = default;
};

/// Keys are the field names; absent optionals are left out. `at` follows the current date
/// form (seconds since 2001 by default).
void to_json(nlohmann::json& json, const Try& attempt);
void from_json(const nlohmann::json& json, Try& attempt);

}  // namespace qx

template <>
struct std::hash<qx::Try> {
  std::size_t operator()(const qx::Try& attempt) const noexcept;
};
