#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Foundation/AssetID.h"
#include "Foundation/Boxed.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/AssetMap.h"
#include "Records/Costs.h"
#include "Records/Venue.h"

namespace qx {

/// One transaction reduced to the net change of every asset over all of the trader's
/// wallets that took part. Rebuilt from movements on every review; never stored. A review
/// holds one per transaction of the whole history, so the record is kept small: the
/// per-asset tables are flat (`AssetMap`) rather than a node per entry, and the facts that
/// most transactions lack sit in boxes (empty, or shared by copies) rather than inline.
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

  /// `kind` without copying the assets: which pattern `net` has, and its entries for the
  /// one asset that went out and the one that came in (null where the pattern has none).
  /// Points into `net`, so it lasts as long as the activity is left unchanged.
  struct Shape {
    enum class Pattern { swap, received, sent, none, complex };
    Pattern pattern = Pattern::none;
    const std::pair<AssetID, double>* out = nullptr;
    const std::pair<AssetID, double>* in = nullptr;
  };

  Network network{};
  std::string txID{};
  Date time = 0;
  bool initiatedByUser = false;
  /// Network fee in units of the fee asset, plus the costs moved into it.
  double fee = 0;
  /// Net quantity per asset: positive flowed in, negative flowed out; never zero.
  AssetMap<double> net{};
  AssetMap<std::string> symbols{};
  AssetMap<std::string> sentTo{};
  AssetMap<std::string> receivedFrom{};
  AssetMap<std::map<std::string, double>> drawnFrom{};
  Boxed<std::string> orderProgram{};
  Boxed<Costs> costs{};
  std::optional<Venue> venue{};
  Boxed<AssetID> feeAsset{};
  std::optional<std::int64_t> block{};
  Boxed<AssetID> leftOut{};
  AssetMap<double> values{};

  /// The classification of `net`, worked out on every call.
  Kind kind() const;
  /// The same classification, pointing at the entries of `net` instead of copying them.
  Shape shape() const;

  bool operator==(const TxActivity&) const = default;
};

}  // namespace qx

template <>
struct std::hash<qx::TxActivity> {
  std::size_t operator()(const qx::TxActivity& activity) const noexcept;
};
