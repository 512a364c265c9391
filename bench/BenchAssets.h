#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Evaluation/TrustGrades.h"
#include "Foundation/AssetID.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Foundation/Stats.h"
#include "Records/ReviewProgress.h"
#include "Review/Reviewer.h"
#include "Sample/ReviewBench.h"
#include "Sample/Sample.h"
#include "Trades/TradeTypes.h"

namespace qx::bench {

/// Lets go of what earlier reviews of this process kept under their exact inputs (trade
/// type trees, trust shuffle counts, large resamplings), so that a cold review finds none
/// of it, as the program's first review does.
inline void forgetKeptResults() {
  TradeTypes::forgetKept();
  TrustGrades::forgetKeptShuffles();
  Stats::forgetKeptDifferences();
}

/// The moment the review benches review at.
inline constexpr Date kReviewNow = 1'750'064'400;

/// The made-up trader the review benches read: `trades` trades over the year up to
/// `kReviewNow`, seeded by their count.
inline Sample madeUpTrader(std::int64_t trades) {
  return Sample::synthetic(trades, 0x5eed0000ULL + static_cast<std::uint64_t>(trades), 365, kReviewNow,
                           Calendar::utc());
}

/// What those benches ask of a review: its path reads under a 90-second budget, at
/// `kReviewNow`.
inline Reviewer::Request reviewRequest() {
  Reviewer::Request request;
  request.pathBudget = 90;
  request.now = kReviewNow;
  return request;
}

/// USDC on Base, the cash side of the made-up histories.
inline AssetID usdc() { return AssetID{Network::base(), "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913"}; }

/// A distinct 42-character token address for every index.
inline std::string tokenAddress(std::int64_t index) {
  std::string text = "0x" + std::to_string(1'000'000 + index);
  text.resize(42, '0');
  return text;
}

/// The name of a review step, without the counts some steps carry: the review bench's.
inline std::string_view stepName(const ReviewProgress::Step& step) { return ReviewBench::stepName(step); }

/// Where the time of one review goes: a mark each time its progress moves to another step
/// (a step reported many times in a row costs one mark), and from those the seconds of each
/// step. The progress may come from any thread.
class StageMarks {
 public:
  using Clock = std::chrono::steady_clock;

  ReviewProgress::Handler handler() {
    return [this](const ReviewProgress& progress) {
      const auto name = stepName(progress.step);
      const auto now = Clock::now();
      const std::scoped_lock lock(mutex_);
      if (marks_.empty() || marks_.back().first != name) marks_.emplace_back(std::string(name), now);
    };
  }

  /// The seconds of each step up to `end`, added by name into `into` (a step reported again
  /// after another step adds to its first entry).
  void addTo(std::map<std::string, double>& into, Clock::time_point end) const {
    const std::scoped_lock lock(mutex_);
    for (std::size_t i = 0; i < marks_.size(); ++i) {
      const auto until = i + 1 < marks_.size() ? marks_[i + 1].second : end;
      into[marks_[i].first] += std::chrono::duration<double>(until - marks_[i].second).count();
    }
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Clock::time_point>> marks_;
};

}  // namespace qx::bench
