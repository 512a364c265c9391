#pragma once

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Records/Pulse.h"

namespace qx {

/// One day of body readings, as the phone delivers them and the settings keep them.
struct BodyDay {
  /// Days of body readings that producers are asked to keep; nothing here applies it.
  static constexpr int keep = 14;

  /// A heart-rate sample in beats per minute.
  struct HeartSample {
    Date at{};
    double bpm{};
  };
  /// Steps counted over an interval.
  struct StepSample {
    Date start{};
    Date end{};
    double count{};
  };
  /// A heart-rate-variability sample in milliseconds.
  struct HrvSample {
    Date at{};
    double ms{};
  };

  /// Heart samples taken with fewer than this many steps in the ten minutes around them
  /// count as taken at rest.
  static constexpr double restingSteps = 20;
  /// Half the window of steps around a heart sample, and the length of a heart-rate bucket.
  static constexpr double halfWindow = 300;
  static constexpr double bucket = 300;

  std::vector<Pulse> pulses{};

  bool operator==(const BodyDay&) const = default;
};

/// {"pulses": [<pulse>, ...]}, the key required.
void to_json(nlohmann::json& j, const BodyDay& day);
void from_json(const nlohmann::json& j, BodyDay& day);

}  // namespace qx
