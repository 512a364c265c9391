#pragma once

// A day of body readings made from a health store's raw samples.

#include <vector>

#include "Records/BodyDay.h"

namespace qx::BodyPulses {

/// A day of body readings from a health store's raw samples: one `heartRate` pulse per
/// five-minute bucket of the heart samples taken at rest (at the bucket's middle, their
/// mean), one `hrv` pulse per HRV sample and one `restingHeartRate` pulse per entry of
/// `resting` (the store's resting heart rates of the day), in time order (stable: heart
/// rate, then HRV, then resting). Steps make no pulse of their own. A sample whose time is
/// not finite cannot be placed and is left out.
BodyDay make(const std::vector<BodyDay::HeartSample>& heart, const std::vector<BodyDay::StepSample>& steps,
             const std::vector<BodyDay::HrvSample>& hrv, const std::vector<BodyDay::HeartSample>& resting);

}  // namespace qx::BodyPulses
