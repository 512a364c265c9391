/*
 * Judges the trader's written rules by making each an insight with a replay over the trips of its
 * network. The finished list then goes through the sensitivity, trust and range steps, which read
 * the insights rather than the rules file. Trust comes after sensitivity because it takes that
 * result as input.
 */
#include "Evaluation/OwnRuleEvaluation.h"

#include <utility>

#include "Evaluation/NearbySettings.h"
#include "Evaluation/TrustGrades.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "RuleBooks/Ranges.h"
#include "Rules/RuleChecker.h"
#include "Rules/TripSets.h"

namespace qx::OwnRuleEvaluation {

OwnRules evaluate(const RuleFile& file, const std::vector<RoundTrip>& trips, const std::map<std::string, Date>& seen,
                  const Trust::SkippedLookup& ev, const Calendar& calendar, Date now) {
  OwnRules own;
  own.file = file;
  std::map<std::string, Date> written;
  for (const RuleFile::Entry& entry : file.rules) {
    const RuleProgram& rule = entry.program;
    const RuleSpec spec{rule};
    const std::vector<RoundTrip> onNetwork = tripsOn(trips, rule.network());
    std::optional<Replay> replay = RuleChecker::replay(spec, onNetwork, calendar, now);
    // The sentence below counts affected trips against the counted closed ones on this network,
    // not against every trip: 3 effects among 40 counted trips gives 3 of 40.
    const auto counted = static_cast<std::int64_t>(TripSets::countedClosedOrder(onNetwork).size());

    Insight insight;
    insight.id = OwnRules::id(rule);
    insight.kind = Insight::Kind::leak;
    insight.title = rule.name();
    insight.detail = replay ? Inflection::inflected("It affects %lld of your ^[%lld trade](inflect: true).",
                                                    {static_cast<std::int64_t>(replay->effects.size()), counted})
                            : L10n("It applies to funds you add after a bad day or a stop.");
    insight.advice = rule.advice();
    insight.network = rule.network();
    // Moved only here, since the detail text above still reads the replay's effects.
    insight.replay = std::move(replay);
    insight.spec = spec;
    // A rule counts as written when the trader first had its text; a new text, now.
    const auto firstSeen = seen.find(rule.text());
    // Keyed by insight id, so of two rules with one id the later entry's date stands.
    written.insert_or_assign(insight.id, firstSeen != seen.end() ? firstSeen->second : now);
    own.insights.push_back(std::move(insight));
  }
  own.sensitivity = NearbySettings::run(trips, own.insights, calendar, now);
  own.trust = TrustGrades::run(trips, own.insights, nullptr, own.sensitivity, calendar, written, {}, ev);
  own.ranges = Ranges::namedEstimates(own.insights, trips, calendar, now);
  return own;
}

}  // namespace qx::OwnRuleEvaluation
