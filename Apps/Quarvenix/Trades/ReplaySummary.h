#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Records/Replay.h"
#include "Records/RoundTrip.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TradeFocus.h"

namespace qx::app {

class Published;
class Workspace;
class RulesModel;

/// What the rules of the trades list's replay do to the listed trades: the USD they keep on
/// each trip, the kind of change they make to it, and the two sentences that sum them up
/// while the list is narrowed to a focus set that names rules.
///
/// The replay is the focus set's rules when it names any, otherwise the rules that are on.
namespace ReplaySummary {

/// The rules the list replays: the focus set's rules when it names at least one, else `on`.
RuleBook::RuleIDs replaying(const std::optional<TradeFocus>& focus, const RuleBook::RuleIDs& on);

/// Trip id → the USD the replay keeps on the trip: its result under the replay minus its
/// realised result. With focus rules, only the listed `rows` the rules touch get an entry;
/// otherwise every closed trip of the book that the rules that are on touch.
std::map<std::string, double> keeps(const std::vector<RoundTrip>& rows, const RuleBook& book,
                                    const std::optional<TradeFocus>& focus, const RuleBook::RuleIDs& on);
/// Trip id → the change the replay makes, for each closed trip of the book it touches.
std::map<std::string, Replay::Change> changes(const RuleBook& book, const std::optional<TradeFocus>& focus,
                                              const RuleBook::RuleIDs& on);

/// The same, with the model's focus set (`workspace.set`) and rules that are on.
std::map<std::string, double> keeps(const std::vector<RoundTrip>& rows, const RuleBook& book, Workspace& workspace,
                                    const RulesModel& rulesModel);
std::map<std::string, Replay::Change> changes(const RuleBook& book, Workspace& workspace, const RulesModel& rulesModel);

/// The summary: "Replay with Price stop and Time stop: +$36.00 on these 5 · +$80.00 on all
/// 12. This is an estimate." The amount over the listed trips is drawn in semibold, so the
/// text comes in three parts around it.
struct Sentence {
  std::string before{};
  std::string amount{};
  std::string after{};
  std::string text() const { return before + amount + after; }
  bool operator==(const Sentence&) const = default;
};
/// The sentences for the focus set's rules over the listed `rows` and all the trips `all` of
/// the set. The part about all the trips is left out when every trip of the set is listed.
Sentence replaySentence(const TradeFocus& focus, const std::vector<RoundTrip>& rows,
                        const std::vector<RoundTrip>& all, const RuleBook& book, std::string_view locale = {});

}  // namespace ReplaySummary

}  // namespace qx::app
