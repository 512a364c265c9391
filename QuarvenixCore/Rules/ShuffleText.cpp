#include "Rules/ShuffleText.h"

#include <cmath>
#include <limits>

#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"

namespace qx {
namespace {

// Halves away from zero, kept inside the 64-bit range.
long long roundedCount(double value) {
  const double rounded = std::round(value);
  if (!(rounded < 9.2e18)) return std::numeric_limits<long long>::max();
  if (!(rounded > -9.2e18)) return std::numeric_limits<long long>::min();
  return static_cast<long long>(rounded);
}

}  // namespace

std::string shuffleText(double share) {
  // Translator: how often a random shuffle gives a result
  if (share >= 0.95) return L10n("in almost all shuffles");
  // Translator: how often a random shuffle gives a result: 7 times in 10
  if (share >= 0.5) return Inflection::inflected("^[%lld time](inflect: true) in 10", {roundedCount(share * 10)});
  // Translator: how often a random shuffle gives a result: 1 time in 40
  return L10n("1 time in %lld", {roundedCount(1 / share)});
}

}  // namespace qx
