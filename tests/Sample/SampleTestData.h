#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "Records/AdoptedRule.h"
#include "Sample/Sample.h"

namespace qx::sampletest {

inline constexpr Date kToday = 1'750'032'000;  // 2025-06-16 00:00 UTC
inline constexpr double kDay = 86'400;

/// Every field of a sample as one text: equal texts mean byte-equal samples.
inline std::string canonical(const Sample& sample) {
  nlohmann::json json;
  json["day"] = sample.day;
  json["movements"] = sample.movements;
  json["adopted"] = sample.adopted;
  for (const auto& [key, curve] : sample.curves) json["curves"][key] = {curve.times, curve.logs};
  json["listed"] = sample.listed;
  json["symbols"] = sample.symbols;
  return json.dump();
}

}  // namespace qx::sampletest
