#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

/// The search for a count, known before a trade was opened, past which the trader's trades
/// lose: the place in the line of buyers (which may be known only as a lower bound) and the
/// failed buys before a trade. The place-in-line and try-limit checks and the chance test
/// of the place-in-line rule share it.
namespace qx::Checks {

/// A trade's place in the line of buyers; `atLeast` when the count stopped at its cap and
/// the real place may be higher.
struct LinePlace {
  std::int64_t count{};
  bool atLeast = false;
  bool operator==(const LinePlace&) const = default;
};

/// The trades on either side of one cut, as positions in the input, ascending.
struct LineCut {
  std::int64_t cut{};
  std::vector<std::size_t> late{};   ///< at or past the cut
  std::vector<std::size_t> early{};  ///< surely below it
  bool operator==(const LineCut&) const = default;
};

/// The cut chosen and the total result of its late trades.
struct LateLoss {
  std::int64_t cut{};
  double lateTotal{};
  bool operator==(const LateLoss&) const = default;
};

/// For the cuts 3,000, 1,000, 300, 100 and 50, in this order: late are the places at or
/// past the cut (lower bounds included), early the places below it that are not lower
/// bounds. A lower bound below a cut is on neither side: it might really be past it.
std::vector<LineCut> lineCuts(std::span<const LinePlace> places);

/// The cut, in the order given, whose late trades (at least 5) lose in total while the
/// early ones (at least 5) do better per trade; the lowest late total wins, the earlier cut
/// on equal totals. `results` are indexed like the positions of the cuts.
std::optional<LateLoss> bestLineCut(const std::vector<LineCut>& cuts, std::span<const double> results);

/// `bestLineCut` of the `lineCuts` of the places, with their results.
std::optional<LateLoss> lineThreshold(std::span<const LinePlace> places, std::span<const double> results);

}  // namespace qx::Checks
