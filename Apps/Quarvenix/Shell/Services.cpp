#include "Shell/Services.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include "Foundation/L10n.h"
#include "Model/AppModel.h"
#include "Shell/MainWindow.h"

namespace qx::app {

Services::Services(AppModel& model, QObject* parent) : QObject(parent), model_(model) {}

bool Services::publish(const QString& busName) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  if (!bus.registerObject(QStringLiteral("/Services"), this, QDBusConnection::ExportScriptableSlots)) return false;
  return bus.registerService(busName);
}

std::optional<std::string> Services::text(std::string_view selection) {
  const QString all = QString::fromUtf8(selection.data(), static_cast<qsizetype>(selection.size()));
  QString line;
  const auto breaks = [](QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
  };
  qsizetype start = 0;
  while (start <= all.size()) {
    qsizetype end = start;
    while (end < all.size() && !breaks(all[end])) ++end;
    const QString piece = all.mid(start, end - start).trimmed();
    if (!piece.isEmpty()) return piece.toStdString();
    start = end + 1;
  }
  return std::nullopt;
}

void Services::addWallet(const QString& selection) {
  const auto address = text(selection.toStdString());
  if (!address) return;
  MainWindow::show({});
  model_.walletToAdd = *address;
  model_.addingWallet = true;
}

void Services::checkToken(const QString& selection) {
  if (!text(selection.toStdString())) return;
  // Said to the caller of the token check service while the check card is not built
  const QString later = QString::fromStdString(L10n("The token check comes in a later version."));
  if (calledFromDBus()) sendErrorReply(QDBusError::NotSupported, later);
}

}  // namespace qx::app
