#include "Rules/BadDays.h"

#include <cmath>
#include <cstddef>
#include <map>

#include "Foundation/Fmt.h"
#include "Foundation/Stats.h"

namespace qx {
namespace {

constexpr std::size_t kMinBadDays = 3;

}  // namespace

std::optional<double> typicalBadDay(const std::vector<RoundTrip>& counted, const Calendar& calendar) {
  std::map<Date, double> byDay;
  for (const RoundTrip& trip : counted) {
    if (!trip.closedAt) continue;
    byDay[calendar.startOfDay(*trip.closedAt)] += trip.realizedPnL();
  }
  std::vector<double> losses;
  for (const auto& [day, sum] : byDay) {
    if (sum < 0) losses.push_back(std::abs(sum));
  }
  if (losses.size() < kMinBadDays) return std::nullopt;
  // niceUSD rounds half away from zero to two significant digits and gives 0 for a median
  // that is not above 0.
  return Fmt::niceUSD(*Stats::quantileOne(losses, 0.5));
}

}  // namespace qx
