#pragma once

#include <QObject>
#include <QPoint>

#include <optional>
#include <string>

#include "Foundation/TokenLink.h"
#include "PreTrade/Autopsy.h"
#include "Records/Regime.h"
#include "Standings/Session.h"

namespace qx::app {

class AppModel;

/// What the model and the views ask of the shell, which owns the windows: bring the main window
/// forward, open the standing panel, check a token, play a day in the film room, and show the
/// live card, the session strip or a finished session's card in the model's panels. The model
/// owns one; the shell connects to its signals. A request nobody listens to does nothing, and
/// the `offers...` questions tell a control whether its request would be heard.
/// GUI thread only.
class Navigator final : public QObject {
  Q_OBJECT

 public:
  Navigator() = default;

  void showMainWindow() { emit mainWindowRequested(); }
  /// The standing panel beside `near` (global coordinates), or closed when it is open.
  void toggleStanding(QPoint near) { emit standingToggleRequested(near); }
  bool offersStanding() const;
  /// The floating check card of the token `link` names.
  void checkToken(const TokenLink& link) { emit tokenCheckRequested(link); }
  bool offersTokenCheck() const;
  /// The film room on a day key ("yyyy-MM-dd").
  void playDay(const std::string& dayKey) { emit dayPlayRequested(dayKey); }
  bool offersFilmRoom() const;
  /// The live card of the open execution card, in the card panel.
  void showLiveCard() { emit liveCardRequested(); }
  /// The session strip in the session panel: a running session, the drift, the regime now.
  void showSessionStrip(const SessionStatus& status, std::optional<double> drift, std::optional<Regime> regime) {
    emit sessionStripRequested(status, drift, regime);
  }
  bool offersSessionStrip() const;
  /// The card of a finished session in its panel.
  void showAutopsy(const Autopsy& autopsy) { emit autopsyRequested(autopsy); }

 signals:
  void mainWindowRequested();
  void standingToggleRequested(QPoint near);
  void tokenCheckRequested(const qx::TokenLink& link);
  void dayPlayRequested(const std::string& dayKey);
  void liveCardRequested();
  void sessionStripRequested(const qx::SessionStatus& status, std::optional<double> drift,
                             std::optional<qx::Regime> regime);
  void autopsyRequested(const qx::Autopsy& autopsy);
};

/// The navigator of `model`, for the shell, which connects to it.
Navigator& navigatorOf(AppModel& model);

}  // namespace qx::app
