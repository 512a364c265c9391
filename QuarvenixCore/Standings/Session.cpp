/*
 * Rebuilds the trader's current session from the trips and measures open trades against the limits
 * of adopted rules. Opening and closing times up to the given instant are walked backwards until a
 * pause exceeds the rule's gap. sessionStatus runs that walk for the session rules and merges the
 * results into one status, which share() turns into a used fraction, level() into a warning and
 * line() into panel text. For exits, gauge() compares one trip with one rule, and the predicates
 * tell whether positions, prices or rooms need watching.
 */
#include "Standings/Session.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/L10n.h"
#include "Rules/TripSets.h"

namespace qx {

namespace {

/// A whole number of minutes for the panel, range-checked before the conversion: a value
/// that is not a number shows as 0, one beyond the 64-bit range as its end.
long long wholeMinutes(double minutes) {
  // Comes first because every comparison with NaN is false: it would pass both range checks and
  // reach the cast, which is undefined for it.
  if (std::isnan(minutes)) return 0;
  // 2^63 as a double; every double below it converts exactly.
  constexpr double top = 9223372036854775808.0;
  if (minutes >= top) return std::numeric_limits<long long>::max();
  if (minutes <= -top) return std::numeric_limits<long long>::min();
  return static_cast<long long>(minutes);
}

bool onNetwork(const AdoptedRule& rule, const RoundTrip& trip) {
  return !rule.network || trip.asset.network == *rule.network;
}

/// The built-in exit a written rule stands for; none for an inert written rule and for
/// every other kind. A written rule watches and reads what its exit does.
std::optional<RuleSpec> writtenExit(const RuleSpec& spec) {
  const auto* program = spec.as<RuleProgram>();
  if (!program || program->isInert()) return std::nullopt;
  return RuleSpec::sellSpec(*program);
}

/// Whether the rule, with some open trip on its network, needs that trip's live price.
bool needsPrices(const RuleSpec& spec) {
  if (auto exit = writtenExit(spec)) return needsPrices(*exit);
  return spec.kind() == RuleSpec::Case::priceStop || spec.kind() == RuleSpec::Case::takeProfit;
}

bool hasOpenTrip(const AdoptedRule& rule, const std::vector<RoundTrip>& trips) {
  return std::any_of(trips.begin(), trips.end(),
                     [&](const RoundTrip& trip) { return !trip.closedAt && onNetwork(rule, trip); });
}

}  // namespace

// The limit nearer to its end decides, and a limit that is not set counts as 0. Divisors are at
// least 1, so a limit of zero cannot divide by zero. With 4 of 5 trades and 30 of 60 minutes the
// parts are 0.8 and 0.5, giving 0.8, which level() reports as near.
double SessionStatus::share() const {
  double tradePart = 0;
  double timePart = 0;
  if (maxTrades) tradePart = static_cast<double>(trades) / static_cast<double>(std::max<std::int64_t>(*maxTrades, 1));
  if (length) timePart = elapsed() / std::max(*length, 1.0);
  return std::max(tradePart, timePart);
}

SessionStatus::Level SessionStatus::level() const {
  if (!maxTrades && !length) return Level::clear;
  const auto used = share();
  if (used >= 1.0) return Level::stop;
  if (used >= 0.8) return Level::near;
  return Level::clear;
}

std::string SessionStatus::line() const {
  // Rounded down, so 3,599 s of a 3,600 s limit shows as 59 of 60 and not as the limit reached.
  const auto minutes = wholeMinutes(std::floor(elapsed() / 60));
  std::string text;
  if (length) {
    // TRANSLATORS: Minutes into the trading session, of its limit.
    text = L10n("Session %lld of %lld min", {minutes, wholeMinutes(std::round(*length / 60))});
  } else {
    // TRANSLATORS: Minutes into the trading session.
    text = L10n("Session %lld min", {minutes});
  }
  if (maxTrades) {
    // TRANSLATORS: Trades in the session, of its limit, after "Session 42 of 60 min · ".
    text += " \u00B7 " + L10n("trade %lld of %lld", {static_cast<long long>(trades), static_cast<long long>(*maxTrades)});
  }
  return text;
}

namespace Standings {

std::optional<Session> currentSession(const std::vector<RoundTrip>& trips, Date now, double gap) {
  std::vector<RoundTrip> all;
  for (std::size_t index : TripSets::countedClosedOrder(trips)) {
    if (*trips[index].closedAt <= now) all.push_back(trips[index]);
  }
  const auto endedCount = all.size();
  // Trips still open at `now`, including those that close later, must follow the ended ones: a
  // position below `endedCount` marks a closing time that may be used.
  for (const auto& trip : trips) {
    if (trip.openedAt <= now && (!trip.closedAt || *trip.closedAt > now)) all.push_back(trip);
  }

  std::vector<Date> times;
  times.reserve(all.size() + endedCount);
  for (std::size_t index = 0; index < all.size(); ++index) {
    times.push_back(all[index].openedAt);
    if (index < endedCount) times.push_back(*all[index].closedAt);
  }
  if (times.empty()) return std::nullopt;
  std::sort(times.begin(), times.end());

  const Date last = times.back();
  // The session lapses exactly one gap after its last opening or closing.
  if (!(now < last + gap)) return std::nullopt;
  Date start = last;
  // A pause equal to the gap still belongs to the session. With a gap of 1,800 and times 1,000,
  // 5,000 and 6,000, the walk steps from 6,000 to 5,000 and stops at the pause of 4,000, so the
  // start is 5,000.
  for (auto time = times.rbegin() + 1; time != times.rend(); ++time) {
    if (start - *time > gap) break;
    start = *time;
  }

  std::vector<RoundTrip> members;
  for (auto& trip : all) {
    if (trip.openedAt >= start) members.push_back(std::move(trip));
  }
  // A trip opened before the start can still extend the session by its close. If only such a close
  // is recent, no trip was opened within the session and there is none to report.
  if (members.empty()) return std::nullopt;
  std::stable_sort(members.begin(), members.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return a.openedAt < b.openedAt; });
  // Read before `members` is moved into the result, which leaves nothing to rely on in it.
  const Date first = members.front().openedAt;
  return Session{std::move(members), first, last + gap};
}

std::optional<SessionStatus> sessionStatus(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips,
                                           Date now) {
  std::optional<SessionStatus> best;
  for (const auto& rule : rules) {
    std::optional<std::int64_t> maxTrades;
    std::optional<double> length;
    double gap = 0;
    if (const auto* trades = rule.spec.as<RuleSpec::SessionTrades>()) {
      maxTrades = trades->max;
      gap = trades->gap;
    } else if (const auto* lasting = rule.spec.as<RuleSpec::SessionLength>()) {
      length = lasting->limit;
      gap = lasting->gap;
    } else {
      continue;
    }
    auto session = currentSession(tripsOn(trips, rule.network), now, gap);
    if (!session) continue;
    SessionStatus status{session->start, static_cast<std::int64_t>(session->trades.size()), maxTrades, length, now};
    if (!best) {
      best = status;
      continue;
    }
    // Rules may differ in gap and network, so their sessions can differ too: the earliest start
    // and the highest trade count win, while each kind of limit comes from the first rule in order
    // that has a session and sets it.
    best->start = std::min(best->start, status.start);
    best->trades = std::max(best->trades, status.trades);
    if (!best->maxTrades) best->maxTrades = status.maxTrades;
    if (!best->length) best->length = status.length;
  }
  return best;
}

bool watchesPositions(const RuleSpec& spec) {
  if (auto exit = writtenExit(spec)) return watchesPositions(*exit);
  switch (spec.kind()) {
    case RuleSpec::Case::timeStop:
    case RuleSpec::Case::priceStop:
    case RuleSpec::Case::reviewOld:
    case RuleSpec::Case::takeProfit:
    case RuleSpec::Case::roomLeft:
      return true;
    default:
      return false;
  }
}

std::optional<Gauge> gauge(const RuleSpec& spec, const RoundTrip& trip, Date now) {
  // The open result as a fraction of the remaining cost, with the sign turning a loss positive for
  // the price stop. A cost of 200 and a result of -30 give 0.15, which reaches a stop of 0.1. The
  // negated test also refuses a cost that is NaN.
  auto openMove = [&](double sign) -> std::optional<double> {
    const auto cost = trip.remainingCost();
    const auto pnl = trip.unrealizedPnL();
    if (!(cost > 0) || !pnl) return std::nullopt;
    return sign * *pnl / cost;
  };
  auto timeGauge = [&](double limit) {
    const auto held = now - trip.openedAt;
    // A time limit is reached only once exceeded, whereas the fraction gauges below already count
    // equality.
    return Gauge{held, limit, Gauge::Unit::seconds, held > limit};
  };
  if (const auto* rule = spec.as<RuleSpec::TimeStop>()) return timeGauge(rule->limit);
  if (const auto* rule = spec.as<RuleSpec::ReviewOld>()) return timeGauge(rule->limit);
  if (const auto* rule = spec.as<RuleSpec::PriceStop>()) {
    auto loss = openMove(-1);
    if (!loss) return std::nullopt;
    return Gauge{*loss, rule->stop, Gauge::Unit::fraction, *loss >= rule->stop};
  }
  if (const auto* rule = spec.as<RuleSpec::TakeProfit>()) {
    auto gain = openMove(1);
    if (!gain) return std::nullopt;
    return Gauge{*gain, rule->target, Gauge::Unit::fraction, *gain >= rule->target};
  }
  if (const auto* rule = spec.as<RuleSpec::RoomLeft>()) {
    const auto* room = trip.room.get();
    if (!room) return std::nullopt;
    const auto left = room->now();
    return Gauge{left, rule->share, Gauge::Unit::fraction, left >= rule->share};
  }
  return std::nullopt;
}

bool watchesPrices(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips) {
  // A price rule counts only while a trip it covers is open, so without open trips this is false
  // whatever the rules.
  return std::any_of(rules.begin(), rules.end(),
                     [&](const AdoptedRule& rule) { return needsPrices(rule.spec) && hasOpenTrip(rule, trips); });
}

bool watchesRooms(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips) {
  return std::any_of(rules.begin(), rules.end(), [&](const AdoptedRule& rule) {
    return rule.spec.kind() == RuleSpec::Case::roomLeft && hasOpenTrip(rule, trips);
  });
}

}  // namespace Standings
}  // namespace qx
