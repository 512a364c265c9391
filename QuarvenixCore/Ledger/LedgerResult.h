#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Foundation/Network.h"
#include "Records/Bill.h"
#include "Records/RoundTrip.h"
#include "Records/SkippedTx.h"

namespace qx {

/// What one ledger run produced.
struct LedgerResult {
  /// One network's tallies inside the review window.
  struct Counts {
    std::int64_t swaps = 0;
    std::int64_t cashConversions = 0;  ///< swaps between two cash assets
    std::int64_t complexTxs = 0;
    std::int64_t unpricedSkipped = 0;  ///< swaps left without fills for want of a USD value
    std::int64_t orphanSells = 0;      ///< sales of a token without an open trip
    double feeUSD = 0;
    Bill bill{};

    Counts& operator+=(const Counts& other);
    bool operator==(const Counts&) const = default;
  };

  std::vector<RoundTrip> trips{};  ///< ascending open time
  std::map<Network, Counts> byNetwork{};
  std::vector<SkippedTx> skipped{};
  std::int64_t beforeWindow = 0;  ///< trips that closed before the window began

  /// Every network's counts added; bills part by part.
  Counts total() const;
  /// `total` without a network; that network's counts (zeros when it had none) otherwise.
  Counts counts(const std::optional<Network>& network) const;
};

}  // namespace qx

template <>
struct std::hash<qx::LedgerResult::Counts> {
  std::size_t operator()(const qx::LedgerResult::Counts& counts) const noexcept;
};
