#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qx {

/// The threads this process may run on (its CPU affinity, so a program pinned to one core
/// counts one), at least one.
std::size_t availableThreads();

/// The one pool of worker threads every parallel stage of the core runs on: made on first
/// use with a thread for each core the process may run on but one (the calling thread always
/// works too), and kept for the life of the process, so no stage starts a thread of its own.
///
/// A caller hands out helps beside its own part and waits only for the helps that started:
/// a help that finds no free thread is never run, and the caller's own part must be able to
/// do all the work alone. So a stage running inside another's help (a report task that
/// resamples) never waits on a thread that is not coming, and the results of a stage that
/// gives each item its own slot are the same whatever the number of threads.
///
/// A pool thread runs each help at the niceness of the thread that handed it out, or lower
/// where it already ran lower: a review on a worker the window's model lowered keeps its
/// helpers below the window's frames too (the system lets a thread lower itself, never raise
/// itself again).
class WorkerPool {
 public:
  /// The process's pool.
  static WorkerPool& shared();

  /// How many threads a stage may keep busy at once, the caller included: the pool's threads
  /// and the caller, no more than the cores the calling thread may run on, unless `Sized`
  /// set the number.
  std::size_t workers() const;

  /// Runs `help(1)` … `help(helpers)` on the pool's free threads beside `own()` on the
  /// calling thread, each at most once, and returns once `own` has returned and every help
  /// that started has returned; a help not started by then never starts. What `own` throws
  /// is thrown again after that; a help handles its own failures.
  void alongside(std::size_t helpers, const std::function<void(std::size_t)>& help, const std::function<void()>& own);

  /// Sets the number of workers (the pool's threads and the caller) for as long as it
  /// lives, then puts the pool back as it was: for tests that compare runs at several
  /// numbers of workers, and any number may exceed the machine's cores. Made while no stage
  /// runs.
  class Sized {
   public:
    explicit Sized(std::size_t workers);
    ~Sized();
    Sized(const Sized&) = delete;
    Sized& operator=(const Sized&) = delete;

   private:
    std::optional<std::size_t> before_;
    std::size_t threadsBefore_;
  };

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

 private:
  struct Batch;

  explicit WorkerPool(std::size_t threads);
  /// Ends the threads and starts `threads` new ones.
  void restart(std::size_t threads);
  void serve();

  mutable std::mutex mutex_;
  std::condition_variable work_;   ///< a batch has helps to start, or the threads are to end
  std::condition_variable ended_;  ///< a help of a closed batch ended
  std::vector<Batch*> open_{};     ///< batches with helps not yet started, newest last
  std::vector<std::thread> threads_{};
  bool stopping_ = false;
  std::optional<std::size_t> sized_{};  ///< the workers `Sized` set
};

}  // namespace qx
