#pragma once

#include <utility>
#include <vector>

#include "Foundation/Date.h"
#include "Records/PricePath.h"

namespace qx::test {

/// A path with one sample per (seconds after `open`, return).
inline PricePath pathOf(Date open, const std::vector<std::pair<double, double>>& points) {
  std::vector<PricePath::Sample> samples;
  std::vector<double> returns;
  for (const auto& [offset, ret] : points) {
    samples.push_back({open + offset, 1 + ret});
    returns.push_back(ret);
  }
  return PricePath::fromSamples(samples, returns);
}

}  // namespace qx::test
