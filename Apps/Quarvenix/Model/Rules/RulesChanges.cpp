// The ready rule's attention item, and the proposed rules whose grade or setting changed since
// the comparison's base.
#include "Model/Rules/RulesModel.h"

#include <utility>

#include "Foundation/L10n.h"
#include "Records/Review.h"

namespace qx::app {

void RulesModel::noteReady(const std::string& ruleID) {
  if (readyNoted->contains(ruleID)) return;
  auto set = *readyNoted;
  set.insert(ruleID);
  readyNoted = std::move(set);
  // An item of Needs you was closed
  const auto name = L10n("Item closed");
  peer_.rulesRegisterUndo(name, std::nullopt, std::nullopt, std::nullopt, [ruleID, name](AppModel& model) {
    RulesModel& rules = rulesOf(model);
    auto back = *rules.readyNoted;
    back.erase(ruleID);
    rules.readyNoted = std::move(back);
    rules.peer_.rulesRegisterUndo(name, std::nullopt, std::nullopt, std::nullopt,
                                   [ruleID](AppModel& again) { rulesOf(again).noteReady(ruleID); });
  });
}

std::optional<RulesModel::RuleChanges> RulesModel::ruleChanges() const {
  if (!*review_ || !(*review_)->unread.empty() || !*book_) return std::nullopt;
  const auto base = peer_.rulesChangeBase();
  if (!base) return std::nullopt;
  auto changes = RuleChange::build(**book_, base->rules);
  if (changes.empty()) return std::nullopt;
  return RuleChanges{base->date, std::move(changes)};
}

}  // namespace qx::app
