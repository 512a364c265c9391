/*
 * Undo and redo are one routine with the two stacks swapped: it pops a step, runs its actions and
 * collects whatever they register into a new step for the other stack. While it runs, recording_
 * points at that new step, so registrations and names go there, not to the stacks.
 */
#include "Model/UndoManager.h"

#include <algorithm>
#include <utility>

namespace qx::app {

void UndoManager::registerUndo(const void* owner, Action action) {
  if (!action) return;
  if (recording_) {
    recording_->entries.push_back({owner, std::move(action)});
    return;
  }
  redo_.clear();
  undo_.push_back(Step{{{owner, std::move(action)}}, {}});
}

void UndoManager::setActionName(std::string name) {
  if (recording_) {
    recording_->name = std::move(name);
  } else if (!undo_.empty()) {
    undo_.back().name = std::move(name);
  }
}

std::string UndoManager::undoActionName() const { return undo_.empty() ? std::string() : undo_.back().name; }

std::string UndoManager::redoActionName() const { return redo_.empty() ? std::string() : redo_.back().name; }

void UndoManager::undo() { run(undo_, redo_, undoing_); }

void UndoManager::redo() { run(redo_, undo_, redoing_); }

void UndoManager::run(std::vector<Step>& from, std::vector<Step>& to, bool& flag) {
  if (from.empty() || recording_) return;
  // The step leaves its stack before its actions run, so an action that calls removeAllActions
  // cannot change the entries being walked.
  Step step = std::move(from.back());
  from.pop_back();
  // The reverse step keeps the name unless the actions rename it.
  Step reverse{{}, step.name};
  recording_ = &reverse;
  flag = true;
  // Later registrations revert later changes: run them first.
  for (auto entry = step.entries.rbegin(); entry != step.entries.rend(); ++entry) entry->action();
  flag = false;
  recording_ = nullptr;
  // Actions that registered nothing leave no reverse step, so the other stack gains no empty
  // entry.
  if (!reverse.entries.empty()) to.push_back(std::move(reverse));
}

void UndoManager::removeAllActions(const void* owner) {
  for (auto* list : {&undo_, &redo_}) {
    for (auto& step : *list) std::erase_if(step.entries, [owner](const Entry& entry) { return entry.owner == owner; });
    // A step left empty would still make canUndo or canRedo true.
    std::erase_if(*list, [](const Step& step) { return step.entries.empty(); });
  }
}

}  // namespace qx::app
