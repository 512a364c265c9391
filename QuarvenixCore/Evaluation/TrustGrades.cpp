#include "Evaluation/TrustGrades.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Evaluation/NetworkTrips.h"
#include "Evaluation/Validation.h"
#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/Network.h"
#include "Foundation/ParallelFor.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"
#include "Records/TripRefs.h"
#include "RuleBooks/OwnRules.h"
#include "RuleBooks/TripKeys.h"
#include "Rules/TripSets.h"

namespace qx {
namespace {

int rank(Trust::Mark mark) {
  switch (mark) {
    case Trust::Mark::luck:
      return 0;
    case Trust::Mark::shaky:
      return 1;
    case Trust::Mark::pass:
    case Trust::Mark::neutral:
      break;
  }
  return 2;
}

// The held-out sentence, led by the setting the rule had at the cut when that differs.
std::string withFirstValue(const Validation::Result& result, const RuleSpec& spec, std::string sentence) {
  if (!result.spec) return sentence;
  const std::string earlier = result.spec->setting();
  if (earlier == spec.setting()) return sentence;
  return L10n("In your first trades, the value was %@.", {earlier}) + " " + sentence;
}

std::string heldUpSentence(std::int64_t touched, double kept, bool upTo) {
  const std::string amount = Fmt::usd(kept);
  if (touched <= 9) {
    return upTo ? L10n("Test on only %lld of your latest trades: up to +%@.", {touched, amount})
                : L10n("Test on only %lld of your latest trades: +%@.", {touched, amount});
  }
  return upTo ? L10n("Test on %lld of your latest trades: up to +%@.", {touched, amount})
              : L10n("Test on %lld of your latest trades: +%@.", {touched, amount});
}

std::string didNotHoldSentence(std::int64_t touched, double kept) {
  if (HalfCent::atMostMinus(kept)) {
    const std::string amount = Fmt::usd(kept);
    return touched <= 9 ? L10n("Test on only %lld of your latest trades: %@.", {touched, amount})
                        : L10n("Test on %lld of your latest trades: %@.", {touched, amount});
  }
  return touched <= 9 ? L10n("Test on only %lld of your latest trades: no change.", {touched})
                      : L10n("Test on %lld of your latest trades: no change.", {touched});
}

bool coversDaysOrSessions(const RuleSpec& spec) {
  switch (spec.kind()) {
    case RuleSpec::Case::dailyStop:
    case RuleSpec::Case::profitLock:
    case RuleSpec::Case::sessionTrades:
    case RuleSpec::Case::sessionLength:
      return true;
    default:
      return false;
  }
}

// `coverage` with the affected trips marked by their place among the counted ones, so that
// neither the ids nor the sessions' trips are copied.
std::optional<Trust::Coverage> coverageOf(const RuleSpec& spec, const std::vector<bool>& affected,
                                          TripView counted, const Calendar& calendar) {
  switch (spec.kind()) {
    case RuleSpec::Case::dailyStop:
    case RuleSpec::Case::profitLock: {
      std::set<Date> days;
      for (std::size_t i = 0; i < counted.size(); ++i) {
        if (affected[i]) days.insert(calendar.startOfDay(counted[i].openedAt));
      }
      const auto count = static_cast<std::int64_t>(days.size());
      return Trust::Coverage{count, Inflection::inflected("It only covers ^[%lld day](inflect: true).", {count})};
    }
    case RuleSpec::Case::sessionTrades:
    case RuleSpec::Case::sessionLength: {
      const double gap = spec.as<RuleSpec::SessionTrades>() ? spec.as<RuleSpec::SessionTrades>()->gap
                                                            : spec.as<RuleSpec::SessionLength>()->gap;
      std::int64_t count = 0;
      for (const auto& session : TripSets::sessionOrder(counted, gap)) {
        if (std::any_of(session.begin(), session.end(), [&affected](std::size_t i) { return affected[i]; })) ++count;
      }
      return Trust::Coverage{count, Inflection::inflected("It only covers ^[%lld session](inflect: true).", {count})};
    }
    default:
      return std::nullopt;
  }
}

// Which of the counted trips a replay touches, by place: from the few effects when the ids
// are distinct, else by each trip's id.
std::vector<bool> touchedPlaces(const Replay& replay, TripView counted, const TripKeys& keys) {
  std::vector<bool> touched(counted.size());
  if (keys.distinct()) {
    for (const auto& [trip, effect] : replay.effects) {
      if (const auto position = keys.find(trip)) touched[*position] = true;
    }
  } else {
    for (std::size_t i = 0; i < counted.size(); ++i) touched[i] = replay.effects.contains(counted[i].id());
  }
  return touched;
}

}  // namespace

namespace TrustGrades {

std::optional<Trust::Check> recentTest(const Insight& finding, const RuleSpec& spec, const Validation* validation) {
  if (!validation) return Trust::Check{Trust::Mark::neutral, L10n("No test on recent trades: not enough trades.")};
  const auto found = validation->results.find(finding.id);
  if (found == validation->results.end()) return std::nullopt;
  const Validation::Result& result = found->second;
  const std::int64_t touched = result.touched;
  const double kept = result.kept.value_or(0);

  switch (result.verdict) {
    case Validation::Verdict::heldUp: {
      const bool upTo = result.replay && result.replay->isUpperBound();
      return Trust::Check{Trust::Mark::pass, withFirstValue(result, spec, heldUpSentence(touched, kept, upTo))};
    }
    case Validation::Verdict::didNotHold:
      return Trust::Check{Trust::Mark::luck, withFirstValue(result, spec, didNotHoldSentence(touched, kept))};
    case Validation::Verdict::tooFew: {
      if (finding.network) {
        const std::string id = finding.network->id();
        const bool any = std::any_of(validation->laterNetworks.begin(), validation->laterNetworks.end(),
                                     [&id](const Network& network) { return network.id() == id; });
        if (!any) {
          return Trust::Check{Trust::Mark::neutral,
                       L10n("No test on recent trades: none of them are on %@.", {finding.network->name()})};
        }
      }
      if (touched > 0) return Trust::Check{Trust::Mark::neutral, L10n("No test on recent trades: only %lld of them broke it.", {touched})};
      return Trust::Check{Trust::Mark::neutral, L10n("No test on recent trades: they all followed it.")};
    }
    case Validation::Verdict::recent:
      break;
  }
  return Trust::Check{
      Trust::Mark::neutral,
      Inflection::inflected(
          "No test on recent trades: Vornacle didn't find it in your first ^[%lld trade](inflect: true).",
          {validation->earlier})};
}

std::optional<Trust::Coverage> coverage(const RuleSpec& spec, const std::set<std::string>& keys,
                                        TripView counted, const Calendar& calendar) {
  if (!coversDaysOrSessions(spec)) return std::nullopt;
  std::vector<bool> affected(counted.size());
  for (std::size_t i = 0; i < counted.size(); ++i) affected[i] = keys.contains(counted[i].id());
  return coverageOf(spec, affected, counted, calendar);
}

Shuffles shufflesFor(const std::vector<RoundTrip>& trips, const std::vector<Insight>& insights,
                     const Calendar& calendar, const std::map<std::string, Date>& written) {
  // The shuffle tests read only the rule's kind and the trips, and start from a fixed seed:
  // findings of one kind on one network share an answer, and the kinds asked on one network
  // are tested together so that those taking the same trips share their shuffles.
  Shuffles made;
  auto& shuffles = made.chances;
  {
    std::map<std::optional<Network>, std::vector<RuleSpec>> asked;
    for (const Insight& finding : insights) {
      if (!finding.spec || !finding.replay || written.contains(finding.id)) continue;
      std::vector<RuleSpec>& kinds = asked[finding.network];
      const auto kind = finding.spec->kind();
      if (std::none_of(kinds.begin(), kinds.end(), [kind](const RuleSpec& one) { return one.kind() == kind; }))
        kinds.push_back(*finding.spec);
    }
    // Each network's counted trips, as `networks` gives them, are picked here without the
    // trips' ids: those are gathered for the findings below, once the shuffles' scratch has
    // gone, so that the two never take room at once.
    // The networks' tests share nothing: they run side by side, each into its own place.
    const std::vector<std::pair<std::optional<Network>, std::vector<RuleSpec>>> byNetwork(asked.begin(), asked.end());
    std::vector<std::vector<std::optional<Trust::Chance>>> chances(byNetwork.size());
    parallelFor(byNetwork.size(), defaultWorkers(byNetwork.size()), [&](std::size_t at) {
      const auto& [network, kinds] = byNetwork[at];
      TripRefs own;
      if (network)
        for (const RoundTrip& trip : trips)
          if (trip.asset.network == *network) own.push_back(trip);
      const TripRefs counted = TripSets::countedClosedRefs(network ? TripView(own) : TripView(trips));
      chances[at] = shuffleTests(kinds, counted, calendar);
    });
    for (std::size_t at = 0; at < byNetwork.size(); ++at) {
      const auto& [network, kinds] = byNetwork[at];
      for (std::size_t i = 0; i < kinds.size(); ++i) shuffles.emplace(std::pair(network, kinds[i].kind()), chances[at][i]);
    }
  }
  return made;
}

std::map<std::string, Trust> run(const std::vector<RoundTrip>& trips, const std::vector<Insight>& insights,
                                 const Validation* validation, const std::map<std::string, Sensitivity>& sensitivity,
                                 const Calendar& calendar, const std::map<std::string, Date>& written,
                                 const std::map<std::string, std::int64_t>& support, const Trust::SkippedLookup& ev) {
  return run(trips, insights, validation, sensitivity, calendar, written, support, ev,
             shufflesFor(trips, insights, calendar, written));
}

std::map<std::string, Trust> run(const std::vector<RoundTrip>& trips, const std::vector<Insight>& insights,
                                 const Validation* validation, const std::map<std::string, Sensitivity>& sensitivity,
                                 const Calendar& calendar, const std::map<std::string, Date>& written,
                                 const std::map<std::string, std::int64_t>& support, const Trust::SkippedLookup& ev,
                                 const Shuffles& made, const TripTable* ids,
                                 std::span<const std::span<const std::uint32_t>> idNos) {
  NetworkTrips networks(trips, ids);
  // The findings' ids numbered already, in the table the networks' keys share.
  const bool numbered = ids && idNos.size() == insights.size();
  const auto& shuffles = made.chances;
  // 1. Only a finding with a rule and what that rule did can be trusted or not.
  const auto graded = [](const Insight& finding) { return finding.spec && finding.replay; };
  // Each finding is graded alone, reading the trips of its network, which are made first so
  // that the gradings only look them up: they run side by side, each into its own place.
  for (const Insight& finding : insights)
    if (graded(finding)) networks.on(finding.network);
  std::vector<std::optional<Trust>> grades(insights.size());
  parallelFor(insights.size(), defaultWorkers(insights.size()), [&](std::size_t at) {
    const Insight& finding = insights[at];
    if (!graded(finding)) return;
    const RuleSpec& spec = *finding.spec;
    const Replay& replay = *finding.replay;
    const std::string& key = finding.id;

    // 2. The trips of the finding's network and those of them that count.
    const NetworkTrips::Set& on = networks.on(finding.network);
    const TripView counted = on.counted;
    std::vector<Trust::Check> checks;

    // 3, 4. A held-out test and a test against chance: for the trader's own rules on the
    // trades since the rule was written, for proposed rules on the review's later trades.
    std::optional<Trust::Chance> chance;
    if (const auto since = written.find(key); since != written.end()) {
      checks.push_back(OwnRules::forwardCheck(replay, counted, since->second, calendar));
      chance = OwnRules::sampleCheck(replay.effects, counted);
    } else {
      if (auto recent = recentTest(finding, spec, validation)) checks.push_back(std::move(*recent));
      chance = shuffles.at({finding.network, spec.kind()});
    }
    if (chance) checks.push_back(chance->check);

    // 5. Nearby settings.
    if (const auto nearby = sensitivity.find(key); nearby != sensitivity.end()) {
      checks.push_back(Trust::Check{nearby->second.isRobust ? Trust::Mark::pass : Trust::Mark::shaky, nearby->second.note});
    }

    // 6. How much of the trading the rule simply removes.
    std::int64_t skips = 0;
    for (const auto& [trip, effect] : replay.effects) {
      if (std::holds_alternative<Replay::Skip>(effect)) ++skips;
    }
    const double skipShare = counted.empty() ? 0.0 : static_cast<double>(skips) / static_cast<double>(counted.size());
    if (skipShare > 0.5) {
      const std::string share = Fmt::pct(skipShare);
      if (finding.network) {
        // Translator: the second placeholder is a network: Solana
        checks.push_back(Trust::Check{Trust::Mark::shaky, L10n("It filters out %@ of your %@ trades. Mostly, it just has you trading less.",
                                                 {share, finding.network->name()})});
      } else {
        checks.push_back(
            Trust::Check{Trust::Mark::shaky, L10n("It filters out %@ of your trades. Mostly, it just has you trading less.", {share})});
      }
    }

    // The effects placed among the network's trips, each id looked up once for the steps
    // below, where no two of those trips share an id.
    const std::optional<TripKeys::Placed> placed = numbered && on.keys.table().sharesIDs(*ids)
                                                       ? on.keys.placesOf(replay, idNos[at])
                                                       : on.keys.placesOf(replay);
    const std::uint32_t notCounted = static_cast<std::uint32_t>(counted.size());

    // 7. What comparable trades made on the trades it removes.
    if (ev && skips > 0) {
      TripRefs skipped;
      if (placed) {
        // The network's ids are distinct, so the counted ones are too: the same skips as
        // below, placed from the effects already found.
        std::vector<std::size_t> positions;
        for (const auto& [row, effect] : *placed) {
          if (!std::holds_alternative<Replay::Skip>(*effect)) continue;
          if (const std::uint32_t position = on.countedPlace[row]; position != notCounted) positions.push_back(position);
        }
        std::sort(positions.begin(), positions.end());
        for (const std::size_t position : positions) skipped.push_back(counted[position]);
      } else if (on.countedKeys.distinct()) {
        // From the few skips rather than the many trips, in the trips' order.
        std::vector<std::size_t> positions;
        for (const auto& [trip, effect] : replay.effects) {
          if (!std::holds_alternative<Replay::Skip>(effect)) continue;
          if (const auto position = on.countedKeys.find(trip)) positions.push_back(*position);
        }
        std::sort(positions.begin(), positions.end());
        for (const std::size_t position : positions) skipped.push_back(counted[position]);
      } else {
        for (const RoundTrip& trip : counted) {
          const auto effect = replay.effects.find(trip.id());
          if (effect != replay.effects.end() && std::holds_alternative<Replay::Skip>(effect->second)) skipped.push_back(trip);
        }
      }
      const Trust::SkippedEV found = ev(skipped);
      if (found.coverage >= 0.8 && std::abs(found.ev) > 2 * found.error) {
        // Translator: EV: what similar tokens, bought at the same time and held as long, made
        if (found.ev > 0) {
          checks.push_back(Trust::Check{Trust::Mark::shaky, L10n("The trades it filters out have an EV of %@. Similar tokens bought at "
                                                   "those times made money, so it's cutting good bets.",
                                                   {Fmt::usd(found.ev)})});
        } else {
          checks.push_back(Trust::Check{Trust::Mark::pass, L10n("The trades it filters out have an EV of %@. Similar tokens bought at "
                                                  "those times lost money.",
                                                  {Fmt::usd(found.ev)})});
        }
      }
    }

    // 8. How few trades, days or sessions the result rests on.
    const auto effects = static_cast<std::int64_t>(replay.effects.size());
    std::optional<std::string> thin;
    if (effects <= 4) {
      thin = Inflection::inflected("It only covers ^[%lld trade](inflect: true).", {effects});
    } else {
      if (coversDaysOrSessions(spec)) {
        std::vector<bool> touched;
        if (placed) {
          touched.assign(counted.size(), false);
          for (const auto& [row, effect] : *placed)
            if (const std::uint32_t position = on.countedPlace[row]; position != notCounted) touched[position] = true;
        } else {
          touched = touchedPlaces(replay, counted, on.countedKeys);
        }
        auto covered = coverageOf(spec, touched, counted, calendar);
        if (covered && covered->count < 5) thin = std::move(covered->sentence);
      }
    }
    if (thin) {
      if (const auto wallets = support.find(key); wallets != support.end()) {
        checks.push_back(Trust::Check{
            Trust::Mark::neutral,
            *thin + " " +
                Inflection::inflected(
                    "Across ^[%lld similar public wallet](inflect: true), a rule like this saved money over the next 60 days.",
                    {wallets->second})});
      } else {
        checks.push_back(Trust::Check{Trust::Mark::shaky, *thin});
      }
    }

    // 9. The replayed result itself. A result that is not a number keeps nothing.
    const double delta = placed ? TripKeys::deltaOfPlaced(*placed, on.trips) : on.keys.deltaOf(replay, on.trips);
    if (!HalfCent::atLeast(delta)) {
      checks.push_back(Trust::Check{Trust::Mark::luck, HalfCent::atMostMinus(delta)
                                             ? L10n("In your trade replay, this rule gives %@.", {Fmt::usd(delta)})
                                             : L10n("In your trade replay, this rule doesn't change the outcome.")});
    }

    // 10. The worst mark sets the grade.
    Trust trust;
    trust.grade = Trust::Grade::solid;
    for (const Trust::Check& check : checks) {
      if (check.level == Trust::Mark::luck) trust.grade = Trust::Grade::luck;
      if (check.level == Trust::Mark::shaky && trust.grade == Trust::Grade::solid) trust.grade = Trust::Grade::shaky;
    }
    // 11. Most serious first, in the order gathered among equals; at most four.
    std::stable_sort(checks.begin(), checks.end(),
                     [](const Trust::Check& a, const Trust::Check& b) { return rank(a.level) < rank(b.level); });
    if (checks.size() > 4) checks.resize(4);
    trust.checks = std::move(checks);
    trust.chance = chance ? std::optional<double>(chance->share) : std::nullopt;
    trust.skipShare = skipShare;
    grades[at] = std::move(trust);
  });
  // 12. A later finding with the same id replaces the earlier one.
  std::map<std::string, Trust> result;
  for (std::size_t at = 0; at < insights.size(); ++at)
    if (grades[at]) result.insert_or_assign(insights[at].id, std::move(*grades[at]));
  return result;
}

}  // namespace TrustGrades
}  // namespace qx
