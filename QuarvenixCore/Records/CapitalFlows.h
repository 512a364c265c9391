#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/CashFlow.h"

namespace qx {

/// The money that entered and left the trading wallets of one review, with the account
/// valued like a fund: units bought by every inflow and redeemed by every outflow, the value
/// series, a tranche per inflow and the reload habit. Rebuilt with every review.
struct CapitalFlows {
  /// The order of everything the build and the unit walk handle: (time, seq, sub).
  struct Key {
    /// Comes after every transaction of its instant.
    static constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();

    Date time{};
    std::int64_t seq{};
    std::int64_t sub{};

    friend bool operator==(const Key&, const Key&) = default;
    friend std::partial_ordering operator<=>(const Key&, const Key&) = default;
  };

  std::vector<CashFlow> flows{};
  std::vector<Tranche> tranches{};
  std::vector<NAVPoint> series{};
  double navNow{};
  std::optional<double> navpuNow{};
  std::vector<CashFlow> gaps{};
  std::vector<Network> covered{};
  double unpricedNow{};
  std::optional<ReloadFinding> reload{};

  /// The current cash of each network: asset → quantity held now.
  using CashNow = std::unordered_map<Network, std::unordered_map<AssetID, double>>;
};

}  // namespace qx

template <>
struct std::hash<qx::CapitalFlows::Key> {
  std::size_t operator()(const qx::CapitalFlows::Key& key) const noexcept;
};
