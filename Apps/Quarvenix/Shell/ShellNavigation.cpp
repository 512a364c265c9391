/*
 * Connects the navigator's requests to the windows and cards that answer them. The main window and
 * token checks are passed on directly, while the live card, the session strip and the autopsy are
 * built as new views and handed to their floating panels. The static functions hold no state of
 * their own, so they work without a `ShellNavigation` object.
 */
#include "Shell/ShellNavigation.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "Model/AppModelMaker.h"
#include "Model/FloatingPanel.h"
#include "Model/Navigator.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Positions/AutopsyCard.h"
#include "Positions/ExecutionCard.h"
#include "Shell/AppLinks.h"
#include "Shell/MainWindow.h"
#include "Shell/SessionHUDView.h"

namespace qx::app {

namespace {

constexpr int kCardWidth = 380;
constexpr int kSessionWidth = 360;
constexpr int kAutopsyCardWidth = 340;
constexpr std::chrono::seconds kAutopsyCardStays{60};

}  // namespace

// The handlers keep references to the model and the link router, so both must outlive this object;
// its destruction ends the connections.
ShellNavigation::ShellNavigation(AppModel& model, LinkRouter& links, QObject* parent) : QObject(parent) {
  Navigator& navigator = navigatorOf(model);
  connect(&navigator, &Navigator::mainWindowRequested, this, [] { MainWindow::show({}); });
  connect(&navigator, &Navigator::tokenCheckRequested, this,
          [&links](const TokenLink& link) { links.checkToken(link); });
  connect(&navigator, &Navigator::liveCardRequested, this, [&model] { showLiveCard(model); });
  connect(&navigator, &Navigator::sessionStripRequested, this,
          [&model](const SessionStatus& status, std::optional<double> drift, std::optional<Regime> regime) {
            showSessionStrip(model, status, drift, regime);
          });
  connect(&navigator, &Navigator::autopsyRequested, this,
          [&model](const Autopsy& autopsy) { showAutopsy(model, autopsy); });
}

void ShellNavigation::showLiveCard(AppModel& model) {
  positionsOf(model).cardPanel->show(
      std::make_unique<LiveCard>(publishedOf(model), positionsOf(model), vaultOf(model), settingsOf(model)), kCardWidth,
      true, false, std::nullopt);
}

void ShellNavigation::showSessionStrip(AppModel& model, const SessionStatus& status, std::optional<double> drift,
                                       std::optional<Regime> regime) {
  auto view = std::make_unique<SessionHUDView>(status, drift, regime);
  // The strip is never cut: a panel too narrow for it grows to its least width.
  const int width = std::max(kSessionWidth, view->minimumWidth());
  positionsOf(model).sessionPanel->show(std::move(view), width, true, true, std::nullopt);
}

void ShellNavigation::showAutopsy(AppModel& model, const Autopsy& autopsy) {
  FloatingPanel& panel = autopsyPanelOf(model);
  // The card closes the panel through a reference, so the panel must outlive the card. Of the
  // three cards this one alone is given a time to stay.
  panel.show(std::make_unique<AutopsyCard>(autopsy, [&panel] { panel.close(); }), kAutopsyCardWidth, true, false,
             kAutopsyCardStays);
}

}  // namespace qx::app
