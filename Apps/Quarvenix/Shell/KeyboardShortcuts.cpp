/*
 * Builds the list of keys as plain data in groups() and lays it out once, when the window is
 * constructed, as a two-column grid inside a scroll area. Keys that come from Shortcut or from the
 * pages follow their definitions; the others are written out here by hand and have to be changed
 * together with the code that handles them. open() and shown() share one guarded pointer to the
 * single window, which empties itself when the window is deleted.
 */
#include "Shell/KeyboardShortcuts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "Foundation/L10n.h"
#include "Model/Shortcut.h"
#include "Model/Workspace.h"
#include "Theme/Components.h"
#include "Theme/ScreenFit.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

// Returned by reference so that open() can fill it. The QPointer turns null when the window is
// deleted on closing, which is how the next open() knows to make a new one.
QPointer<KeysWindow>& single() {
  static QPointer<KeysWindow> window;
  return window;
}

using Key = KeysWindow::Key;

// The whole label goes on one keycap, modifiers included, whereas the lists written by hand below
// use one keycap for each alternative key.
Key key(const Shortcut& shortcut, std::string does) { return {{shortcut.label()}, std::move(does)}; }

}  // namespace

// The order of the pushes is the order on screen. Titles are looked up at each call, but an open
// window keeps the texts it was built with.
std::vector<KeysWindow::KeyGroup> KeysWindow::groups() {
  std::vector<KeyGroup> out;

  // A group of keys: the pages of the window
  KeyGroup pages{L10n("Pages"), {}};
  // A page without a shortcut gets no line. The positions page is listed under a longer title than
  // its own.
  for (const auto& page : Workspace::Page::keyed()) {
    const auto shortcut = page.shortcut();
    if (!shortcut) continue;
    // A menu item: show the positions still open
    const auto title = page.kind == Workspace::Page::Kind::positions ? L10n("Open Positions") : page.title();
    pages.keys.push_back(key(*shortcut, title));
  }
  pages.keys.push_back(key(Shortcut::back, L10n("Back")));
  pages.keys.push_back(key(Shortcut::forward, L10n("Forward")));
  pages.keys.push_back(key(Shortcut::command, L10n("Find a Command")));
  pages.keys.push_back(key(Shortcut::findToken, L10n("Find Token")));
  out.push_back(std::move(pages));

  // A group of keys: the two lists
  out.push_back({L10n("Trades and open positions"),
                 {
                     {{"↑", "↓"}, L10n("Open the row above or below")},
                     {{"Shift+↑", "Shift+↓"}, L10n("Select a range of rows")},
                     {{"X"}, L10n("Select or deselect the row")},
                     {{"1", "…", "9"},
                      L10n("Toggle that key's tag. Each tag keeps its assigned shortcut; use the tag's shortcut "
                           "menu to reassign it.")},
                     {{"[", "]"}, L10n("Jump to the previous or next costly hold across all trades")},
                     {{"Ctrl+A"}, L10n("Select all rows")},
                     {{"/"}, L10n("Focus the filter field")},
                     {{"Esc"}, L10n("Close the pane and clear selection")},
                 }});

  // A group of keys: the rules page
  out.push_back({L10n("Rules"),
                 {
                     {{"↑", "↓"}, L10n("Open the rule above or below")},
                     {{"F"}, L10n("Follow the currently open rule")},
                     {{"T"}, L10n("Test the open rule")},
                     {{"O"}, L10n("Set the open rule to Off")},
                     {{"Ctrl+Z"}, L10n("Undo the last change")},
                 }});

  // A group of keys: the strip of days
  out.push_back({L10n("Days"),
                 {
                     {{"←", "→"}, L10n("Move to the previous or next day")},
                     {{"Shift+←", "Shift+→"}, L10n("Expand or narrow the date range")},
                     {{"Enter"}, L10n("Select the days")},
                     {{"Esc"}, L10n("Clear the days")},
                 }});

  out.push_back({L10n("Find a Command"),
                 {
                     {{"Enter"}, L10n("Open the result")},
                     {{"Ctrl+Enter"}, L10n("Follow the rule, or open the token's latest trade")},
                 }});

  // A group of keys: reading the wallets
  out.push_back({L10n("Your wallets"),
                 {
                     key(Shortcut::readAgain, L10n("Read Again")),
                     key(Shortcut::addWallet, L10n("Add Wallet…")),
                     key(Shortcut::ownRules, L10n("Write Your Own Rules…")),
                 }});

  // A group of keys: the size of the text
  out.push_back({L10n("Text"),
                 {
                     key(Shortcut::largerText, L10n("Make Text Larger")),
                     key(Shortcut::smallerText, L10n("Make Text Smaller")),
                     key(Shortcut::usualText, L10n("Make Text Usual")),
                 }});
  return out;
}

// The keycaps "1", "…" and "9" become "1, …, 9"; a line without keycaps gives an empty string.
std::string KeysWindow::spokenKeys(const Key& key) {
  std::string out;
  for (const auto& cap : key.keys) {
    if (!out.empty()) out += ", ";
    out += cap;
  }
  return out;
}

KeysWindow::KeysWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("keys");
  // The title of the window that lists every key
  setWindowTitle(qtext(L10n("Keyboard Shortcuts")));
  setAttribute(Qt::WA_StyledBackground, true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  // Named for a screen reader: it takes the focus to scroll the list with the keys.
  scroll->setAccessibleName(qtext(L10n("Keyboard Shortcuts")));
  scroll->setFrameShape(QFrame::NoFrame);
  // The content takes the width of the view, so long lines wrap within it; with the sideways bar
  // off there would be no way to reach text that ran past the edge.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(18);
  auto* title = new ThemedLabel(qtext(L10n("Keyboard Shortcuts")), 20, QFont::DemiBold, PaletteColor::ink);
  markAsHeading(title);
  column->addWidget(title);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(6);
  // Only the second column stretches: the keycaps take the width of the widest set and the
  // sentences get the rest.
  grid->setColumnStretch(1, 1);
  // The next free grid row, counted across all groups. With three keys in the first group, its
  // heading is in row 0, its keys in rows 1 to 3, the gap in row 4 and the second heading in row
  // 5.
  int row = 0;
  bool first = true;
  for (const auto& group : groups()) {
    if (!first) grid->addItem(new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Fixed), row++, 0, 1, 2);
    first = false;
    auto* heading = new ThemedLabel(qtext(group.title), 12, QFont::DemiBold, PaletteColor::muted);
    markAsHeading(heading);
    grid->addWidget(heading, row++, 0, 1, 2);
    for (const auto& key : group.keys) {
      auto* caps = new QWidget;
      auto* capsRow = new QHBoxLayout(caps);
      capsRow->setContentsMargins(0, 0, 0, 0);
      capsRow->setSpacing(4);
      // The stretch pushes the keycaps to the right, against the sentence they belong to.
      capsRow->addStretch(1);
      for (const auto& cap : key.keys) capsRow->addWidget(new Keycap(qtext(cap)));
      // The keycaps' holder has no name of its own; a screen reader gets the keys as the
      // description of the sentence, set below.
      caps->setAccessibleName({});
      // The row is not advanced here, because the sentence goes into the same one; the count moves
      // on when that is added.
      grid->addWidget(caps, row, 0, Qt::AlignRight | Qt::AlignVCenter);
      auto* does = new ThemedLabel(qtext(key.does), 12.5, QFont::Normal, PaletteColor::ink);
      does->setWordWrap(true);
      does->setAccessibleName(qtext(key.does));
      does->setAccessibleDescription(qtext(spokenKeys(key)));
      grid->addWidget(does, row++, 1);
    }
  }
  column->addLayout(grid);
  column->addStretch(1);
  scroll->setWidget(content);

  // Runs once now and again at each theme change, as colours and zoomed sizes are fixed values
  // once set. The palette starts as a copy of the window's own, with just the ground replaced, and
  // goes to the scroll area and its content too so that all three match.
  const auto paint = [this, scroll, content] {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::color(PaletteColor::surface));
    setPalette(palette);
    scroll->setPalette(palette);
    content->setPalette(palette);
    // The width is fixed, which keeps the wrapping steady; the height is only set, so the window
    // can still be made taller or shorter.
    setFixedWidth(static_cast<int>(zoomed(500)));
    resize(width(), static_cast<int>(zoomed(620)));
  };
  // Without this, the content would not paint the ground colour that its palette carries.
  setAutoFillBackground(true);
  content->setAutoFillBackground(true);
  paint();
  connect(&Theme::shared(), &Theme::changed, this, paint);
  // A window of its own closes as windows do: Escape, and Ctrl+W.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(keys, this);
    // The keys act only while this window is the active one, so Escape elsewhere keeps its own
    // meaning.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &QWidget::close);
  }
}

KeysWindow* KeysWindow::open() {
  auto& window = single();
  if (!window) {
    window = new KeysWindow;
    // Set here and not in the constructor: a window made directly is only hidden when closed, and
    // its owner has to delete it.
    window->setAttribute(Qt::WA_DeleteOnClose);
  }
  window->show();
  fitOnScreen(*window);
  // Needed when the window was already open behind others, where showing it again changes nothing.
  window->raise();
  window->activateWindow();
  return window;
}

KeysWindow* KeysWindow::shown() {
  auto& window = single();
  // The pointer alone is not enough: a closed window stays in memory until the event loop deletes
  // it, and in that time it exists but is hidden.
  return window && window->isVisible() ? window.data() : nullptr;
}

}  // namespace qx::app
