#include "Onboarding/NeedsYou.h"

#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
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

std::string past(const PositionCall::Break& broken, std::string_view locale) {
  const RuleSpec& spec = broken.rule.spec;
  const Gauge& gauge = broken.gauge;
  // The gauges of stops and targets measure the move away from the entry as a positive share.
  if (spec.as<RuleSpec::PriceStop>())
    return L10n("down %@, below your \u2212%@ stop", {Display::pct(gauge.value, false, locale), Display::pct(gauge.limit, false, locale)});
  if (spec.as<RuleSpec::TakeProfit>())
    return L10n("up %@, above your +%@ target", {Display::pct(gauge.value, false, locale), Display::pct(gauge.limit, false, locale)});
  if (spec.as<RuleSpec::TimeStop>())
    return L10n("open %@, past your %@ limit", {roughly(gauge.value, locale), roughly(gauge.limit, locale)});
  std::string name = broken.rule.name;
  // Rule names are the trader's or the catalogue's; only ASCII capitals are folded, so a
  // byte of a longer character is never touched.
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return L10n("past your %@ limit", {name});
}

}  // namespace qx::app::NeedsYou
