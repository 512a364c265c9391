#include "Model/PowerMode.h"

#include <atomic>

namespace qx::app::PowerMode {

namespace {
// -1: ask the system; 0 or 1: the answer tests set.
std::atomic<int> overridden{-1};
}  // namespace

bool low() {
  const int value = overridden.load();
  if (value >= 0) return value == 1;
  return false;
}

void setOverride(std::optional<bool> value) { overridden.store(value ? (*value ? 1 : 0) : -1); }

}  // namespace qx::app::PowerMode
