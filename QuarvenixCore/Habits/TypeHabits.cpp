// The habit checks again inside each trade type, so that a habit that costs money only on
// one kind of trade becomes a rule the trader can adopt for that kind alone.

#include "Habits/TypeHabits.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/HalfCent.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/ParallelFor.h"
#include "Habits/Analyst.h"
#include "Ledger/LedgerResult.h"
#include "Records/RuleProgram.h"
#include "RuleBooks/TripKeys.h"
#include "Rules/BuiltInRuleText.h"
#include "Rules/RuleChecker.h"
#include "Trades/TradeTypes.h"

namespace qx::TradeTypes {
namespace {

constexpr std::size_t kLeastChanged = 5;
constexpr std::size_t kKeptPerType = 2;

/// A candidate's rule rewritten to act on one type only; none when it cannot be.
std::optional<RuleProgram> typedRule(const Insight& candidate, const TradeType& type, const std::optional<Network>& on) {
  const std::optional<RuleProgram> built = BuiltInRuleText::program(*candidate.spec, on);
  if (!built || built->problem()) return std::nullopt;
  const RuleProgram& rule = *built;
  // A rule that tests a fact defining the type would act on its own split.
  const std::vector<Fact> facts = rule.facts();
  for (const TradeType::Condition& condition : type.conditions) {
    if (std::find(facts.begin(), facts.end(), condition.fact) != facts.end()) return std::nullopt;
  }
  std::string name = candidate.spec->name() + " [" + type.label() + "]";
  RuleProgram::ExprPtr condition =
      rule.condition() ? RuleProgram::Expr::conjunction(type.expression(), rule.condition()) : type.expression();
  RuleProgram typed = RuleProgram::make(std::move(name), rule.network(), rule.event(), std::move(condition), rule.action());
  if (typed.problem()) return std::nullopt;
  return typed;
}

/// Whether the i-th check may propose a rule of one of these keys: the one check proposing
/// a key does, and for a key that no single check among them proposes, every check may.
bool proposesAny(const std::vector<Checks::Entry>& checks, std::size_t i, const std::set<std::string>& keys) {
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
    const std::optional<std::string_view> proposing = Checks::checkProposing(key);
    const auto named = [&](const Checks::Entry& entry) { return proposing && entry.id == *proposing; };
    return named(checks[i]) || std::none_of(checks.begin(), checks.end(), named);
  });
}

/// The rows of a type's trades among the context's trips, told by where they lie: for a
/// type whose trades are all trips the context reads, each with an id of its own. Empty
/// otherwise (a type made without its trades, or found over copies of the trips).
std::vector<std::size_t> rowsOf(const Checks::Context& context, const FoundType& typed) {
  std::vector<std::size_t> rows;
  // A repeated id among the trades leaves fewer ids than trades.
  if (typed.trades.size() != typed.ids.size()) return rows;
  rows.reserve(typed.trades.size());
  for (const RoundTrip& trade : typed.trades) {
    const std::optional<std::uint32_t> row = context.rowOf(trade);
    if (!row) return {};
    rows.push_back(*row);
  }
  return rows;
}

bool alreadyFound(const std::vector<Insight>& found, const std::string& key) {
  return std::any_of(found.begin(), found.end(),
                     [&](const Insight& insight) { return insight.spec && insight.spec->key() == key; });
}

/// A candidate that passed every filter but the one on the run's findings, with what its
/// insight is written from.
struct TypedCandidate {
  const Insight* candidate{};
  std::string key{};
  RuleProgram rule{};
  RuleSpec spec{};
  std::optional<RowReplay> rows{};
  std::optional<Replay> replay{};
  std::size_t changed{};
  double gain{};
  bool ask{};  ///< whether the run may still have its rule
};

}  // namespace

std::vector<Insight> habits(const Checks::Context& context, const std::optional<Network>& network,
                            const std::vector<Insight>& found, const Found& types) {
  return habits(context, network, found, types, Checks::registry());
}

std::vector<Insight> habits(const Checks::Context& context, const std::optional<Network>& network,
                            const std::vector<Insight>& found, const Found& types,
                            const std::vector<Checks::Entry>& checks) {
  const auto has = [&found](const std::string& key) { return alreadyFound(found, key); };
  return habitsAsking(context, network, FoundRules{has, has}, types, checks);
}

/// The habits of every type. A candidate whose rule the run already has is left out: at
/// once when `rules.known` tells, otherwise the candidates are ranked by gain (stably, so in
/// candidate order on equal gains) and `rules.found` is asked walking down until two are
/// kept. Filtering before or after a stable sort keeps the same candidates in the same
/// order, so both give the same habits.
std::vector<Insight> habitsAsking(const Checks::Context& context, const std::optional<Network>& network,
                                  const FoundRules& rules, const Found& types,
                                  const std::vector<Checks::Entry>& checks, const KeysRead* read) {
  if (!network && context.trips.empty()) return {};
  // A run over all networks still writes its rules for the network of its first trip.
  const std::optional<Network> ruleNetwork =
      network ? network : std::optional<Network>(context.trips.front().asset.network);

  std::vector<Insight> result;
  if (types.empty()) return result;
  // Every type and every candidate's replay reads the same trips: their ids, worked out
  // once with the context.
  const TripKeys& keys = context.tripKeys;
  for (const FoundType& typed : types) {
    const TradeType& type = typed.type;
    const std::set<std::string>& ids = typed.ids;
    const std::set<std::string>* keysRead = nullptr;
    if (read) {
      const auto listed = read->find(type.id);
      if (listed == read->end()) continue;
      keysRead = &listed->second;
    }
    // The type's trips in the context's order: with ids of their own, each id's one row,
    // that of its trade where the context reads the type's trades itself (found over its own
    // book), looked up by id otherwise; without, every trip whose id is among them.
    std::vector<std::size_t> rows;
    if (keys.distinct()) {
      rows = rowsOf(context, typed);
      if (rows.empty()) {
        rows.reserve(ids.size());
        for (const std::string& id : ids)
          if (const std::optional<std::size_t> row = keys.find(id)) rows.push_back(*row);
      }
      std::sort(rows.begin(), rows.end());
    } else {
      for (std::size_t i = 0; i < context.trips.size(); ++i)
        if (ids.contains(keys.id(i))) rows.push_back(i);
    }
    // Read in place where the run's context reads them; a type's trips have no counts of
    // their own.
    Checks::Context inside = context.subset(rows, TripTable::subset(keys.table(), rows), ReviewStats{});
    inside.s = Analyst::stats(inside.trips, LedgerResult::Counts{}, std::nullopt);
    // Only the rules of the checks' findings inside the type are read.
    inside.findingReplays = false;

    // Each check's candidates and those of them that pass every filter but the one on the
    // run's findings, in the checks' order.
    std::vector<std::optional<std::vector<Insight>>> candidates(checks.size());
    std::vector<std::vector<TypedCandidate>> passedOf(checks.size());
    const auto runCheck = [&](std::size_t i) {
      if (candidates[i]) return;
      candidates[i] = checks[i].run(inside);
      for (const Insight& candidate : *candidates[i]) {
        if (!candidate.spec || !candidate.advice) continue;
        std::string key = candidate.spec->key();
        const std::optional<bool> known = rules.known(key);
        if (known.value_or(false)) continue;
        std::optional<RuleProgram> rule = typedRule(candidate, type, ruleNetwork);
        if (!rule) continue;
        RuleSpec spec{*rule};
        // The context's scored trips are the counted trips the replay would work out again.
        // Weighed by rows where it can be, its ids written out only for a rule that is kept.
        std::optional<RowReplay> replayRows = context.replayRows(spec);
        std::optional<Replay> replay = replayRows ? std::nullopt : context.replay(spec);
        if (!replayRows && !replay) continue;
        const std::size_t changed = replayRows ? replayRows->effects.size() : replay->effects.size();
        if (changed < kLeastChanged) continue;
        const double gain = replayRows ? context.delta(*replayRows) : keys.deltaOf(*replay, context.trips);
        if (!HalfCent::atLeast(gain)) continue;
        passedOf[i].push_back(TypedCandidate{&candidate, std::move(key), std::move(*rule), std::move(spec),
                                             std::move(replayRows), std::move(replay), changed, gain, !known});
      }
    };
    // The checks only read the type's context (its memos and books are shared under their
    // locks), each into its own place: those asked run side by side. A check's shortfalls
    // are its own and read by nobody here.
    const auto runChecks = [&](const auto& asked) {
      std::vector<std::size_t> todo;
      for (std::size_t i = 0; i < checks.size(); ++i)
        if (!candidates[i] && asked(i)) todo.push_back(i);
      parallelFor(todo.size(), defaultWorkers(todo.size()), [&](std::size_t at) {
        const Checks::Log::Own own(*inside.log);
        runCheck(todo[at]);
      });
    };
    if (keysRead) {
      // Nothing of the type is read unless a candidate of a key read passes.
      runChecks([&](std::size_t i) { return proposesAny(checks, i, *keysRead); });
      const auto isRead = [keysRead](const TypedCandidate& passed) { return keysRead->contains(passed.key); };
      if (std::none_of(passedOf.begin(), passedOf.end(), [&](const std::vector<TypedCandidate>& passed) {
            return std::any_of(passed.begin(), passed.end(), isRead);
          }))
        continue;
    }
    runChecks([](std::size_t) { return true; });
    std::vector<TypedCandidate> passed;
    for (std::size_t i = 0; i < checks.size(); ++i) {
      for (TypedCandidate& candidate : passedOf[i]) passed.push_back(std::move(candidate));
    }
    std::vector<std::size_t> ranking(passed.size());
    for (std::size_t i = 0; i < ranking.size(); ++i) ranking[i] = i;
    std::stable_sort(ranking.begin(), ranking.end(),
                     [&](std::size_t a, std::size_t b) { return passed[a].gain > passed[b].gain; });

    std::size_t kept = 0;
    for (const std::size_t at : ranking) {
      if (kept == kKeptPerType) break;
      TypedCandidate& chosen = passed[at];
      if (chosen.ask && rules.found(chosen.key)) continue;
      ++kept;
      if (keysRead && !keysRead->contains(chosen.key)) continue;
      Insight insight;
      insight.id = (network ? network->id() + "." : std::string()) + "type." + type.id + "." + chosen.key;
      insight.kind = Insight::Kind::leak;
      insight.title = chosen.rule.name();
      // Translator: A type of trade, its conditions as rule text, then two counts
      insight.detail =
          Inflection::inflected("For your trades of %@ (%@). It changes %lld of your ^[%lld trade](inflect: true).",
                                {type.label(), type.text(), static_cast<std::int64_t>(chosen.changed),
                                 static_cast<std::int64_t>(context.scored.size())});
      insight.impactUSD = -chosen.gain;
      insight.advice = Advice{chosen.rule.advice().rule, chosen.candidate->advice->why, chosen.candidate->advice->measure};
      insight.network = network;
      insight.replay = context.findingReplay(chosen.rows ? &*chosen.rows : nullptr, std::move(chosen.replay));
      insight.spec = std::move(chosen.spec);
      result.push_back(std::move(insight));
    }
  }
  return result;
}


}  // namespace qx::TradeTypes
