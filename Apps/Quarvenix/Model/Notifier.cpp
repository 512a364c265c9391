#include "Model/Notifier.h"

#include <algorithm>
#include <stdexcept>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace qx::app {

Notifier& Notifier::shared() {
  static Notifier notifier;
  return notifier;
}

void Notifier::registerCategories(const std::vector<std::string>&) {}

void Notifier::post(const Alert& alert, const std::vector<std::string>& tags) {
  std::erase_if(posted_, [&](const Posted& p) { return p.alert.id == alert.id; });
  posted_.push_back({alert, tags});
}

namespace {

/// The desktop's notification service is the one to ask: where it runs or can be started,
/// notifications are allowed (the desktop has no further leave to give).
Notifier::Permission askDesktop() {
  static const QString service = QStringLiteral("org.freedesktop.Notifications");
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) throw std::runtime_error("No session bus to reach the notification service.");
  auto* names = bus.interface();
  if (!names) throw std::runtime_error("The session bus lists no services.");
  if (names->isServiceRegistered(service).value()) return Notifier::Permission::granted;
  const auto activatable = names->activatableServiceNames().value();
  if (activatable.contains(service)) return Notifier::Permission::granted;
  throw std::runtime_error("No notification service runs on this desktop.");
}

}  // namespace

Notifier::Permission Notifier::requestAuthorization() const {
  Asker asker;
  {
    std::lock_guard guard(askerLock_);
    asker = asker_;
  }
  return asker ? asker() : askDesktop();
}

void Notifier::setAsker(Asker asker) {
  std::lock_guard guard(askerLock_);
  asker_ = std::move(asker);
}

Badge& Badge::shared() {
  static Badge badge;
  return badge;
}

Announcer& Announcer::shared() {
  static Announcer announcer;
  return announcer;
}

}  // namespace qx::app
