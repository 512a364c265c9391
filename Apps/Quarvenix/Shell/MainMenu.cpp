/*
 * Fills the main window's menu bar and keeps its items in step with the models. Each build method
 * makes one menu: it adds actions the window already owns, or makes new ones through add() and
 * stores those that change later. Any watched change, whether in a model, the text zoom, the theme
 * or the token search, leads to refresh(), which works out the stored items' texts, marks and
 * states anew. The handlers mostly set a value on a model or call another part, and leave the menu
 * to be corrected by the change that follows. lines() and keyText() turn a finished bar into text.
 */
#include "Shell/MainMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

#include "Advisor/ProblemReport.h"
#include "Foundation/L10n.h"
#include "Model/AppSetup.h"
#include "Model/BuildInfo.h"
#include "Model/Day/DayModel.h"
#include "Model/ModelGround.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Shortcut.h"
#include "Model/TokenSearch.h"
#include "Model/UpdaterModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Onboarding/WalletsMenu.h"
#include "OwnRules/FindBar.h"
#include "Sample/Sample.h"
#include "Settings/SettingsWindow.h"
#include "Shell/KeyboardShortcuts.h"
#include "Shell/MainWindow.h"
#include "Shell/StopControl.h"
#include "Theme/AlertLook.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Theme/WindowSheet.h"
#include "Trades/ExportTrades.h"

namespace qx::app {

namespace {

// Reads the key back from the same label the Keyboard Shortcuts window shows, so the menu and that
// window cannot name different keys.
QKeySequence sequence(const Shortcut& shortcut) { return QKeySequence(QString::fromStdString(shortcut.label())); }

}  // namespace

// The item changes nothing about the stop itself; it hands the day's model to StopControl, which
// puts the question.
void MainMenu::confirmEndStop(AppModel& model) { StopControl::askToEnd(dayOf(model), WindowSheet::host()); }

// The window is the parent and deletes this object with itself. The model is held by reference and
// must live longer than the menu.
MainMenu::MainMenu(AppModel& model, MainWindow& window) : QObject(&window), model_(model), window_(window) {
  QMenuBar* bar = window_.menuBar();
  // The menu of the application's files and wallets
  buildFile(bar->addMenu(qtext(menuText(L10n("File")))));
  // The menu of editing
  buildEdit(bar->addMenu(qtext(menuText(L10n("Edit")))));
  // The menu of the window's pages and looks
  buildView(bar->addMenu(qtext(menuText(L10n("View")))));
  // The menu of the program's windows and panels
  buildWindow(bar->addMenu(qtext(menuText(L10n("Window")))));
  // The menu of help
  buildHelp(bar->addMenu(qtext(menuText(L10n("Help")))));

  // One handler serves all the subscriptions, because refresh() does not need to know what
  // changed. When refresh() starts to read another value, that value needs a subscription here, or
  // its item goes stale until something else changes.
  const auto again = [this] { refresh(); };
  watches_.push_back(publishedOf(model_).review.subscribe(again));
  watches_.push_back(publishedOf(model_).book.subscribe(again));
  watches_.push_back(reviewOf(model_).progress.subscribe(again));
  watches_.push_back(publishedOf(model_).wallets.subscribe(again));
  watches_.push_back(rulesOf(model_).adopted.subscribe(again));
  watches_.push_back(rulesOf(model_).ruleChoices.subscribe(again));
  watches_.push_back(dayOf(model_).manualStop.subscribe(again));
  watches_.push_back(publishedOf(model_).clock.subscribe(again));
  watches_.push_back(ownRulesOf(model_).editingRules.subscribe(again));
  watches_.push_back(settingsOf(model_).nativeIsPosition.subscribe(again));
  watches_.push_back(workspaceOf(model_).page.subscribe(again));
  watches_.push_back(workspaceOf(model_).pane.subscribe(again));
  watches_.push_back(workspaceOf(model_).selection.subscribe(again));
  zoomWatch_ = TextZoom::shared().observe([this](double) { refresh(); });
  connect(&Theme::shared(), &Theme::changed, this, [this] { refresh(); });
  // The items were made with provisional texts and are all enabled; this first run gives them
  // their real state. It has to follow the build methods, since it writes to the actions they
  // store.
  refresh();
}

// The zoom object is shared and its observer holds `this`, so it has to be taken off by hand. The
// theme's connection needs no such step: Qt drops it with the receiver.
MainMenu::~MainMenu() { TextZoom::shared().unobserve(zoomWatch_); }

// The inner lambda takes no argument, so the checked flag that triggered carries is dropped. `run`
// must not be empty, since calling an empty std::function throws.
QAction* MainMenu::add(QMenu* menu, const std::string& title, std::function<void()> run) {
  auto* action = menu->addAction(qtext(menuText(title)));
  connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
  return action;
}

void MainMenu::buildFile(QMenu* menu) {
  // The handlers capture `m` by reference, which binds them to the model itself and not to this
  // local name, so they stay valid after the method returns.
  AppModel& m = model_;
  // This is the window's own action, not a copy: its text, key and enabled state are managed by
  // the window, and refresh() leaves it alone. The same holds for the other actions taken from
  // window_.
  menu->addAction(window_.addWalletAction());
  importFile_ = add(menu, L10n("Import Trades from File…"), [&m] { WalletsMenu::importFile(walletsOf(m)); });
  menu->addAction(window_.ownRulesAction());
  menu->addSeparator();
  menu->addAction(window_.readAgainAction());
  // The year in the title is a first guess; refresh() replaces it with the review's year once
  // there is one.
  year_ = add(menu, yearTitle(yearNow(m)), [&m] { weekOf(m).showingYear = true; });
  share_ = add(menu, L10n("Share Card…"), [&m] {
    MainWindow::show({});
    ownRulesOf(m).sharingCard = true;
  });
  export_ = add(menu, L10n("Export Trades…"), [&m] { ExportTrades::run(publishedOf(m), notesOf(m)); });
  menu->addSeparator();
  // This item and the next are a pair: refresh() shows one and hides the other by whether a stop
  // holds.
  endStop_ = add(menu, L10n("End Stop…"), [&m] { MainMenu::confirmEndStop(m); });
  stopToday_ = add(menu, L10n("Stop for Today"), [&m] { dayOf(m).stopForToday(); });
  menu->addSeparator();
  // The menu item that ends the application
  auto* quit = add(menu, L10n("Quit Vornacle"), [] { QCoreApplication::quit(); });
  quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
}

void MainMenu::buildEdit(QMenu* menu) {
  menu->addAction(window_.undoAction());
  menu->addAction(window_.redoAction());
  menu->addSeparator();
  // Finding in the rules editor's text, while it is open; Ctrl+F opens its bar too.
  struct Find {
    // An empty key means that the item sets no shortcut of its own.
    std::string title;
    std::string key;
    FindAction action;
  };
  for (const Find& find : std::vector<Find>{{L10n("Find…"), "", FindAction::show},
                                            {L10n("Find Next"), "Ctrl+G", FindAction::next},
                                            {L10n("Find Previous"), "Ctrl+Shift+G", FindAction::previous}}) {
    // The action is copied into the handler, because the list this loop runs over is gone once the
    // loop ends.
    auto* item = add(menu, find.title, [action = find.action] { FindBar::send(action); });
    if (!find.key.empty()) item->setShortcut(QKeySequence(QString::fromStdString(find.key)));
    // Kept together so that refresh() can turn all of them on or off with the rules editor.
    find_.push_back(item);
  }
  menu->addSeparator();
  // The menu item that opens the settings window
  auto* settings = add(menu, L10n("Settings…"), [] {
    // The opener may be unset, and the item then does nothing.
    if (const auto& open = SettingsWindow::opener()) open();
  });
  settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
}

void MainMenu::buildView(QMenu* menu) {
  AppModel& m = model_;
  Workspace& w = workspaceOf(m);
  for (QAction* page : window_.pageActions()) menu->addAction(page);
  menu->addSeparator();
  menu->addAction(window_.backAction());
  menu->addAction(window_.forwardAction());
  menu->addSeparator();
  menu->addAction(window_.commandAction());
  secondOpinion_ = add(menu, L10n("Second Opinion"), [&w] {
    MainWindow::show({});
    w.pane = Workspace::Pane::opinion();
  });
  menu->addSeparator();
  // The page on screen that offers a token search turns it on; the item holds the key alone.
  findToken_ = add(menu, L10n("Find Token"), [] { TokenSearch::shared().turnOn(); });
  // A disabled action ignores its key, so the key works only while refresh() has the item enabled.
  findToken_->setShortcut(sequence(Shortcut::findToken));
  connect(&TokenSearch::shared(), &TokenSearch::changed, this, [this] { refresh(); });
  menu->addSeparator();
  // The menu of the light and dark looks
  QMenu* looks = menu->addMenu(qtext(menuText(L10n("Appearance"))));
  // An action group is exclusive unless told otherwise, so one look at most carries the mark.
  auto* group = new QActionGroup(looks);
  for (const Appearance look : kAllAppearances) {
    auto* item = add(looks, title(look), [&m, look] {
      // The choice is stored before it is applied, because refresh() runs on the theme's change
      // and reads the mark from the store. Without a store the look is applied but not remembered.
      if (const auto& store = groundOf(m).setup().defaults) store->set("appearance", std::string(rawValue(look)));
      Theme::shared().apply(look);
    });
    item->setCheckable(true);
    group->addAction(item);
    // Pushed in the order of kAllAppearances; refresh() pairs the two lists by index, so they must
    // keep the same order and length.
    appearance_.push_back(item);
  }
  menu->addSeparator();
  larger_ = add(menu, L10n("Make Text Larger"), [] { TextZoom::shared().larger(); });
  larger_->setShortcut(sequence(Shortcut::largerText));
  smaller_ = add(menu, L10n("Make Text Smaller"), [] { TextZoom::shared().smaller(); });
  smaller_->setShortcut(sequence(Shortcut::smallerText));
  usual_ = add(menu, L10n("Make Text Usual"), [] { TextZoom::shared().usual(); });
  usual_->setShortcut(sequence(Shortcut::usualText));
  menu->addSeparator();
  // The handler flips the setting, not the mark: the mark is set from the setting in refresh().
  native_ = add(menu, L10n("Count native coins (ETH, SOL, …) as positions"),
                [&m] { settingsOf(m).nativeIsPosition = !*settingsOf(m).nativeIsPosition; });
  native_->setCheckable(true);
  menu->addSeparator();
  // The menu item that hides or shows the sidebar
  sidebar_ = add(menu, L10n("Hide Sidebar"), [this] { window_.toggleSidebar(); });
  // The menu item that hides or shows the inspector at the right of the page
  inspector_ = add(menu, L10n("Hide Inspector"), [this] { window_.toggleInspector(); });
}

void MainMenu::buildWindow(QMenu* menu) {
  AppModel& m = model_;
  MainWindow& window = window_;
  // What the tray item opens, for every desktop: without a tray this is its one way in.
  standing_ = add(menu, L10n("Today's Standing"), [&m, &window] {
    // The frame is read at the click, so the point follows the window: with its right edge at 1500
    // and its top at 100, the standing is asked for at (1080, 160).
    const QRect frame = window.frameGeometry();
    navigatorOf(m).toggleStanding(QPoint(frame.right() - 420, frame.top() + 60));
  });
  watches_.push_back(settingsOf(model_).menuBar.subscribe([this] { refresh(); }));
}

void MainMenu::buildHelp(QMenu* menu) {
  AppModel& m = model_;
  add(menu, L10n("Keyboard Shortcuts"), [] { KeysWindow::open(); });
  menu->addSeparator();
  // The site's links only when the build names a site.
  if (BuildInfo::website("")) {
    add(menu, L10n("Vornacle Website"), [] {
      // Asked again at the click, since the address is optional. The check around these items ran
      // once, when the menu was built.
      if (const auto url = BuildInfo::website("")) QDesktopServices::openUrl(QUrl(QString::fromStdString(*url)));
    });
    add(menu, L10n("Privacy Policy"), [] {
      if (const auto url = BuildInfo::website("legal/privacy/"))
        QDesktopServices::openUrl(QUrl(QString::fromStdString(*url)));
    });
    menu->addSeparator();
  }
  // The update item only while updates are on; its title names a version that waits.
  if (const auto& driver = UpdaterModel::process(); driver && driver->controller()) {
    // The handlers below keep a reference to the updater, so it must outlive the menu. The
    // controller is fetched anew at each click and may be gone by then, in which case nothing is
    // checked.
    UpdaterModel& updater = *driver;
    QAction* update = add(menu, updater.menuTitle(), [&updater] {
      if (auto* controller = updater.controller()) controller->checkNow();
    });
    // The title has a subscription of its own, because the action is local to this method and
    // refresh() cannot reach it.
    watches_.push_back(updater.pendingVersion.subscribe(
        [update, &updater] { update->setText(qtext(menuText(updater.menuTitle()))); }));
    menu->addSeparator();
  }
  // Stands outside the conditions above, so it is offered with or without a website and updates.
  add(menu, L10n("Report a Problem…"), [&m] { openProblemReport(publishedOf(m), problemsOf(m)); });
  menu->addSeparator();
  add(menu, L10n("About Vornacle"), [this] {
    // The credits in the About window
    const std::string credits = L10n(
        "Vornacle reads public on-chain data from your addresses. It is not financial advice; replay results "
        "are estimates from your past trades. Chain and market data come from block explorers, Solana and EVM "
        "nodes, the Hyperliquid info API, GeckoTerminal, DexScreener, DefiLlama and Dune.");
    // The box lives on the stack: exec() runs its own event loop and returns only when the box is
    // closed, after which it is destroyed.
    QMessageBox about(QMessageBox::NoIcon, qtext(L10n("About Vornacle")),
                      QStringLiteral("Vornacle ") + QCoreApplication::applicationVersion(), QMessageBox::Ok, &window_);
    // Plain text is set outright, as the default lets Qt guess from the content whether it is
    // markup.
    about.setTextFormat(Qt::PlainText);
    about.setInformativeText(qtext(credits));
    AlertLook::dress(&about, AlertLook::Tone::information);
    about.exec();
  });
}

// Sets every stored item that can change from the present state and writes nothing back to the
// models, so it may run at any time after the menus are built and as often as needed.
void MainMenu::refresh() {
  AppModel& m = model_;
  const bool reviewed = *publishedOf(m).review != nullptr;
  const bool sample = publishedOf(m).showsSample();
  const auto year = weekOf(m).thisYear();
  // With a year at hand the title names it and the item is on; without one the title falls back to
  // the clock's year and the item is off.
  year_->setText(qtext(menuText(yearTitle(year ? year->year : yearNow(m)))));
  year_->setEnabled(year.has_value());
  // Needs the book and at least one rule, either switched on or adopted.
  share_->setEnabled(*publishedOf(m).book && (!rulesOf(m).rulesOn().empty() || !rulesOf(m).adopted->empty()));
  export_->setEnabled(ExportTrades::available(publishedOf(m)));
  const bool holds = dayOf(m).stopHolds();
  endStop_->setVisible(holds);
  stopToday_->setVisible(!holds);
  // Off without wallets, and off for the sample too, whose wallets are not the trader's.
  stopToday_->setEnabled(!publishedOf(m).wallets->empty() && !sample);
  for (QAction* item : find_) item->setEnabled(*ownRulesOf(m).editingRules);
  secondOpinion_->setEnabled(reviewed);
  // Two conditions: a page on screen has to offer the search, and the rules editor must be closed.
  findToken_->setEnabled(TokenSearch::shared().available() && !*ownRulesOf(m).editingRules);
  // Without a store there is no saved choice to read, and the system look gets the mark.
  const Appearance stored = groundOf(m).setup().defaults ? storedAppearance(*groundOf(m).setup().defaults) : Appearance::system;
  // setChecked does not emit triggered, the signal the handlers hang on, so setting a mark here
  // cannot apply a look or flip a setting and start a loop.
  for (std::size_t i = 0; i < appearance_.size(); ++i) appearance_[i]->setChecked(kAllAppearances[i] == stored);
  const double scale = TextZoom::shared().scale();
  // Each size item turns off where it would have no effect: larger at the last step, smaller at
  // the first, usual at a scale of 1.
  larger_->setEnabled(scale < TextZoom::steps.back());
  smaller_->setEnabled(scale > TextZoom::steps.front());
  usual_->setEnabled(scale != 1.0);
  native_->setChecked(*settingsOf(m).nativeIsPosition);
  sidebar_->setText(qtext(window_.sidebarShown() ? L10n("Hide Sidebar") : L10n("Show Sidebar")));
  sidebar_->setEnabled(reviewed);
  const auto inspector = window_.inspectorState();
  // The state has more than two values: shown reads "Hide Inspector", every other one reads "Show
  // Inspector", and with none the item is off as well.
  inspector_->setText(qtext(inspector == MainWindow::Inspector::shown ? L10n("Hide Inspector") : L10n("Show Inspector")));
  inspector_->setEnabled(inspector != MainWindow::Inspector::none);
  standing_->setEnabled(dayOf(m).standingOffered());
}

int MainMenu::yearNow(const AppModel& model) {
  // The model's clock, not the machine's: the review's own year follows it, and the title
  // before a review must name the same year.
  const AppSetup& setup = groundOf(model).setup();
  // The machine's date is used only when the calendar cannot split the clock's time into a day.
  if (const auto today = setup.calendar.dayParts(setup.clock->now())) return today->year;
  return QDate::currentDate().year();
}

std::string MainMenu::yearTitle(int year) {
  // A menu item: the year-in-review sheet of this year; the year in plain digits
  return L10n("Your %@…", {std::to_string(year)});
}

// The modifiers come in a fixed order, Meta, Ctrl, Alt, Shift, and the key in its portable name in
// capitals, so the text does not vary with the language. Escape, for example, reads "ESC".
std::string MainMenu::keyText(const QAction& action) {
  const QKeySequence keys = action.shortcut();
  if (keys.isEmpty()) return {};
  // Only the first combination is read; a shortcut made of several strokes would lose the rest.
  const QKeyCombination combination = keys[0];
  const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
  std::string text;
  if (modifiers & Qt::MetaModifier) text += "Meta+";
  if (modifiers & Qt::ControlModifier) text += "Ctrl+";
  if (modifiers & Qt::AltModifier) text += "Alt+";
  if (modifiers & Qt::ShiftModifier) text += "Shift+";
  text += QKeySequence(combination.key()).toString(QKeySequence::PortableText).toUpper().toStdString();
  return text;
}

// Walks the bar depth first, two spaces to a level: "Edit" stands at the margin and its item below
// it reads "  Settings… [Ctrl+,]". With `withEnabled`, an item that is off ends in " (off)".
std::vector<std::string> MainMenu::lines(const QMenuBar& bar, bool withEnabled) {
  std::vector<std::string> out;
  // A std::function and not a plain lambda, because the walk has to call itself by name for
  // submenus.
  const std::function<void(const QList<QAction*>&, int)> walk = [&](const QList<QAction*>& actions, int depth) {
    for (const QAction* action : actions) {
      // Hidden items are left out, so of the two stop items only the one on offer is listed.
      if (action->isSeparator() || !action->isVisible()) continue;
      std::string line(static_cast<std::size_t>(2 * depth), ' ');
      // text() returns a copy, so the replacement leaves the action's own title untouched.
      line += action->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
      if (const std::string keys = keyText(*action); !keys.empty()) line += " [" + keys + "]";
      if (withEnabled && !action->isEnabled()) line += " (off)";
      out.push_back(std::move(line));
      // A submenu's lines follow its own line at once, even when the submenu is turned off.
      if (const QMenu* menu = action->menu()) walk(menu->actions(), depth + 1);
    }
  };
  walk(bar.actions(), 0);
  return out;
}

}  // namespace qx::app
