#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Foundation/Stats.h"
#include "Records/Insight.h"
#include "Records/OrderFills.h"

namespace qx {

struct RoundTrip;

/// The trader's losing trades on Solana during which an order was placed on the same token,
/// set against the losing trades without one: how many, how much they lost, how far the
/// price fell below entry, and a bootstrap range of the difference in loss per trade.
struct StopOrderReport {
  /// One side's losing trades; amounts in USD, negative for losses.
  struct Side {
    std::int64_t trades{};
    double medianLoss{};
    double averageLoss{};
    double worstLoss{};
    /// Median of the price paths' troughs (negative below entry); absent without paths.
    std::optional<double> medianLow{};

    bool operator==(const Side&) const = default;
  };

  /// Losing trades each side needs for a report.
  static constexpr std::int64_t minLosers = 5;
  static constexpr std::int64_t draws = 1'000;
  static constexpr double level = 0.9;

  Side with{};
  Side without{};
  /// The 90 % range of the mean result with an order minus the mean result without, USD
  /// per trade.
  std::optional<Stats::Range> difference{};

  /// The report of the scored losing Solana trades, split by whether an order of their
  /// token was placed between their open and close (both included; its side and fill play
  /// no part); none when either side has fewer than 5 trades.
  static std::optional<StopOrderReport> make(const std::vector<RoundTrip>& trips,
                                             const std::vector<OrderFills::Order>& orders);

  /// The report as a finding of the review: a note, with one sentence per side, the median
  /// lows when both sides have one, and what the range says.
  Insight insight() const;

  bool operator==(const StopOrderReport&) const = default;
};

}  // namespace qx
