// Undo made alone: over the window's history and a target that counts the reverts it runs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Model/Undo/UndoModel.h"
#include "Model/UndoManager.h"

namespace qx::app {
namespace {
namespace undo_alone_tests {

class CountingTarget final : public UndoTarget {
 public:
  void revert(const std::function<void(AppModel&)>&) override { ++reverts; }
  int reverts = 0;
};

TEST(UndoModelAlone, AChangeIsOneStepWithItsToastAndItsRevertRunsOnTheTarget) {
  CountingTarget target;
  UndoModel undo(target);
  // Without a window's history nothing is kept.
  undo.registerUndo("Note changed", std::nullopt, std::nullopt, std::nullopt, [](AppModel&) {});
  EXPECT_TRUE(undo.undos.empty());
  EXPECT_FALSE(undo.toast->has_value());

  const auto history = std::make_shared<UndoManager>();
  undo.undoManager = history;
  undo.registerUndo("Rule paused", std::string("Paused “Cooldown”"), std::nullopt, UndoModel::UndoToast::Keeps{40, 25},
                    [](AppModel&) {});
  ASSERT_TRUE(undo.toast->has_value());
  EXPECT_EQ((*undo.toast)->text, "Paused “Cooldown”");
  EXPECT_EQ((*undo.toast)->keeps, (UndoModel::UndoToast::Keeps{40, 25}));
  EXPECT_EQ(history->undoActionName(), "Rule paused");
  history->undo();
  EXPECT_EQ(target.reverts, 1);
  EXPECT_TRUE(undo.undos.empty()) << "a revert runs once";

  undo.registerUndo("Week closed", std::nullopt, std::nullopt, std::nullopt, [](AppModel&) {});
  undo.clearUndo();
  EXPECT_FALSE(history->canUndo());
  EXPECT_FALSE(undo.toast->has_value());
}

TEST(UndoModelAlone, AStepTheHistoryKeepsAfterTheUndoIsGoneDoesNothing) {
  CountingTarget target;
  const auto history = std::make_shared<UndoManager>();
  {
    UndoModel undo(target);
    undo.undoManager = history;
    undo.registerUndo("Note changed", std::nullopt, std::nullopt, std::nullopt, [](AppModel&) {});
  }
  ASSERT_TRUE(history->canUndo());
  history->undo();
  EXPECT_EQ(target.reverts, 0);
}

}  // namespace undo_alone_tests
}  // namespace
}  // namespace qx::app
