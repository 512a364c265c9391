#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Foundation/LaneWidth.h"
#include "Habits/Checks.h"
#include "Habits/LineCuts.h"
#include "Habits/WorstBucket.h"

/// The searches of `WorstBucket.h`, `bestThreshold` and `bestLineCut` for a list of trades
/// whose properties stay put while their results move, as in a shuffle test's rounds: which
/// slice each trade falls in is worked out once, and each set of results is then summed in
/// one pass. Every sum adds its members in list order, as the plain searches do, so the
/// answers are the same to the last bit.
namespace qx::Checks {

/// The token ages `bestAgeCut` tries: 1 h, 6 h, 1, 3, 7 and 30 days.
inline constexpr double kAgeCuts[] = {3600, 21600, 86400, 259200, 604800, 2592000};

/// Up to eight cuts over a list of trades, each with two sides, as up to sixteen lanes of
/// sums: the first sides of the cuts in lanes 0 to `cuts` − 1, the second sides after them.
/// (Slices other than cuts' sides take lanes of their own, as `GroupSlices` does.)
struct CutSides {
  static constexpr std::size_t kMost = 8;
  std::size_t cuts = 0;
  std::size_t lanes = 0;
  std::vector<std::uint16_t> bits{};     ///< per trade, bit l: the trade is in lane l
  std::vector<std::uint16_t> nibbles{};  ///< per trade, four groups of four lanes: 32 × the group's bits
};

/// The results in each lane, in list order; 0 for a lane without trades. `results` are
/// indexed like `sides.bits`.
std::array<double, 16> sideSums(const CutSides& sides, std::span<const double> results,
                                LaneWidth width = LaneWidth::widest);

/// Sets of results of one list of trades (a shuffle test's rounds, say), each indexed like
/// the trades.
using ResultSets = std::span<const std::span<const double>>;

/// `sideSums` of each set, `sums[k]` for `results[k]` (as many as `sums` holds), the same to
/// the last bit. With four lanes two or four sets are summed in one pass over the trades, with
/// eight up to eight: each lane's additions wait for the one before, and those of other sets
/// fill the wait.
void sideSumsOfEach(const CutSides& sides, ResultSets results, std::span<std::array<double, 16>> sums,
                    LaneWidth width = LaneWidth::widest);

/// `worstBucket` and `lossConcentration` over fixed buckets.
class BucketSlices {
 public:
  BucketSlices() = default;
  explicit BucketSlices(std::span<const std::int64_t> buckets);

  /// `worstBucket` of the pairs (bucket i, results[i]); `totals` is scratch.
  std::optional<Bucket> worst(std::span<const double> results, std::int64_t minBuckets, std::vector<double>& totals,
                              LaneWidth width = LaneWidth::widest) const;
  /// `lossConcentration` of the same pairs.
  std::optional<Bucket> concentration(std::span<const double> results, double reference, std::vector<double>& totals,
                                      LaneWidth width = LaneWidth::widest) const;
  /// `worst` of each set of results, `found[k]` for `results[k]`.
  void worstOfEach(ResultSets results, std::int64_t minBuckets, std::vector<double>& totals,
                   std::span<std::optional<Bucket>> found, LaneWidth width = LaneWidth::widest) const;
  /// `concentration` of each set of results, `found[k]` for `results[k]`.
  void concentrationOfEach(ResultSets results, double reference, std::vector<double>& totals,
                           std::span<std::optional<Bucket>> found, LaneWidth width = LaneWidth::widest) const;

 private:
  /// `worst` of one set, its lanes' sums already made when the keys take lanes (`sums`
  /// otherwise unread); `totals` is left holding the set's per-key totals.
  std::optional<Bucket> worstWith(std::span<const double> results, const std::array<double, 16>& sums,
                                  std::vector<double>& totals) const;
  /// Whether at least `minBuckets` keys (and at least one) hold 8 trades or more.
  bool eligible(std::int64_t minBuckets) const { return eligible_ > 0 && eligible_ >= minBuckets; }
  /// `worstOfEach` or, with `reference`, `concentrationOfEach`.
  void judgeEach(ResultSets results, std::int64_t minBuckets, const double* reference, std::vector<double>& totals,
                 std::span<std::optional<Bucket>> found, LaneWidth width) const;

  std::vector<std::int64_t> keys_{};      // ascending
  std::vector<std::int64_t> counts_{};    // per key
  std::vector<std::uint32_t> indices_{};  // per trade, the place of its key
  std::int64_t eligible_ = 0;             // keys with 8 trades or more
  CutSides lanes_{};                      // up to eight keys: lane k in key k, lane keys + k outside it
};

/// The totals of fixed groups of a list of trades, and of the whole list, each summed in
/// list order, as `Sources::worstGroup` sums them.
class GroupSlices {
 public:
  GroupSlices() = default;
  /// `groupOf[i]`, below `groups`, is trade i's group.
  GroupSlices(std::span<const std::size_t> groupOf, std::size_t groups);

  std::size_t groups() const { return groups_; }
  /// Per set of results, `groups()` + 1 totals in `totals` (resized): set k's total of group
  /// g at k × (`groups()` + 1) + g, and of every trade after its groups'. A set is summed
  /// over the trades it and the groups both have.
  void totalsOfEach(ResultSets results, std::vector<double>& totals, LaneWidth width = LaneWidth::widest) const;

 private:
  std::size_t groups_ = 0;
  std::vector<std::uint32_t> groupOf_{};  // more than seven groups: per trade, its group
  CutSides lanes_{};                      // up to seven: lane g for group g, the next for every trade
};

/// `bestThreshold` over fixed values and candidate cuts.
class ThresholdSlices {
 public:
  ThresholdSlices() = default;
  ThresholdSlices(std::span<const double> values, std::span<const double> candidates);

  std::optional<Threshold> best(std::span<const double> results, LaneWidth width = LaneWidth::widest) const;
  /// `best` of each set of results, `found[k]` for `results[k]`.
  void bestOfEach(ResultSets results, std::span<std::optional<Threshold>> found,
                  LaneWidth width = LaneWidth::widest) const;

 private:
  struct Cut {
    double cut{};
    double below{};
    double rest{};
  };
  std::vector<Cut> cuts_{};         // the candidates with 5 trades or more on each side, in order
  std::vector<CutSides> passes_{};  // the same cuts eight at a time: below, then at or above
};

/// `bestLineCut` over fixed cuts.
class LineSlices {
 public:
  LineSlices() = default;
  LineSlices(const std::vector<LineCut>& cuts, std::size_t size);

  std::optional<LateLoss> best(std::span<const double> results, LaneWidth width = LaneWidth::widest) const;
  /// `best` of each set of results, `found[k]` for `results[k]`.
  void bestOfEach(ResultSets results, std::span<std::optional<LateLoss>> found,
                  LaneWidth width = LaneWidth::widest) const;

 private:
  struct Cut {
    std::int64_t cut{};
    double late{};
    double early{};
  };
  std::vector<Cut> cuts_{};         // the cuts with 5 trades or more on each side, in order
  std::vector<CutSides> passes_{};  // the same cuts eight at a time: late, then early
};

}  // namespace qx::Checks
