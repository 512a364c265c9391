#include "Model/PathMonitor.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include "Foundation/AppLog.h"
#include "Foundation/Http.h"

namespace qx::app {

namespace {

/// What the queued deliveries share with the monitor: they may outlive it.
struct Delivery {
  bool cancelled = false;
  std::function<void(PathMonitor::Status)> update;

  void report(QNetworkInformation::Reachability reachability) const {
    if (cancelled) return;
    auto status = pathStatus(reachability);
    if (!status) return;
    auto handler = update;  // the handler may destroy the monitor and this delivery's owner
    if (handler) handler(*status);
  }
};

/// The backend is loaded once per process; none when no backend can tell reachability.
QNetworkInformation* networkInformation() {
  if (auto* loaded = QNetworkInformation::instance()) return loaded;
  if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability) ||
      QNetworkInformation::loadDefaultBackend()) {
    return QNetworkInformation::instance();
  }
  return nullptr;
}

class NetworkInformationMonitor final : public PathMonitor {
 public:
  ~NetworkInformationMonitor() override { cancel(); }

  void start(std::function<void(Status)> update) override {
    cancel();
    delivery_ = std::make_shared<Delivery>();
    delivery_->update = std::move(update);
    auto* information = networkInformation();
    if (information == nullptr) {
      static const bool said = [] {
        AppLog::logger("review").notice("No network information backend: a connection coming back goes unnoticed.");
        return true;
      }();
      (void)said;
      return;
    }
    // Updates reach the handler through a receiver on this (the GUI) thread, so each is
    // queued, and dropping the receiver drops the updates not yet delivered.
    receiver_ = new QObject();
    std::shared_ptr<const Delivery> delivery = delivery_;
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, receiver_,
                     [delivery](QNetworkInformation::Reachability now) { delivery->report(now); },
                     Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        receiver_,
        [delivery] {
          if (auto* current = QNetworkInformation::instance()) delivery->report(current->reachability());
        },
        Qt::QueuedConnection);
  }

  void cancel() override {
    if (delivery_) {
      delivery_->cancelled = true;
      delivery_->update = nullptr;
      delivery_.reset();
    }
    // Deleted later: a cancel may come from inside one of the receiver's own deliveries.
    if (receiver_) receiver_->deleteLater();
    receiver_ = nullptr;
  }

 private:
  std::shared_ptr<Delivery> delivery_;
  QPointer<QObject> receiver_;
};

/// Watches the kernel's routes through a netlink socket: the path is usable while this machine
/// has a route out (`hasNetworkPath`), and each change of the routes, links or addresses is
/// looked at as it comes. A desktop without a network manager has nothing better to ask: Qt's
/// backend over GLib's own route watch reports what it found first and no change after it.
class RouteMonitor final : public PathMonitor {
 public:
  ~RouteMonitor() override { cancel(); }

  void start(std::function<void(Status)> update) override {
    cancel();
    delivery_ = std::make_shared<Delivery>();
    delivery_->update = std::move(update);
    std::shared_ptr<const Delivery> delivery = delivery_;
    receiver_ = new QObject();
    // The current state first, queued like every update.
    QMetaObject::invokeMethod(receiver_, [delivery] { report(*delivery); }, Qt::QueuedConnection);
    socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      AppLog::logger("review").notice("The routes cannot be watched: a connection coming back goes unnoticed.");
      closeSocket();
      return;
    }
    auto* notifier = new QSocketNotifier(socket_, QSocketNotifier::Read, receiver_);
    QObject::connect(notifier, &QSocketNotifier::activated, receiver_, [fd = socket_, delivery] {
      // The messages only say that something changed: they are read and the routes asked.
      std::array<char, 8192> buffer{};
      while (::recv(fd, buffer.data(), buffer.size(), 0) > 0) {
      }
      report(*delivery);
    });
  }

  void cancel() override {
    if (delivery_) {
      delivery_->cancelled = true;
      delivery_->update = nullptr;
      delivery_.reset();
    }
    // Deleted later, its notifier with it: a cancel may come from inside a delivery.
    if (receiver_) receiver_->deleteLater();
    receiver_ = nullptr;
    closeSocket();
  }

 private:
  static void report(const Delivery& delivery) {
    if (delivery.cancelled) return;
    auto handler = delivery.update;  // the handler may destroy the monitor
    if (handler) handler(hasNetworkPath() ? Status::satisfied : Status::unsatisfied);
  }

  void closeSocket() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
  }

  std::shared_ptr<Delivery> delivery_;
  QPointer<QObject> receiver_;
  int socket_ = -1;
};

}  // namespace

bool networkManagerAnswers() {
  auto* information = networkInformation();
  return information != nullptr && information->backendName() == QStringLiteral("networkmanager");
}

std::optional<PathMonitor::Status> pathStatus(QNetworkInformation::Reachability reachability) {
  using Reachability = QNetworkInformation::Reachability;
  switch (reachability) {
    case Reachability::Online: return PathMonitor::Status::satisfied;
    case Reachability::Disconnected:
    case Reachability::Local:
    case Reachability::Site: return PathMonitor::Status::unsatisfied;
    case Reachability::Unknown: return std::nullopt;
  }
  return std::nullopt;
}

PathMonitorFactory systemPathMonitors() {
  return []() -> std::unique_ptr<PathMonitor> {
    if (networkManagerAnswers()) return std::make_unique<NetworkInformationMonitor>();
    return std::make_unique<RouteMonitor>();
  };
}

}  // namespace qx::app
