// The main window's controls as a trader meets them: every control the toolbar, the sidebar
// and each page's header show does something that can be seen when it is clicked, every item
// of the toolbar's menus too, and the keys the keys window lists reach what they name. The
// window is the application's own, over the sample trader's review.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "App/ModelHarness.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "OwnRules/CodeEditor.h"
#include "OwnRules/FindBar.h"
#include "OwnRules/OwnRulesEditor.h"
#include "RulesPage/RulesPage.h"
#include "Sample/SampleReviewer.h"
#include "Shell/KeyboardShortcuts.h"
#include "Shell/MainWindow.h"
#include "Shell/QuarvenixApp.h"
#include "Shell/RootView.h"
#include "Theme/PageScroll.h"
#include "Theme/StateDot.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/FilterBar.h"
#include "Trades/FilterField.h"
#include "Trades/TradesView.h"
#include "Workspace/CommandPalette.h"
#include "Workspace/Sidebar.h"
#include "Workspace/Toolbar.h"
#include "Workspace/WorkspaceView.h"

namespace qx::app {
namespace {

using Page = Workspace::Page;

/// The sample trader's review through the core, made once for the whole suite: reading the
/// sample again gives the same review back at once, so a read costs the walk nothing.
class SampleOnce final : public ReviewActor {
 public:
  explicit SampleOnce(std::shared_ptr<ReviewActor> real) : real_(std::move(real)) {}
  Review review(const std::vector<Wallet>& wallets, const Reviewer::Request& request,
                const ReviewProgress::Handler& progress, std::stop_token cancel) override {
    static std::optional<Review> made;
    if (!made) made = real_->review(wallets, request, progress, std::move(cancel));
    return *made;
  }
  void forget() override {}
  SourceStatus status(const Network& network) const override { return real_->status(network); }
  void compare(std::optional<std::filesystem::path>) override {}

 private:
  std::shared_ptr<ReviewActor> real_;
};

/// One control as the walk meets it: where it is and what a reader would call it.
struct Control {
  std::string area;
  std::string name;
  QPointer<QAbstractButton> button;
  std::string key() const { return area + ": " + name; }
};

/// What a click can change that a trader sees outside the page itself: the navigation, the
/// review shown, the model's choices, the text size, the clipboard, and the windows and menus
/// open. The model's requests to open something (a sheet, the command bar) are left out: a
/// request that nothing answers is what this walk looks for.
struct Seen {
  Page page;
  std::optional<Workspace::Pane> pane;
  std::optional<TradeFocus> set;
  std::vector<TradeFilter> filters;
  std::string text;
  std::optional<TradePeriod> period;
  std::optional<DayRange> days;
  std::set<std::string> selection;
  ColumnSort<Workspace::SortKey> sort;
  const Review* review;
  bool startHereClosed, reading;
  std::map<std::string, bool> choices;
  std::size_t adopted;
  double zoom;
  QString clipboard;
  std::set<QWidget*> windows;
  QWidget* popup;
  bool sidebar;
  bool operator==(const Seen&) const = default;
};

/// Notes and closes, while a click is handled, what would hold it: a menu's own loop, a
/// dialog run in place, a pop-over.
class OpenWatch {
 public:
  OpenWatch() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { closeOpen(); });
    timer_.start();
  }
  bool opened() const { return opened_; }
  void closeOpen() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
      opened_ = true;
      popup->close();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
      opened_ = true;
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      else modal->close();
    }
  }

 private:
  QTimer timer_;
  bool opened_ = false;
};

/// A reader's name for a control, with its kind: its accessible name, else its text, else its
/// tooltip.
std::string describe(const QAbstractButton& button) {
  QString name = button.accessibleName();
  if (name.isEmpty()) name = button.text();
  if (name.isEmpty()) name = button.toolTip();
  if (name.isEmpty()) name = button.objectName();
  const QString kind = QString::fromLatin1(button.metaObject()->className()).split(QStringLiteral("::")).last();
  return (name.simplified() + QStringLiteral(" (") + kind + QStringLiteral(")")).toStdString();
}

/// Whether the control shows the choice in force, where a click chooses what is already
/// chosen: the selected sidebar row, the selected tab.
bool showsCurrentChoice(QAbstractButton& button) {
  for (QWidget* up = button.parentWidget(); up; up = up->parentWidget()) {
    if (auto* row = qobject_cast<SidebarRow*>(up)) return row->selected() && row->button() == &button;
    if (auto* tabs = qobject_cast<SegmentedTabs*>(up)) {
      const auto index = tabs->selectedIndex();
      return index && tabs->tab(*index) == &button;
    }
  }
  return false;
}

class WindowControls : public ModelHarness {
 protected:
  void SetUp() override {
    ModelHarness::SetUp();
    Theme::shared().apply(Appearance::light);
    TextZoom::shared().usual();
    storeWallets(Sample::wallets());
    AppSetup made = setup();
    const Clock* at = &clock;
    made.makeSampleReviewer = [at](std::shared_ptr<const Sample> sample, std::optional<std::filesystem::path> file) {
      return std::make_shared<SampleOnce>(
          std::make_shared<CoreReviewActor>(SampleReviewer::make(std::move(sample), std::move(file), {}, *at)));
    };
    app = std::make_unique<QuarvenixApp>(std::move(made));
    app->window().resize(1440, 900);
    app->start();  // the window's first read reviews the sample
    waitForReads();
    ASSERT_NE(*publishedOf(app->model()).review, nullptr) << reviewOf(app->model()).error->value_or("");
    ASSERT_NE(*publishedOf(app->model()).book, nullptr);
    ASSERT_EQ(app->window().root()->content(), RootView::Content::workspace);
    initialChoices = *rulesOf(app->model()).ruleChoices;
    initialAdopted = *rulesOf(app->model()).adopted;
  }
  void TearDown() override {
    if (app) {
      closeOpened();
      // A key event sets the application's modifier state, and the test's last Ctrl release
      // still carries Ctrl: a release without modifiers keeps it from reaching later tests'
      // clicks.
      QTest::keyRelease(&app->window(), Qt::Key_Control, Qt::NoModifier);
    }
    app.reset();
    TextZoom::shared().usual();
    ModelHarness::TearDown();
  }

  // The sample's first review takes a few seconds under the sanitizers, several times that on
  // two busy cores: the wait is generous, as a hung read still ends it.
  void waitForReads() {
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return Workers::running() == 0 && MainQueue::pending() == 0 && !reviewOf(app->model()).progress->has_value(); },
        120));
    QApplication::processEvents();
  }

  RootView& root() { return *app->window().root(); }
  ToolbarStrip* toolbar() { return root().findChild<ToolbarStrip*>(); }

  /// The page's header: the first section of the page's frame when more follow (a page of
  /// one section, the habits page, is all body), and the column headers of a list.
  std::vector<QWidget*> header() {
    std::vector<QWidget*> parts;
    WorkspaceView* view = root().workspaceView();
    if (!view || !view->pageView()) return parts;
    QWidget* page = view->pageView();
    auto* scroll = qobject_cast<PageScroll*>(page);
    if (!scroll) scroll = page->findChild<PageScroll*>();
    if (scroll) {
      std::vector<QWidget*> sections;
      QLayout* column = scroll->column()->layout();
      for (int i = 0; i < column->count(); ++i) {
        QWidget* section = column->itemAt(i)->widget();
        if (section && !section->isHidden()) sections.push_back(section);
      }
      if (sections.size() > 1) parts.push_back(sections.front());
    }
    if (auto* list = page->findChild<TradesView*>()) parts.push_back(list->header());
    return parts;
  }

  /// Every control a trader can see now in the toolbar, the sidebar and the page's header, in
  /// a fixed order; the same name twice is told apart by its count.
  std::vector<Control> controls() {
    // Views made again show their new widgets from the event loop and leave their old ones
    // for deletion: both are done first.
    settleClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<Control> out;
    std::map<std::string, int> seen;
    auto take = [&](const std::string& area, QWidget* in) {
      if (!in) return;
      for (auto* button : in->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&app->window()) || button->visibleRegion().isEmpty()) continue;
        std::string name = describe(*button);
        if (const int count = seen[area + name]++; count > 0) name += " #" + std::to_string(count + 1);
        out.push_back({area, name, button});
      }
    };
    take("toolbar", toolbar());
    take("sidebar", root().findChild<Sidebar*>());
    for (QWidget* part : header()) take("header", part);
    return out;
  }

  Seen seen() {
    AppModel& m = app->model();
    const Workspace& w = workspaceOf(m);
    std::set<QWidget*> windows;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isVisible() && !top->inherits("QTipLabel")) windows.insert(top);
    }
    return {*w.page,
            *w.pane,
            *w.set,
            *w.filters,
            *w.text,
            *w.period,
            *w.days,
            *w.selection,
            *w.sort,
            publishedOf(m).review->get(),
            *settingsOf(m).startHereClosed,
            reviewOf(m).progress->has_value(),
            *rulesOf(m).ruleChoices,
            rulesOf(m).adopted->size(),
            TextZoom::shared().scale(),
            QGuiApplication::clipboard()->text(),
            windows,
            QApplication::activePopupWidget(),
            root().sidebarShown()};
  }

  /// The window as drawn, with the pointer resting on the title and no control focused, so a
  /// hover wash or a focus ring does not count as a change.
  QImage look() {
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    if (QLabel* title = toolbar() ? toolbar()->titleLabel() : nullptr)
      QTest::mouseMove(title, title->rect().center());
    QApplication::processEvents();
    return app->window().grab().toImage();
  }

  void closeOpened() {
    OpenWatch watch;
    watch.closeOpen();
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top == &app->window() || !top->isVisible() || top->inherits("QTipLabel")) continue;
      if (auto* dialog = qobject_cast<QDialog*>(top)) dialog->reject();
      else top->close();
    }
    QApplication::processEvents();
  }

  /// Puts the window back on `page` as a trader finds it: nothing open, the model's choices
  /// and the navigation as at the start. With `history` the back and forward histories hold a
  /// place each, so that both buttons are on; `fresh` makes the page again, without what it
  /// keeps of its own (a tab, an open section), which a page left and shown again does too.
  void restore(const Page& page, bool history, bool fresh) {
    closeOpened();
    waitForReads();
    AppModel& m = app->model();
    if (*settingsOf(m).startHereClosed) settingsOf(m).setStartHere(false);
    ownRulesOf(m).sharingCard = false;
    weekOf(m).showingYear = false;
    walletsOf(m).addingWallet = false;
    ownRulesOf(m).editingRules = false;
    if (*rulesOf(m).ruleChoices != initialChoices) rulesOf(m).ruleChoices = initialChoices;
    if (*rulesOf(m).adopted != initialAdopted) rulesOf(m).adopted = initialAdopted;
    undoOf(m).toast = std::nullopt;
    TextZoom::shared().usual();
    Workspace& w = workspaceOf(m);
    w.reset(std::nullopt, {});
    w.filters = std::vector<TradeFilter>{};
    w.text = std::string();
    if (w.period->has_value()) w.period = std::nullopt;
    w.days = std::nullopt;
    w.sort = ColumnSort<Workspace::SortKey>{Workspace::SortKey::closed, false};
    w.commanding = false;
    const Page other = page == Page::moreCharts() ? Page::overview() : Page::moreCharts();
    if (history) {
      w.page = other;
      w.go(page);
      w.go(other);
      w.goBack();
    } else if (fresh || !(*w.page == page)) {
      if (fresh) w.page = other;
      w.page = page;
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("before the click"));
    QApplication::processEvents();  // the history's buttons follow once the move is over
    // A closed pane's column waits out its settle time before it goes, and the list under it
    // takes its width back only then.
    until([&] { return !root().workspaceView() || !root().workspaceView()->columnShown(); });
  }

  /// Clicks the control as a trader would; true when a menu, a pop-over or a dialog opened
  /// while the click was handled.
  static bool click(QAbstractButton& button) {
    OpenWatch watch;
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    settleClick();
    return watch.opened();
  }

  /// Runs what a click or a key queued: a read, a sheet's opening.
  static void settleClick() {
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
  }

  std::optional<Control> find(const std::string& key) {
    for (const auto& control : controls())
      if (control.key() == key) return control;
    return std::nullopt;
  }

  /// Whether a click on the control `key` changes something a trader sees; what the click
  /// opened is closed again. `base` is what the window showed before. `dirty` tells whether
  /// the click left the window changed.
  bool changesSomething(const std::string& key, const Page& page, bool history, const Seen& base, bool& dirty) {
    auto control = find(key);
    if (!control || !control->button) return false;
    const bool opened = click(*control->button);
    const bool changed = opened || !(seen() == base);
    closeOpened();
    dirty = !(seen() == base);
    if (changed) return true;
    // Nothing outside the page changed: look at the page itself (a tab, a section opening).
    restore(page, history, true);
    control = find(key);
    if (!control || !control->button) return false;
    const QImage drawn = look();
    click(*control->button);
    dirty = true;
    return look() != drawn;
  }

  /// The toolbar's menus: every item on, triggered in turn, must change something too.
  /// A text that says a control does nothing until a later version: no built thing may.
  static bool saysLater(const QString& text) { return text.contains(QStringLiteral("later version"), Qt::CaseInsensitive); }

  void walkMenu(const Control& owner, const Page& page, bool history, std::vector<std::string>& dead, int& items) {
    const auto first = find(owner.key());
    ASSERT_TRUE(first.has_value()) << owner.key();
    auto* tool = qobject_cast<QToolButton*>(first->button.data());
    ASSERT_TRUE(tool && tool->menu()) << owner.key();
    std::vector<std::string> texts;
    click(*tool);  // the menu builds its items as it opens
    for (QAction* action : tool->menu()->actions()) {
      EXPECT_FALSE(saysLater(action->text()) || saysLater(action->toolTip()))
          << owner.key() << " > " << action->text().toStdString() << " waits for a later version";
      if (!action->isSeparator() && action->isEnabled() && !action->isChecked()) texts.push_back(action->text().toStdString());
    }
    for (const auto& text : texts) {
      restore(page, history, false);
      auto control = find(owner.key());
      ASSERT_TRUE(control.has_value()) << owner.key();
      click(*control->button);
      QMenu* menu = qobject_cast<QToolButton*>(control->button.data())->menu();
      QAction* item = nullptr;
      for (QAction* action : menu->actions())
        if (action->text().toStdString() == text) item = action;
      ASSERT_NE(item, nullptr) << text;
      const Seen before = seen();
      OpenWatch watch;
      item->trigger();
      settleClick();
      ++items;
      if (!watch.opened() && seen() == before) dead.push_back(owner.key() + " > " + text);
    }
  }

  std::unique_ptr<QuarvenixApp> app;
  std::map<std::string, bool> initialChoices;
  std::vector<AdoptedRule> initialAdopted;
};

// ---- Clicks -------------------------------------------------------------------------------------

TEST_F(WindowControls, EveryVisibleControlOfTheToolbarSidebarAndPageHeadersChangesSomething) {
  // The placeholder page first: the sidebar's and the toolbar's controls are met there, where
  // coming back after each costs least.
  const std::vector<Page> pages = {Page::moreCharts(),
                                   Page::overview(),
                                   Page::trades(),
                                   Page::positions(),
                                   Page::rules(),
                                   Page::chart(BandTab::of(BandTab::Case::habits)),
                                   Page::chart(BandTab::of(BandTab::Case::days))};
  std::set<std::string> tried;
  std::vector<std::string> dead;
  std::set<std::string> areas;
  int clicks = 0;
  int items = 0;
  for (const Page& page : pages) {
    SCOPED_TRACE(page.title());
    // Back and forward want a place on each side until they were clicked once.
    const auto history = [&] { return !tried.count("toolbar: Back (QToolButton)") || !tried.count("toolbar: Forward (QToolButton)"); };
    restore(page, history(), true);
    // Every symbol the toolbar shows is a control: a glyph drawn as a plain label would be
    // a button that cannot be pressed.
    for (QLabel* label : toolbar()->findChildren<QLabel*>()) {
      if (!label->isVisibleTo(&app->window()) || label->text().size() > 2) continue;
      bool inControl = false;
      for (QWidget* up = label->parentWidget(); up && !inControl; up = up->parentWidget())
        inControl = qobject_cast<QAbstractButton*>(up) != nullptr;
      EXPECT_TRUE(inControl || label->text().trimmed().isEmpty())
          << "the toolbar draws \"" << label->text().toStdString() << "\" as a label";
    }
    // Each control once: one that is off says why, and none waits for a later version.
    bool dirty = false;
    std::set<std::string> met;
    while (true) {
      const bool wanted = history();
      if (dirty) restore(page, wanted, false);
      dirty = false;
      // The next control not met yet: a click may add or take away controls (a step of the
      // start-here list is done once its rule was opened).
      const auto all = controls();
      const auto next = std::find_if(all.begin(), all.end(), [&](const Control& c) { return !met.count(c.key()); });
      if (next == all.end()) break;
      const Control control = *next;
      met.insert(control.key());
      areas.insert(control.area);
      EXPECT_FALSE(saysLater(control.button->toolTip()) || saysLater(control.button->text()) ||
                   saysLater(control.button->accessibleDescription()))
          << control.key() << " waits for a later version";
      if (tried.count(control.key()) || showsCurrentChoice(*control.button)) continue;
      if (!control.button->isEnabled()) {
        const bool moves = control.button == toolbar()->backButton() || control.button == toolbar()->forwardButton();
        const bool reading = control.button == toolbar()->freshnessButton();
        EXPECT_TRUE(moves || reading) << control.key() << " is off without saying why";
        continue;
      }
      tried.insert(control.key());
      ++clicks;
      if (!changesSomething(control.key(), page, wanted, seen(), dirty)) dead.push_back(control.key());
      auto* tool = qobject_cast<QToolButton*>(control.button.data());
      if (control.area == "toolbar" && tool && tool->menu()) {
        restore(page, wanted, false);
        walkMenu(control, page, wanted, dead, items);
        dirty = true;
      }
    }
  }
  // The walk met the three areas and the toolbar's menus, and clicked what they hold.
  EXPECT_EQ(areas, (std::set<std::string>{"header", "sidebar", "toolbar"}));
  EXPECT_GE(clicks, 20);
  EXPECT_GE(items, 8);
  for (const char* expected :
       {"toolbar: Back (QToolButton)", "toolbar: Forward (QToolButton)", "toolbar: Read Again (FreshnessButton)",
        "toolbar: Period (PeriodMenu)", "toolbar: More (RulesMenu)", "sidebar: Write Your Own Rules (IconButton)",
        "sidebar: Add Wallet (IconButton)", "sidebar: Trades (OwnedCheck)", "header: Show Rule (AppButton)",
        "header: Follow (OwnedCheck)", "header: Result (SortButton)"}) {
    std::string all;
    for (const auto& key : tried) all += "\n  " + key;
    EXPECT_TRUE(tried.count(expected)) << expected << " was not clicked; clicked:" << all;
  }
  std::string list;
  for (const auto& key : dead) list += "\n  " + key;
  EXPECT_TRUE(dead.empty()) << "controls that change nothing:" << list;
  // Nor does any item of the window's menus wait for a later version.
  std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
    for (QAction* action : actions) {
      EXPECT_FALSE(saysLater(action->text()) || saysLater(action->toolTip()) || saysLater(action->statusTip()))
          << "menu item " << action->text().toStdString() << " waits for a later version";
      if (action->menu()) walk(action->menu()->actions());
    }
  };
  walk(app->window().menuBar()->actions());
}

// ---- The own rules' sheet -------------------------------------------------------------------

TEST_F(WindowControls, EveryWayIntoTheRulesEditorOpensItsSheetAndClosingItGivesCtrlFBack) {
  AppModel& m = app->model();
  auto* presenter = app->window().findChild<OwnRulesPresenter*>();
  ASSERT_NE(presenter, nullptr);
  const QKeyEvent find(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, QStringLiteral("f"));
  const auto opensAndCloses = [&](const std::string& way, const std::function<void()>& open) {
    SCOPED_TRACE(way);
    restore(Page::rules(), false, true);
    open();
    settleClick();
    ASSERT_NE(presenter->sheet(), nullptr);
    EXPECT_TRUE(*ownRulesOf(m).editingRules);
    EXPECT_TRUE(app->handleKey(find));  // the editor finds in its text
    EXPECT_FALSE(app->window().ownRulesAction()->isEnabled());
    presenter->sheet()->reject();
    QApplication::processEvents();
    EXPECT_FALSE(*ownRulesOf(m).editingRules);
    EXPECT_EQ(presenter->sheet(), nullptr);
    EXPECT_FALSE(app->handleKey(find));  // Ctrl+F goes on again
    EXPECT_TRUE(app->window().ownRulesAction()->isEnabled());
  };
  opensAndCloses("sidebar", [&] {
    IconButton* pencil = nullptr;
    for (auto* button : root().findChild<Sidebar*>()->findChildren<IconButton*>())
      if (button->accessibleName() == QStringLiteral("Write Your Own Rules")) pencil = button;
    ASSERT_NE(pencil, nullptr);
    QTest::mouseClick(pencil, Qt::LeftButton, {}, pencil->rect().center());
  });
  opensAndCloses("rules page", [&] {
    auto* button = root().findChild<RulesPage*>()->writeButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  });
  opensAndCloses("rules menu", [&] {
    for (QAction* action : toolbar()->rulesMenu()->popup()->actions())
      if (action->text() == QStringLiteral("Write Your Own Rules…")) action->trigger();
  });
  // A rule's inspector and, later, the command bar ask through the model's flag.
  opensAndCloses("the model's flag", [&] { ownRulesOf(m).editingRules = true; });
  opensAndCloses("key", [&] { app->window().ownRulesAction()->trigger(); });
}

// ---- Keys -----------------------------------------------------------------------------------

TEST_F(WindowControls, TheWindowsKeysReachWhatTheKeysWindowNames) {
  AppModel& m = app->model();
  MainWindow& window = app->window();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  restore(Page::overview(), false, true);
  const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(&window, key, modifiers);
    settleClick();
  };

  // Ctrl+1 to Ctrl+5: the pages in the keys window's order.
  const std::vector<Qt::Key> digits = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5};
  ASSERT_EQ(Page::keyed().size(), digits.size());
  press(Qt::Key_2, Qt::ControlModifier);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    press(digits[i], Qt::ControlModifier);
    EXPECT_EQ(*workspaceOf(m).page, Page::keyed()[i]) << i + 1;
  }
  // Back and forward.
  press(Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_EQ(*workspaceOf(m).page, Page::keyed()[3]);
  press(Qt::Key_BracketRight, Qt::ControlModifier);
  EXPECT_EQ(*workspaceOf(m).page, Page::keyed()[4]);

  // Text size: smaller, usual, larger; no key past either end.
  press(Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(TextZoom::shared().scale(), 0.85);
  press(Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(TextZoom::shared().scale(), 0.85);
  press(Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(TextZoom::shared().scale(), 1.0);
  press(Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(TextZoom::shared().scale(), 1.15);
  press(Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(TextZoom::shared().scale(), 1.0);

  // Ctrl+K opens the command bar over the window with the keyboard in its search field;
  // Esc closes it again.
  EXPECT_TRUE(window.commandAction()->isEnabled());
  press(Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(*workspaceOf(m).commanding);
  ASSERT_NE(window.root()->commandBar(), nullptr);
  EXPECT_TRUE(window.root()->commandBar()->isVisible());
  EXPECT_TRUE(window.root()->commandBar()->field()->hasFocus());
  QTest::keyClick(window.root()->commandBar()->field(), Qt::Key_Escape);
  settleClick();
  EXPECT_FALSE(*workspaceOf(m).commanding);
  EXPECT_EQ(window.root()->commandBar(), nullptr);

  // Ctrl+Shift+N and Ctrl+Alt+R: the add-wallet sheet and the own rules' sheet open, and
  // closing them clears the model's request.
  struct Sheet {
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
    const Observed<bool>* asked;
    const char* kind;
  };
  for (const Sheet& sheet : {Sheet{Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_N, &walletsOf(m).addingWallet, "AddWalletSheet"},
                             Sheet{Qt::ControlModifier | Qt::AltModifier, Qt::Key_R, &ownRulesOf(m).editingRules, "OwnRulesEditor"}}) {
    SCOPED_TRACE(sheet.kind);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    press(sheet.key, sheet.modifiers);
    EXPECT_TRUE(**sheet.asked);
    bool shown = false;
    for (QWidget* top : QApplication::topLevelWidgets())
      shown = shown || (top->isVisible() && QString::fromLatin1(top->metaObject()->className()).endsWith(sheet.kind));
    EXPECT_TRUE(shown);
    closeOpened();
    EXPECT_FALSE(**sheet.asked);
  }

  // Ctrl+R: reads again; while the read runs the key is off.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const auto before = *publishedOf(m).review;
  press(Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(reviewOf(m).progress->has_value() || *publishedOf(m).review != before);
  if (reviewOf(m).progress->has_value()) { EXPECT_FALSE(window.readAgainAction()->isEnabled()); }
  waitForReads();
  EXPECT_NE(*publishedOf(m).review, before);
  EXPECT_TRUE(window.readAgainAction()->isEnabled());
}

/// The main menu's item of a title, anywhere in the menu bar.
QAction* menuItem(MainWindow& window, const QString& title) {
  std::function<QAction*(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) -> QAction* {
    for (QAction* action : actions) {
      if (action->text() == title) return action;
      if (action->menu())
        if (QAction* found = walk(action->menu()->actions())) return found;
    }
    return nullptr;
  };
  return walk(window.menuBar()->actions());
}

TEST_F(WindowControls, CtrlFAndTheEditMenuFindInTheRulesText) {
  AppModel& m = app->model();
  auto* presenter = app->window().findChild<OwnRulesPresenter*>();
  ASSERT_NE(presenter, nullptr);
  QAction* findItem = menuItem(app->window(), QStringLiteral("Find…"));
  QAction* nextItem = menuItem(app->window(), QStringLiteral("Find Next"));
  QAction* previousItem = menuItem(app->window(), QStringLiteral("Find Previous"));
  ASSERT_TRUE(findItem && nextItem && previousItem);
  EXPECT_FALSE(findItem->isEnabled()) << "nothing to find in without the editor";
  restore(Page::rules(), false, true);
  ownRulesOf(m).editingRules = true;
  settleClick();
  OwnRulesEditor* sheet = presenter->sheet();
  ASSERT_NE(sheet, nullptr);
  for (QAction* item : {findItem, nextItem, previousItem}) EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
  CodeEditor* editor = sheet->editor();
  FindBar* bar = sheet->findBar();
  ASSERT_TRUE(editor && bar);
  editor->setText(QStringLiteral("max loss 5%\nno trades after 22:00\nMAX LOSS per day 8%\n"));
  EXPECT_FALSE(bar->isVisible());

  // Ctrl+F opens the bar with its field focused; typing selects the first match.
  const QKeyEvent ctrlF(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, QStringLiteral("f"));
  EXPECT_TRUE(app->handleKey(ctrlF));
  QApplication::processEvents();
  EXPECT_TRUE(bar->isVisible());
  QTest::keyClicks(bar->field(), QStringLiteral("max loss"));
  EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("max loss"));
  EXPECT_EQ(bar->countText(), QStringLiteral("1 of 2"));
  // Return goes on, ignoring case, and wraps; Ctrl+G and the menu's items do the same.
  QTest::keyClick(bar->field(), Qt::Key_Return);
  EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("MAX LOSS"));
  EXPECT_EQ(bar->countText(), QStringLiteral("2 of 2"));
  const QKeyEvent ctrlG(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier, QStringLiteral("g"));
  EXPECT_TRUE(app->handleKey(ctrlG));
  EXPECT_EQ(bar->countText(), QStringLiteral("1 of 2"));
  previousItem->trigger();
  EXPECT_EQ(bar->countText(), QStringLiteral("2 of 2"));
  nextItem->trigger();
  EXPECT_EQ(bar->countText(), QStringLiteral("1 of 2"));
  QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(bar->countText(), QStringLiteral("2 of 2"));
  bar->field()->clear();
  QTest::keyClicks(bar->field(), QStringLiteral("stop loss"));
  EXPECT_EQ(bar->countText(), QStringLiteral("Not found"));

  // Escape closes the bar, not the editor, and the text has the focus again; Find… opens it.
  QTest::keyClick(bar->field(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_NE(presenter->sheet(), nullptr) << "Escape in the bar closed the editor";
  findItem->trigger();
  EXPECT_TRUE(bar->isVisible());
  presenter->sheet()->reject();
  QApplication::processEvents();
  EXPECT_FALSE(findItem->isEnabled());
}

TEST_F(WindowControls, CtrlFFindsATokenOnTheTradesPageOnceAndNowhereElse) {
  AppModel& m = app->model();
  MainWindow& window = app->window();
  restore(Page::trades(), false, true);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QAction* find = menuItem(window, QStringLiteral("Find Token"));
  ASSERT_NE(find, nullptr);
  auto* trades = root().findChild<TradesView*>();
  ASSERT_NE(trades, nullptr);
  EXPECT_TRUE(find->isEnabled());

  // From the list, Ctrl+F reaches the filter field: one binding, so Qt does not find the key
  // ambiguous and drop it.
  trades->list()->setFocus();
  QTest::keyClick(trades->list(), Qt::Key_F, Qt::ControlModifier);
  settleClick();
  EXPECT_TRUE(trades->filterBar()->field()->entry()->hasFocus());
  // The menu item itself does the same.
  trades->list()->setFocus();
  find->trigger();
  EXPECT_TRUE(trades->filterBar()->field()->entry()->hasFocus());

  // With the rules editor open the item is off (the editor takes Ctrl+F).
  ownRulesOf(m).editingRules = true;
  EXPECT_FALSE(find->isEnabled());
  ownRulesOf(m).editingRules = false;
  EXPECT_TRUE(find->isEnabled());

  // A page without a token search leaves the item off.
  restore(Page::overview(), false, true);
  EXPECT_FALSE(find->isEnabled());
}

TEST_F(WindowControls, TheInspectorItemClosesTheOpenPaneAndOpensTheSelectedRowsAgain) {
  AppModel& m = app->model();
  MainWindow& window = app->window();
  restore(Page::trades(), false, true);
  Workspace& w = workspaceOf(m);
  auto* trades = root().findChild<TradesView*>();
  ASSERT_NE(trades, nullptr);
  ASSERT_FALSE(trades->ids().empty());
  const std::string id = trades->ids().front();
  EXPECT_EQ(menuItem(window, QStringLiteral("Show Inspector"))->isEnabled(), false) << "nothing selected";

  w.open(id);
  settleClick();
  QAction* hide = menuItem(window, QStringLiteral("Hide Inspector"));
  ASSERT_NE(hide, nullptr);
  EXPECT_TRUE(hide->isEnabled());
  hide->trigger();
  settleClick();
  EXPECT_FALSE(w.pane->has_value());
  EXPECT_EQ(*w.selection, std::set<std::string>{id}) << "the row stays selected";
  until([&] { return !root().workspaceView()->columnShown(); });
  EXPECT_FALSE(root().workspaceView()->columnShown());

  QAction* show = menuItem(window, QStringLiteral("Show Inspector"));
  ASSERT_NE(show, nullptr);
  EXPECT_TRUE(show->isEnabled());
  show->trigger();
  settleClick();
  EXPECT_EQ(*w.pane, Workspace::Pane::trade(id));
  EXPECT_EQ(show->text(), QStringLiteral("Hide Inspector"));
  until([&] { return root().workspaceView()->columnShown(); });
  EXPECT_TRUE(root().workspaceView()->columnShown());
}

}  // namespace
}  // namespace qx::app
