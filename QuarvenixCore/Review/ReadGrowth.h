#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/Alert.h"
#include "Records/Review.h"
#include "Records/ReviewMark.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/ReviewMarks.h"

namespace qx {

/// What a longer read of the history changed after its review replaced the first one (which
/// read only the recent end): how far the history now reaches, how many more trades count,
/// which rules changed their standing and whether the costliest habit is another one.
struct ReadGrowth {
  /// How much history the new review covers: only its last so many days, or all of it.
  /// Compared by case and, for `days`, by the count.
  class Reach {
   public:
    static Reach days(std::int64_t count) { return Reach(count); }
    static Reach all() { return Reach(std::nullopt); }

    bool isAll() const { return !days_; }
    /// The days of `days`; none for `all`.
    std::optional<std::int64_t> dayCount() const { return days_; }

    bool operator==(const Reach&) const = default;

   private:
    explicit Reach(std::optional<std::int64_t> days) : days_(days) {}
    std::optional<std::int64_t> days_;
  };

  /// The costliest habit before and after: the insight id of the one shown with the first
  /// report, and the costliest rule of the new report.
  struct Costliest {
    std::optional<std::string> was;
    std::optional<RuleBook::Rule> now;
  };

  Reach reach;
  /// How many more scored trades the new review has than the replaced one; never negative.
  std::int64_t trades{};
  /// The rule changes between the replaced review's mark and the new book.
  std::vector<RuleChange> changes;
  /// The full name of the new costliest rule when it is another habit than before.
  std::optional<std::string> costliest;
  /// The mark of the replaced review.
  ReviewMark base;
  /// When the new review was made.
  Date at{};

  /// `on` goes unchanged to the replaced review's mark. Pure; never fails.
  ReadGrowth(const Review& replaced, const RuleBook& replacedBook, const std::optional<RuleBook::RuleIDs>& on,
             const Review& with, const RuleBook& book, Costliest costliest, const Calendar& calendar);

  /// "Vornacle read your full history" or "Vornacle read your last 30 days", localised.
  std::string title() const;
  /// "3 more trades · 2 new rules": more trades, new rules, rules now graded luck and
  /// stronger rules, each only when there is one; none when nothing applies.
  std::optional<std::string> line() const;

  bool operator==(const ReadGrowth&) const = default;
};

/// The two notices of a long read, both of kind `read`, active, with actions and no trip.
namespace Alerts {

/// "read|first": the first report is ready. `trades` is the number of scored trades of the
/// report; `days` the days it covers, none when it covers the whole history.
Alert reportReady(std::int64_t trades, std::optional<std::int64_t> days);
/// "read|all": the whole history is read; `trades` is the report's number of scored trades.
Alert historyRead(std::int64_t trades);

}  // namespace Alerts

}  // namespace qx
