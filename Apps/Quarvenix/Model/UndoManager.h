#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qx::app {

/// The main window's undo history: the Edit menu's Undo and Redo items and Ctrl+Z act on
/// it. Whoever changes something registers the action that reverts it, under an owner. An
/// action registered while an undo runs becomes the redo step, one registered while a redo
/// runs becomes the next undo step, so a change whose revert registers its own revert gets
/// redo for free. A registration outside undo and redo forgets the redo steps. Each
/// registration outside undo and redo is one step; the registrations of one undo or redo
/// form one step. No limit is set on the number of steps. GUI thread only.
class UndoManager {
 public:
  using Action = std::function<void()>;

  /// Adds `action`, owned by `owner`, to the step being recorded.
  void registerUndo(const void* owner, Action action);
  /// Names the step just recorded (the Edit menu shows "Undo <name>").
  void setActionName(std::string name);

  bool isUndoing() const { return undoing_; }
  bool isRedoing() const { return redoing_; }
  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  /// The name of the step Undo would revert, or of the one Redo would make again; empty
  /// when there is none.
  std::string undoActionName() const;
  std::string redoActionName() const;
  std::size_t undoCount() const { return undo_.size(); }
  std::size_t redoCount() const { return redo_.size(); }

  /// Reverts the latest step; nothing when there is none or an undo or redo is running.
  void undo();
  /// Makes the latest reverted step again; the same conditions.
  void redo();
  /// Forgets every action of `owner`; steps left with no action go.
  void removeAllActions(const void* owner);

 private:
  struct Entry {
    const void* owner{};
    Action action{};
  };
  struct Step {
    std::vector<Entry> entries{};
    std::string name{};
  };
  void run(std::vector<Step>& from, std::vector<Step>& to, bool& flag);

  std::vector<Step> undo_{};
  std::vector<Step> redo_{};
  /// The step the running undo or redo records into.
  Step* recording_{};
  bool undoing_{};
  bool redoing_{};
};

}  // namespace qx::app
