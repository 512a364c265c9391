/*
 * Builds workspace snapshots off screen at 1440 by 900 and checks which cards and overlays they
 * show, and where. A test publishes a book first, because the snapshot is built from the fixture's
 * review and book, and then changes the workspace, undo or zoom state and reads the widget's parts
 * back. Snapshot and test share one model, so a change made by the test reaches a snapshot that is
 * already shown.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "App/BookHarness.h"
#include "Harness/WorkspaceSnapshot.h"
#include "Model/Published.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Workspace.h"
#include "Theme/TextZoom.h"
#include "Trades/TripSupport.h"
#include "Workspace/CommandPalette.h"
#include "Workspace/UndoToastView.h"
#include "Workspace/WorkspaceView.h"

namespace qx::app {
namespace {
namespace workspace_snapshot_tests {

using testing_trips::trip;

class SnapshotHarness : public BookHarness {
 protected:
  // The zoom is one object for the whole process, so a scale of 1.3 left behind would change the
  // widths seen by the next test.
  void TearDown() override {
    TextZoom::shared().setScale(1.0);
    BookHarness::TearDown();
  }
  AppModel& withTrips() {
    return withBook({trip("A", kNow - 7'200, kNow - 3'600, 12), trip("B", kNow - 5'000, kNow - 1'000, -8)}, {});
  }
  std::unique_ptr<WorkspaceSnapshot> drawn(AppModel& m, bool sidebar) {
    auto snapshot = std::make_unique<WorkspaceSnapshot>(m, review, book, sidebar);
    // Has to be set before show(): the widget is then laid out as if visible, but no window
    // appears. The events processed afterwards let the layout settle before a test reads any
    // geometry.
    snapshot->setAttribute(Qt::WA_DontShowOnScreen, true);
    snapshot->resize(1440, 900);
    snapshot->show();
    QApplication::processEvents();
    return snapshot;
  }
};

TEST_F(SnapshotHarness, ThePaneCardComesAndGoesWithThePaneAndTheSidebarOnlyWhenAsked) {
  AppModel& m = withTrips();
  const auto bare = drawn(m, false);
  EXPECT_EQ(bare->sidebarCard(), nullptr);
  EXPECT_EQ(bare->workspaceView()->mapTo(bare.get(), QPoint(0, 0)).x(), 0);  // starts at the left edge
  EXPECT_TRUE(bare->paneCard()->isHidden());

  const auto full = drawn(m, true);
  ASSERT_NE(full->sidebarCard(), nullptr);
  workspaceOf(m).go(Workspace::Page::trades());
  workspaceOf(m).open((*publishedOf(m).book)->closed[0].id());
  QApplication::processEvents();
  EXPECT_FALSE(full->paneCard()->isHidden());
  // The page's own pane stays folded: the snapshot draws it on its card instead.
  EXPECT_FALSE(full->workspaceView()->columnShown());
  // No events are processed here: the card must hide as soon as the pane is cleared.
  workspaceOf(m).pane = std::nullopt;
  EXPECT_TRUE(full->paneCard()->isHidden());
}

TEST_F(SnapshotHarness, TheCommandBarLiesOverTheToastAtTheFoot) {
  AppModel& m = withTrips();
  const auto snapshot = drawn(m, true);
  undoOf(m).toast = UndoModel::UndoToast{UUID::random(), "Price stop: Follow", std::nullopt};
  workspaceOf(m).commanding = true;
  QApplication::processEvents();
  ASSERT_NE(snapshot->toast(), nullptr);
  ASSERT_NE(snapshot->commandBar(), nullptr);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. The toast's lower edge
  // lies at 882, 18 above the foot.
  EXPECT_EQ(snapshot->toast()->geometry().bottom() + 1, 900 - 18);
  EXPECT_EQ(snapshot->commandBar()->geometry(), snapshot->rect());
  const auto children = snapshot->children();
  EXPECT_GT(children.indexOf(snapshot->commandBar()), children.indexOf(snapshot->toast()));  // drawn last

  undoOf(m).toast = std::nullopt;
  workspaceOf(m).commanding = false;
  EXPECT_EQ(snapshot->toast(), nullptr);
  EXPECT_EQ(snapshot->commandBar(), nullptr);
}

TEST_F(SnapshotHarness, TheCardsFollowTheTextSizeAndTheSidebarFoldsForAPaneThatLeavesNoRoom) {
  AppModel& m = withBook({trip("A", kNow - 7'200, kNow - 3'600, -12)}, {testing_trips::floorRule("r", {})});
  struct Case {
    double scale;
    Workspace::Pane pane;
    int sidebar;  // 0: folded away
    int paneWidth;
  };
  // The widths grow with the zoom and are rounded: 232 * 1.3 = 301.6 gives 302, and 360 * 1.3
  // gives 468. The last two rows differ only in the pane, so the zoom alone does not decide
  // whether the sidebar folds.
  const std::vector<Case> cases{
      {1.0, Workspace::Pane::opinion(), 232, 360},
      {1.3, Workspace::Pane::rule("r"), 302, 468},
      // Too narrow for the page between both cards: the sidebar folds, as in the live window.
      {1.3, Workspace::Pane::opinion(), 0, 468},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(TextZoom::shared().setScale(c.scale));
    workspaceOf(m).pane = c.pane;
    const auto snapshot = drawn(m, true);
    // Each card's face and the 8 points of room on either side.
    if (c.sidebar) {
      EXPECT_FALSE(snapshot->sidebarCard()->isHidden()) << c.scale;
      EXPECT_EQ(snapshot->sidebarCard()->width(), c.sidebar + 16) << c.scale;
    } else {
      EXPECT_TRUE(snapshot->sidebarCard()->isHidden()) << c.scale;
    }
    EXPECT_EQ(snapshot->paneCard()->width(), c.paneWidth + 16) << c.scale;
    // A folded sidebar leaves the page its room, so the window keeps its size.
    if (!c.sidebar) { EXPECT_EQ(snapshot->size(), QSize(1440, 900)) << c.scale; }
  }
}

}  // namespace workspace_snapshot_tests
}  // namespace
}  // namespace qx::app
