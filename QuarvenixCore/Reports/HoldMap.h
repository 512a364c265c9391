#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Records/HoldReport.h"

namespace qx {

struct RoundTrip;
namespace hold {
struct Look;
}

/// The hold map of a review: its moments graded against look-alike moments of earlier
/// trades, stepped through along the trade list and explained tick by tick.
namespace HoldMap {

/// A digest of everything the reads of one window trip depend on.
using ReadKey = std::array<std::uint8_t, 32>;

/// The reads of the last report, kept for the next one, which reads again only the trips
/// whose moments, or those of the window trips closed before them, changed. It holds the
/// reads of one report's windows at most, and may be shared by threads.
class KeptReads {
 public:
  using Reads = std::shared_ptr<const std::vector<hold::Look>>;

  /// The kept reads under each key, none where nothing is kept.
  std::vector<Reads> find(const std::vector<ReadKey>& keys) const;
  /// Keeps these reads in place of all kept before.
  void keep(std::map<ReadKey, Reads> reads);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<ReadKey, Reads> reads_;
};

/// The report over the review's trips (open and closed, every network); none when no
/// trip qualifies. The reads of one network run on up to `workers` threads (0: as many as
/// the machine has); the result does not depend on their number. A stop ends the reads at
/// the next trip with the cancellation (TransportError, cancelled), every worker joined.
/// With `kept`, reads kept by the last report whose inputs are unchanged are used again,
/// and the report's own reads are kept in their place (not after a stop).
std::optional<HoldReport> make(const std::vector<RoundTrip>& trips, std::size_t workers = 0,
                               std::stop_token stop = {}, KeptReads* kept = nullptr);

/// The moment of the report to inspect after (`forward`) or before `from` among the
/// moments of the listed rows, in row order and then tick order; without `from` among them,
/// the first moment at or below the selected row (forward) or the last at or above it
/// (backward). None at either end: the caller keeps its moment.
std::optional<HoldReport::Moment> step(const HoldReport& report, const std::optional<HoldReport::Moment::ID>& from,
                                       const std::optional<std::string>& cursor, const std::vector<std::string>& rows,
                                       bool forward);

/// The sentences that explain one tick, in the trader's language: one without a read,
/// four or five with one.
std::vector<std::string> lines(const HoldReport::Tick& tick);

}  // namespace HoldMap
}  // namespace qx
