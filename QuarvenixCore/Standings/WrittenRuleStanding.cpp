/*
 * Works out how a rule written as a program stands at a given moment. A program that can't run
 * becomes a reminder, a deposit rule of the reload shape is handed to the built-in reload wait, a
 * selling rule is held against the open positions, and the rest is judged as if the trader were
 * about to buy. The last two share one FactBook built for the moment, from which conditions, notes
 * and gauges are read. An answer the facts can't give falls back to the rule's reminder in the buy
 * path, and leaves the position out in the sell path.
 */
#include "Standings/WrittenRuleStanding.h"

#include <cmath>
#include <limits>
#include <string>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Rules/FactBook.h"
#include "Rules/RuleChecker.h"
#include "Rules/RuleEvaluation.h"
#include "Standings/ExitStandings.h"
#include "Standings/Session.h"

namespace qx::Standings {

namespace {
namespace written_rule_standing {

using Truth = RuleProgram::Truth;
using ActionKind = RuleProgram::Action::Kind;

/// The history and session facts whose single test gives a gauge.
bool gaugeFact(const Fact& fact) {
  using Case = Fact::Case;
  // A kind added here shows a gauge only if its unit is seconds, US dollars or a count, since
  // singleTestGauge gives none for other units.
  switch (fact.kind) {
    case Case::sessionTrades:
    case Case::sessionLength:
    case Case::chainHops:
    case Case::chainPnL:
    case Case::sinceLoss:
    case Case::sinceWin:
    case Case::sinceTrade:
    case Case::sinceStop:
    case Case::streakLosses:
    case Case::dayPnL:
    case Case::dayLow:
    case Case::dayHigh:
    case Case::dayTrades:
    case Case::dayFirstTrade:
    case Case::openCount:
    case Case::tokenLossesToday:
    case Case::tokenSinceLoss:
    case Case::tokenHeld: return true;
    default: return false;
  }
}

/// The gauge of a condition that is one test of a history or session fact against a
/// literal, measured at the probe.
std::optional<Gauge> singleTestGauge(const RuleProgram& program, const FactBook& book, const FactBook::Probe& probe,
                                     bool applies) {
  const auto& condition = program.condition();
  // Only a condition that is one bare test has a single value and limit to measure; a compound one
  // gets no gauge.
  if (!condition || condition->kind() != RuleProgram::Expr::Kind::test) return std::nullopt;
  const auto& test = condition->comparison();
  if (!test.op || !test.literal || !gaugeFact(test.fact)) return std::nullopt;
  const auto value = book.value(test.fact, probe);
  if (!value) return std::nullopt;
  const double v = *value;
  const double l = test.literal->value;
  switch (test.fact.unit()) {
    case Fact::Unit::seconds: return Gauge{v, l, Gauge::Unit::seconds, applies};
    // A limit below zero is a loss, so both sides are flipped to positive numbers. At -150 against
    // a limit of -200 the gauge reads 150 of 200, a share of 0.75; at +50 the flipped value would
    // be -50 and is held at 0.
    case Fact::Unit::usd: return Gauge{std::max(0.0, l < 0 ? -v : v), std::abs(l), Gauge::Unit::usd, applies};
    case Fact::Unit::count: return Gauge{v, l, Gauge::Unit::trades, applies};
    default: return std::nullopt;
  }
}

/// A deposit rule that holds back funds after a bad day stands as the built-in reload wait.
std::optional<KindStanding> reloadShape(const RuleProgram& program, const AdoptedRule& rule,
                                    const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now,
                                    const std::optional<ManualStop>& manual) {
  if (program.event() != RuleProgram::Event::deposit) return std::nullopt;
  const auto reload = RuleChecker::reload(rule.spec, trips, calendar);
  if (!reload) return std::nullopt;
  // The changes go into a copy, and only its state, line, trips and gauge are handed back, so the
  // altered rule does not reach the caller.
  AdoptedRule wait = rule;
  wait.spec = RuleSpec{RuleSpec::ReloadWait{reload->window, reload->loss.value_or(std::numeric_limits<double>::infinity())}};
  // The trips given are already the rule's own scope, so the copy carries no network to narrow
  // them by again.
  wait.network.reset();
  wait.adoptedAt = std::floor(rule.adoptedAt);
  // Without an experiment, Standings::standing skips its test schedule for the copy.
  wait.experiment.reset();
  Standing standing = Standings::standing(wait, trips, calendar, now, manual);
  return KindStanding{std::move(standing.state), std::move(standing.line), std::move(standing.trips),
                      std::move(standing.gauge)};
}

KindStanding sellStanding(const RuleProgram& program, const RuleSpec& sell, const AdoptedRule& rule,
                          const std::vector<RoundTrip>& open, const FactBook& book, Date now) {
  if (!watchesPositions(sell)) return reminderOf(rule);
  std::vector<RoundTrip> matching;
  for (const RoundTrip& trip : open) {
    // Only a clear yes counts: a position whose facts leave the condition unknown is not named for
    // selling. A rule without a condition takes in each open position.
    if (!program.condition() || evaluate(*program.condition(), book, FactBook::Probe::forTrip(trip)) == Truth::yes)
      matching.push_back(trip);
  }
  // The fullest gauge is shown in both outcomes, so the trader sees how near a position is even
  // when none is over the limit.
  auto [tripped, fullest] = overLimit(matching, sell, now);
  if (tripped.empty())
    return KindStanding{Standing::Clear{}, L10n("Your rule wouldn't sell an open position right now."), {}, fullest};
  // Built before the positions are moved into the result.
  const std::string which = positionsText(tripped);
  return KindStanding{Standing::Act{}, L10n("Your rule says to sell %@.", {which}), std::move(tripped), fullest};
}

KindStanding entryStanding(const RuleProgram& program, const AdoptedRule& rule, const FactBook& book,
                       const Calendar& calendar, Date now) {
  // The probe names no token, as the next buy isn't known yet. A condition that can't be answered
  // without one comes out as unknown and leaves the reminder.
  const auto probe = FactBook::Probe::forToken(now, std::nullopt);
  const Truth truth = program.condition() ? evaluate(*program.condition(), book, probe) : Truth::yes;
  if (truth == Truth::unknown) return reminderOf(rule);
  const std::string note = factsNote(program, book, probe);
  const auto gauge = singleTestGauge(program, book, probe, truth == Truth::yes);
  if (truth == Truth::no)
    return KindStanding{Standing::Clear{}, L10n("Your rule doesn't apply right now.") + note, {}, gauge};

  const auto until = appliesUntil(program, book, now, calendar, std::nullopt);
  const std::string when = until ? moment(*until, now, calendar) : std::string{};
  const auto& action = program.action();
  // Wait and Stop need an instant to end at, so the state stays Caution unless the action is skip
  // or stop and appliesUntil finds an end. A skip that applies until 15:00 gives a Wait to 15:00;
  // without an end it only says not to buy right now. Standings::summary looks for stops, waits
  // and acts, so a Caution doesn't hold back the day.
  Standing::State state = Standing::Caution{};
  std::string sentence;
  switch (action.kind) {
    case ActionKind::sizeMax:
      sentence = until ? L10n("Keep your next position at %@ or less until %@.", {Fmt::usd(action.value), when})
                       : L10n("Keep your next position at %@ or less.", {Fmt::usd(action.value)});
      break;
    case ActionKind::sizeScale:
      sentence = until ? L10n("Keep your next position at %@ of your usual size until %@.",
                              {Fmt::pct(action.value, false), when})
                       : L10n("Keep your next position at %@ of your usual size.", {Fmt::pct(action.value, false)});
      break;
    case ActionKind::skip:
    case ActionKind::stop:
      if (until) {
        if (action.kind == ActionKind::skip) {
          state = Standing::Wait{*until};
          sentence = L10n("Don't buy until %@.", {when});
        } else {
          state = Standing::Stop{*until};
          sentence = L10n("Don't trade until %@.", {when});
        }
      } else {
        sentence = L10n("Don't buy right now.");
      }
      break;
    default: sentence = L10n("Don't buy right now."); break;
  }
  return KindStanding{std::move(state), L10n("Your rule applies.") + " " + sentence + note, {}, gauge};
}

}  // namespace written_rule_standing
}  // namespace

// The order of the checks matters. The inert case comes first, as the steps after it need a
// program that runs, and the reload shape comes before the fact book, which it doesn't use.
// Whatever is neither of these nor a sell rule ends up in entryStanding.
KindStanding writtenRuleStanding(const RuleProgram& program, const AdoptedRule& rule,
                                 const std::vector<RoundTrip>& trips, const std::vector<RoundTrip>& open,
                                 const Calendar& calendar, Date now, const std::optional<ManualStop>& manual) {
  using namespace written_rule_standing;
  if (program.isInert())
    return KindStanding{Standing::Reminder{}, L10n("Vornacle can't run this rule. %@", {*program.problem()})};
  if (auto reload = reloadShape(program, rule, trips, calendar, now, manual)) return std::move(*reload);
  const auto book = FactBook::forMoment(trips, now, calendar, manual);
  if (const auto sell = RuleSpec::sellSpec(program)) return sellStanding(program, *sell, rule, open, *book, now);
  return entryStanding(program, rule, *book, calendar, now);
}

}  // namespace qx::Standings
