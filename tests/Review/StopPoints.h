#pragma once

// Stopping a review at a chosen point and looking at what the stop left behind: the steps
// reported after it, the threads of the process and the files under a folder.

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "Foundation/Http.h"
#include "Records/ReviewProgress.h"

namespace qx::test {

/// Where a step comes in a run: reading 1, matching 2, fees 3, pricing 4, naming 5, context 6,
/// token ages 7, paths 8, market 9, checking 10, linking 11, testing 12.
inline int stepOrder(const ReviewProgress::Step& step) {
  // By the tags' order in the variant: fees, pricing, naming, paths, linking, reading,
  // matching, context, token ages, market, checking, testing.
  static constexpr std::array<int, 12> kOrder{3, 4, 5, 8, 11, 1, 2, 6, 7, 9, 10, 12};
  return kOrder.at(step.index());
}

/// The threads of this process now.
inline std::size_t threadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

/// The threads of this process once those that were joined have gone: a joined thread can
/// stay listed for a moment while the kernel takes it down, the longer the busier the machine.
/// Waits up to two seconds for the count to fall to `expected`, then gives the count.
inline std::size_t threadCountSettled(std::size_t expected) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  auto count = threadCount();
  while (count > expected && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    count = threadCount();
  }
  return count;
}

/// Every path under a folder with its size and last write time (none for folders).
using Listing = std::map<std::string, std::pair<std::uintmax_t, std::optional<std::filesystem::file_time_type>>>;

inline Listing listing(const std::filesystem::path& root) {
  Listing found;
  std::error_code error;
  if (!std::filesystem::exists(root, error)) return found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    auto& line = found[std::filesystem::relative(entry.path(), root).string()];
    if (entry.is_regular_file()) line = {entry.file_size(), entry.last_write_time()};
  }
  return found;
}

/// Whether a call ended with the cancellation: true for a TransportError of that case, false
/// when it returned; any other error is rethrown to fail the test with its text.
inline bool endsCancelled(const std::function<void()>& call) {
  try {
    call();
  } catch (const TransportError& error) {
    if (error.failure() == TransportFailure::cancelled) return true;
    throw;
  }
  return false;
}

/// A progress handler that asks the run to stop at the `nth` report of the step whose order
/// is `order` (0: never), or when `stopNow` is called, and notes which later steps the run reported after.
class Stopper {
 public:
  Stopper(int order, int nth, std::function<Listing()> look = {}) : order_(order), nth_(nth), look_(std::move(look)) {}

  ReviewProgress::Handler handler() {
    return [this](const ReviewProgress& progress) {
      const int order = stepOrder(progress.step);
      std::lock_guard lock(mutex_);
      if (stoppedAt_) {
        if (order > *stoppedAt_) laterAfter_.insert(order);
        return;
      }
      last_ = order;
      if (order == order_ && ++seen_ == nth_) stopLocked();
    };
  }
  std::stop_token token() const { return source_.get_token(); }

  /// Stops the run now (from another thread); false when it had stopped already.
  bool stopNow() {
    std::lock_guard lock(mutex_);
    if (stoppedAt_) return false;
    stopLocked();
    return true;
  }

  /// The order of the last step reported before the stop (0: none); none when the run was
  /// never stopped.
  std::optional<int> stoppedAt() const {
    std::lock_guard lock(mutex_);
    return stoppedAt_;
  }
  /// How many steps that come after the one it stopped in the run reported after the stop.
  /// A run may go on into the next step it reports; a step with nothing to report (no token
  /// left to name) is passed over without a report, so "next" is not always order + 1.
  std::size_t laterStepsAfter() const {
    std::lock_guard lock(mutex_);
    return laterAfter_.size();
  }
  /// What `look` saw at the moment of the stop.
  const Listing& filesAtStop() const { return filesAtStop_; }

 private:
  void stopLocked() {
    if (look_) filesAtStop_ = look_();
    stoppedAt_ = last_;
    source_.request_stop();
  }

  const int order_;
  const int nth_;
  const std::function<Listing()> look_;
  mutable std::mutex mutex_;
  std::stop_source source_;
  int seen_{};
  int last_{};
  std::optional<int> stoppedAt_{};
  std::set<int> laterAfter_{};
  Listing filesAtStop_{};
};

}  // namespace qx::test
