#pragma once

#include <atomic>
#include <memory>

namespace qx {

/// A stop flag shared between a review and the long reads it starts. Once set it stays set;
/// the reads look at it between steps.
class ReadStop {
 public:
  static std::shared_ptr<ReadStop> make() { return std::make_shared<ReadStop>(); }
  void stop() noexcept { flag_.store(true, std::memory_order_relaxed); }
  bool stopped() const noexcept { return flag_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> flag_{false};
};

}  // namespace qx
