#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Foundation/Network.h"

namespace qx {

/// The headline arithmetic of a set of trades, in US dollars as the ledger priced them and
/// holds in days of 86,400 seconds. Winners made more than 0; losers 0 or less, so a trade
/// that broke exactly even is a loser.
struct ReviewStats {
  std::int64_t scored{};
  std::int64_t wins{};
  std::int64_t losses{};
  std::optional<double> winRate{};  ///< wins ÷ scored
  double realizedPnL{};             ///< all trips, open ones without fees
  double unrealizedPnL{};           ///< open trips with a mark price
  double feeUSD{};                  ///< the ledger's count of fees, not the trips'
  double closedPnL{};               ///< closed trips, their fees deducted
  double closedFees{};
  double grossWin{};
  double grossLoss{};  ///< with its sign: 0 or below
  std::optional<double> profitFactor{};
  std::optional<double> avgWin{};
  std::optional<double> avgLoss{};  ///< 0 or below
  std::optional<double> expectancy{};
  std::optional<double> breakEvenWinRate{};
  std::optional<double> medianHoldWinDays{};
  std::optional<double> medianHoldLossDays{};
  std::optional<double> medianSize{};  ///< median amount invested in a scored trip
  std::int64_t openPositions{};
  std::int64_t openUnpriced{};
  std::int64_t tokens{};                ///< distinct tokens among the scored trips
  std::vector<std::string> networks{};  ///< display names, in catalogue order
  std::optional<Date> firstActivity{};
  std::optional<Date> lastActivity{};
  std::int64_t swaps{};
  std::int64_t complexTxs{};
  std::int64_t unpricedSkipped{};
  std::int64_t orphanSells{};

  bool operator==(const ReviewStats&) const = default;
};

/// The statistics of one network's trades.
struct NetworkStats {
  Network network{};
  ReviewStats stats{};

  const std::string& id() const { return network.id(); }
  bool operator==(const NetworkStats&) const = default;
};

// Coding: the field names as keys, optional fields written only when present; a number
// that is not finite is refused with EncodingError. Dates take the carrier's form.
void to_json(nlohmann::json& j, const ReviewStats& stats);
void from_json(const nlohmann::json& j, ReviewStats& stats);

}  // namespace qx
