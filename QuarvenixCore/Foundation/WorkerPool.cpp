/*
 * Keeps a set of threads that run helps beside a calling thread's own work. `alongside` lists a
 * `Batch` from its own stack in `open_` and signals `work_`; threads in `serve` claim help numbers
 * under `mutex_` and run them unlocked. The list holds bare pointers, so `alongside` unlists its
 * batch and waits on `ended_` until every started help has ended before it returns.
 */
#include "Foundation/WorkerPool.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>

namespace qx {

namespace {

/// The calling thread's niceness; none where it cannot be read.
std::optional<int> ownNiceness() {
  // -1 is a valid niceness as well as the error return, so only `errno`, cleared first, tells them
  // apart.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  if (errno != 0) return std::nullopt;
  return nice;
}

/// Lowers the calling pool thread to `nice` unless it already runs that low.
void runNoHigherThan(std::optional<int> nice) {
  // Read once per thread, then kept in step with each successful change. A higher number is a
  // lower priority: a thread at 0 given 5 moves to 5, and a later batch at 0 leaves it there.
  thread_local std::optional<int> now = ownNiceness();
  if (!nice || !now || *nice <= *now) return;
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), *nice) == 0) now = *nice;
}

}  // namespace

std::size_t availableThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  // `hardware_concurrency` may return 0; the floor of one keeps `availableThreads() - 1` in
  // `shared` from wrapping around.
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

/// One caller's helps: handed out from the pool's list until all have started or the caller
/// closes it.
struct WorkerPool::Batch {
  const std::function<void(std::size_t)>* help{};
  std::size_t wanted{};
  std::size_t started{};
  std::size_t ended{};
  std::optional<int> nice{};
  bool closed{};
};

WorkerPool& WorkerPool::shared() {
  static WorkerPool pool(availableThreads() - 1);
  return pool;
}

WorkerPool::WorkerPool(std::size_t threads) { restart(threads); }

WorkerPool::~WorkerPool() { restart(0); }

std::size_t WorkerPool::workers() const {
  const std::lock_guard lock(mutex_);
  if (sized_) return *sized_;
  return std::min(threads_.size() + 1, availableThreads());
}

void WorkerPool::restart(std::size_t threads) {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  // Joined without the lock, since each thread needs `mutex_` to wake and see `stopping_`.
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  stopping_ = false;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

void WorkerPool::serve() {
  std::unique_lock lock(mutex_);
  while (true) {
    work_.wait(lock, [this] { return stopping_ || !open_.empty(); });
    if (stopping_) return;
    // The newest batch first: a stage that waits on a stage inside it gets the help sooner.
    Batch& batch = *open_.back();
    const std::size_t worker = ++batch.started;
    // The lock is still held, so the last entry is still this batch.
    if (batch.started == batch.wanted) open_.pop_back();
    lock.unlock();
    runNoHigherThan(batch.nice);
    (*batch.help)(worker);
    lock.lock();
    ++batch.ended;
    if (batch.closed && batch.ended == batch.started) ended_.notify_all();
  }
}

void WorkerPool::alongside(std::size_t helpers, const std::function<void(std::size_t)>& help,
                           const std::function<void()>& own) {
  Batch batch;
  batch.help = &help;
  batch.wanted = helpers;
  {
    const std::lock_guard lock(mutex_);
    if (threads_.empty()) batch.wanted = 0;
  }
  // A batch wanting none must not be listed: `serve` raises `started` to 1 before comparing it
  // with `wanted`, and would run a help nobody asked for.
  if (batch.wanted == 0) {
    own();
    return;
  }
  batch.nice = ownNiceness();
  {
    const std::lock_guard lock(mutex_);
    open_.push_back(&batch);
  }
  if (batch.wanted == 1) {
    work_.notify_one();
  } else {
    work_.notify_all();
  }
  std::exception_ptr failure;
  try {
    own();
  } catch (...) {
    // Held until the wait below is over, because unwinding now would destroy `batch` while helps
    // still use it.
    failure = std::current_exception();
  }
  {
    std::unique_lock lock(mutex_);
    batch.closed = true;
    if (const auto at = std::find(open_.begin(), open_.end(), &batch); at != open_.end()) open_.erase(at);
    // With 3 wanted, 2 started and 1 ended, this waits for one help; the third never starts.
    ended_.wait(lock, [&batch] { return batch.ended == batch.started; });
  }
  if (failure) std::rethrow_exception(failure);
}

WorkerPool::Sized::Sized(std::size_t workers) {
  WorkerPool& pool = shared();
  {
    const std::lock_guard lock(pool.mutex_);
    before_ = pool.sized_;
    threadsBefore_ = pool.threads_.size();
  }
  // Zero workers counts as one, so `count - 1` cannot wrap.
  const std::size_t count = std::max<std::size_t>(1, workers);
  pool.restart(count - 1);
  const std::lock_guard lock(pool.mutex_);
  pool.sized_ = count;
}

WorkerPool::Sized::~Sized() {
  WorkerPool& pool = shared();
  pool.restart(threadsBefore_);
  const std::lock_guard lock(pool.mutex_);
  pool.sized_ = before_;
}

}  // namespace qx
