// Trading sessions, runs of trades without a long pause: whether trades past some number per
// session lose, or trades opened long after the session started. The worse of each kind is
// found, and of the two the one whose rule would have kept more is reported.

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Habits/Checks.h"
#include "Habits/Ordinal.h"
#include "Rules/RuleChecker.h"
#include "Rules/TripSets.h"

namespace qx::Checks {
// Control runs in one pass: two size gates, one cut into sessions, a case per candidate rule, the
// worst case of each kind, then a replay of those one or two finalists to pick the winner. An
// empty result means too few trades, too few sessions or no case found. Otherwise exactly one
// insight is returned.
std::vector<Insight> session(const Context& context) {
  if (!enough(context, 40, context.scored.size(), Examined::Unit::trades)) return {};
  // At least an hour without activity ends a session.
  const double gap = std::max(context.window, 3600.0);
  // The same gap goes into each candidate rule below, so the rules and this cut agree on where a
  // session ends. A window of 1800 gives 3600 and a window of 7200 stays 7200.
  const auto sessions = TripSets::sessionOrder(context.scored, gap);
  const auto sessionCount = static_cast<std::int64_t>(sessions.size());
  if (!enough(context, 10, sessions.size(), Examined::Unit::sessions)) return {};

  // Every candidate rule's trades from these sessions, cut once.
  const auto caseOf = [&](const RuleSpec& spec) {
    // The hits go to the context before it is asked for the case of the same spec, so keep this
    // order.
    context.keepHits(spec, RuleChecker::sessionHits(spec, context.scored, sessions));
    return context.sessionCase(spec, sessions);
  };
  std::vector<SessionCase> counts;
  for (const std::int64_t max : {3, 5, 8, 10, 15, 20, 30, 50}) {
    RuleSpec::SessionTrades rule;
    rule.max = max;
    rule.gap = gap;
    if (auto found = caseOf(RuleSpec{rule})) counts.push_back(std::move(*found));
  }
  std::vector<SessionCase> lengths;
  // Limits are in seconds, from half an hour to twelve hours.
  for (const double limit : {1800, 2700, 3600, 7200, 10800, 14400, 21600, 28800, 43200}) {
    if (auto found = caseOf(RuleSpec{RuleSpec::SessionLength{limit, gap}})) lengths.push_back(std::move(*found));
  }
  std::vector<SessionCase> candidates;
  // The count case must go in first, because the choice below keeps the earlier candidate on a
  // tie.
  if (auto worst = worstCase(counts)) candidates.push_back(std::move(*worst));
  if (auto worst = worstCase(lengths)) candidates.push_back(std::move(*worst));
  if (candidates.empty()) return {};

  // The count case unless the length case's rule keeps strictly more.
  std::optional<Replay> chosenReplay;
  // Points into `candidates`, which must not grow or be moved from while this is in use. The first
  // candidate is taken unconditionally, so it is never null after the loop.
  const SessionCase* chosen = nullptr;
  double chosenSaving = 0;
  for (const SessionCase& candidate : candidates) {
    std::optional<Replay> replay = context.replay(candidate.spec);
    // A candidate without a replay competes with a saving of 0. With a count case at 120, a length
    // case at 120 loses and one at 150 wins.
    const double saving = replay ? context.delta(*replay) : 0;
    if (chosen && !(saving > chosenSaving)) continue;
    chosen = &candidate;
    chosenSaving = saving;
    chosenReplay = std::move(replay);
  }

  const std::int64_t hit = chosen->hit;
  // Counts trades, while `hit` is worded below as a number of sessions.
  const std::int64_t n = countOf(chosen->violators);
  const std::string flagged = tally(chosen->violators);
  const std::string clean = tally(chosen->clean);
  const std::string ends = L10n("A session ends after %@ with no trades opened or closed.", {Fmt::duration(gap)});
  Insight insight;
  insight.kind = Insight::Kind::leak;
  if (const auto* trades = chosen->spec.as<RuleSpec::SessionTrades>()) {
    const std::int64_t m = trades->max;
    const std::string nth = ordinal(m);
    insight.id = "sessiontrades";
    insight.title = Inflection::inflected("You take more than ^[%lld trade](inflect: true) per session", {m});
    // The arguments follow the placeholders in order, and `m` is passed twice because the limit
    // appears in both sentences.
    insight.detail = Inflection::inflected(
        "In %lld of your ^[%lld session](inflect: true), you made more than ^[%lld trade](inflect: true). The ^[%lld trade](inflect: true) after the %@: %@. The first "
        "^[%lld trade](inflect: true) of each session: %@.",
        {hit, sessionCount, m, n, nth, flagged, m, clean});
    insight.advice = Advice{
        Inflection::inflected("Trade limit: stop after ^[%lld trade](inflect: true) in a session.", {m}) + " " + ends,
        L10n("Trades after the %@: %@.", {nth, flagged}),
        Inflection::inflected("No more than ^[%lld trade](inflect: true) in a session.", {m})};
  } else {
    // The dereference relies on `candidates` holding only the two rule kinds built above. A third
    // kind would need its own branch.
    const std::string limit = Fmt::duration(chosen->spec.as<RuleSpec::SessionLength>()->limit);
    insight.id = "sessionlength";
    insight.title = L10n("You open trades more than %@ after a session starts", {limit});
    insight.detail = Inflection::inflected(
        "In %lld of your ^[%lld session](inflect: true), you opened trades more than %@ after the first trade. Those ^[%lld trade](inflect: true): %@. "
        "All other trades: %@.",
        {hit, sessionCount, limit, n, flagged, clean});
    insight.advice =
        Advice{L10n("Session length: don't open trades more than %@ after your first trade of the session.", {limit}) +
                   " " + ends,
               L10n("Trades opened more than %@ after the first trade of a session: %@.", {limit, flagged}),
               L10n("No entries more than %@ after the first trade of a session.", {limit})};
  }
  // The impact is what the flagged trades actually made or lost. The replay's saving only decides
  // which case is reported.
  insight.impactUSD = sumRealized(chosen->violators);
  insight.replay = context.findingReplay(nullptr, std::move(chosenReplay));
  insight.spec = chosen->spec;
  return only(std::move(insight));
}

}  // namespace qx::Checks
