// The Keyboard Shortcuts window: its groups, the Linux keycaps and the window's lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>

#include <algorithm>

#include "Model/Shortcut.h"
#include "Model/Workspace.h"
#include "Shell/KeyboardShortcuts.h"
#include "Theme/Components.h"
#include "Theme/ScreenFit.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

TEST(KeyboardShortcutsTests, GroupsInOrderWithMenuShortcutsAsKeycaps) {
  const auto groups = KeysWindow::groups();
  std::vector<std::string> titles;
  for (const auto& g : groups) titles.push_back(g.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Pages", "Trades and open positions", "Rules", "Days", "Find a Command",
                                              "Your wallets", "Text"}));
  // The groups are read by position from here on, relying on the order of titles checked above.
  // The size check stops the test before an index could run past the end of the pages.
  const auto& pages = groups[0].keys;
  ASSERT_EQ(pages.size(), 9U);
  EXPECT_EQ(pages[0], (KeysWindow::Key{{"Ctrl+1"}, "Overview"}));
  EXPECT_EQ(pages[2], (KeysWindow::Key{{"Ctrl+3"}, "Open Positions"}));
  EXPECT_EQ(pages[4], (KeysWindow::Key{{"Ctrl+5"}, "Habits"}));
  // The expected cap comes from the shortcut itself, so the window and the command cannot drift
  // apart when the key changes.
  EXPECT_EQ(pages[5].keys, std::vector<std::string>{Shortcut::back.label()});
  EXPECT_EQ(groups[5].keys[2], (KeysWindow::Key{{"Ctrl+Alt+R"}, "Write Your Own Rules…"}));
  EXPECT_EQ(groups[2].keys[1], (KeysWindow::Key{{"F"}, "Follow the currently open rule"}));
}

// The search looks inside each cap, so a Mac sign is also caught within a longer text. It minds
// case: "esc" is refused, but "Esc" would pass.
TEST(KeyboardShortcutsTests, KeycapsNameLinuxModifiers) {
  for (const auto& group : KeysWindow::groups())
    for (const auto& key : group.keys)
      for (const auto& cap : key.keys)
        for (const char* mac : {"⌘", "⌥", "⇧", "⌃", "↩", "esc"})
          EXPECT_EQ(cap.find(mac), std::string::npos) << group.title << ": " << cap;
}

TEST(KeyboardShortcutsTests, WindowShowsEveryKeycapAndReadsLinesByTheirKeys) {
  KeysWindow window;
  std::size_t caps = 0;
  for (const auto& group : KeysWindow::groups())
    for (const auto& key : group.keys) caps += key.keys.size();
  // Each text in a key's list has its own Keycap widget. A line with two keys therefore adds 2 to
  // the sum, and a line left out of the window makes the numbers differ.
  EXPECT_EQ(static_cast<std::size_t>(window.findChildren<Keycap*>().size()), caps);

  const KeysWindow::Key tags{{"1", "…", "9"}, "Toggle that key's tag."};
  EXPECT_EQ(KeysWindow::spokenKeys(tags), "1, …, 9");
  // Without this flag the test would pass when no label has the wanted text, because the check
  // inside the loop would not run.
  bool found = false;
  for (auto* label : window.findChildren<ThemedLabel*>())
    if (label->text() == "Select a range of rows") {
      found = true;
      // The keys are drawn as separate caps, so the label's description carries them as one text,
      // joined with a comma and a blank.
      EXPECT_EQ(label->accessibleDescription(), "Shift+↑, Shift+↓");
    }
  EXPECT_TRUE(found);
}

TEST(KeyboardShortcutsTests, EveryKeyWorksNowSoNoLineIsDimmed) {
  // The command bar's key and its own keys work like the others.
  KeysWindow window;
  for (auto* label : window.findChildren<ThemedLabel*>()) EXPECT_TRUE(label->toolTip().isEmpty()) << label->text().toStdString();
}

TEST(KeyboardShortcutsTests, EscapeAndCtrlWCloseTheWindow) {
  for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
    KeysWindow* window = KeysWindow::open();
    // The key must reach an active window, so the test waits for that before it types.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, keys.key(), keys.keyboardModifiers());
    QApplication::processEvents();
    EXPECT_EQ(KeysWindow::shown(), nullptr) << QKeySequence(keys).toString().toStdString();
    // processEvents() does not carry out deferred deletes. They are sent here so that a closed
    // window is really gone before the next round opens one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST(ScreenFit, AWindowIsMovedUpAndLeftAndCutToTheRoom) {
  // The room runs from y = 30 to y = 1000. A frame 700 high at y = 500 would end at 1200, so its
  // top moves up to 1000 - 700 = 300. Likewise 500 wide at x = 1400 moves to 1600 - 500 = 1100.
  // Size changes only when the frame is larger than the room.
  const QRect room(0, 30, 1600, 970);  // a 1000-pixel screen under a 30-pixel top bar
  struct Case {
    QRect frame;
    QRect expected;
  };
  const std::vector<Case> cases = {
      {{100, 100, 500, 700}, {100, 100, 500, 700}},   // fits where it is
      {{100, 500, 500, 700}, {100, 300, 500, 700}},   // its foot was below the screen
      {{1400, 40, 500, 300}, {1100, 40, 500, 300}},   // its right side was off the screen
      {{100, 200, 500, 1200}, {100, 30, 500, 970}},   // taller than the room: cut to it
      {{-50, 0, 500, 300}, {0, 30, 500, 300}},        // above and left of the room
  };
  for (const auto& c : cases) EXPECT_EQ(fittedFrame(c.frame, room), c.expected) << c.frame.y();
}

TEST(KeyboardShortcutsTests, TheWindowOpensInsideTheScreenAtTheLargestTextSize) {
  // The scale is shared by the whole program, so it is set back to 1.0 at the end of the test.
  TextZoom::shared().setScale(1.5);
  KeysWindow* window = KeysWindow::open();
  // Left low on the screen, then opened again from the menu.
  window->move(40, 400);
  // Opening again returns the window already there, and must also bring it back inside the screen
  // after the move above.
  ASSERT_EQ(KeysWindow::open(), window);
  QApplication::processEvents();
  const QRect room = window->screen()->availableGeometry();
  // frameGeometry() includes the title bar and borders, and the available geometry leaves out the
  // desktop's panels, so the whole frame has to fit.
  EXPECT_TRUE(room.contains(window->frameGeometry())) << "frame " << window->frameGeometry().y() << "+"
                                                     << window->frameGeometry().height() << " on " << room.height();
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TextZoom::shared().setScale(1.0);
}

// Shift is allowed because many layouts need it to type "?". Ctrl, Alt and Meta make it another
// shortcut. Every event has the same key code, so the "/" case shows that the typed text decides.
TEST(KeyboardShortcutsTests, HelpKeyTakesOnlyAPlainQuestionMark) {
  struct Case {
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool taken;
  };
  for (const auto& c : std::vector<Case>{{Qt::ShiftModifier, "?", true},
                                         {Qt::NoModifier, "?", true},
                                         {Qt::ControlModifier | Qt::ShiftModifier, "?", false},
                                         {Qt::AltModifier, "?", false},
                                         {Qt::MetaModifier, "?", false},
                                         {Qt::NoModifier, "/", false}}) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Question, c.modifiers, c.text);
    EXPECT_EQ(KeysHelpKey::handle(event), c.taken) << c.text.toStdString() << " " << c.modifiers.toInt();
    EXPECT_EQ(KeysWindow::shown() != nullptr, c.taken);
    // Closed here so that the next case starts without a window and its check of shown() speaks
    // for that case alone.
    if (auto* shown = KeysWindow::shown()) shown->close();
    QApplication::processEvents();
  }
}

}  // namespace
}  // namespace qx::app
