#include "Shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include "Charts/YearSheet.h"
#include "FilmRoom/FilmRoomView.h"
#include "Foundation/L10n.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Sync/SyncModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/UndoManager.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Onboarding/AddWalletSheet.h"
#include "Onboarding/WalletsMenu.h"
#include "OwnRules/OwnRulesEditor.h"
#include "OwnRules/ShareRulesSheet.h"
#include "Shell/KeptDayRow.h"
#include "Shell/MainMenu.h"
#include "Shell/PhoneAskBanner.h"
#include "Shell/RootView.h"
#include "Shell/SettingsBanner.h"
#include "Shell/WindowGestures.h"
#include "Theme/ScreenFit.h"
#include "Theme/Theme.h"
#include "Theme/WindowSheet.h"
#include "Weekly/WeeklyReview.h"
#include "Workspace/Toolbar.h"
#include "Workspace/WorkspaceView.h"

namespace qx::app {

std::function<void()> MainWindow::reopen{};

QWidget* MainWindow::pick(const QWidgetList& windows) {
  for (QWidget* window : windows) {
    if (!window || !window->isWindow() || !window->objectName().startsWith(QStringLiteral("main"))) continue;
    if (window->isVisible() || window->isMinimized()) return window;
  }
  return nullptr;
}

void MainWindow::show(const std::function<void()>& reopening) {
  // Activating the window below makes the application the active one.
  if (QWidget* window = pick(QApplication::topLevelWidgets())) {
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->setVisible(true);
    window->raise();
    window->activateWindow();
    return;
  }
  if (reopening) {
    reopening();
  } else if (reopen) {
    reopen();
  }
}

MainWindow::MainWindow(AppModel& model, QWidget* parent)
    : QMainWindow(parent), model_(model), undo_(std::make_shared<UndoManager>()) {
  setObjectName(QStringLiteral("main"));
  WindowSheet::setMainWindow(this);
  undoOf(model_).undoManager = undo_;

  // The window's commands and their keys; the toolbar and the sidebar carry the buttons.
  Workspace& w = workspaceOf(model_);
  back_ = command(L10n("Back"), Shortcut::back, [&w] { w.goBack(); });
  forward_ = command(L10n("Forward"), Shortcut::forward, [&w] { w.goForward(); });
  for (const auto& page : Workspace::Page::keyed()) {
    // A menu item: show the positions still open
    const auto title = page.kind == Workspace::Page::Kind::positions ? L10n("Open Positions") : page.title();
    if (const auto key = page.shortcut()) pages_.push_back(command(title, *key, [&w, page] { w.go(page); }));
  }
  readAgain_ = command(L10n("Read Again"), Shortcut::readAgain, [this] { reviewOf(model_).runReview(true, false); });
  addWallet_ = command(L10n("Add Wallet…"), Shortcut::addWallet, [this] { walletsOf(model_).addingWallet = true; });
  ownRules_ = command(L10n("Write Your Own Rules…"), Shortcut::ownRules, [this] { ownRulesOf(model_).editingRules = true; });
  command_ = command(L10n("Find a Command"), Shortcut::command, [&w] { w.commanding = true; });

  // The menu items that undo and redo the last change
  undoAction_ = new QAction(qtext(L10n("Undo")), this);
  undoAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
  connect(undoAction_, &QAction::triggered, this, [this] { undo_->undo(); });
  addAction(undoAction_);
  redoAction_ = new QAction(qtext(L10n("Redo")), this);
  redoAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
  connect(redoAction_, &QAction::triggered, this, [this] { undo_->redo(); });
  addAction(redoAction_);

  // The settings file's notice, when there is one, stands above whatever the root shows.
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  banner_ = new SettingsBanner([this] { settingsOf(model_).settingsNotice = std::nullopt; }, content);
  banner_->setNotice(*settingsOf(model_).settingsNotice);
  watches_.push_back(settingsOf(model_).settingsNotice.subscribe([this] { banner_->setNotice(*settingsOf(model_).settingsNotice); }));
  column->addWidget(banner_);
  // The paired phone's change that waits for the trader, below it.
  phoneAsk_ = new PhoneAskBanner([this](const std::string& key, bool accept) { syncOf(model_).answerPhone(key, accept); }, content);
  phoneAsk_->setAsk(PhoneAskBanner::first(syncOf(model_)));
  watches_.push_back(
      syncOf(model_).phoneAsks.subscribe([this] { phoneAsk_->setAsk(PhoneAskBanner::first(syncOf(model_))); }));
  column->addWidget(phoneAsk_);
  root_ = new RootView(model_, content);
  column->addWidget(root_, 1);
  setCentralWidget(content);
  connect(root_, &RootView::chromeChanged, this, &MainWindow::updateChrome);
  // The add-wallet and own-rules sheets come up over this window whenever the model asks.
  new AddWalletPresenter(walletsOf(model_), settingsOf(model_), this);
  new OwnRulesPresenter(publishedOf(model_), rulesOf(model_), ownRulesOf(model_), this);
  new WeeklyReviewPresenter(publishedOf(model_), workspaceOf(model_), rulesOf(model_), notesOf(model_), weekOf(model_),
                            this, &KeptDayRow::desktopReducesMotion);
  // The picture cards: the rules share sheet and the year in review.
  new ShareRulesPresenter(publishedOf(model_), rulesOf(model_), ownRulesOf(model_), this);
  new YearSheetPresenter(publishedOf(model_), weekOf(model_), this);
  // The film room's windows stand beside this one, one per day.
  auto* films = new FilmRooms(publishedOf(model_), rulesOf(model_), this);
  connect(&navigatorOf(model_), &Navigator::dayPlayRequested, films,
          [films](const std::string& day) { films->open(day); });
  watches_.push_back(publishedOf(model_).review.subscribe([this] { updateChrome(); }));
  watches_.push_back(publishedOf(model_).wallets.subscribe([this] { updateChrome(); }));
  watches_.push_back(reviewOf(model_).progress.subscribe([this] { updateChrome(); }));
  watches_.push_back(ownRulesOf(model_).editingRules.subscribe([this] { updateChrome(); }));
  setAcceptDrops(true);
  // The first size; on a smaller screen the window takes the screen's free area instead.
  resize(1280, 860);
  applyZoom();
  connect(&Theme::shared(), &Theme::changed, this, &MainWindow::applyZoom);
  menu_ = new MainMenu(model_, *this);
  new WindowGestures(model_, *this);
  updateChrome();
}

bool MainWindow::sidebarShown() const { return root_->sidebarShown(); }

void MainWindow::toggleSidebar() {
  root_->setSidebarShown(!root_->sidebarShown());
  if (menu_) menu_->refresh();
}

MainWindow::Inspector MainWindow::inspectorState() const {
  const Workspace& w = workspaceOf(model_);
  if (!root_->workspaceView()) return Inspector::none;
  if (w.pane->has_value()) return Inspector::shown;
  const auto kind = w.page->kind;
  const bool list = kind == Workspace::Page::Kind::trades || kind == Workspace::Page::Kind::positions;
  return list && w.selection->size() == 1 ? Inspector::hidden : Inspector::none;
}

void MainWindow::toggleInspector() {
  switch (inspectorState()) {
    case Inspector::shown: root_->workspaceView()->closeColumn(); break;
    case Inspector::hidden: {
      const std::string id = *workspaceOf(model_).selection->begin();
      workspaceOf(model_).open(id);
      break;
    }
    case Inspector::none: break;
  }
  if (menu_) menu_->refresh();
}

QAction* MainWindow::command(const std::string& title, const Shortcut& shortcut, std::function<void()> run) {
  auto* action = new QAction(qtext(menuText(title)), this);
  action->setShortcut(QKeySequence(QString::fromStdString(shortcut.label())));
  connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
  addAction(action);
  return action;
}

std::vector<std::filesystem::path> MainWindow::droppedFiles(const QMimeData& data) {
  std::vector<std::filesystem::path> files;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    // Trade files only: a CSV or text export, whatever the case of its ending.
    const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
    if (suffix == QStringLiteral("csv") || suffix == QStringLiteral("txt")) files.emplace_back(url.toLocalFile().toStdString());
  }
  return files;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData() && !droppedFiles(*event->mimeData()).empty()) event->acceptProposedAction();
}

bool MainWindow::importDrop(const QMimeData& data) {
  const auto files = droppedFiles(data);
  if (files.empty()) return false;
  WalletsMenu::importURLs(files, walletsOf(model_));
  return true;
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (event->mimeData() && importDrop(*event->mimeData())) event->acceptProposedAction();
}

MainWindow::~MainWindow() {
  // The menus read the window: they go before the pages, whose going they would hear.
  delete menu_;
  menu_ = nullptr;
  // The model outlives the window: it must not keep the window's history.
  undoOf(model_).clearUndo();
  undoOf(model_).undoManager.reset();
}

void MainWindow::applyZoom() {
  // At least 960 by 640 points where the screen has room for it; a smaller screen lowers it.
  setMinimumSize(ScreenFit::minimumFor(*this, QSize(static_cast<int>(zoomed(960)), 640)));
}

void MainWindow::updateChrome() {
  setWindowTitle(qtext(RootView::title(model_)));
  // Each command is on as the menu item of the same name would be.
  const bool workspace = root_->content() == RootView::Content::workspace;
  const bool editing = *ownRulesOf(model_).editingRules;
  const bool reviewed = *publishedOf(model_).review != nullptr;
  back_->setEnabled(workspace && !editing && !workspaceOf(model_).back().empty());
  forward_->setEnabled(workspace && !editing && !workspaceOf(model_).forward().empty());
  back_->setToolTip(plainToolTip(ToolbarStrip::backHelp(workspaceOf(model_))));
  forward_->setToolTip(plainToolTip(ToolbarStrip::forwardHelp(workspaceOf(model_))));
  for (QAction* page : pages_) page->setEnabled(reviewed);
  readAgain_->setEnabled(!publishedOf(model_).wallets->empty() && !reviewOf(model_).progress->has_value());
  ownRules_->setEnabled(reviewed && !editing);
  command_->setEnabled(reviewed);
  if (menu_) menu_->refresh();
}

}  // namespace qx::app
