#include "Shell/MainWindow.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "Foundation/L10n.h"
#include "Model/AppModel.h"
#include "Model/UndoManager.h"
#include "Onboarding/AddWalletSheet.h"
#include "Onboarding/WalletsMenu.h"
#include "Shell/RootView.h"
#include "Theme/Theme.h"
#include "Theme/WindowSheet.h"

namespace qx::app {

MainWindow::MainWindow(AppModel& model, QWidget* parent)
    : QMainWindow(parent), model_(model), undo_(std::make_shared<UndoManager>()) {
  setObjectName(QStringLiteral("main"));
  WindowSheet::setMainWindow(this);
  model_.undoManager = undo_;

  // The toolbar strip of the workspace draws the buttons; the keys work from the window.
  back_ = new QAction(qtext(L10n("Back")), this);
  back_->setShortcut(QKeySequence(QString::fromStdString(Shortcut::back.label())));
  connect(back_, &QAction::triggered, this, [this] { model_.workspace.goBack(); });
  addAction(back_);
  forward_ = new QAction(qtext(L10n("Forward")), this);
  forward_->setShortcut(QKeySequence(QString::fromStdString(Shortcut::forward.label())));
  connect(forward_, &QAction::triggered, this, [this] { model_.workspace.goForward(); });
  addAction(forward_);

  auto* undo = new QAction(this);
  undo->setShortcut(QKeySequence::Undo);
  connect(undo, &QAction::triggered, this, [this] { undo_->undo(); });
  addAction(undo);
  auto* redo = new QAction(this);
  redo->setShortcut(QKeySequence::Redo);
  connect(redo, &QAction::triggered, this, [this] { undo_->redo(); });
  addAction(redo);

  root_ = new RootView(model_, this);
  setCentralWidget(root_);
  connect(root_, &RootView::chromeChanged, this, &MainWindow::updateChrome);
  // The add-wallet sheet comes up over this window whenever the model asks for a wallet.
  new AddWalletPresenter(model_, this);
  setAcceptDrops(true);
  resize(1280, 860);
  applyZoom();
  connect(&Theme::shared(), &Theme::changed, this, &MainWindow::applyZoom);
  updateChrome();
}

std::vector<std::filesystem::path> MainWindow::droppedFiles(const QMimeData& data) {
  std::vector<std::filesystem::path> files;
  for (const QUrl& url : data.urls()) {
    if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
  }
  return files;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData() && !droppedFiles(*event->mimeData()).empty()) event->acceptProposedAction();
}

bool MainWindow::importDrop(const QMimeData& data) {
  const auto files = droppedFiles(data);
  if (files.empty()) return false;
  WalletsMenu::importURLs(files, model_);
  return true;
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (event->mimeData() && importDrop(*event->mimeData())) event->acceptProposedAction();
}

MainWindow::~MainWindow() {
  // The model outlives the window: it must not keep the window's history.
  model_.clearUndo();
  model_.undoManager.reset();
}

void MainWindow::applyZoom() { setMinimumSize(static_cast<int>(zoomed(960)), 640); }

void MainWindow::updateChrome() {
  setWindowTitle(qtext(RootView::title(model_)));
  const bool workspace = root_->content() == RootView::Content::workspace;
  back_->setEnabled(workspace && !model_.workspace.back().empty());
  forward_->setEnabled(workspace && !model_.workspace.forward().empty());
  back_->setToolTip(plainToolTip(RootView::backHelp(model_.workspace)));
  forward_->setToolTip(plainToolTip(RootView::forwardHelp(model_.workspace)));
}

}  // namespace qx::app
