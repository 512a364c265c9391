#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/UUID.h"
#include "Model/Async.h"
#include "Model/UndoManager.h"
#include "Model/Undoable.h"

namespace qx::app {

class AppModel;

/// What a revert runs on: the whole model, which the trader's undo changes back.
class UndoTarget {
 public:
  virtual void revert(const std::function<void(AppModel&)>& undo) = 0;

 protected:
  ~UndoTarget() = default;
};

/// Undo: the main window's undo history, the reverting actions not run yet and the toast of the
/// last change. The model owns one and is its target: each revert runs on the model. The
/// capabilities record their own changes in it through `Undoable`.
class UndoModel final : public Undoable {
 public:
  explicit UndoModel(UndoTarget& target);
  ~UndoModel();
  UndoModel(const UndoModel&) = delete;
  UndoModel& operator=(const UndoModel&) = delete;

  /// The toast of one undoable change at the foot of the window: what changed and, when it
  /// moved, what the rules that are on keep before and after (USD).
  struct UndoToast {
    struct Keeps {
      double was{};
      double now{};
      bool operator==(const Keeps&) const = default;
    };
    UUID id{};
    std::string text{};
    std::optional<Keeps> keeps{};
    bool operator==(const UndoToast&) const = default;
  };
  /// Reverts one change; given the model when the trader undoes.
  using Undo = std::function<void(AppModel&)>;
  /// The undo history of the main window; none while no window exists.
  std::weak_ptr<UndoManager> undoManager;
  /// The reverting actions not run yet, by key.
  std::map<UUID, Undo> undos;
  Observed<std::optional<UndoToast>> toast;
  /// Forgets every undo step of the model and the toast.
  void clearUndo() override;
  /// Records one undoable change: the action name, the toast text when it differs, one more
  /// sentence to speak, the kept figures, and the revert. Nothing while no window keeps a
  /// history.
  void registerUndo(const std::string& name, const std::optional<std::string>& shown,
                    const std::optional<std::string>& spoken, const std::optional<UndoToast::Keeps>& keeps, Undo undo);
  /// One undoable change named `name` with no toast text, sentence or figures of its own, whose
  /// revert needs nothing of the model.
  void undoable(const std::string& name, std::function<void()> revert) override;
  void undoable(const std::string& name, const Toast& toast, std::function<void()> revert) override;

 private:
  void runUndo(const UUID& key);
  UndoTarget& target_;
  /// A step the history runs after this object is gone does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The capability of `model`, for code that holds the model without seeing it whole.
UndoModel& undoOf(AppModel& model);
const UndoModel& undoOf(const AppModel& model);

}  // namespace qx::app
