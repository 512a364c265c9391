#include "Model/PathMonitor.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "Foundation/AppLog.h"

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

}  // namespace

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
  return [] { return std::unique_ptr<PathMonitor>(std::make_unique<NetworkInformationMonitor>()); };
}

}  // namespace qx::app
