/*
 * Keeps the earliest next probe time per key: due() reads the times, while record() and failed()
 * push them forward from the given now.
 */
#include "PreTrade/ProbeSchedule.h"

#include <algorithm>

namespace qx {

// Three keys give 180 seconds each; zero or a negative count is treated as one key.
double ProbeSchedule::keyless(long long n) { return static_cast<double>(std::max(n, 1LL)) * every; }

std::vector<std::string> ProbeSchedule::due(const std::vector<std::string>& keys, Date now) const {
  std::vector<std::string> result;
  for (const auto& key : keys) {
    const auto found = next_.find(key);
    if (found == next_.end() || found->second <= now + dueTolerance) result.push_back(key);
  }
  return result;
}

std::vector<std::string> ProbeSchedule::record(const std::map<std::string, Look>& outcomes,
                                               const std::map<std::string, std::optional<std::string>>& last,
                                               const std::map<std::string, double>& intervals, Date now) {
  std::vector<std::string> changed;
  // The map walks its keys in ascending text order, which is the order of the answer.
  for (const auto& [key, look] : outcomes) {
    const auto interval = intervals.find(key);
    const double x = interval == intervals.end() ? every : interval->second;
    if (look.kind == Look::Case::failed) {
      // A 60-second interval waits 300 after a failure, while a 600-second one keeps its 600.
      next_[key] = now + std::max(x, backOff);
      continue;
    }
    next_[key] = now + x;
    const auto known = last.find(key);
    // Two missing ids compare equal, so a known key that still has no transaction is not reported.
    if (known == last.end() || known->second != look.newest) changed.push_back(key);
  }
  return changed;
}

void ProbeSchedule::failed(const std::string& key, double interval, Date now) {
  next_[key] = now + std::max(interval, backOff);
}

}  // namespace qx
