// The undo toast: its texts and figure, Undo and close, the dismissal that waits while the
// pointer rests on it or a screen reader runs, and the roll of the after-figure.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Model/Undo/UndoModel.h"
#include "App/Shots.h"
#include "Theme/Display.h"
#include "Theme/Theme.h"
#include "Workspace/UndoToastView.h"

namespace qx::app {
namespace {
namespace undo_toast_view_tests {  // the file's own names, apart from its folder's in the unity build

/// Runs the event loop until `done` holds, for at most `ms` milliseconds.
bool waitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}
/// How long a roll or a dismissal may take before it counts as never coming: only an end
/// to waiting, never a time the view must keep, so a loaded machine under the sanitizers
/// cannot fail what comes in the right order.
constexpr int kNever = 60'000;
/// Runs the event loop for `ms` milliseconds.
void wait(int ms) { waitFor([] { return false; }, ms); }

class UndoToastViewTests : public ModelHarness {
 protected:
  void TearDown() override {
    TextZoom::shared().usual();
    ModelHarness::TearDown();
  }
  AppModel& model() {
    AppModel& m = build();
    undoOf(m).undoManager = undo;
    return m;
  }
  static UndoModel::UndoToast toast(std::string text, std::optional<UndoModel::UndoToast::Keeps> keeps = std::nullopt) {
    return {UUID::random(), std::move(text), keeps};
  }
  /// Puts `t` in the model, as a registration does, and returns it.
  static UndoModel::UndoToast shown(AppModel& m, UndoModel::UndoToast t) {
    undoOf(m).toast = t;
    return t;
  }

  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
};

TEST_F(UndoToastViewTests, TheFigureShowsBeforeAndAfterAndIsAbsentWithoutKeeps) {
  AppModel& m = model();
  UndoToastView plain(undoOf(m), shown(m, toast("Tagged 3 trades")));
  EXPECT_EQ(plain.textLabel()->text(), "Tagged 3 trades");
  EXPECT_EQ(plain.textLabel()->textFormat(), Qt::PlainText);
  EXPECT_FALSE(plain.figure()->isVisibleTo(&plain));
  EXPECT_EQ(plain.shownAfter(), std::nullopt);

  UndoToastView moved(undoOf(m), toast("Rule on", UndoModel::UndoToast::Keeps{120, -40}));
  EXPECT_TRUE(moved.figure()->isVisibleTo(&moved));
  EXPECT_EQ(moved.figure()->accessibleName().toStdString(),
            "Your rules save " + qx::app::Display::usd(-40, true) + ". Before the change: " + qx::app::Display::usd(120, true) + ".");

  EXPECT_EQ(UndoToastView::afterTint(-0.01), PaletteColor::loss);
  EXPECT_EQ(UndoToastView::afterTint(0), PaletteColor::accentInk);
  EXPECT_EQ(UndoToastView::afterTint(5), PaletteColor::accentInk);
}

TEST_F(UndoToastViewTests, TheAfterFigureRollsFromBeforeToAfterUnlessMotionIsReduced) {
  AppModel& m = model();
  const UndoModel::UndoToast::Keeps keeps{10, 75};
  UndoToastView view(undoOf(m), shown(m, toast("Rule on", keeps)));
  view.setIntervals(60'000, 30);
  EXPECT_EQ(view.shownAfter(), 10);
  ASSERT_TRUE(waitFor([&] { return view.shownAfter() == 75; }, kNever));

  // Reduced motion: the new value at once, and it stays.
  EXPECT_EQ(UndoToastView::shownAfter(std::nullopt, keeps, true), 75);
  EXPECT_EQ(UndoToastView::shownAfter(std::nullopt, keeps, false), 10);
  UndoToastView still(undoOf(m), toast("x", keeps));
  still.setReduceMotion(true);
  still.setToast(toast("y", UndoModel::UndoToast::Keeps{-5, -9}));
  EXPECT_EQ(still.shownAfter(), -9);
}

TEST_F(UndoToastViewTests, ARollCutShortByANewerToastIsDropped) {
  AppModel& m = model();
  UndoToastView view(undoOf(m), shown(m, toast("first", UndoModel::UndoToast::Keeps{1, 2})));
  view.setIntervals(60'000, 40);
  view.setToast(shown(m, toast("second", UndoModel::UndoToast::Keeps{100, 200})));
  EXPECT_EQ(view.shownAfter(), 100);
  // However long a busy machine takes to come back, the roll is the second toast's: between
  // its own before and after, never the first toast's 2.
  wait(20);
  EXPECT_GE(view.shownAfter(), 100);
  EXPECT_LE(view.shownAfter(), 200);
  ASSERT_TRUE(waitFor([&] { return view.shownAfter() == 200; }, kNever));
}

TEST_F(UndoToastViewTests, TheToastGoesByItselfButNotWhileHoveredOrWithAScreenReader) {
  AppModel& m = model();
  const auto first = shown(m, toast("first"));
  UndoToastView view(undoOf(m), first);
  view.setIntervals(80, 10);

  // Resting on it: no timer however long; leaving starts a full wait.
  view.setHovering(true);
  EXPECT_FALSE(view.dismissing());
  wait(160);
  ASSERT_TRUE(undoOf(m).toast->has_value());
  view.setHovering(false);
  EXPECT_TRUE(view.dismissing());
  ASSERT_TRUE(waitFor([&] { return !undoOf(m).toast->has_value(); }, kNever));

  // A screen reader keeps it.
  UndoToastView read(undoOf(m), shown(m, toast("read")));
  read.setVoiceOver(true);
  read.setIntervals(20, 10);
  wait(80);
  EXPECT_TRUE(undoOf(m).toast->has_value());
  EXPECT_FALSE(read.dismissing());
}

TEST_F(UndoToastViewTests, TheToastFollowsTheDesktopsScreenReader) {
  AppModel& m = model();
  UndoToastView view(undoOf(m), shown(m, toast("kept")));
  view.setIntervals(60'000, 10);
  // A screen reader coming on the accessibility bus keeps the toast; the toolkit tells every
  // observer so.
  QAccessible::setActive(true);
  view.setIntervals(20, 10);
  wait(80);
  EXPECT_TRUE(undoOf(m).toast->has_value());
  EXPECT_FALSE(view.dismissing());
  // Once it stops listening, the toast goes by itself again.
  QAccessible::setActive(false);
  EXPECT_TRUE(view.dismissing());
  EXPECT_TRUE(waitFor([&] { return !undoOf(m).toast->has_value(); }, kNever));
}

TEST_F(UndoToastViewTests, ANewerToastRestartsTheWaitAndALateDismissalLeavesOtherToastsAlone) {
  AppModel& m = model();
  UndoToastView view(undoOf(m), shown(m, toast("first")));
  view.setIntervals(150, 10);
  wait(100);
  view.setToast(shown(m, toast("second")));
  wait(100);  // past the first toast's 150 but within the second's own wait
  ASSERT_TRUE(undoOf(m).toast->has_value());
  EXPECT_EQ((*undoOf(m).toast)->text, "second");
  ASSERT_TRUE(waitFor([&] { return !undoOf(m).toast->has_value(); }, kNever));

  // The model moved on to a toast this view was not given: its wait changes nothing.
  UndoToastView stale(undoOf(m), shown(m, toast("stale")));
  stale.setIntervals(20, 10);
  const auto other = shown(m, toast("other"));
  wait(80);
  ASSERT_TRUE(undoOf(m).toast->has_value());
  EXPECT_EQ((*undoOf(m).toast)->id, other.id);
}

TEST_F(UndoToastViewTests, UndoClearsTheToastBeforeUndoingAndCloseUndoesNothing) {
  AppModel& m = model();
  std::vector<std::string> seen;
  int undone = 0;
  undo->registerUndo(this, [&] {
    ++undone;
    seen.push_back(undoOf(m).toast->has_value() ? "toast" : "none");
  });
  UndoToastView view(undoOf(m), shown(m, toast("Tagged")));
  EXPECT_TRUE(view.undoButton()->isEnabled());

  view.closeButton()->setFocus();
  static_cast<QAbstractButton*>(view.closeButton())->click();
  EXPECT_FALSE(undoOf(m).toast->has_value());
  EXPECT_EQ(undone, 0);

  view.setToast(shown(m, toast("Tagged again")));
  view.undoButton()->click();
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"none"}));
  EXPECT_FALSE(undoOf(m).toast->has_value());

  // Nothing left to undo, or no window: the button is off, and Undo only clears.
  view.setToast(shown(m, toast("later")));
  EXPECT_FALSE(view.undoButton()->isEnabled());
  undo.reset();
  undoOf(m).undoManager.reset();
  view.setToast(shown(m, toast("no window")));
  EXPECT_FALSE(view.undoButton()->isEnabled());
  view.undo();
  EXPECT_FALSE(undoOf(m).toast->has_value());
}

// A holder's toast follows the model's: made once when one comes (the only time `follow`
// says so), handed each newer one, and gone once the model holds none, even when its own
// Close cleared it.
TEST_F(UndoToastViewTests, AHoldersToastFollowsTheModel) {
  AppModel& m = model();
  QWidget holder;
  UndoToastView* held = nullptr;
  EXPECT_FALSE(UndoToastView::follow(held, undoOf(m), &holder));
  EXPECT_EQ(held, nullptr);

  shown(m, toast("Tagged"));
  ASSERT_TRUE(UndoToastView::follow(held, undoOf(m), &holder));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->parentWidget(), &holder);
  UndoToastView* const first = held;

  const auto newer = shown(m, toast("Tagged again"));
  EXPECT_FALSE(UndoToastView::follow(held, undoOf(m), &holder));
  EXPECT_EQ(held, first);
  EXPECT_EQ(held->toast().id, newer.id);

  QPointer<UndoToastView> watched(held);
  static_cast<QAbstractButton*>(held->closeButton())->click();
  EXPECT_FALSE(UndoToastView::follow(held, undoOf(m), &holder));
  EXPECT_EQ(held, nullptr);
  // Taken away later, once the click that cleared it is over.
  EXPECT_FALSE(watched.isNull());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watched.isNull());
}

TEST_F(UndoToastViewTests, Drawn) {
  AppModel& m = model();
  for (double zoom : {1.0, 1.3}) {
    TextZoom::shared().setScale(zoom);
    UndoToastView view(
        undoOf(m), shown(m, toast("Turned on “Skip tokens under 1 hour”", UndoModel::UndoToast::Keeps{120, -35.5})));
    view.setReduceMotion(true);
    view.setToast(toast("Turned on “Skip tokens under 1 hour”", UndoModel::UndoToast::Keeps{120, -35.5}));
    const QImage image = shots::draw(view, QString("undo-toast-%1").arg(zoom));
    EXPECT_GT(shots::count(image, Theme::color(PaletteColor::loss)), 0);
  }
}

}  // namespace undo_toast_view_tests
}  // namespace
}  // namespace qx::app
