#pragma once

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Moment.h"
#include "Records/AdoptedRule.h"
#include "Records/ManualStop.h"
#include "Records/RoundTrip.h"

namespace qx {

/// How far the day or a position has gone toward a rule's limit.
struct Gauge {
  enum class Unit { seconds, usd, fraction, trades, number };

  double value = 0;
  double limit = 0;
  Unit unit = Unit::number;
  /// The rule applies now: the limit is reached or passed, by the kind's own test.
  bool applies = false;

  bool operator==(const Gauge&) const = default;
  /// value ÷ limit when the limit is above 0, else 0.
  double share() const;
};

/// One adopted rule's answer for a moment.
struct Standing {
  struct Wait {
    Date until{};
    bool operator==(const Wait&) const = default;
  };
  struct Stop {
    Date until{};
    bool operator==(const Stop&) const = default;
  };
  struct Clear {
    bool operator==(const Clear&) const = default;
  };
  struct Caution {
    bool operator==(const Caution&) const = default;
  };
  struct Act {
    bool operator==(const Act&) const = default;
  };
  /// The rule has no live measure: its line is a reminder.
  struct Reminder {
    bool operator==(const Reminder&) const = default;
  };
  /// The cases in their fixed order: wait, stop, clear, caution, act, standing.
  using State = std::variant<Wait, Stop, Clear, Caution, Act, Reminder>;

  AdoptedRule rule{};
  State state{Clear{}};
  std::string line{};
  std::vector<RoundTrip> trips{};
  std::optional<Gauge> gauge{};

  const std::string& id() const { return rule.id; }
  /// The order of a summary, lower first: stop 0, wait 1, act 2, caution 3, clear 4, standing 5.
  static int rank(const State& state);
  bool operator==(const Standing&) const = default;
};

/// All adopted rules' answers at one moment.
struct StandingSummary {
  using Wait = Standing::Wait;
  using Stop = Standing::Stop;
  struct Act {
    long long trips = 0;
    bool operator==(const Act&) const = default;
  };
  struct Clear {
    bool operator==(const Clear&) const = default;
  };
  /// The cases in their fixed order: wait, stop, act, clear.
  using Overall = std::variant<Wait, Stop, Act, Clear>;

  Overall overall{Clear{}};
  std::vector<Standing> each{};
  /// When the trades were read, as the caller gave it.
  Date asOf{};
  /// The trader's own stop, when it holds at the summary's moment. The one field a holder
  /// may replace.
  std::optional<ManualStop> manual{};

  /// The summary with the given trips (by id) taken as dealt with: an `act` overall counts
  /// the remaining trips again, and becomes `clear` when none is left.
  StandingSummary settling(const std::set<std::string>& keys) const;
  bool operator==(const StandingSummary&) const = default;
};

/// What one kind's logic gives: the four values a standing takes besides its rule.
struct KindStanding {
  Standing::State state{Standing::Clear{}};
  std::string line{};
  std::vector<RoundTrip> trips{};
  std::optional<Gauge> gauge{};
};

/// What the frame of one rule's standing works out before it looks at the rule's kind.
struct StandingContext {
  const AdoptedRule& rule;
  /// The given trips on the rule's network (every trip for a rule without one), less the
  /// open positions opened on an off day of the rule's test for kinds that watch positions.
  const std::vector<RoundTrip>& scoped;
  /// The counted closed trips closed at or before `now`, in order of opening.
  const std::vector<RoundTrip>& closedByNow;
  /// The trips without a close opened at or before `now`, earliest first.
  const std::vector<RoundTrip>& openByNow;
  /// The trips of `closedByNow` whose realised result is at or below 0.
  const std::vector<RoundTrip>& lossesByNow;
  /// The loss of `lossesByNow` closed last (the earlier in the list of two at one instant).
  const RoundTrip* lastLoss;
  /// The start of the day after `now`'s day.
  Date tomorrow;
  const Calendar& calendar;
  Date now;
  const std::optional<ManualStop>& manual;
  /// The given trips, before scoping (for kinds that look across networks).
  const std::vector<RoundTrip>& trips;
};

namespace Standings {

/// The summary of the given rules at `now`.
StandingSummary now(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips, Date asOf,
                    const Calendar& calendar, Date now, const std::optional<ManualStop>& manual);
/// The summary of standings already worked out at `now`: ordered by rank (ties keep their
/// order), the overall state from them and the manual stop when it holds.
StandingSummary summary(std::vector<Standing> each, Date asOf, Date now, const std::optional<ManualStop>& manual);
/// One rule's standing at `now`.
Standing standing(const AdoptedRule& rule, const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now,
                  const std::optional<ManualStop>& manual);

/// "WIF, BONK and PEPE".
std::string names(const std::vector<std::string>& names);
/// The first sentence of a rule's advice, without its label.
std::string reminder(const std::string& text);
/// The standing of a kind without a live measure: the reminder of the rule's advice.
KindStanding reminderOf(const AdoptedRule& rule);

// The kinds' own logic, by group. Each gives the kind's standing for the rule in `context`,
// or none when the rule is not of one of the group's kinds.

/// timeStop, priceStop, holdRule, takeProfit, trailingStop, roomLeft, buyAgain, reviewOld.
std::optional<KindStanding> exitKinds(const StandingContext& context);
/// sizeCap, sizeAfterLoss, addToLoser, driftCap, feeCap.
std::optional<KindStanding> sizeKinds(const StandingContext& context);
/// dailyStop, tradingHours, weekday, sessionTrades, sessionLength, profitLock.
std::optional<KindStanding> dayKinds(const StandingContext& context);
/// cooldown, tokenLimit, entryFilter, tokenAge, tokenWait, openLimit, capLimit, lineLimit,
/// tryLimit, sourceMute, knownSeller, chainLimit, reloadWait, allowance, program.
std::optional<KindStanding> entryKinds(const StandingContext& context);

}  // namespace Standings

}  // namespace qx
