#include "Model/Async.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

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

// Whether the running application will join the workers when it goes.
std::atomic<bool>& joinRegistered() {
  static std::atomic<bool> registered{false};
  return registered;
}

// Waits for the work under way and joins the worker threads as the application object goes,
// as Qt does for its global pool. Left to the end of the process, the threads outlived the
// libraries' own exit handlers: a thread that had used TLS and exited after the TLS library
// had cleaned up kept its per-thread state, which the leak check then reported.
void joinWorkers() {
  workerPool().waitForDone();
  joinRegistered() = false;
}

// Has the application object that runs now join the workers when it goes (its post routines
// run once, from its destructor); nothing while none exists.
void joinWithApplication() {
  if (!QCoreApplication::instance() || joinRegistered().exchange(true)) return;
  qAddPostRoutine(joinWorkers);
}

// How far below the GUI thread a worker runs. Where the two share a core, the frame a change
// draws gets about three quarters of it rather than half, and the work that follows the
// change (a replay, a drift search) takes the rest, and all of it once the frame is drawn.
constexpr int kWorkerNiceness = 5;

// Lowers the calling worker thread once (Linux sets a niceness for each thread); a thread
// already as low as allowed stays as it is.
void yieldToGuiThread() {
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
  const auto thread = static_cast<id_t>(gettid());
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, thread);
  if (errno != 0) return;
  setpriority(PRIO_PROCESS, thread, std::min(now + kWorkerNiceness, 19));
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
  joinWithApplication();
  workerPool().start([work = std::move(work)] {
    yieldToGuiThread();
    work();
    --runningCount();
  });
}

std::size_t Workers::running() { return runningCount().load(); }

}  // namespace qx::app
