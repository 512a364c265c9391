#include <gtest/gtest.h>

#include "Model/UndoManager.h"

namespace qx::app {
namespace {

// A value whose every change registers the change back, the way the model's operations do.
struct Counter {
  UndoManager& undo;
  int value = 0;
  void set(int to, const std::string& name) {
    const int was = value;
    value = to;
    undo.registerUndo(this, [this, was, name] { set(was, name); });
    undo.setActionName(name);
  }
};

TEST(UndoManagerTests, RevertsRegisterTheRedoAndANewChangeForgetsIt) {
  UndoManager undo;
  Counter counter{undo};
  counter.set(1, "one");
  counter.set(2, "two");
  EXPECT_EQ(undo.undoActionName(), "two");

  undo.undo();
  EXPECT_EQ(counter.value, 1);
  EXPECT_EQ(undo.redoActionName(), "two");
  undo.undo();
  EXPECT_EQ(counter.value, 0);
  EXPECT_FALSE(undo.canUndo());
  undo.redo();
  EXPECT_EQ(counter.value, 1);
  EXPECT_EQ(undo.undoActionName(), "one");
  EXPECT_EQ(undo.redoCount(), 1U);

  counter.set(5, "five");  // a new change: the redo of "two" is gone
  EXPECT_FALSE(undo.canRedo());
  EXPECT_EQ(undo.undoCount(), 2U);
  undo.undo();
  undo.undo();
  EXPECT_EQ(counter.value, 0);
}

TEST(UndoManagerTests, RemovingAnOwnersActionsKeepsTheOthers) {
  UndoManager undo;
  Counter mine{undo};
  Counter theirs{undo};
  mine.set(1, "mine");
  theirs.set(1, "theirs");
  mine.set(2, "mine again");
  undo.removeAllActions(&mine);
  EXPECT_EQ(undo.undoCount(), 1U);
  EXPECT_EQ(undo.undoActionName(), "theirs");
  undo.undo();
  EXPECT_EQ(theirs.value, 0);
  EXPECT_EQ(mine.value, 2);
  undo.undo();  // nothing left: nothing happens
  EXPECT_EQ(mine.value, 2);
}

}  // namespace
}  // namespace qx::app
