// The program's windows under a real window manager, as a trader's desktop has one: an X
// server with a laptop's screen (1366 by 768, and the smallest one served, 1280 by 720) and
// openbox, which frames, places and closes the windows itself, in a private session. The main
// window and the windows a trader opens from the menus must lie inside the screen once the
// manager has placed them, and a sheet the trader closes with the manager's close button must
// leave the main window taking clicks and keys.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "Advisor/ProblemReport.h"
#include "App/ModelHarness.h"
#include "Coaching/WeekSummary.h"
#include "FilmRoom/FilmRoomView.h"
#include "Model/Navigator.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Onboarding/AddWalletSheet.h"
#include "Records/DayLog.h"
#include "Settings/SettingsWindow.h"
#include "Shell/KeyboardShortcuts.h"
#include "Shell/MainWindow.h"
#include "Shell/QuarvenixApp.h"
#include "Theme/ScreenFit.h"
#include "Trades/TripSupport.h"
#include "Weekly/WeeklyReview.h"
#include "support/Fakes.h"
#include "support/PrivateSession.h"

namespace qx::app {
namespace {
namespace window_manager {

constexpr const char* kChild = "QX_SCENARIO_CHILD";
constexpr const char* kFolder = "QX_SCENARIO_FOLDER";
constexpr const char* kScreen = "QX_SCENARIO_SCREEN";

/// Shell text run inside the private session first: the X server on a display of its
/// choosing, its screen as the test asks (1366 by 768 unless told), and the window manager
/// once the server answers, waited for until it manages the screen (up to 30 s on a loaded
/// machine); each one's process id goes to "pids" so the parent ends them.
const char* const kDesktop =
    "d=\"$QX_SCENARIO_FOLDER\"; "
    "Xvfb -displayfd 5 -screen 0 \"${QX_SCENARIO_SCREEN:-1366x768}x24\" -nolisten tcp 5>\"$d/display\" 2>\"$d/xvfb.log\" & "
    "echo $! >>\"$d/pids\"; "
    "i=0; while [ ! -s \"$d/display\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; "
    "DISPLAY=\":$(cat \"$d/display\")\"; export DISPLAY; "
    "openbox --sm-disable >\"$d/openbox.log\" 2>&1 & echo $! >>\"$d/pids\"; "
    "i=0; until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; do "
    "[ $i -ge 600 ] && break; sleep 0.05; i=$((i+1)); done; ";

bool desktopInstalled() {
  for (const char* program : {"Xvfb", "openbox", "xprop", "xwininfo", "wmctrl", "xdotool"})
    if (!::qx::test::onPath(program)) return false;
  return true;
}

/// Runs the named test again inside a private session on the fixture's desktop, its screen
/// `screen` pixels ("1366x768").
void onDesktop(const std::string& test, const std::string& screen = "1366x768") {
  if (!desktopInstalled()) GTEST_SKIP() << "the window manager's desktop is not installed (scripts/setup)";
  ::qx::test::TempDir folder;
  const auto child = ::qx::test::inPrivateSession(
      test, kDesktop,
      {{kChild, "1"}, {kFolder, folder.path().string()}, {kScreen, screen}, {"QT_QPA_PLATFORM", "xcb"}});
  std::ifstream pids(folder.path() / "pids");
  for (long pid = 0; pids >> pid;)
    if (pid > 1) ::kill(static_cast<pid_t>(pid), SIGTERM);
  if (!child.started || child.noBus()) GTEST_SKIP() << "no private D-Bus session can be started here";
  EXPECT_TRUE(child.passed()) << "on a screen of " << screen << ":\n" << child.output << "\n--- window manager ---\n"
                              << ::qx::test::fileText(folder.path() / "openbox.log");
}

class WindowManager : public ModelHarness {
 protected:
  void TearDown() override {
    app.reset();
    ModelHarness::TearDown();
  }

  /// The program over the model's fixture, its window shown and placed by the manager, its
  /// windows kept on screen as the program keeps them.
  void start() {
    ScreenFit::keepWindowsOnScreen();
    app = std::make_unique<QuarvenixApp>(setup());
    app->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window()));
  }

  bool waitFor(const std::function<bool()>& done, double seconds = 30) {
    return MainQueue::runUntil(
        [&] {
          QApplication::processEvents();
          return done();
        },
        seconds);
  }

  /// The menu item of that title in the window's menus.
  QAction* menuItem(const QString& title) {
    for (QAction* menu : app->window().menuBar()->actions())
      if (menu->menu())
        for (QAction* action : menu->menu()->actions())
          if (action->text() == title) return action;
    return nullptr;
  }

  /// Whether `window` is on screen in the manager's frame, the frame inside the screen's
  /// free area. The manager places a window as it maps it and the program may move it after:
  /// the placement has settled once it holds.
  static bool placedInside(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    if (!handle || !handle->isExposed()) return false;
    const QRect room = window.screen()->availableGeometry();
    if (window.frameGeometry() != window.geometry()) return room.contains(window.frameGeometry());
    // On a loaded machine Qt has been seen to hold a window exposed for half a minute without
    // learning the frame the manager drew around it: the server then says where the frame is.
    const auto frame = serversFrame(window);
    return frame && room.contains(*frame);
  }

  /// The frame the manager drew around `window`, as the X server has it: the window's place on
  /// the root and the frame's extents the manager set on it; none before the manager framed it.
  static std::optional<QRect> serversFrame(const QWidget& window) {
    const QString id = QString::number(window.winId());
    const QString extents = output("xprop", {"-id", id, "_NET_FRAME_EXTENTS"});
    const QString where = output("xwininfo", {"-id", id});
    const QRegularExpression sides(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
    const auto side = sides.match(extents);
    const auto x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(where);
    const auto y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(where);
    const auto w = QRegularExpression(QStringLiteral("Width:\\s+(\\d+)")).match(where);
    const auto h = QRegularExpression(QStringLiteral("Height:\\s+(\\d+)")).match(where);
    if (!side.hasMatch() || !x.hasMatch() || !y.hasMatch() || !w.hasMatch() || !h.hasMatch()) return std::nullopt;
    const int left = side.captured(1).toInt(), right = side.captured(2).toInt();
    const int top = side.captured(3).toInt(), bottom = side.captured(4).toInt();
    if (left + right + top + bottom == 0) return std::nullopt;
    return QRect(x.captured(1).toInt() - left, y.captured(1).toInt() - top, w.captured(1).toInt() + left + right,
                 h.captured(1).toInt() + top + bottom);
  }

  static QString output(const QString& program, const QStringList& arguments) {
    QProcess run;
    run.start(program, arguments);
    if (!run.waitForFinished(5000)) return {};
    return QString::fromUtf8(run.readAllStandardOutput());
  }

  /// Where a window stands on its way to being placed, for a wait that ended before it was.
  static std::string placement(const QWidget* window) {
    if (!window) return "not made";
    const QWindow* handle = window->windowHandle();
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QRect room = window->screen()->availableGeometry();
    std::ostringstream out;
    out << (window->isVisible() ? "visible" : "hidden") << ", " << (handle && handle->isExposed() ? "exposed" : "not exposed")
        << ", frame " << frame.x() << "," << frame.y() << " " << frame.width() << "×" << frame.height() << " around "
        << inner.x() << "," << inner.y() << " " << inner.width() << "×" << inner.height() << ", screen's free area "
        << room.x() << "," << room.y() << " " << room.width() << "×" << room.height();
    if (const auto frame = serversFrame(*window))
      out << "; the server's frame " << frame->x() << "," << frame->y() << " " << frame->width() << "×" << frame->height();
    else
      out << "; the server has no frame for it";
    return out.str();
  }

  /// Waits for the window's placement and reports where it lies when it is not inside.
  void expectInside(QWidget* window, const char* what) {
    ASSERT_NE(window, nullptr) << what << " did not open";
    // A loaded machine frames a new window late: the wait ends as soon as it is placed.
    const bool inside = waitFor([&] { return placedInside(*window); }, 30);
    EXPECT_TRUE(inside) << what << " is not inside the screen: " << placement(window);
  }

  std::unique_ptr<QuarvenixApp> app;
};

TEST_F(WindowManager, TheWindowsATraderOpensLieInsideTheScreen) {
  if (std::getenv(kChild) == nullptr) {
    for (const char* screen : {"1366x768", "1280x720"})
      onDesktop("WindowManager.TheWindowsATraderOpensLieInsideTheScreen", screen);
    return;
  }
  storeWallets({wallet(kAddress)});
  start();
  // The main window's first size, 1280 by 860, is more than these screens hold.
  expectInside(&app->window(), "The main window");
  EXPECT_GE(app->window().width(), 960) << "the main window is narrower than its minimum on a screen that holds it";
  ASSERT_TRUE(waitFor(
      [&] { return *publishedOf(app->model()).review != nullptr && !reviewOf(app->model()).progress->has_value(); }));
  // A review with a day of closed trades, for the film room.
  Review review = complete();
  const Date day = kNow - 2 * 86'400;
  review.trips = {testing_trips::trip("AAA", day, day + 600, 10, Network::base()),
                  testing_trips::trip("BBB", day + 3600, day + 4200, -5, Network::base())};
  publishedOf(app->model()).review = std::make_shared<const Review>(review);

  QAction* settings = menuItem(QStringLiteral("Settings\u2026"));
  ASSERT_NE(settings, nullptr);
  settings->trigger();
  expectInside(app->settings(), "Settings");
  // Each tab takes its own height: the window must stay on the screen as the trader goes
  // through them.
  auto* tabs = app->settings()->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  for (int i = 0; i < tabs->count(); ++i) {
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
    ASSERT_EQ(tabs->currentIndex(), i);
    const std::string what = "Settings on its tab " + tabs->tabText(i).toStdString();
    expectInside(app->settings(), what.c_str());
  }

  QAction* keys = menuItem(QStringLiteral("Keyboard Shortcuts"));
  ASSERT_NE(keys, nullptr);
  keys->trigger();
  QWidget* keysWindow = nullptr;
  for (QWidget* shown : QApplication::topLevelWidgets())
    if (qobject_cast<KeysWindow*>(shown) && shown->isVisible()) keysWindow = shown;
  expectInside(keysWindow, "Keyboard Shortcuts");

  QAction* report = menuItem(QStringLiteral("Report a Problem\u2026"));
  ASSERT_NE(report, nullptr);
  report->trigger();
  QWidget* reportWindow = nullptr;
  for (QWidget* shown : QApplication::topLevelWidgets())
    if (qobject_cast<ProblemReportWindow*>(shown) && shown->isVisible()) reportWindow = shown;
  expectInside(reportWindow, "Report a Problem");

  ASSERT_TRUE(navigatorOf(app->model()).offersFilmRoom());
  navigatorOf(app->model()).playDay(DayLog::key(day, publishedOf(app->model()).calendar()));
  FilmRoomView* film = nullptr;
  for (QWidget* shown : QApplication::topLevelWidgets())
    if (auto* view = qobject_cast<FilmRoomView*>(shown); view && view->isVisible()) film = view;
  expectInside(film, "The Film Room");
  if (film) film->close();

  // The weekly review of the week on offer, or of an empty week where none is.
  weekOf(app->model()).reviewingWeek = weekOf(app->model()).weekNote().value_or(WeekSummary{});
  WeeklyReview* weekly = nullptr;
  waitFor([&] { return (weekly = app->window().findChild<WeeklyReview*>()) != nullptr; }, 30);
  expectInside(weekly, "The Weekly Review");
  if (weekly) weekly->reject();
}

/// Runs a desktop tool (the window manager's client tools, the input of a person's mouse
/// and keys through the X server) and waits for it.
bool tool(const QString& program, const QStringList& arguments) {
  QProcess run;
  run.start(program, arguments);
  return run.waitForFinished(10'000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

TEST_F(WindowManager, ASheetClosedByTheManagersCloseButtonLeavesTheWindowTakingInput) {
  if (std::getenv(kChild) == nullptr)
    return onDesktop("WindowManager.ASheetClosedByTheManagersCloseButtonLeavesTheWindowTakingInput");
  start();
  for (int round = 0; round < 2; ++round) {
    QAction* add = menuItem(QStringLiteral("Add Wallet\u2026"));
    ASSERT_NE(add, nullptr);
    add->trigger();
    AddWalletSheet* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] {
      sheet = app->window().findChild<AddWalletSheet*>();
      return sheet && sheet->isVisible() && placedInside(*sheet);
    })) << "the sheet did not come up in round " << round << ": " << placement(sheet);
    // The manager's close: it asks the window to close, as its title bar's button does.
    const QString id = QString::number(sheet->winId());
    ASSERT_TRUE(tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), id}));
    ASSERT_TRUE(waitFor([&] { return app->window().findChild<AddWalletSheet*>() == nullptr; })) << "the sheet stayed";
    EXPECT_FALSE(*walletsOf(app->model()).addingWallet);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A click into the welcome's address field and a few keys, from the X server as a
    // person's mouse and keyboard send them, reach the window.
    QLineEdit* field = nullptr;
    for (auto* line : app->window().findChildren<QLineEdit*>())
      if (line->isVisible() && line->objectName() == QStringLiteral("addressLine")) field = line;
    ASSERT_NE(field, nullptr);
    field->clear();
    const QPoint at = field->mapToGlobal(field->rect().center());
    ASSERT_TRUE(tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                 QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitFor([&] { return field->hasFocus(); }, 10)) << "the click did not reach the window";
    const QString typed = QStringLiteral("abc%1").arg(round);
    ASSERT_TRUE(tool(QStringLiteral("xdotool"), {QStringLiteral("type"), typed}));
    EXPECT_TRUE(waitFor([&] { return field->text() == typed; }, 10))
        << "the keys did not reach the window: \"" << field->text().toStdString() << "\"";
  }
}

}  // namespace window_manager
}  // namespace
}  // namespace qx::app
