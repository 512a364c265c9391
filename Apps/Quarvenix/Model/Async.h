#pragma once

#include <QObject>

#include <atomic>
#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>
#include <vector>

namespace qx::app {

// The application's small async layer. The model and the views live on the GUI thread;
// work that waits (a review run, a file read) runs on the worker pool and hands its result
// back to the GUI thread through the main queue. Nothing here blocks the GUI thread.

/// The GUI thread's queue: work posted here runs on the GUI thread, in the order it was
/// posted, once the event loop gets to it.
namespace MainQueue {

/// Queues `work` for the GUI thread. Safe from any thread.
void post(std::function<void()> work);
/// Whether the caller runs on the GUI thread.
bool isMain();
/// Work posted and not yet run.
std::size_t pending();
/// Runs queued GUI-thread work until `done` answers true or `seconds` have passed; true when
/// `done` answered true. For tests and the render harness, which have no event loop of
/// their own running.
bool runUntil(const std::function<bool()>& done, double seconds = 10);

}  // namespace MainQueue

/// The worker pool: work that may wait (reads, files) runs here, never on the GUI thread.
namespace Workers {

/// Starts `work` on a worker thread. Safe from any thread.
void run(std::function<void()> work);
/// Work started and not yet ended (for tests that wait until everything settled).
std::size_t running();

}  // namespace Workers

/// A unit of work on the worker pool whose result comes back to the GUI thread: the handle
/// the model keeps in its task members. Cancelling asks the work to stop (through its stop
/// token); a cancelled task still delivers, and its receiver sees `cancelled()` true. Handles
/// compare by identity.
template <typename T>
class Task {
 public:
  /// What the work gave: its value or what it threw.
  using Outcome = std::variant<T, std::exception_ptr>;

  /// Starts `work` on the pool; `done` runs on the GUI thread with the outcome.
  static std::shared_ptr<Task> start(std::function<T(std::stop_token)> work, std::function<void(Outcome)> done) {
    auto task = std::shared_ptr<Task>(new Task());
    Workers::run([task, work = std::move(work), done = std::move(done)]() mutable {
      Outcome outcome = [&]() -> Outcome {
        try {
          return Outcome(std::in_place_index<0>, work(task->stop_.get_token()));
        } catch (...) {
          return Outcome(std::in_place_index<1>, std::current_exception());
        }
      }();
      MainQueue::post([task, done = std::move(done), outcome = std::move(outcome)]() mutable {
        task->ended_ = true;
        done(std::move(outcome));
      });
    });
    return task;
  }

  void cancel() { stop_.request_stop(); }
  bool cancelled() const { return stop_.stop_requested(); }
  /// The outcome reached the GUI thread.
  bool ended() const { return ended_; }

 private:
  Task() = default;
  std::stop_source stop_{};
  bool ended_{};
};

/// Computations under way that something may wait for. Each one holds the ticket `start`
/// gives it and counts as running until every copy of its ticket is dropped, on any thread.
class InFlight {
 public:
  using Ticket = std::shared_ptr<const void>;
  Ticket start() {
    count_->fetch_add(1);
    return std::shared_ptr<const void>(count_.get(), [count = count_](const void*) { count->fetch_sub(1); });
  }
  std::size_t running() const { return count_->load(); }

 private:
  std::shared_ptr<std::atomic<std::size_t>> count_ = std::make_shared<std::atomic<std::size_t>>(0);
};

/// A subscription to an observed value; ends when destroyed.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
  Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      end_ = std::exchange(other.end_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }
  void reset() {
    if (end_) std::exchange(end_, nullptr)();
  }

 private:
  std::function<void()> end_{};
};

/// How an observed value decides whether a write changed it: plain equality where the type
/// has one; a type without equality always counts as changed.
template <typename T>
struct ObservedSame {
  bool operator()(const T& a, const T& b) const {
    if constexpr (std::equality_comparable<T>) {
      return a == b;
    } else {
      return false;
    }
  }
};

/// Shared values (a review, a reader) compare by identity first, then by what they point
/// at, so an equal value in a new allocation notifies nobody.
template <typename T>
struct ObservedSame<std::shared_ptr<T>> {
  bool operator()(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) const {
    if (a == b) return true;
    if constexpr (std::equality_comparable<std::remove_const_t<T>>) {
      return a && b && *a == *b;
    } else {
      return false;
    }
  }
};

/// One observable property of a model. A write first compares the new value with the
/// stored one: an equal value is stored without telling anybody, any other value is stored
/// and then every subscriber is told. Either way the property's storage observer (the
/// `didSet`, given the previous value) runs after the value is stored and before the
/// subscribers hear of it, so they see the state the observer derived. GUI thread only.
template <typename T, typename Same = ObservedSame<T>>
class Observed {
 public:
  using DidSet = std::function<void(const T& previous)>;

  Observed() = default;
  explicit Observed(T value) : value_(std::move(value)) {}
  Observed(const Observed&) = delete;
  Observed& operator=(const Observed&) = delete;

  const T& get() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }

  /// The storage observer; set once, when the model is built.
  void didSet(DidSet observer) { didSet_ = std::move(observer); }

  /// Writes through the change check, then runs the storage observer.
  void set(T value) {
    const bool same = Same{}(value_, value);
    T previous = std::exchange(value_, std::move(value));
    if (didSet_) didSet_(previous);
    if (!same) notify();
  }
  Observed& operator=(T value) {
    set(std::move(value));
    return *this;
  }

  /// Stores the value as built, without the change check or the observer (the model's
  /// build assigns most fields directly).
  void initialise(T value) { value_ = std::move(value); }

  /// Calls `listener` after every change of the value until the subscription ends. Listening
  /// changes nothing of the value, so a reader holding it read-only may listen too.
  [[nodiscard]] Subscription subscribe(std::function<void()> listener) const {
    auto id = ++nextID_;
    listeners_->push_back({id, std::move(listener)});
    std::weak_ptr<std::vector<Listener>> list = listeners_;
    return Subscription([list, id] {
      if (auto alive = list.lock()) {
        std::erase_if(*alive, [id](const Listener& l) { return l.id == id; });
      }
    });
  }
  /// Changes notified so far (tests read it).
  std::size_t notifications() const { return notifications_; }

 private:
  struct Listener {
    std::size_t id;
    std::function<void()> call;
  };
  void notify() {
    ++notifications_;
    // A listener may subscribe or end a subscription while it is told: tell a copy.
    const auto listeners = *listeners_;
    for (const auto& listener : listeners) listener.call();
  }

  T value_{};
  DidSet didSet_{};
  std::shared_ptr<std::vector<Listener>> listeners_ = std::make_shared<std::vector<Listener>>();
  mutable std::size_t nextID_{};
  std::size_t notifications_{};
};

}  // namespace qx::app
