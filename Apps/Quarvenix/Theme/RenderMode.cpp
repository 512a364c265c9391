/*
 * Keeps one process-wide flag behind two free functions; it starts false, and relaxed atomics
 * order no other data.
 */
#include "Theme/RenderMode.h"

#include <atomic>

namespace qx::app::RenderMode {

namespace {

std::atomic<bool>& flag() {
  static std::atomic<bool> on{false};
  return on;
}

}  // namespace

bool drawingImages() { return flag().load(std::memory_order_relaxed); }

void setDrawingImages(bool on) { flag().store(on, std::memory_order_relaxed); }

}  // namespace qx::app::RenderMode
