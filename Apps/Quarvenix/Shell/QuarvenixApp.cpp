#include "Shell/QuarvenixApp.h"

#include "Model/Advisors/AdvisorsModel.h"
#include "Model/AppSetup.h"
#include "Model/Gate/GateModel.h"
#include "Model/Journal/JournalModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/UpdaterModel.h"

#include <QApplication>
#include <QKeyEvent>

#include "Model/AppModelMaker.h"
#include "Model/BuildInfo.h"
#include "Model/Day/DayModel.h"
#include "Model/ModelGround.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "OwnRules/FindBar.h"
#include "Positions/AutopsyCard.h"
#include "Positions/ExecutionCard.h"
#include "Sample/Sample.h"
#include "Settings/SettingsWindow.h"
#include "Shell/KeyboardShortcuts.h"
#include "Shell/LostWindows.h"
#include "Shell/MainWindow.h"
#include "Shell/MenuBar.h"
#include "Shell/ModelPages.h"
#include "Shell/QuitGuard.h"
#include "Shell/RootView.h"
#include "Shell/Services.h"
#include "Shell/SessionHUDView.h"
#include "Shell/ShellNavigation.h"
#include "Shell/TrayTile.h"
#include "Theme/RenderMode.h"
#include "Theme/ScreenFit.h"
#include "Theme/TextZoom.h"

namespace qx::app {

QuarvenixApp::QuarvenixApp(AppSetup setup) {
  model_ = makeAppModel(std::move(setup));
  // No feed checker is part of this program yet: the driver decides from the build's feed
  // and key, and without a checker updates stay off and the menu shows no update item.
  if (!UpdaterModel::process()) UpdaterModel::process() = UpdaterModel::standard(nullptr);
  links_ = std::make_unique<LinkRouter>(*model_);
  window_ = std::make_unique<MainWindow>(*model_);
  // Closing the main window hides it; opening it again shows the same window, with its
  // history and sheets as they were.
  MainWindow::reopen = [this] { start(); };
  navigation_ = std::make_unique<ShellNavigation>(*model_, *links_);
  connect(window_->root(), &RootView::settingsRequested, this, [this] { openSettings(); });
  SettingsWindow::opener() = [this] { openSettings(); };
  // The keys window needs nothing of this object, so the opener stays after it.
  KeysHelpKey::opener() = [] { KeysWindow::open(); };
  tray_ = std::make_unique<TrayTile>(*model_);
  menuBarItem_ = std::make_unique<MenuBarItem>(*model_);
  // The services for selected text, on the application's own name on the session bus; the
  // render harness offers none.
  if (!RenderMode::drawingImages()) {
    auto* services = new Services(*model_, *links_, this);
    services->publish(QString::fromUtf8(appIdentifier().data(), static_cast<qsizetype>(appIdentifier().size())));
  }
  qApp->installEventFilter(this);
  lostWindows_ = std::make_unique<LostWindows>();
  // Every way of quitting asks first while settings changes could not be saved.
  new QuitGuard(*model_, this);
  // However the application ends, the pulse watch's readings not yet written go to the pulse
  // log first; the end waits half a second for them at most.
  connect(qApp, &QCoreApplication::aboutToQuit, this,
          [this] { dayOf(*model_).pulseWatch->flushWithin(PulseWatch::quitWait); });
}

QuarvenixApp::~QuarvenixApp() {
  if (qApp) qApp->removeEventFilter(this);
  SettingsWindow::opener() = nullptr;
  MainWindow::reopen = nullptr;
  navigation_.reset();
  if (model_) positionsOf(*model_).closeCard();
  settings_.reset();
  menuBarItem_.reset();
  tray_.reset();
  window_.reset();
  model_.reset();
}

void QuarvenixApp::start() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

std::optional<double> QuarvenixApp::largerStep(double scale) {
  for (const double step : TextZoom::steps) {
    if (step > scale) return step;
  }
  return std::nullopt;
}

std::optional<double> QuarvenixApp::smallerStep(double scale) {
  for (auto step = TextZoom::steps.rbegin(); step != TextZoom::steps.rend(); ++step) {
    if (*step < scale) return *step;
  }
  return std::nullopt;
}

void QuarvenixApp::openSettings() {
  // The settings scene: the window over the central model, its Data tab 640 points high.
  if (!settings_) settings_ = std::make_unique<SettingsWindow>(settingsOf(*model_), ModelSettingsTabs(*model_), 640);
  // A window already open turns to the tab asked for (the command bar's settings entries
  // store it first); a window coming on screen reads it itself.
  if (settings_->isVisible() && groundOf(*model_).setup().defaults)
    settings_->showTab(SettingsRules::openingTab(settingsOf(*model_).settingsTab()));
  settings_->show();
  // Its tabs keep their heights, so it is moved onto the screen, never cut short.
  fitOnScreen(*settings_, false);
  settings_->raise();
  settings_->activateWindow();
}

bool QuarvenixApp::handleKey(const QKeyEvent& event) {
  const auto modifiers = event.modifiers() & ~Qt::KeypadModifier;
  // The rules editor is a sheet of its own, which the main menu's keys do not reach: its
  // Find Next and Find Previous keys are taken here.
  if (event.key() == Qt::Key_G && *ownRulesOf(*model_).editingRules &&
      (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier)))
    return FindBar::send(modifiers & Qt::ShiftModifier ? FindAction::previous : FindAction::next);
  if (modifiers != Qt::ControlModifier) return false;
  if (event.key() == Qt::Key_Comma) {
    openSettings();
    return true;
  }
  const double scale = TextZoom::shared().scale();
  std::optional<double> size;
  switch (event.key()) {
    case Qt::Key_Equal: size = largerStep(scale); break;
    case Qt::Key_Minus: size = smallerStep(scale); break;
    case Qt::Key_0:
      if (scale != 1.0) size = 1.0;
      break;
    default: break;
  }
  if (size) {
    TextZoom::shared().setScale(*size);
    return true;
  }
  if (event.key() == Qt::Key_F && *ownRulesOf(*model_).editingRules) {
    // The rules editor finds in its text; it takes the key while it is open.
    FindBar::send(FindAction::show);
    return true;
  }
  return false;
}

bool QuarvenixApp::menuBarInserted(const AppModel& model) { return dayOf(model).standingOffered(); }

void QuarvenixApp::menuBarRemoved(AppModel& model) {
  const bool sample = publishedOf(model).showsSample();
  if (!rulesOf(model).adopted->empty() && !sample) settingsOf(model).menuBar = false;
}

bool QuarvenixApp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // A key no widget took reaches its window last: handled there, once.
    const bool window = watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow();
    if (window && event->type() == QEvent::KeyPress && handleKey(static_cast<const QKeyEvent&>(*event))) return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qx::app
