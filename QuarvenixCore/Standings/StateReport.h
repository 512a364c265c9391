#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Stats.h"
#include "Records/RoundTrip.h"

namespace qx {

class TripTable;

/// How the trader's closed trades went by the drift they were opened at: three bands,
/// each with its trades, their total result and a resampled range of the result per
/// trade. A value; the review builds it with each run and nothing stores it.
struct StateReport {
  /// Raw values 0, 1 and 2.
  enum class Band { calm = 0, restless = 1, drifting = 2 };

  struct Row {
    Band band{};
    /// The band's trades by id, in order of opening.
    std::vector<std::string> trips{};
    /// Their realised results summed, in US dollars.
    double pnl{};
    /// The mean result per trade with its range; none under 5 trades.
    std::optional<MeanRange> perTrade{};

    bool operator==(const Row&) const = default;
  };

  /// The mean result of a band's most recent trades.
  struct Recent {
    std::int64_t n{};
    double mean{};
    bool operator==(const Recent&) const = default;
  };

  /// Trades with a drift that a report needs, and that a mean of recent trades needs.
  static constexpr std::size_t minKnown = 10;
  static constexpr std::size_t minRecent = 5;

  /// Always three rows: calm, restless, drifting, also for a band without trades.
  std::vector<Row> rows{};
  /// Closed counted trades that carry a state with a drift, and all closed counted trades.
  std::int64_t known{};
  std::int64_t scored{};

  /// The report of the trips; none when fewer than 10 counted closed trades carry a drift.
  /// With `ids`, the table of these trips, each id is read from it rather than built.
  static std::optional<StateReport> make(const std::vector<RoundTrip>& trips, const TripTable* ids = nullptr);

  /// The mean result of the newest `count` (by opening) of the given trips whose ids the
  /// band's row lists; none when fewer than 5 are taken. A count below zero counts as
  /// zero. The trips need not be those the report was made of: only ids are matched.
  std::optional<Recent> last(Band band, const std::vector<RoundTrip>& trips, std::int64_t count) const;

  /// The band of a drift: calm below 0.5, restless below 1.5, drifting from 1.5 on.
  static Band band(double drift);
  /// The band of a raw value; none outside 0 to 2.
  static std::optional<Band> bandFromRawValue(std::int64_t raw);
  /// calm, restless, drifting.
  static const std::vector<Band>& allBands();
  /// The band's title in the trader's language ("Low drift").
  static std::string title(Band band);

  bool operator==(const StateReport&) const = default;
};

}  // namespace qx
