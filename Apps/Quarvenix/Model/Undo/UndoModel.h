#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/UUID.h"
#include "Model/Async.h"
#include "Model/ModelGround.h"
#include "Model/UndoManager.h"

namespace qx::app {

class AppModel;

/// Undo: the main window's undo history, the reverting actions not run yet and the toast of the
/// last change. Part of the application's model: `AppModel` owns it and wires what it tells the
/// others.
class UndoModel : public virtual ModelGround {
 public:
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
  void clearUndo();

 private:
  /// Records one undoable change: the action name, the toast text when it differs, one more
  /// sentence to speak, the kept figures, and the revert.
  void registerUndo(const std::string& name, const std::optional<std::string>& shown,
                    const std::optional<std::string>& spoken, const std::optional<UndoToast::Keeps>& keeps, Undo undo);
  void runUndo(const UUID& key);

 protected:
  UndoModel();
  ~UndoModel();
  /// Runs a revert on the whole model; wired by the model that owns this capability.
  std::function<void(const Undo&)> revert_{};

 private:
  friend class AppModel;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
UndoModel& undoOf(AppModel& model);
const UndoModel& undoOf(const AppModel& model);

}  // namespace qx::app
