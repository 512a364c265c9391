// The main window's gestures: one text-size step per pinch, the gate of swipes, and which
// dropped files count as trade files.
#include <QApplication>
#include <QDialog>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>
#include <QUrl>

#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Shell/MainWindow.h"
#include "Shell/WindowGestures.h"
#include "Theme/TextZoom.h"

namespace qx::app {
namespace {
namespace window_gestures_tests {  // the file's own names, apart from its folder's in the unity build

TEST(WindowGesturesPinch, OneStepPerPinchBeyondOnePointOneEightOrZeroPointEightFour) {
  struct Case {
    double scale;
    double magnification;
    bool pinched;
    std::optional<double> to;
  };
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
  // The text size lives in one shared object that outlasts the test, so a size left at 1.3 here
  // would carry into whichever test runs next in the process.
  void TearDown() override {
    TextZoom::shared().setScale(1.0);
    ModelHarness::TearDown();
  }
  // Delivers the event synchronously, so a test can check the outcome on the next line without
  // running the event loop. The value means something different per type: for a zoom it is the
  // growth since the last event, for a swipe the angle in degrees.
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
  // Growth multiplies from event to event: 1.05³ is about 1.16, still too little, and 1.05⁴ about
  // 1.22, so the step falls on the fourth event. The other six must change nothing, or the size
  // would run on to 1.3.
  for (int i = 0; i < 10; ++i) send(window, Qt::ZoomNativeGesture, 0.05);  // grows to about ×1.63
  EXPECT_EQ(TextZoom::shared().scale(), 1.15);
  send(window, Qt::EndNativeGesture, 0);
  send(window, Qt::BeginNativeGesture, 0);
  // The new pinch counts from 1 again: this one event makes 1.2, past 1.18, and takes the size
  // from 1.15 to the next step.
  send(window, Qt::ZoomNativeGesture, 0.2);
  EXPECT_EQ(TextZoom::shared().scale(), 1.3);
  send(window, Qt::EndNativeGesture, 0);
}

TEST_F(WindowGesturesTest, SwipesMoveThroughTheHistoryOnlyWhileNothingCoversTheWindow) {
  AppModel& m = build();
  MainWindow window(m);
  EXPECT_FALSE(WindowGestures::canSwipeNavigate(m, &window)) << "no review";
  // Review and book are both set before the gate is expected to open; every later refusal in this
  // test is measured against this open state.
  publishedOf(m).review = std::make_shared<const Review>(complete());
  publishedOf(m).book = std::make_shared<const RuleBook>();
  EXPECT_TRUE(WindowGestures::canSwipeNavigate(m, &window));
  EXPECT_FALSE(WindowGestures::canSwipeNavigate(m, nullptr));
  // The widget passed in has to be the main window itself: neither null nor another top-level
  // widget will do, even with the model ready for swipes.
  QWidget other;
  other.setObjectName("settings");
  EXPECT_FALSE(WindowGestures::canSwipeNavigate(m, &other));
  // One flag is raised at a time and lowered again, so a refusal can only come from that flag. A
  // flag left up would hide the failure of those after it.
  for (Observed<bool>* flag : {&ownRulesOf(m).editingRules, &walletsOf(m).addingWallet, &ownRulesOf(m).sharingCard,
                               &weekOf(m).showingYear, &workspaceOf(m).commanding}) {
    *flag = true;
    EXPECT_FALSE(WindowGestures::canSwipeNavigate(m, &window));
    *flag = false;
  }
  // This state is an optional summary and not a bool, so it cannot join the loop above.
  weekOf(m).reviewingWeek = WeekSummary{};
  EXPECT_FALSE(WindowGestures::canSwipeNavigate(m, &window)) << "the weekly review holds the window";
  weekOf(m).reviewingWeek = std::nullopt;
  EXPECT_TRUE(WindowGestures::canSwipeNavigate(m, &window));
  // The dialog is shown without being made modal, and still closes the gate. It has to be deleted
  // before the swipes below, which need the gate open.
  auto* sheet = new QDialog(&window);
  sheet->show();
  EXPECT_FALSE(WindowGestures::canSwipeNavigate(m, &window));
  delete sheet;

  // A swipe to the right goes back, one to the left forward again.
  workspaceOf(m).go(Workspace::Page::trades());
  send(window, Qt::SwipeNativeGesture, 0);
  EXPECT_EQ(*workspaceOf(m).page, Workspace::Page::overview());
  send(window, Qt::SwipeNativeGesture, 180);
  EXPECT_EQ(*workspaceOf(m).page, Workspace::Page::trades());
  // The history still has the overview behind the trades page, so the same swipe that went back
  // above would move again; only the open command bar holds it.
  workspaceOf(m).commanding = true;
  send(window, Qt::SwipeNativeGesture, 0);
  EXPECT_EQ(*workspaceOf(m).page, Workspace::Page::trades());
}

// The test creates none of these files, so the choice rests on the URL alone: it must be local and
// end in csv or txt, whatever the case of the letters. The accepted paths keep the order of the
// drop.
TEST(WindowDrops, OnlyLocalCsvAndTextFilesAreTradeFiles) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/a.CSV"), QUrl::fromLocalFile("/tmp/b.pdf"), QUrl::fromLocalFile("/tmp/c.txt"),
                QUrl("https://example.com/d.csv")});
  EXPECT_EQ(MainWindow::droppedFiles(data), (std::vector<std::filesystem::path>{"/tmp/a.CSV", "/tmp/c.txt"}));
  QMimeData pdf;
  pdf.setUrls({QUrl::fromLocalFile("/tmp/b.pdf")});
  EXPECT_TRUE(MainWindow::droppedFiles(pdf).empty());
}

TEST(WindowGesturesScroll, ASidewaysScrollIsASwipeBeyondOnePointFiveTimesItsHeightAndFromHalfAPage) {
  struct Start {
    QPointF delta;
    bool back;
    bool forward;
    bool swipe;
  };
  // With 30 across, 19.9 up gives a ratio of about 1.51 and starts a swipe, while 20 gives exactly
  // 1.5 and does not. The sign picks the page needed: positive asks for one to go back to,
  // negative for one forward.
  for (const auto& c : std::vector<Start>{{{30, 19.9}, true, false, true},
                                          {{30, 20}, true, false, false},  // exactly 1.5 times: no
                                          {{-30, 0}, false, true, true},
                                          {{0, 30}, true, true, false},
                                          {{30, 0}, false, false, false}})  // no page to move to
    EXPECT_EQ(WindowGestures::startsScrollSwipe(c.delta, c.back, c.forward), c.swipe) << c.delta.x() << "," << c.delta.y();
  // The amount is a share of a page, positive towards back. The answer has three values: true goes
  // back, false goes forward, and empty stays on the page.
  struct End {
    double amount;
    bool back;
    bool forward;
    std::optional<bool> to;
  };
  for (const auto& c : std::vector<End>{{0.5, true, false, true},
                                        {0.49, true, true, std::nullopt},
                                        {3, true, true, true},
                                        {-0.7, true, false, std::nullopt},  // nothing forward
                                        {-0.7, false, true, false},
                                        {0.9, false, true, std::nullopt}})
    EXPECT_EQ(WindowGestures::scrollSwipeEnds(c.amount, c.back, c.forward), c.to) << c.amount;
}

TEST(WindowGesturesScroll, OnlyAViewWiderThanItsVisiblePartScrollsSideways) {
  QScrollArea area;
  area.resize(200, 100);
  auto* wide = new QWidget;
  wide->setMinimumSize(600, 50);
  // The area takes ownership of the widget and, not being resizable by default, leaves it 600 wide
  // in a 200-wide view, so there is something to scroll sideways.
  area.setWidget(wide);
  area.show();
  QApplication::processEvents();
  EXPECT_TRUE(WindowGestures::isInsideHorizontalScroller(wide));
  wide->setMinimumSize(150, 50);
  // Lowering the minimum does not shrink a widget that is already larger; without this resize it
  // would stay 600 wide and still scroll.
  wide->resize(150, 50);
  QApplication::processEvents();
  EXPECT_FALSE(WindowGestures::isInsideHorizontalScroller(wide));
  QWidget plain;
  EXPECT_FALSE(WindowGestures::isInsideHorizontalScroller(&plain));
  EXPECT_FALSE(WindowGestures::isInsideHorizontalScroller(nullptr));
}

TEST_F(WindowGesturesTest, ATouchpadScrollSidewaysMovesBackAndForwardOnlyWhenItGoesFarEnough) {
  AppModel& m = build();
  MainWindow window(m);
  window.resize(1280, 860);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  settle();  // the shown window's first read, of no wallets
  publishedOf(m).review = std::make_shared<const Review>(complete());
  publishedOf(m).book = std::make_shared<const RuleBook>();
  // Going to the trades page leaves the overview behind it in the history, which gives the first
  // scroll a page to go back to.
  workspaceOf(m).go(Workspace::Page::trades());
  QApplication::processEvents();
  const QPoint at(window.width() / 2, window.height() / 2);
  QWidget* under = window.childAt(at);
  ASSERT_NE(under, nullptr);
  // One scroll of the touchpad: its begin (no movement yet), its movements, its end.
  const auto scroll = [&](const std::vector<QPointF>& moves, bool phases = true) {
    const QPointF local = under->mapFrom(&window, QPointF(at));
    const QPointF global = window.mapToGlobal(QPointF(at));
    const auto send = [&](QPointF delta, Qt::ScrollPhase phase) {
      // The same movement serves as pixel and angle delta, and toPoint rounds it to whole points,
      // so moves should be given in whole numbers.
      QWheelEvent event(local, global, delta.toPoint(), delta.toPoint(), Qt::NoButton, Qt::NoModifier, phase, false);
      QApplication::sendEvent(under, &event);
    };
    if (phases) send({}, Qt::ScrollBegin);
    for (const QPointF& move : moves) send(move, phases ? Qt::ScrollUpdate : Qt::NoScrollPhase);
    if (phases) send({}, Qt::ScrollEnd);
    QApplication::processEvents();
  };
  const auto page = [&] { return *workspaceOf(m).page; };

  scroll({{40, 4}, {40, 0}, {40, 0}, {40, 0}});  // 160 points to the right: more than half a page
  EXPECT_EQ(page(), Workspace::Page::overview());
  scroll({{-40, 0}, {-40, 0}, {-40, 0}, {-40, 0}});
  EXPECT_EQ(page(), Workspace::Page::trades());
  // Since 160 points turn the page and 120 do not, a full page here measures more than 240 and at
  // most 320 points, far less than the window's width of 1280.
  scroll({{40, 0}, {40, 0}, {40, 0}});  // 120 points: not half a page
  EXPECT_EQ(page(), Workspace::Page::trades());
  // The first movement decides: 40 across to 30 up is a ratio of 1.33, under 1.5. The level
  // movements after it bring the total to 160 points but cannot turn it into a swipe.
  scroll({{40, 30}, {40, 0}, {40, 0}, {40, 0}});  // starts more up than across
  EXPECT_EQ(page(), Workspace::Page::trades());
  // The distance is the 160 points that went back before; what differs is that the events carry no
  // phase, and no begin or end surrounds them.
  scroll({{40, 0}, {40, 0}, {40, 0}, {40, 0}}, false);  // a mouse's tilt wheel is no gesture
  EXPECT_EQ(page(), Workspace::Page::trades());
  workspaceOf(m).commanding = true;
  scroll({{40, 0}, {40, 0}, {40, 0}, {40, 0}});
  EXPECT_EQ(page(), Workspace::Page::trades()) << "the command bar holds the window";
  workspaceOf(m).commanding = false;
}

}  // namespace window_gestures_tests
}  // namespace
}  // namespace qx::app
