#include "Theme/Overall.h"

#include <algorithm>
#include <cctype>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Standings/Alerts.h"
#include "Theme/Display.h"

namespace qx::app {

namespace {

std::string lowered(std::string text) {
  // Only ASCII letters change case here: the core's stop headline is ASCII, and a byte of a
  // longer UTF-8 sequence must stay as it is.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

}  // namespace

double Overall::waitLeft(Date until, Date now) {
  // Past its end a wait has nothing left, not a negative time.
  return std::max(0.0, Alerts::left(until, now));
}

Overall::Overall(const std::optional<StandingSummary>& summary, Date now, const Calendar& calendar,
                 std::string_view locale) {
  if (!summary) {
    symbol = badge = "circle.dotted";
    headline = L10n("No report");
    spoken = L10n("no report");
    tint = PaletteColor::muted;
    fill = PaletteColor::well;
    return;
  }
  if (const auto* wait = std::get_if<StandingSummary::Wait>(&summary->overall)) {
    const double left = waitLeft(wait->until, now);
    const std::string duration = Fmt::duration(left, locale);
    symbol = badge = "timer";
    short_ = Display::tick(left, locale);
    // The tray panel's headline: how long the trader still waits ("Wait 2 minutes").
    headline = L10n("Wait %@", {duration});
    // Read after "Vornacle: ".
    spoken = L10n("wait, %@ remaining", {duration});
    tint = PaletteColor::ink;
    fill = PaletteColor::well;
  } else if (const auto* stop = std::get_if<StandingSummary::Stop>(&summary->overall)) {
    symbol = badge = "hand.raised.fill";
    headline = Alerts::done(stop->until, calendar, now);
    spoken = lowered(headline);
    tint = PaletteColor::lossInk;
    fill = PaletteColor::lossSoft;
  } else if (const auto* act = std::get_if<StandingSummary::Act>(&summary->overall)) {
    symbol = badge = "exclamationmark.triangle.fill";
    short_ = std::to_string(act->trips);
    headline = Display::inflected("Decision needed on ^[%lld position](inflect: true)", {act->trips});
    spoken = headline;
    tint = PaletteColor::lossInk;
    fill = PaletteColor::lossSoft;
  } else {
    symbol = "checkmark.circle";
    badge = "checkmark";
    headline = L10n("You can trade");
    spoken = L10n("you can trade");
    tint = PaletteColor::gain;
    fill = PaletteColor::gainSoft;
  }
}

}  // namespace qx::app
