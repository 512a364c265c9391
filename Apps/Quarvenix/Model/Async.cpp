#include "Model/Async.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

namespace qx::app {

namespace {

std::atomic<std::size_t>& runningCount() {
  static std::atomic<std::size_t> count{0};
  return count;
}

std::atomic<std::size_t>& pendingCount() {
  static std::atomic<std::size_t> count{0};
  return count;
}

}  // namespace

void MainQueue::post(std::function<void()> work) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return;  // the process is ending: nothing is left to receive it
  ++pendingCount();
  QMetaObject::invokeMethod(
      application,
      [work = std::move(work)] {
        --pendingCount();
        work();
      },
      Qt::QueuedConnection);
}

bool MainQueue::isMain() {
  const QCoreApplication* application = QCoreApplication::instance();
  return application && QThread::currentThread() == application->thread();
}

std::size_t MainQueue::pending() { return pendingCount().load(); }

bool MainQueue::runUntil(const std::function<bool()>& done, double seconds) {
  QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!done() && Workers::running() > 0) QThread::msleep(1);
  }
  return true;
}

void Workers::run(std::function<void()> work) {
  ++runningCount();
  QThreadPool::globalInstance()->start([work = std::move(work)] {
    work();
    --runningCount();
  });
}

std::size_t Workers::running() { return runningCount().load(); }

}  // namespace qx::app
