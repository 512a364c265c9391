#pragma once

// What the rules page lists, derived from plain values without a window: each rule's state,
// the adopted rules the book no longer proposes, the sections under a filter and the order the
// arrow keys step through.
//
// Ids: a proposed rule is known by its id (the insight's); an adopted rule and its check-in by
// the rule's pin id. States, picks and change marks go by rule id; a check-in is matched to
// the book by pin id only.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RuleBooks/Adoption.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

/// The page's filter tab: every rule, or the rules of one state.
struct RulesFilter {
  /// None: all rules.
  std::optional<RuleState> state{};

  static RulesFilter all() { return {}; }
  static RulesFilter of(RuleState s) { return {s}; }
  /// Whether the section of `s` shows under this filter.
  bool shows(RuleState s) const { return !state || *state == s; }
  /// The tab's value: "all", or the state's raw value.
  std::string value() const;
  /// The filter of a tab's value; all for a value no tab has.
  static RulesFilter fromValue(const std::string& value);
  bool operator==(const RulesFilter&) const = default;
};

/// The check-ins whose adopted rule no rule of `rules` carries (compared by pin id), in their
/// order. With no rules every check-in is gone.
std::vector<CheckIn> goneCheckIns(const std::vector<RuleBook::Rule>& rules, const std::vector<CheckIn>& checkIns);

/// The rules of the page's book in their states, and what the page lists of them.
struct RuleSections {
  using StateOf = std::function<RuleState(const RuleBook::Rule&)>;

  /// Rule id → state. A book that repeats an id keeps the first rule's state.
  std::map<std::string, RuleState> states{};
  std::vector<CheckIn> gone{};
  /// Pointers into the book given to `derive`, in book order.
  std::vector<const RuleBook::Rule*> following{}, trying{}, off{};
  std::optional<std::string> picked{};
  RulesFilter filter{};
  /// The Off rows are listed: under the Off filter, opened by the trader, or holding the pick.
  bool offShown{};
  /// The largest size of what a rule keeps, never below 1: the one scale of every bar.
  double top{1};
  /// The ids of the listed rows, in list order: followed rules, then the gone check-ins,
  /// then the rules in Test, then the Off rules while they are listed.
  std::vector<std::string> rowOrder{};

  /// Derives everything from the book's rules, each rule's state (`stateOf`), the model's
  /// check-ins, the rule open in the pane, the filter and the trader's opening of Off.
  static RuleSections derive(const RuleBook& book, const StateOf& stateOf, const std::vector<CheckIn>& checkIns,
                             std::optional<std::string> picked, RulesFilter filter, bool offOpen);

  /// Tab counts: every rule and gone check-in; followed plus gone; Test; Off.
  long long countAll() const;
  long long countFollowing() const { return static_cast<long long>(following.size() + gone.size()); }
  long long countTrying() const { return static_cast<long long>(trying.size()); }
  long long countOff() const { return static_cast<long long>(off.size()); }

  /// The picked id names a rule of the book (a gone check-in does not).
  const RuleBook::Rule* pickedRule() const;

  /// One line of the list body, top to bottom.
  struct Line {
    enum class Kind { header, emptyLine, rule, gone, offToggle };
    Kind kind{};
    /// The section's state (header, toggle, rule rows).
    RuleState state{};
    /// The header's and the toggle's count.
    long long count{};
    const RuleBook::Rule* rule{};
    const CheckIn* checkIn{};
  };
  /// The body under the filter, after the column header: the Follow section with its empty
  /// line when it has no rows; Test and Off only with rules in them; under All the Off toggle
  /// replaces the Off header and the Off rows follow only while `offShown`.
  std::vector<Line> lines() const;
};

/// The next-rule banner shows when there is a next rule and the filter is All or Test.
bool nextBannerShown(bool hasNextRule, RulesFilter filter);

}  // namespace qx::app
