#pragma once

#include "Foundation/Date.h"

namespace qx {

/// A stretch of time from `start` to `end`; a well-formed one never ends before it starts.
struct DateInterval {
  Date start = 0;
  Date end = 0;

  double duration() const { return end - start; }

  friend bool operator==(const DateInterval&, const DateInterval&) = default;
};

}  // namespace qx
