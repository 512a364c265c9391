#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/RoundTrip.h"
#include "Records/TripNote.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TradeFilter.h"
#include "Trades/TradeFocus.h"
#include "Trades/TradePeriod.h"

namespace qx {

/// The query behind the trade list and every page that shows a slice of a review's trips:
/// a focus set, then the typed text and the filter chips, then a time span. Sorts nothing:
/// every list keeps the order of the trips given.
struct TradeQuery {
  std::vector<TradeFilter> filters{};
  /// As typed, not trimmed.
  std::string text{};
  /// None means all time.
  std::optional<TradeSpan> span{};
  std::optional<TradeFocus> set{};

  struct Result {
    /// The trips in the focus set; all trips without one.
    std::vector<RoundTrip> set{};
    /// The trips of `set` that pass the text and every filter group, open ones included.
    std::vector<RoundTrip> matching{};
    /// With a span: the closed matching trips closed in the current window; without: `matching`.
    std::vector<RoundTrip> rows{};
    /// With a span: the closed matching trips closed in the previous window.
    std::optional<std::vector<RoundTrip>> before{};
    std::optional<PeriodWindows> windows{};
  };

  /// The same lists as `Result`, as the places of the trips given: valid while that list is.
  /// For a page that reads the lists (counts, sums) without keeping copies of the trips.
  struct Picks {
    std::vector<const RoundTrip*> set{};
    std::vector<const RoundTrip*> matching{};
    std::vector<const RoundTrip*> rows{};
    std::optional<std::vector<const RoundTrip*>> before{};
    std::optional<PeriodWindows> windows{};
  };

  /// One way out of an empty list: the one part to drop and the rows it would give.
  struct Loosening {
    enum class Part { filter, text, span, set };
    Part part{Part::filter};
    /// The filter to drop (every copy of it), for `filter`.
    std::optional<TradeFilter> filter{};
    std::int64_t rows{};
    bool operator==(const Loosening&) const = default;
  };

  /// A trip's note by trip id; an empty note when the trader wrote none.
  using NoteLookup = std::function<TripNote(const std::string&)>;

  /// The text is matched against the symbol only, ignoring letter case in the user's locale
  /// but not accents; a trip's note is looked up only once it passed the text.
  Result run(const std::vector<RoundTrip>& trips, const RuleBook& book, const NoteLookup& note, Date now,
             const Calendar& calendar, int weekStart = firstWeekday()) const;
  /// What `run` gives, read in place.
  Picks pick(const std::vector<RoundTrip>& trips, const RuleBook& book, const NoteLookup& note, Date now,
             const Calendar& calendar, int weekStart = firstWeekday()) const;

  /// Each single part whose removal would show rows, the most rows first (equal counts in
  /// the order filters, text, span, set). Combinations are never tried.
  std::vector<Loosening> loosenings(const std::vector<RoundTrip>& trips, const RuleBook& book, const NoteLookup& note,
                                    Date now, const Calendar& calendar, int weekStart = firstWeekday()) const;

  bool operator==(const TradeQuery&) const = default;
};

/// The result of the trips a list shows, as every total of a list sums it (its heading, its
/// days, its bar): each trip's realised result, a trip the results do not count included, for
/// what it sold was sold. 0 without trips.
double listedResult(const std::vector<RoundTrip>& trips);
double listedResult(const std::vector<const RoundTrip*>& trips);

/// The total result of the trips had the chosen rules been followed: each trip's result
/// with the rules where they change it, its own realised result otherwise.
double resultWithRules(const RuleBook& book, const std::vector<RoundTrip>& trips, const RuleBook::RuleIDs& on);

/// One chosen rule's share of the gain over a list of trips.
struct RuleShare {
  std::string rule{};
  /// What the rule adds on top of the other chosen rules.
  double adds{};
  /// What the rule would add by itself.
  double alone{};
  bool operator==(const RuleShare&) const = default;
};

struct RuleShares {
  /// Largest `adds` first, then by rule id.
  std::vector<RuleShare> shares{};
  /// What all chosen rules add together less the sum of every rule's `alone`; negative when
  /// the rules' gains on their own overlap.
  double overlap{};
};

/// The shares of the chosen rules that touch at least one of the trips.
RuleShares ruleShares(const RuleBook& book, const std::vector<RoundTrip>& trips, const RuleBook::RuleIDs& on);

}  // namespace qx

template <>
struct std::hash<qx::TradeQuery> {
  std::size_t operator()(const qx::TradeQuery& query) const noexcept;
};
