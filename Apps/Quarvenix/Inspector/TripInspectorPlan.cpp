// What the trip pane says of the plan the trader wrote before the buy and of its seal.
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Inspector/TripInspector.h"
#include "LensViews/LensTexts.h"

namespace qx::app::TripView {

std::string planTitle(const TradePlan& plan, const Calendar& calendar, std::string_view locale) {
  // The heading of the plan a trade was bought under; the value is the time the plan was written
  return L10n("Your plan, from %@", {Fmt::time(plan.madeAt, calendar, locale)});
}

std::string sealText(const RoundTrip& trip, const Seal& seal, std::string_view locale) {
  const double d = trip.openedAt - seal.madeAt;
  const std::string where = sealWhere(seal);
  if (d >= 0) {
    // When a plan was sealed against the buy, then where the seal is
    return L10n("Sealed %@ before the buy, %@", {Fmt::duration(d, locale), where});
  }
  // When a plan was sealed against the buy, then where the seal is
  return L10n("Sealed %@ after the buy, %@", {Fmt::duration(-d, locale), where});
}

std::string sealHelp(const Seal& seal) {
  if (!seal.proof) return {};
  // The help of a sealed plan's line: the proof is saved from the pane's footer
  return L10n("Save the proof from the More menu at the bottom of the pane.");
}

}  // namespace qx::app::TripView
