#pragma once
// layer: shared record

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Solana/Costs.h"
#include "Solana/Venue.h"

namespace qx {

/// One transaction reduced to the net change of every asset over all of the trader's
/// wallets that took part. Rebuilt from movements on every review; never stored.
struct TxActivity {
  /// Exactly one asset went out and exactly one came in; both quantities positive.
  struct Swap {
    AssetID out{};
    double outQty = 0;
    AssetID in{};
    double inQty = 0;
    bool operator==(const Swap&) const = default;
  };
  /// Exactly one asset came in and none went out.
  struct Received {
    AssetID asset{};
    double qty = 0;
    bool operator==(const Received&) const = default;
  };
  /// Exactly one asset went out and none came in.
  struct Sent {
    AssetID asset{};
    double qty = 0;
    bool operator==(const Sent&) const = default;
  };
  /// Nothing changed.
  struct None {
    bool operator==(const None&) const = default;
  };
  /// Any other pattern.
  struct Complex {
    bool operator==(const Complex&) const = default;
  };
  using Kind = std::variant<Swap, Received, Sent, None, Complex>;

  Network network{};
  std::string txID{};
  Date time = 0;
  bool initiatedByUser = false;
  /// Network fee in units of the fee asset, plus the costs moved into it.
  double fee = 0;
  /// Net quantity per asset: positive flowed in, negative flowed out; never zero.
  std::map<AssetID, double> net{};
  std::map<AssetID, std::string> symbols{};
  std::map<AssetID, std::string> sentTo{};
  std::map<AssetID, std::string> receivedFrom{};
  std::map<AssetID, std::map<std::string, double>> drawnFrom{};
  std::optional<std::string> orderProgram{};
  std::optional<Costs> costs{};
  std::optional<Venue> venue{};
  std::optional<AssetID> feeAsset{};
  std::optional<std::int64_t> block{};
  std::optional<AssetID> leftOut{};
  std::map<AssetID, double> values{};

  /// The classification of `net`, worked out on every call.
  Kind kind() const;

  bool operator==(const TxActivity&) const = default;
};

}  // namespace qx

template <>
struct std::hash<qx::TxActivity> {
  std::size_t operator()(const qx::TxActivity& activity) const noexcept;
};
