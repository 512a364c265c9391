#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace qx::app {

class AppModel;
class LinkRouter;

/// The two services other programs offer the trader for selected text: check a token, and
/// add a wallet. They are methods of the object "/Services" on the application's name on
/// the session bus (interface "app.quarvenix.Services"); a desktop's text-service menu or a
/// shortcut calls them with the selection. GUI thread only.
class Services : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "app.quarvenix.Services")
 public:
  Services(AppModel& model, LinkRouter& links, QObject* parent = nullptr);

  /// Puts the object on the session bus under `busName`; false when there is no session bus
  /// or the name or path is taken (the services are then simply not offered).
  bool publish(const QString& busName);

  /// The selection's first line that holds anything but blanks, trimmed of blanks (spaces,
  /// tabs and the like) at both ends; none when there is none. Lines end at every line feed,
  /// carriage return, vertical tab, form feed, next line, line or paragraph separator.
  static std::optional<std::string> text(std::string_view selection);

 public slots:
  /// Brings the main window forward with the add-wallet sheet, the address filled in.
  Q_SCRIPTABLE void addWallet(const QString& selection);
  /// The token check of the selection: opens the floating check card of the token its first
  /// line names, as a check link would, over whatever the trader is doing, and answers a
  /// caller on the bus with the card's verdict (its headline and lines, as the intents
  /// program words them) once the card has it, or with why there is none. A text that names
  /// no token opens nothing and says so at once.
  Q_SCRIPTABLE QString checkToken(const QString& selection);

 private:
  AppModel& model_;
  LinkRouter& links_;
};

}  // namespace qx::app
