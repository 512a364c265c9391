#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Boxed.h"
#include "Foundation/Estimate.h"
#include "Records/Attempt.h"
#include "Records/Try.h"

namespace qx {

/// What failed buys cost, and how trades that took several tries fared against trades whose
/// first buy went through at once. Rebuilt with every review; never stored on its own.
struct AttemptReport {
  /// The counted trips with one number of failed tries before their first buy.
  struct Row {
    std::int64_t tries{};             ///< 0, 1, 2, or 3 meaning three or more
    std::vector<std::string> trips{};  ///< trip ids in trip order
    double pnl{};                      ///< realised result of the trips, USD
    double mean{};                     ///< `pnl` per trip

    bool operator==(const Row&) const = default;
  };

  /// The seed of the gap's resampling: the bytes of "Tries" read as one number.
  static constexpr std::uint64_t seed = 0x5472696573;
  static constexpr std::int64_t draws = 1000;
  static constexpr double level = 0.9;
  /// Trips needed on each side before the gap is measured.
  static constexpr std::size_t minimumPerSide = 5;

  std::vector<Row> rows{};
  std::int64_t failed{};    ///< failed transactions given
  std::int64_t buyTries{};  ///< of those, buys of a known token
  double feesUSD{};         ///< network fees of every failed transaction, USD (tips not included)
  /// Share of the buy tries that failed on their slippage limit, among those where it is known.
  std::optional<double> slippageShare{};
  /// Median of the attempts' fee raises (last priority ÷ first).
  std::optional<double> feeRaise{};
  /// Median of the attempts' limit raises (last limit ÷ first − 1).
  std::optional<double> limitRaise{};
  std::vector<Boxed<Attempt>> gaveUp{};  ///< in the given order, each the given attempt itself
  std::int64_t landed{};
  /// USD per trade that trades of three or more tries did better than first-try trades,
  /// with a 90 % range.
  std::optional<Estimate> gapPerTrade{};

  bool operator==(const AttemptReport&) const = default;
};

}  // namespace qx
