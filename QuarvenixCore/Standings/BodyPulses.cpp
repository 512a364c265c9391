/*
 * Turns raw body samples into one day of pulses in time order. Heart samples with too many steps
 * around them are dropped and the rest averaged per bucket, while hrv and resting samples pass
 * through one by one. The three kinds are gathered in one list and sorted last.
 */
#include "Standings/BodyPulses.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

namespace qx {

BodyDay BodyPulses::make(const std::vector<BodyDay::HeartSample>& heart, const std::vector<BodyDay::StepSample>& steps,
                         const std::vector<BodyDay::HrvSample>& hrv, const std::vector<BodyDay::HeartSample>& resting) {
  using HeartSample = BodyDay::HeartSample;
  using StepSample = BodyDay::StepSample;
  using HrvSample = BodyDay::HrvSample;
  constexpr double halfWindow = BodyDay::halfWindow;
  constexpr double restingSteps = BodyDay::restingSteps;
  constexpr double bucket = BodyDay::bucket;

  // Heart samples at rest, gathered by five-minute bucket (bucket number: sum, count).
  std::map<std::int64_t, std::pair<double, std::int64_t>> buckets;
  for (const HeartSample& sample : heart) {
    double moving = 0;
    // A step span that overlaps the window counts in full, however short the overlap; one that
    // only touches its edge does not count.
    for (const StepSample& step : steps)
      if (step.end > sample.at - halfWindow && step.start < sample.at + halfWindow) moving += step.count;
    if (!(moving < restingSteps)) continue;
    // With a bucket of 300, a sample at 1000 gets number 3, and its pulse is placed at 3 * 300 +
    // 150 = 1050.
    const double number = std::floor(sample.at / bucket);
    // Only a time a pulse can carry has a bucket; beyond ±2^53 s there is none anyway.
    if (!(std::fabs(number) < 9.0e15)) continue;
    auto& [sum, count] = buckets[static_cast<std::int64_t>(number)];
    sum += sample.bpm;
    ++count;
  }

  std::vector<Pulse> pulses;
  pulses.reserve(buckets.size() + hrv.size() + resting.size());
  for (const auto& [number, total] : buckets) {
    const Date middle = static_cast<double>(number) * bucket + bucket / 2;
    pulses.push_back({middle, Pulse::Kind::heartRate, total.first / static_cast<double>(total.second), std::nullopt});
  }
  for (const HrvSample& sample : hrv)
    if (std::isfinite(sample.at)) pulses.push_back({sample.at, Pulse::Kind::hrv, sample.ms, std::nullopt});
  for (const HeartSample& sample : resting)
    if (std::isfinite(sample.at)) pulses.push_back({sample.at, Pulse::Kind::restingHeartRate, sample.bpm, std::nullopt});
  // The sort needs times without NaN, hence the finite checks above. Pulses at equal times stay in
  // the order heart rate, hrv, resting.
  std::stable_sort(pulses.begin(), pulses.end(), [](const Pulse& a, const Pulse& b) { return a.at < b.at; });
  return BodyDay{std::move(pulses)};
}

}  // namespace qx
