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
  undo_.undoable(name, life_.guard([this, ruleID, name] {
    auto back = *readyNoted;
    back.erase(ruleID);
    readyNoted = std::move(back);
    undo_.undoable(name, life_.guard([this, ruleID] { noteReady(ruleID); }));
  }));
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
