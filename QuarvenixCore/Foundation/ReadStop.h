#pragma once

#include <atomic>
#include <memory>
#include <stop_token>
#include <utility>

namespace qx {

/// A stop flag shared between a review and the long reads it starts. Once set it stays set;
/// the reads look at it between steps.
///
/// A flag made by `following` also counts as set once the flag it follows is set or its
/// task is cancelled: a review hands such a flag to its long reads, so that cancelling the
/// review ends them at their next step as the read stop does. `cancelled()` tells the two
/// apart: a read cut short by a cancellation keeps what it found in memory but writes no
/// file, since nobody waits for its result.
class ReadStop {
 public:
  static std::shared_ptr<ReadStop> make() { return std::make_shared<ReadStop>(); }
  /// A flag set when `parent` (may be null) is set or `cancel` is requested.
  static std::shared_ptr<ReadStop> following(std::shared_ptr<const ReadStop> parent, std::stop_token cancel) {
    auto made = make();
    made->parent_ = std::move(parent);
    made->cancel_ = std::move(cancel);
    return made;
  }

  void stop() noexcept { flag_.store(true, std::memory_order_relaxed); }
  bool stopped() const noexcept {
    return flag_.load(std::memory_order_relaxed) || cancelled() || (parent_ && parent_->stopped());
  }
  /// The task this flag follows was cancelled (directly or through the flag it follows).
  bool cancelled() const noexcept { return cancel_.stop_requested() || (parent_ && parent_->cancelled()); }
  /// `stop` is given and was cancelled: what a read checks before it writes its file.
  static bool cancelled(const ReadStop* stop) noexcept { return stop && stop->cancelled(); }

 private:
  std::atomic<bool> flag_{false};
  std::shared_ptr<const ReadStop> parent_{};
  std::stop_token cancel_{};
};

}  // namespace qx
