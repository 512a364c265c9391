#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <vector>

#include "Model/PathMonitor.h"

namespace qx::app::test {

/// Monitors whose updates the test sends. An update goes through the event loop, as the
/// platform's do, so one sent before a cancel still arrives after it (it was in flight).
class FakeMonitors {
 public:
  using Status = PathMonitor::Status;
  struct Record {
    std::function<void(Status)> update;
    int starts = 0;
    bool cancelled = false;
    bool destroyed = false;
  };

  PathMonitorFactory factory() {
    return [this] {
      auto record = std::make_shared<Record>();
      made_.push_back(record);
      return std::unique_ptr<PathMonitor>(std::make_unique<Monitor>(record));
    };
  }

  std::size_t count() const { return made_.size(); }
  const Record& at(std::size_t index) const { return *made_.at(index); }

  /// Queues an update of monitor `index`; nothing when it was cancelled before.
  void send(std::size_t index, Status status) {
    const auto& record = made_.at(index);
    if (record->cancelled || !record->update) return;
    auto update = record->update;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [update, status] { update(status); }, Qt::QueuedConnection);
  }

 private:
  class Monitor final : public PathMonitor {
   public:
    explicit Monitor(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    ~Monitor() override { record_->destroyed = true; }
    void start(std::function<void(Status)> update) override {
      record_->update = std::move(update);
      ++record_->starts;
    }
    void cancel() override { record_->cancelled = true; }

   private:
    std::shared_ptr<Record> record_;
  };

  std::vector<std::shared_ptr<Record>> made_;
};


}  // namespace qx::app::test
