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

// The model's own pool, apart from Qt's global one: Qt's painting hands parts of a large
// fill or image conversion to the global pool and waits for them, so a review or a replay
// running there would hold a frame until it ended (on one core, the whole of it).
QThreadPool& workerPool() {
  static QThreadPool pool;
  return pool;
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
  workerPool().start([work = std::move(work)] {
    work();
    --runningCount();
  });
}

std::size_t Workers::running() { return runningCount().load(); }

}  // namespace qx::app
