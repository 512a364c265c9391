// The main window's gestures: one text-size step per pinch, the gate of swipes, and which
// dropped files count as trade files.
#include <QApplication>
#include <QDialog>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QUrl>

#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Shell/MainWindow.h"
#include "Shell/WindowGestures.h"
#include "Theme/TextZoom.h"

namespace qx::app {
namespace {
namespace window_gestures_tests {  // the file's own names, apart from its folder's in the unity build

// The step is a pure function of the current scale, the pinch's total magnification and whether
// this pinch has already stepped; nullopt means the scale stays as it is.
TEST(WindowGesturesPinch, OneStepPerPinchBeyondOnePointOneEightOrZeroPointEightFour) {
  struct Case {
    double scale;
    double magnification;
    bool pinched;
    std::optional<double> to;
  };
  // Both thresholds are inclusive: 1.18 steps up and 1.17 does not, 0.84 steps down and 0.85 does
  // not. At 1.5 and at 0.85 the scale has no further step that way, so even a strong pinch yields
  // nullopt.
  const std::vector<Case> cases = {
      {1.0, 1.5, false, 1.15}, {1.0, 1.18, false, 1.15}, {1.0, 1.17, false, std::nullopt},
      {1.0, 1.1, false, std::nullopt}, {1.0, 1.5, true, std::nullopt}, {1.15, 0.84, false, 1.0},
      {1.15, 0.85, false, std::nullopt}, {1.5, 2.0, false, std::nullopt}, {0.85, 0.5, false, std::nullopt},
      {1.2, 1.3, false, 1.3},  // between steps: the neighbouring step in the pinch's direction
  };
  for (const auto& c : cases)
    EXPECT_EQ(WindowGestures::pinchStep(c.scale, c.magnification, c.pinched), c.to) << c.scale << " " << c.magnification;
}

class WindowGesturesTest : public ModelHarness {
 protected:
  // The text scale is shared by the whole process, so a step taken here would otherwise carry over
  // into later tests.
  void TearDown() override {
    TextZoom::shared().setScale(1.0);
    ModelHarness::TearDown();
  }
  // Delivery is synchronous, so the effect can be checked on the next line. The value is the
  // magnification change for a zoom and the angle in degrees for a swipe.
  static void send(QWidget& window, Qt::NativeGestureType type, double value) {
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(10, 10), QPointF(10, 10),
                              QPointF(10, 10), value, QPointF());
    QApplication::sendEvent(&window, &event);
  }
};

TEST_F(WindowGesturesTest, APinchOnTheWindowTakesOneStepUntilItEnds) {
  AppModel& m = build();
  MainWindow window(m);
  TextZoom::shared().setScale(1.0);
  send(window, Qt::BeginNativeGesture, 0);
  // The fourth event passes 1.18 (1.05^4 is about 1.22) and takes the step; the six after it must
  // not take another.
  for (int i = 0; i < 10; ++i) send(window, Qt::ZoomNativeGesture, 0.05);  // grows to about ×1.63
  EXPECT_EQ(TextZoom::shared().scale(), 1.15);
  send(window, Qt::EndNativeGesture, 0);
  send(window, Qt::BeginNativeGesture, 0);
  // One event of 0.2 reaches 1.2, enough for a step, and the new pinch may step again because the
  // last one ended.
  send(window, Qt::ZoomNativeGesture, 0.2);
  EXPECT_EQ(TextZoom::shared().scale(), 1.3);
  send(window, Qt::EndNativeGesture, 0);
}

TEST_F(WindowGesturesTest, SwipesMoveThroughTheHistoryOnlyWhileNothingCoversTheWindow) {
  AppModel& m = build();
  MainWindow window(m);
  EXPECT_FALSE(WindowGestures::canSwipeNavigate(m, &window)) << "no review";
  m.review = std::make_shared<const Review>(complete());
  m.book = std::make_shared<const RuleBook>();
  EXPECT_TRUE(WindowGestures::canSwipeNavigate(m, &window));
  EXPECT_FALSE(WindowGestures::canSwipeNavigate(m, nullptr));
  QWidget other;
  other.setObjectName("settings");
  EXPECT_FALSE(WindowGestures::canSwipeNavigate(m, &other));
  // Each flag is cleared before the next is set, so each must close the gate by itself.
  for (Observed<bool>* flag : {&m.editingRules, &m.addingWallet, &m.sharingCard, &m.showingYear, &m.workspace.commanding}) {
    *flag = true;
    EXPECT_FALSE(WindowGestures::canSwipeNavigate(m, &window));
    *flag = false;
  }
  // An open dialog closes the gate with no model flag set; it has to go before the swipes below,
  // which it would block.
  auto* sheet = new QDialog(&window);
  sheet->show();
  EXPECT_FALSE(WindowGestures::canSwipeNavigate(m, &window));
  delete sheet;

  // A swipe to the right goes back, one to the left forward again.
  m.workspace.go(Workspace::Page::trades());
  send(window, Qt::SwipeNativeGesture, 0);
  EXPECT_EQ(*m.workspace.page, Workspace::Page::overview());
  send(window, Qt::SwipeNativeGesture, 180);
  EXPECT_EQ(*m.workspace.page, Workspace::Page::trades());
  // Overview still lies behind trades in the history, so a swipe that got past the gate would
  // change the page.
  m.workspace.commanding = true;
  send(window, Qt::SwipeNativeGesture, 0);
  EXPECT_EQ(*m.workspace.page, Workspace::Page::trades());
}

TEST(WindowDrops, OnlyLocalCsvAndTextFilesAreTradeFiles) {
  QMimeData data;
  // The extension matches in any case, and the web address is refused although it ends in .csv.
  data.setUrls({QUrl::fromLocalFile("/tmp/a.CSV"), QUrl::fromLocalFile("/tmp/b.pdf"), QUrl::fromLocalFile("/tmp/c.txt"),
                QUrl("https://example.com/d.csv")});
  EXPECT_EQ(MainWindow::droppedFiles(data), (std::vector<std::filesystem::path>{"/tmp/a.CSV", "/tmp/c.txt"}));
  QMimeData pdf;
  pdf.setUrls({QUrl::fromLocalFile("/tmp/b.pdf")});
  EXPECT_TRUE(MainWindow::droppedFiles(pdf).empty());
}

}  // namespace window_gestures_tests
}  // namespace
}  // namespace qx::app
