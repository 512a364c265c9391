#pragma once

// The summary of one week (or of up to four weeks without a review) against the adopted
// rules: the trades and their result, how often each rule was followed, the costliest
// breaks, and the side figures the application fills in (tokens checked, gate overrides,
// stamped plans, a rule's cost in the current market).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/DateInterval.h"
#include "Records/Regime.h"
#include "Records/GateEvent.h"
#include "Records/RoundTrip.h"

namespace qx {

struct ShadowReport;

struct WeekSummary {
  /// One adopted rule over the covered weeks.
  struct RuleWeek {
    std::string id{};
    std::string name{};
    std::int64_t trades{};  ///< trades the rule judged
    std::int64_t breaks{};  ///< of those, trades that broke it
    /// USD the breaks cost: each broken trade's result had the rule held, less its result.
    double cost{};
    bool operator==(const RuleWeek&) const = default;
  };

  /// The counts of a stretch, to set against the next one.
  struct Counts {
    std::int64_t judged{};
    std::int64_t broke{};
    std::map<std::string, RuleWeek> rules{};
    bool operator==(const Counts&) const = default;
  };

  /// The adopted rule that cost the most in the current market over the last 7 days.
  struct RegimeCost {
    std::string name{};
    Regime regime{Regime::chop};
    double net{};  ///< USD, negative
    bool operator==(const RegimeCost&) const = default;

    /// The rule whose 7-day window in `regime` costs, with the lowest net; none without a
    /// report or a regime, or when no rule costs.
    static std::optional<RegimeCost> worst(const ShadowReport* shadows, std::optional<Regime> regime);
  };

  // Made with the summary.
  Date start{};  ///< Monday 00:00 of the first covered week
  std::int64_t trades{};
  double pnl{};
  std::vector<RuleWeek> rules{};
  /// The rule whose breaks cost the most, above half a dollar.
  std::optional<RuleWeek> costliest{};
  // Filled in by the application.
  std::optional<std::string> pick{};
  std::int64_t looked{};
  std::int64_t bought{};
  std::int64_t overridesUsed{};
  std::int64_t overrideBudget{};
  std::optional<double> overridePnL{};
  std::int64_t stamped{};
  std::int64_t stampsKept{};
  std::optional<RegimeCost> regimeCost{};
  // Made with the summary.
  std::int64_t weeks{1};
  std::int64_t judged{};  ///< distinct trades some rule judged
  std::int64_t broke{};   ///< of those, trades that broke some rule
  /// Rules were adopted only after the stretch: the trader follows rules now that none of its
  /// trades came under.
  bool followedLater{};
  std::optional<Counts> before{};

  bool operator==(const WeekSummary&) const = default;

  /// "Your week: 5 trades, +$12.00", "3 weeks with no review: no trades".
  std::string title() const;
  /// The sentences of the summary joined with spaces.
  std::string body() const;
  Counts counts() const;
  /// The start of the last covered week, and the end of the stretch.
  Date lastMonday(const Calendar& calendar) const;
  Date end(const Calendar& calendar) const;
  /// Whether the share of broken trades fell against `before`.
  bool fewerBreaks() const;

  /// How long after an override a buy of its token counts as made on it.
  static constexpr double overrideFollow = 900;

  struct Overrides {
    /// The week's overrides (cancels never count).
    std::int64_t used{};
    /// The realised result of the scored trips opened on the overrides' tokens within
    /// `overrideFollow` seconds after one, each trip once; none when there is no such trip.
    std::optional<double> pnl{};
    bool operator==(const Overrides&) const = default;
  };

  /// The overrides among `events` within `week` (both ends included) and the trips that
  /// followed them. Pure.
  static Overrides overrides(const std::vector<GateEvent>& events, const std::vector<RoundTrip>& trips,
                             const DateInterval& week);
};

}  // namespace qx
