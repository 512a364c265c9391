#pragma once

#include <QObject>

#include <optional>

#include "PreTrade/Autopsy.h"
#include "Records/Regime.h"
#include "Standings/Session.h"

namespace qx::app {

class AppModel;
class LinkRouter;

/// The shell's answer to the model's navigator: the main window brought forward, a token's
/// check through the links, and the cards of the model's floating panels, built here where views
/// can be built. The standing panel and the film room answer from their own owners (the tray
/// item, the main window). Made by the application for its life.
class ShellNavigation final : public QObject {
  Q_OBJECT

 public:
  ShellNavigation(AppModel& model, LinkRouter& links, QObject* parent = nullptr);

  /// Each card in its panel, as the application shows it: for the tests that show the model's
  /// panels without the whole application.
  static void showLiveCard(AppModel& model);
  static void showSessionStrip(AppModel& model, const SessionStatus& status, std::optional<double> drift,
                               std::optional<Regime> regime);
  static void showAutopsy(AppModel& model, const Autopsy& autopsy);
};

}  // namespace qx::app
