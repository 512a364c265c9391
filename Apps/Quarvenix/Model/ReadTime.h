#pragma once

#include <optional>

#include "Foundation/Date.h"
#include "Records/Review.h"

namespace qx::app {

/// When the trades of `review` were read, as every place that says so tells it (the day's
/// standing, the satellites' snapshot): its own read time, or the later check `checked` that
/// found them still current.
Date readAsOf(const Review& review, const std::optional<Date>& checked);

}  // namespace qx::app
