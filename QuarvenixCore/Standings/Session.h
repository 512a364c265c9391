#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/RoundTrip.h"
#include "Records/RuleSpec.h"
#include "Standings/Standing.h"

namespace qx {

/// The trader's current trading session against the session rules' limits, as the session
/// panel shows it.
struct SessionStatus {
  enum class Level { clear, near, stop };

  /// The open time of the session's earliest trade.
  Date start{};
  /// Round trips in the session, open ones included.
  std::int64_t trades = 0;
  /// The trade limit of a session-trades rule; none when no such rule has a session.
  std::optional<std::int64_t> maxTrades{};
  /// The length limit of a session-length rule, in seconds; none likewise.
  std::optional<double> length{};
  Date now{};

  double elapsed() const { return now - start; }
  /// The larger of trades ÷ maxTrades (a limit below 1 counts as 1) and elapsed ÷ length (a
  /// length below one second counts as one second); a part without its limit is 0.
  double share() const;
  /// clear without limits; else stop from a share of 1, near from 0.8, clear below.
  Level level() const;
  /// "Session 42 of 60 min · trade 2 of 3".
  std::string line() const;

  bool operator==(const SessionStatus&) const = default;
};

namespace Standings {

/// A run of buys and sells not yet quiet for longer than a rule's gap.
struct Session {
  /// By open time, earliest first.
  std::vector<RoundTrip> trades{};
  Date start{};
  /// When the session ends if nothing more happens.
  Date end{};
};

/// The session of these trips that is still running at `now`, or none.
std::optional<Session> currentSession(const std::vector<RoundTrip>& trips, Date now, double gap);
/// The current session against the session rules among `rules`; none when no session rule
/// has a current session.
std::optional<SessionStatus> sessionStatus(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips,
                                           Date now);

/// Whether a rule of this kind watches open positions: the exits that sell (time, price,
/// profit, room) and a reviewing rule, and a written rule whose action amounts to one of them.
bool watchesPositions(const RuleSpec& spec);
/// How far one position has come toward the rule's limit; none for kinds without a
/// position gauge and for positions the kind cannot measure.
std::optional<Gauge> gauge(const RuleSpec& spec, const RoundTrip& trip, Date now);

/// Whether some rule needs live prices of an open position on its network.
bool watchesPrices(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips);
/// Whether some room rule has an open position on its network.
bool watchesRooms(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips);

}  // namespace Standings
}  // namespace qx
