#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Network.h"
#include "Habits/Checks.h"
#include "Records/Insight.h"
#include "Trades/TradeTypes.h"

/// Habits that show only inside one trade type: the trade checks run again over each type's
/// trades, and a habit the run did not already find over all of them comes back as a rule
/// that acts on that type alone, kept when its replay over all the run's trips pays.
namespace qx::TradeTypes {

/// The type-scoped habits of one check run, after its trade checks: per type in letter
/// order, the two typed rules that gain most (at least $0.005 over at least 5 changed
/// trips), as leak insights. `network` is the run's network (none for a run over all
/// networks); `found` the insights the run already has over the same trips; `types` the
/// types of the run's trips, as `find` gives them.
std::vector<Insight> habits(const Checks::Context& context, const std::optional<Network>& network,
                            const std::vector<Insight>& found, const Found& types);

/// The same with the trade checks handed in, in place of the registry's.
std::vector<Insight> habits(const Checks::Context& context, const std::optional<Network>& network,
                            const std::vector<Insight>& found, const Found& types,
                            const std::vector<Checks::Entry>& checks);

/// What the typed habits ask of a run whose checks over all trips run only when read:
/// whether it has a rule of a key (`RuleSpec::key`) over the same trips.
struct FoundRules {
  /// The answer when it is known without running a check; none otherwise.
  std::function<std::optional<bool>(const std::string& key)> known{};
  /// The answer, running what it takes.
  std::function<bool(const std::string& key)> found{};
};

/// The typed findings a caller reads: per type id, the keys (`RuleSpec::key`) of their rules.
using KeysRead = std::map<std::string, std::set<std::string>>;

/// `habits` over such a run: a candidate whose answer is not known yet is asked only while
/// walking down its type's candidates by gain, until two are kept. The result is `habits`'
/// over the findings for which `found` holds.
///
/// With `read`, only the findings it names, each as without it. Inside a type, the checks
/// proposing its keys read run first (every check for a key no single one proposes, since
/// a rule of a key comes from the check proposing it alone); the others run only when one
/// of those candidates passes every filter, and what outranks it still counts against the
/// two kept.
std::vector<Insight> habitsAsking(const Checks::Context& context, const std::optional<Network>& network,
                                  const FoundRules& rules, const Found& types,
                                  const std::vector<Checks::Entry>& checks, const KeysRead* read = nullptr);

}  // namespace qx::TradeTypes
