#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Ledger/FeeReport.h"
#include "Model/Lens.h"
#include "Records/Field.h"
#include "Records/Insight.h"
#include "Records/LaunchStage.h"
#include "Records/Review.h"
#include "Records/RoundTrip.h"
#include "Records/SealReport.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TripNotes.h"

namespace qx::app {

/// The results of a review's scored trips cut into the rows of a bucket table: entry i
/// describes row i.
struct Buckets {
  std::vector<double> pnl{};
  std::vector<std::vector<std::string>> ids{};
  /// Trips per row whose result is above zero.
  std::vector<std::int64_t> wins{};
  /// The trips placed in any row (those with the value known).
  std::int64_t placed{};

  bool operator==(const Buckets&) const = default;
};

/// One row of a bucket table: its label and its exclusive upper bound; the last row is
/// unbounded.
struct BucketRow {
  std::string name{};
  /// The label inside a sentence (lower case where English wants it).
  std::string shortName{};
  double upper{};
};

/// The precomputed slices of one review that the lens pages, chart tabs, command bar and
/// window chrome read; built once per review, rule book and note state.
struct Slices {
  struct Stage {
    LaunchStage stage{LaunchStage::curve};
    std::vector<std::string> ids{};
    double pnl{};
    bool operator==(const Stage&) const = default;
  };

  /// The field study's results, worked out on their first read: only the types lens reads
  /// them, and comparing every trip with the field is most of what a first look at the
  /// slices would cost. Copies share the one result; read on the GUI thread only.
  class FieldResults {
   public:
    FieldResults() = default;
    FieldResults(std::vector<Field::Result> results, bool pulled);
    /// Results that `make` works out on the first call of `results`.
    static FieldResults later(std::function<std::vector<Field::Result>()> make, bool pulled);
    const std::vector<Field::Result>& results() const;
    /// Whether a study exists for these wallets.
    bool pulled() const { return pulled_; }
    /// Whether the results are worked out already (tests read it).
    bool made() const { return !result_ || !result_->make; }

   private:
    struct Result {
      std::function<std::vector<Field::Result>()> make{};
      std::vector<Field::Result> value{};
    };
    std::shared_ptr<Result> result_{};
    bool pulled_{};
  };

  Review review{};
  /// The book's closed trips (by close time) that are scored.
  std::vector<RoundTrip> scored{};
  /// 24 rows: trips by the hour of day they opened.
  Buckets hours{};
  /// Rows of `ageBuckets`, by token age at entry; `placed` counts the dated trips.
  Buckets ages{};
  std::vector<TagRecord> tags{};
  /// The worst fall of the running result over all closed trips from its peak (which starts
  /// at 0); 0 or negative.
  double drawdown{};
  FeeReport fees;
  /// Rows of `capBuckets`, by market cap at entry.
  Buckets caps{};
  /// Always two: curve, then graduated.
  std::vector<Stage> stages{};
  /// Rows of `lineBuckets`, by transactions on the token before the buy.
  Buckets lines{};
  /// Set by `AppModel::slices` with its seal report.
  std::optional<SealReport> sealed{};
  /// Set by the application model with its field-study results.
  FieldResults field{};

  /// The hours are those of `calendar`'s time zone.
  Slices(const Review& review, const RuleBook& book, const TripNotes& notes,
         const Calendar& calendar = Calendar::current());

  /// Whether the lens has anything to show.
  bool has(Lens lens) const;
  /// The one-line summary of a lens (where its slice leaks money); possibly empty.
  std::string subtitle(Lens lens) const;

  /// The first insight whose base id is "hours".
  std::optional<Insight> hoursInsight() const;
  /// The insights carrying the token-age, market-cap and place-in-line rule kinds.
  std::vector<Insight> ageLeaks() const;
  std::vector<Insight> capLeaks() const;
  std::vector<Insight> lineLeaks() const;

  /// Token age in seconds: under 1 hour, 1–24 hours, 1–7 days, 7–30 days, more.
  static const std::vector<BucketRow>& ageBuckets();
  /// Market cap in USD: below $100K, to $1M, to $10M, more.
  static const std::vector<BucketRow>& capBuckets();
  /// Transactions before the buy: under 50, to 300, to 1,000, to 3,000, 3,000 or more (the
  /// last bound is the largest 64-bit integer).
  static const std::vector<BucketRow>& lineBuckets();

  /// The row of a value: the first whose bound lies above it; the largest values and +∞
  /// land in the last row. None for a value that is not a number.
  static std::optional<std::size_t> row(const std::vector<BucketRow>& table, double value);
  static std::optional<std::size_t> row(const std::vector<BucketRow>& table, std::int64_t value);
};

}  // namespace qx::app
