/*
 * Takes calls from other programs on the session bus and turns them into actions in the window.
 * Both slots first reduce the selection to one line with `text`; an added wallet then goes into
 * the wallets model, while a token check goes to the link router. Bus callers reach either slot
 * only after `publish` has registered the object and its name.
 */
#include "Shell/Services.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include "Foundation/L10n.h"
#include "Model/AppLink.h"
#include "Model/Wallets/WalletsModel.h"
#include "Shell/AppLinks.h"
#include "Shell/MainWindow.h"

namespace qx::app {

Services::Services(AppModel& model, LinkRouter& links, QObject* parent)
    : QObject(parent), model_(model), links_(links) {}

bool Services::publish(const QString& busName) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // The object is registered before the name, so a caller that sees the name finds the object
  // behind it.
  if (!bus.registerObject(QStringLiteral("/Services"), this, QDBusConnection::ExportScriptableSlots)) return false;
  return bus.registerService(busName);
}

void Services::addWallet(const QString& selection) {
  const auto address = text(selection.toStdString());
  if (!address) return;
  MainWindow::show({});
  walletsOf(model_).walletToAdd = *address;
  walletsOf(model_).addingWallet = true;
}

QString Services::checkToken(const QString& selection) {
  const auto token = text(selection.toStdString());
  if (!token) return QString::fromStdString(L10n("Vornacle couldn't read this token address."));
  if (!calledFromDBus()) {
    links_.openLink(AppLink{AppLink::Check{*token}});
    return {};
  }
  // The verdict comes after the token's facts are read: the caller is answered then.
  setDelayedReply(true);
  // The lambda copies the message and the connection, since the answer may come after this slot
  // has returned.
  links_.openLink(AppLink{AppLink::Check{*token}}, [call = message(), bus = connection()](const std::string& answer) {
    bus.send(call.createReply(QString::fromStdString(answer)));
  });
  return {};
}

}  // namespace qx::app
