#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/AdoptedRule.h"
#include "Records/CapitalFlows.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"
#include "Records/RuleFile.h"
#include "Records/RuleProgram.h"

/// Paper accounts that trade the trader's own past trades again, one after another, under
/// one rule book and with a limited pot of money. Unlike a one-rule replay, a book carries
/// its state from trade to trade: what it skipped ties up no money and is not seen by the
/// rules that read the book's own history.
namespace qx::ShadowBook {

/// A rule book run as a shadow book.
struct Policy {
  enum class Kind { live, asTraded, named, starter };

  /// One rule as a book applies it: a written program judged against the book's own
  /// history, or effects worked out once from the actual trades.
  struct Rule {
    std::string id{};
    std::string name{};
    std::optional<Network> network{};
    std::optional<RuleProgram> program{};
    std::optional<std::map<std::string, Replay::Effect>> fixed{};

    /// Whether the rule sees what this book took (it has a program).
    bool coupled() const { return program.has_value(); }
  };

  std::string name{};
  Kind kind = Kind::live;
  std::vector<Rule> rules{};
  /// What a written book had to run without: its file's problem lines, then the names of
  /// its rules with a problem.
  std::vector<std::string> leftOut{};

  /// "Your rules": one rule per adopted rule, in the adopted order. The trips and `now`
  /// serve only the built-in rules that the rule language cannot say.
  static Policy live(const std::vector<AdoptedRule>& adopted, const std::vector<RoundTrip>& trips,
                     const Calendar& calendar, Date now);
  /// A saved or starter book from its parsed file.
  static Policy named(const std::string& name, const RuleFile& file, Kind kind);
  /// "As traded": no rules.
  static const Policy& asTraded();
};

/// The pot of money a book trades with.
struct Bankroll {
  struct Flow {
    Date at{};
    double usd{};  ///< positive for money in
    bool operator==(const Flow&) const = default;
  };

  double start{};
  std::vector<Flow> flows{};  ///< oldest first

  Bankroll() = default;
  /// Sorts the flows by date, keeping the given order among equal dates.
  Bankroll(double start, std::vector<Flow> flows);

  bool operator==(const Bankroll&) const = default;

  /// The trader's own money from the capital flows: what came in up to the first trip's
  /// opening as the start, later movements as flows. None without flows, trips, or money.
  static std::optional<Bankroll> from(const std::optional<CapitalFlows>& capital, const std::vector<RoundTrip>& trips);
  /// The same bankroll with its start raised so that the trades as made never run out of
  /// money; none stays none.
  static std::optional<Bankroll> funded(const std::optional<Bankroll>& bankroll, const std::vector<RoundTrip>& trips);
};

/// The outcome of one run.
struct Result {
  struct Point {
    Date at{};
    double value{};
    bool operator==(const Point&) const = default;
  };

  std::string name{};
  Policy::Kind kind = Policy::Kind::live;
  /// Every counted trip's realised result in this book, 0 when skipped, by trip id.
  std::map<std::string, double> pnl{};
  std::set<std::string> skipped{};
  std::set<std::string> changed{};
  std::set<std::string> cashCut{};
  /// The cumulative realised result after each close of a counted taken trip.
  std::vector<Point> equity{};
  double total{};
  double maxDrawdown{};
  std::vector<std::string> notCoupled{};
  std::vector<std::string> leftOut{};

  bool operator==(const Result&) const = default;
};

/// Replays the trips (any order) under the policy; without a bankroll money never runs
/// out. Touches only its own values, so runs may go on side by side.
Result run(const Policy& policy, const std::vector<RoundTrip>& trips, const std::optional<Bankroll>& bankroll,
           const Calendar& calendar);

}  // namespace qx::ShadowBook
