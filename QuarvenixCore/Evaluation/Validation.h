#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Estimate.h"
#include "Foundation/Network.h"
#include "Ledger/LedgerResult.h"
#include "Records/Insight.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"
#include "Records/RuleSpec.h"
#include "Records/TripRefs.h"
#include "Rules/TripTable.h"

namespace qx {

namespace Checks {
struct Part;
}

/// The walk-forward test of a review's findings: the counted trades are split at a cut, the
/// habit checks run again on the trades that were over by then as if the review had been
/// made on that day, and the rule each finding had then is replayed on the trades opened
/// after the cut. A value made once per review, never stored. It keeps no trip of its own:
/// the later trips are those of the review's trips that `laterOf` picks by the cut.
struct Validation {
  /// What came of one finding, in the order from best to least known.
  enum class Verdict {
    heldUp,      ///< found before the cut and kept money on the later trades
    didNotHold,  ///< found before the cut, kept nothing on the later trades
    tooFew,      ///< found before the cut, but too few later trades to judge
    recent,      ///< not found on the trades before the cut
  };

  struct Result {
    Verdict verdict{Verdict::recent};
    /// The rule as the earlier run proposed it, with the setting it had at the cut.
    std::optional<RuleSpec> spec{};
    /// USD by which that rule changes the later trips' total (positive: money kept).
    std::optional<double> kept{};
    /// How many later trips the earlier rule acts on.
    std::int64_t touched{};
    /// The earlier rule's replay reduced to the later trips.
    std::optional<Replay> replay{};
    bool operator==(const Result&) const = default;
  };

  /// The open time of the counted trip at position ⌊0.7 · n⌋ in close order.
  Date cut{};
  /// Counted trips opened before the cut and closed by it.
  std::int64_t earlier{};
  /// Counted trips opened at or after the cut.
  std::int64_t later{};
  /// The networks of those later trips, in catalogue order.
  std::vector<Network> laterNetworks{};
  /// One result per finding that proposes a rule, by finding id.
  std::map<std::string, Result> results{};

  /// The validation of the findings of a review of `ledger` made at `now`; none when fewer
  /// than 30 counted trades lie before the cut or fewer than 15 after it. `ids`, where
  /// given, are the ledger's trips' ids as `TripTable::of` numbers them.
  static std::optional<Validation> run(const LedgerResult& ledger, const std::vector<Insight>& insights,
                                       const Calendar& calendar, Date now, const TripTable* ids = nullptr);

  /// The part of the habit check run over these networks (as the review ran it) that finds
  /// the rule findings among `findings` again, and no more.
  static Checks::Part checksFor(const std::vector<Insight>& findings, const std::vector<Network>& networks);

  /// The later trips among `trips`, in close order (their order in `trips` among equal
  /// closes): the counted ones opened at or after the cut. Over the review's trips, in
  /// ledger order or in close order (a list of its closed trips), these are the trips the
  /// findings were replayed on. The view points into `trips`.
  TripRefs laterOf(TripView trips) const;

  /// USD by which the earlier versions of these findings' rules, together, change the
  /// total of the later trips among `trips`; 0 when none of them has a later replay.
  double kept(const std::set<std::string>& on, TripView trips) const;
  /// The range of that same change; none when none of them has a later replay.
  std::optional<Estimate> estimate(const std::set<std::string>& on, TripView trips, const Calendar& calendar,
                                   Date now) const;
  /// The actual realised result of the later trips among `trips`.
  double laterActual(TripView trips) const;

  bool operator==(const Validation&) const = default;
};

/// "heldUp", "didNotHold", "tooFew", "recent".
std::string_view toString(Validation::Verdict verdict);
std::optional<Validation::Verdict> validationVerdictFromString(std::string_view text);

}  // namespace qx
