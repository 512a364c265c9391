/*
 * Sorts a book's rules by state and works out from them, the check-ins, the pick and the filter
 * what the rules page lists. `derive` fills the state lists first, then decides whether the Off
 * rows show, then builds the row order from both. `lines` later reads the stored result without
 * asking for any state again. It walks the sections in the same order and under the same
 * conditions as the row order, so the two must change together or the arrow keys would step
 * differently from the rows on screen.
 */
#include "RulesPage/RuleSections.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qx::app {

std::string RulesFilter::value() const { return state ? std::string(toString(*state)) : std::string("all"); }

RulesFilter RulesFilter::fromValue(const std::string& value) {
  if (const auto s = ruleStateFromString(value)) return of(*s);
  return all();
}

std::vector<CheckIn> goneCheckIns(const std::vector<RuleBook::Rule>& rules, const std::vector<CheckIn>& checkIns) {
  std::set<std::string> pins;
  for (const auto& rule : rules) pins.insert(rule.pinID());
  std::vector<CheckIn> out;
  for (const auto& checkIn : checkIns)
    if (!pins.contains(checkIn.rule.id)) out.push_back(checkIn);
  return out;
}

RuleSections RuleSections::derive(const RuleBook& book, const StateOf& stateOf, const std::vector<CheckIn>& checkIns,
                                  std::optional<std::string> picked, RulesFilter filter, bool offOpen) {
  RuleSections s;
  s.filter = filter;
  s.picked = std::move(picked);
  for (const auto& rule : book.rules) {
    // A repeated id keeps the first rule's state, and its rule is listed once.
    const auto [at, fresh] = s.states.emplace(rule.id(), stateOf(rule));
    if (!fresh) continue;
    switch (at->second) {
      case RuleState::following: s.following.push_back(&rule); break;
      case RuleState::trying: s.trying.push_back(&rule); break;
      case RuleState::off: s.off.push_back(&rule); break;
    }
    // The scale goes by size, so keeps of 50 and -80 give a top of 80. A NaN or infinite figure is
    // passed over, as it would spoil the scale for every bar.
    if (rule.keeps && std::isfinite(*rule.keeps)) s.top = std::max(s.top, std::abs(*rule.keeps));
  }
  s.gone = goneCheckIns(book.rules, checkIns);

  // Needs the finished Off list: a picked Off rule shows its row even while the fold is closed.
  const bool offPicked = s.picked && std::any_of(s.off.begin(), s.off.end(), [&](const RuleBook::Rule* rule) {
                           return rule->id() == *s.picked;
                         });
  s.offShown = filter == RulesFilter::of(RuleState::off) || offOpen || offPicked;

  if (filter.shows(RuleState::following)) {
    for (const auto* rule : s.following) s.rowOrder.push_back(rule->id());
    for (const auto& checkIn : s.gone) s.rowOrder.push_back(checkIn.rule.id);
  }
  if (filter.shows(RuleState::trying))
    for (const auto* rule : s.trying) s.rowOrder.push_back(rule->id());
  // While the fold is closed its rules stay out of the order, so a key step can't land on a hidden
  // row.
  if (filter.shows(RuleState::off) && s.offShown)
    for (const auto* rule : s.off) s.rowOrder.push_back(rule->id());
  return s;
}

long long RuleSections::countAll() const {
  return static_cast<long long>(following.size() + trying.size() + off.size() + gone.size());
}

const RuleBook::Rule* RuleSections::pickedRule() const {
  if (!picked) return nullptr;
  // Looks through all three lists whatever the filter, so a pick whose section is filtered out is
  // still found.
  for (const auto* list : {&following, &trying, &off})
    for (const auto* rule : *list)
      if (rule->id() == *picked) return rule;
  return nullptr;
}

std::vector<RuleSections::Line> RuleSections::lines() const {
  using Kind = Line::Kind;
  std::vector<Line> out;
  if (filter.shows(RuleState::following)) {
    out.push_back({Kind::header, RuleState::following, countFollowing()});
    if (following.empty() && gone.empty()) out.push_back({Kind::emptyLine, RuleState::following});
    for (const auto* rule : following) out.push_back({Kind::rule, RuleState::following, 0, rule});
    // Points into this object's own `gone`, so the lines hold only while this object lives and
    // that list is unchanged.
    for (const auto& checkIn : gone) out.push_back({Kind::gone, RuleState::following, 0, nullptr, &checkIn});
  }
  if (filter.shows(RuleState::trying) && !trying.empty()) {
    out.push_back({Kind::header, RuleState::trying, countTrying()});
    for (const auto* rule : trying) out.push_back({Kind::rule, RuleState::trying, 0, rule});
  }
  if (filter.shows(RuleState::off) && !off.empty()) {
    // Under All with three Off rules and the fold closed, this toggle with count 3 is the
    // section's only line.
    out.push_back({filter.state ? Kind::header : Kind::offToggle, RuleState::off, countOff()});
    if (offShown)
      for (const auto* rule : off) out.push_back({Kind::rule, RuleState::off, 0, rule});
  }
  return out;
}

bool nextBannerShown(bool hasNextRule, RulesFilter filter) {
  return hasNextRule && (!filter.state || *filter.state == RuleState::trying);
}

}  // namespace qx::app
