// The undo history of the main window: each change's revert kept by key, and the toast that
// tells of the last one.
#include "Model/Undo/UndoModel.h"

#include <utility>

#include "Foundation/L10n.h"
#include "Model/Notifier.h"

namespace qx::app {

UndoModel::UndoModel(UndoTarget& target) : target_(target) {}

UndoModel::~UndoModel() { *alive_ = false; }

void UndoModel::undoable(const std::string& name, std::function<void()> revert) {
  registerUndo(name, std::nullopt, std::nullopt, std::nullopt, [revert = std::move(revert)](AppModel&) { revert(); });
}

void UndoModel::undoable(const std::string& name, const Toast& toast, std::function<void()> revert) {
  std::optional<UndoToast::Keeps> keeps;
  if (toast.keeps) keeps = UndoToast::Keeps{toast.keeps->first, toast.keeps->second};
  registerUndo(name, toast.shown, toast.spoken, keeps, [revert = std::move(revert)](AppModel&) { revert(); });
}

void UndoModel::registerUndo(const std::string& name, const std::optional<std::string>& shown,
                             const std::optional<std::string>& spoken, const std::optional<UndoToast::Keeps>& keeps,
                             Undo undo) {
  const auto manager = undoManager.lock();
  if (!manager) return;
  // The history's step captures just this key, while the revert itself stays in `undos`. Emptying
  // the map therefore disarms a step that is still held elsewhere, since `runUndo` ignores a key
  // it can't find.
  const UUID key = UUID::random();
  undos.emplace(key, std::move(undo));
  manager->registerUndo(this, [this, alive = std::weak_ptr<bool>(alive_), key] {
    if (const auto living = alive.lock(); living && *living) runUndo(key);
  });
  manager->setActionName(name);

  const std::string& text = shown ? *shown : name;
  std::optional<std::string> hint;
  // A change recorded while the history is itself undoing or redoing takes the toast down instead
  // of raising one, and is spoken without the hint.
  if (manager->isUndoing() || manager->isRedoing()) {
    toast = std::nullopt;
  } else {
    toast = UndoToast{UUID::random(), text, keeps};
    hint = L10n("Press Ctrl+Z to undo.");  // What a screen reader says after a change
  }
  // `text` gets its full stop here, but `spoken` must bring its own: "Rule off" with "Two left."
  // is spoken as "Rule off. Two left." and then the hint.
  std::string announcement = text + ".";
  for (const auto& part : {spoken, hint}) {
    if (part) announcement += " " + *part;
  }
  Announcer::shared().announce(std::move(announcement));
}

void UndoModel::runUndo(const UUID& key) {
  const auto found = undos.find(key);
  if (found == undos.end()) return;
  // Moved out and erased before it runs, because a revert may record a change or clear the
  // history, and either alters `undos`.
  Undo undo = std::move(found->second);
  undos.erase(found);
  target_.revert(undo);
}

void UndoModel::clearUndo() {
  // With no window the history is skipped, yet the reverts and the toast still go.
  if (const auto manager = undoManager.lock()) manager->removeAllActions(this);
  undos.clear();
  toast = std::nullopt;
}

}  // namespace qx::app
