#include "Onboarding/NeedsYou.h"

#include <cmath>

#include "Foundation/Fmt.h"
#include "Theme/Display.h"

namespace qx::app::NeedsYou {
namespace {

constexpr double kHour = 3'600;
constexpr double kDay = 86'400;

}  // namespace

double roundedSeconds(double seconds) {
  if (seconds >= 2 * kDay) return std::round(seconds / kDay) * kDay;
  if (seconds >= 2 * kHour) return std::round(seconds / kHour) * kHour;
  return seconds;
}

std::string roughly(double seconds, std::string_view locale) {
  if (!std::isfinite(seconds)) return std::string(Display::kAbsent);
  return Fmt::duration(roundedSeconds(seconds), locale);
}

}  // namespace qx::app::NeedsYou
