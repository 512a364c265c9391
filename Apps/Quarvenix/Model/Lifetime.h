#pragma once

#include <memory>
#include <utility>

namespace qx::app {

/// The life of an object whose work comes back later (a task's outcome, a queued call): work
/// wrapped by `guard` does nothing once `end()` was called, as the owner's destructor does
/// first.
class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  void end() { *alive_ = false; }

  /// `work` made to do nothing once the owner is gone.
  template <typename Work>
  auto guard(Work work) const {
    return [alive = std::weak_ptr<bool>(alive_), work = std::move(work)](auto&&... args) {
      const auto living = alive.lock();
      if (living && *living) work(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx::app
