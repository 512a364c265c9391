/*
 * Spots when the day's overall standing enters or leaves a stop, and turns site text from the
 * browser into a bounded string that siteBump stores in an event.
 */
#include "Standings/StopEdge.h"

#include "Foundation/TextTrim.h"

namespace qx {

namespace {

constexpr std::string_view kSiteReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isSiteControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::optional<StopEdge> StopEdge::diff(const std::optional<StandingSummary::Overall>& before,
                                       const StandingSummary::Overall& after) {
  const bool wasStop = before && std::holds_alternative<StandingSummary::Stop>(*before);
  const auto* stop = std::get_if<StandingSummary::Stop>(&after);
  if (wasStop && !stop) return StopEdge{Ended{}};
  if (!wasStop && stop) return StopEdge{Started{stop->until}};
  return std::nullopt;
}

std::string bumpSite(std::string_view site) {
  std::string kept;
  while (!site.empty()) {
    char32_t c = 0;
    const std::size_t decoded = decodeUtf8(site, 0, c);
    // A sequence that can't be decoded gives up one byte at a time, so the loop moves on even
    // through broken text.
    const std::size_t length = decoded > 0 ? decoded : 1;
    const std::string_view piece = decoded > 0 && !isSiteControl(c) ? site.substr(0, length) : kSiteReplacement;
    // The limit applies to the output, because a one-byte control character grows to three bytes:
    // 84 of them fill 252 bytes and the next would make 255.
    if (kept.size() + piece.size() > bumpSiteLimit) break;
    kept += piece;
    site.remove_prefix(length);
  }
  return kept;
}

BumpEvent siteBump(BumpEvent::Kind kind, Date at, std::string_view site) { return BumpEvent{kind, at, bumpSite(site), true}; }

}  // namespace qx
