#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Estimate.h"
#include "Records/AdoptedRule.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"

namespace qx {

/// The follow-up of one adopted rule since it was adopted.
struct CheckIn {
  struct Break {
    RoundTrip trip{};
    /// What the trade would have made under the rule minus what it made; none when the
    /// checker gave the break no effect.
    std::optional<double> cost{};
  };

  struct Comparison {
    struct Side {
      std::int64_t trades{};
      std::int64_t broke{};
      std::optional<double> averageLoss{};
      double perTrade{};
      double brokeShare() const { return static_cast<double>(broke) / static_cast<double>(trades); }
      bool operator==(const Side&) const = default;
    };
    Side before{};
    Side since{};
    std::int64_t days{1};
    bool operator==(const Comparison&) const = default;
  };

  struct Day {
    enum class Mark { kept, broke, noTrades };
    Date start{};
    std::int64_t trades{};
    std::int64_t broke{};
    Mark mark() const { return broke > 0 ? Mark::broke : trades < 1 ? Mark::noTrades : Mark::kept; }
    bool operator==(const Day&) const = default;
  };

  struct AfterLine {
    std::int64_t sales{};
    double median{};
  };

  AdoptedRule rule{};
  std::int64_t trades{};
  /// Latest opening first.
  std::vector<Break> breaks{};
  std::int64_t tradesBefore{};
  std::optional<Comparison> comparison{};
  /// One per calendar day from the adoption day through today.
  std::vector<Day> days{};
  std::optional<Estimate> range{};
  /// Closed trades the rule flagged that were sold at its own line, latest opening first.
  std::vector<RoundTrip> soldAtLine{};
  std::set<std::string> judged{};

  const std::string& id() const { return rule.id; }
  /// `trades` less the breaks (open breaks included, so it can fall below zero).
  std::int64_t kept() const { return trades - static_cast<std::int64_t>(breaks.size()); }
  double cost() const;
  /// Trailing trading days without a break; none when no day had a trade.
  std::optional<std::int64_t> run() const;
  /// The median move after exit of the sells at the line; none with fewer than 3 known.
  std::optional<AfterLine> afterLine() const;
};

/// The follow-up of adopted rules against the trades made since.
namespace Adoption {

/// Trades each side needs before the stretch before adoption is compared with the one since.
inline constexpr std::int64_t tradesToCompare = 10;

using Pair = std::pair<RoundTrip, std::optional<Replay::Effect>>;

struct Compared {
  std::vector<RoundTrip> trades{};
  std::vector<Pair> breaks{};
  std::vector<RoundTrip> soldAtLine{};
};

/// A half-open span of dates.
struct Range {
  Date start{};
  Date end{};
};

/// The follow-up trades, breaks and sells at the line of one rule in `range` (from the
/// adoption on without one).
Compared compare(const AdoptedRule& rule, const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now,
                 const std::optional<Range>& range = std::nullopt);

CheckIn checkIn(const AdoptedRule& rule, const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now);

struct All {
  std::vector<CheckIn> each{};
  std::int64_t trades{};
  std::int64_t broken{};
  /// The breaks' cost with every rule's effects combined on each trip.
  double cost{};
};
All checkIns(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now);

/// Trip id → the first rule (in list order) at whose line the closed trip was sold.
std::map<std::string, AdoptedRule> soldAtLine(const std::vector<RoundTrip>& look, const std::vector<AdoptedRule>& rules,
                                              const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now);

}  // namespace Adoption
}  // namespace qx
