#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Network.h"

namespace qx {

/// How far the winning and losing trades of one network (or of all) moved along their
/// price paths while they were open. Returns are fractions of the entry value; a median is
/// absent when its group is empty. Rebuilt with every review.
struct Excursions {
  /// One trade with a path, for the excursions panel.
  struct Point {
    std::string id{};  ///< the trip's id
    double low{};      ///< the path's trough
    double peak{};     ///< the path's peak
    bool won{};        ///< realised result above 0

    bool operator==(const Point&) const = default;
  };

  /// A loser whose path reached this gain first counts as up first.
  static constexpr double upFirst = 0.05;

  std::optional<Network> network{};  ///< absent for all networks
  std::int64_t trades{};             ///< counted trades with a path
  std::int64_t of{};                 ///< counted trades, with or without a path
  std::int64_t winners{};
  std::int64_t losers{};  ///< a trade that broke exactly even is a loser
  std::optional<double> winnerPeak{};
  /// Median share of the peak that winners kept (last return ÷ peak, winners with a peak
  /// above 0).
  std::optional<double> winnerKept{};
  std::optional<double> winnerLow{};
  std::optional<double> loserLow{};
  std::optional<double> loserClose{};
  std::int64_t losersUpFirst{};
  std::vector<Point> points{};  ///< in trip order

  bool operator==(const Excursions&) const = default;
};

}  // namespace qx
