#include "Standings/StopEdge.h"

#include <utility>

namespace qx {

namespace {

constexpr std::string_view kSiteReplacement = "\xEF\xBF\xBD";  // U+FFFD

/// The code point at the start of `text` and its length in bytes; none for a broken, overlong
/// or surrogate sequence.
std::optional<std::pair<char32_t, std::size_t>> siteCodePoint(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return std::pair{char32_t{first}, std::size_t{1}};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if ((first & 0xE0) == 0xC0) {
    length = 2, value = first & 0x1F, least = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3, value = first & 0x0F, least = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4, value = first & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return std::pair{value, length};
}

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

}  // namespace qx

namespace qx {

std::string bumpSite(std::string_view site) {
  std::string kept;
  while (!site.empty()) {
    const auto point = siteCodePoint(site);
    const std::size_t length = point ? point->second : 1;
    const std::string_view piece = point && !isSiteControl(point->first) ? site.substr(0, length) : kSiteReplacement;
    if (kept.size() + piece.size() > bumpSiteLimit) break;
    kept += piece;
    site.remove_prefix(length);
  }
  return kept;
}

BumpEvent siteBump(BumpEvent::Kind kind, Date at, std::string_view site) { return BumpEvent{kind, at, bumpSite(site), true}; }

}  // namespace qx
