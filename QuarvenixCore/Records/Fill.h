#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Boxed.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/Bill.h"
#include "Records/Toll.h"
#include "Records/Venue.h"

namespace qx {

/// One buy, sell, receipt or send of a trip's token in one transaction.
struct Fill {
  enum class Side { buy, sell, received, sent };

  std::string id{};  ///< the transaction id, ":" and the side's raw text
  Network network{};
  std::string txID{};
  Date time = 0;
  Side side = Side::buy;
  double qty = 0;     ///< token quantity, positive
  double usd = 0;     ///< USD value (0 for a burn)
  double feeUSD = 0;  ///< this fill's share of the transaction's network fee
  // The counter asset and its symbol are boxed: a history trades against a few counter
  // assets, and the fills of one share their boxes (the ledger run makes one per asset and
  // symbol), so a fill carries two pointers instead of an asset and a text. A review holds
  // every fill of the trader's history.
  Boxed<std::string> counterSymbol{};
  Boxed<AssetID> counter{};
  Boxed<std::string> recipient{};  ///< sends and burns the trader initiated; few fills have one
  std::optional<Venue> venue{};
  std::optional<Bill> bill{};
  std::optional<std::int64_t> block{};
  /// Boxed like a trip's larger facts: few fills get one, so the others carry one pointer
  /// instead of the whole record.
  Boxed<Toll> toll{};

  /// usd ÷ qty, 0 without a positive quantity.
  double unitPrice() const { return qty > 0 ? usd / qty : 0; }
  /// A sale to one of the two burn addresses, matched exactly (letter case included).
  bool isBurn() const;
  /// The fill's bill with its impact set to `impact`; a fill without a bill gets one whose
  /// network part is its fee and whose other parts are 0.
  Bill billWithImpact(double impact) const;

  bool operator==(const Fill&) const = default;
};

/// The two addresses that destroy what is sent to them.
bool isBurnAddress(std::string_view address);

std::string_view rawValue(Fill::Side side);
/// Exactly "buy", "sell", "received" or "sent".
std::optional<Fill::Side> fillSideFromRawValue(std::string_view text);

void to_json(nlohmann::json& json, Fill::Side side);
/// Any text but the four raw values throws DecodingError.
void from_json(const nlohmann::json& json, Fill::Side& side);

}  // namespace qx

template <>
struct std::hash<qx::Fill> {
  std::size_t operator()(const qx::Fill& fill) const noexcept;
};
