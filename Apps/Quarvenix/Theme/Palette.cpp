/*
 * Keeps the values of the named colours in one constant table and picks a variant by appearance.
 * The enumerator's number is the row's index, so the table and PaletteColor must keep the same
 * order. The table is built on first use and does not change afterwards, so lookups need no setup.
 */
#include "Theme/Palette.h"

namespace qx::app {
namespace {

// The two contrast values work as a pair: resolve ignores one that is set without the other.
struct Entry {
  std::string_view name;
  Rgba light;
  Rgba dark;
  std::optional<Rgba> contrastLight;
  std::optional<Rgba> contrastDark;
};

// Each cast keeps the low byte of the shifted number: 0x4E2FE0 gives red 78, green 47 and blue
// 224.
constexpr Rgba hex(std::uint32_t rgb, double alpha = 1) {
  return Rgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb), alpha};
}

// In the order of PaletteColor.
const std::array<Entry, kPaletteColorCount>& table() {
  // More rows than kPaletteColorCount do not compile, but missing rows become empty entries at the
  // end and swapped rows compile unnoticed, so change the enum, the count and the table together.
  // The focusRing row holds a place that keeps the later indexes right.
  static const std::array<Entry, kPaletteColorCount> entries = {{
      {"ground", hex(0xF2F3F6), hex(0x0B0C10), {}, {}},
      {"surface", hex(0xFFFFFF), hex(0x15181F), {}, {}},
      {"well", hex(0xEDEFF3), hex(0x1D2129), hex(0xE3E6EB), hex(0x272C36)},
      {"raised", hex(0xFFFFFF), hex(0x2E3440), {}, {}},
      {"hairline", hex(0xE3E6EC), hex(0x272C36), hex(0x8A919E), hex(0x6A7282)},
      {"selectedRow", hex(0x101217, 0.065), hex(0xFFFFFF, 0.075), hex(0x101217, 0.13), hex(0xFFFFFF, 0.16)},
      {"ink", hex(0x101217), hex(0xEEF1F6), hex(0x000000), hex(0xFFFFFF)},
      {"body", hex(0x363C49), hex(0xCDD3DE), hex(0x1C2029), hex(0xE9ECF2)},
      {"muted", hex(0x5A6170), hex(0xA3ABB9), hex(0x3A404C), hex(0xCDD3DD)},
      {"inkFill", hex(0x16181D), hex(0xF2F4F8), {}, {}},
      {"onInkFill", hex(0xFFFFFF), hex(0x101217), {}, {}},
      {"buttonFill", hex(0xFFFFFF), hex(0xFFFFFF, 0.08), {}, {}},
      {"buttonEdge", hex(0x101217, 0.13), hex(0xFFFFFF, 0.1), hex(0x101217, 0.55), hex(0xFFFFFF, 0.5)},
      {"chart", hex(0x3B404B), hex(0xC3C9D4), hex(0x1C2029), hex(0xE2E6EE)},
      {"dim", hex(0x101217, 0.22), hex(0x000000, 0.45), {}, {}},
      {"accent", hex(0x4E2FE0), hex(0xA493FF), hex(0x3518B8), hex(0xCDC5FF)},
      {"onAccent", hex(0xFFFFFF), hex(0x16122E), hex(0xFFFFFF), hex(0x000000)},
      {"accentSoft", hex(0x4E2FE0, 0.085), hex(0xA493FF, 0.13), hex(0x4E2FE0, 0.14), hex(0xA493FF, 0.2)},
      {"accentInk", hex(0x3A1FC0), hex(0xC0B5FF), hex(0x26118F), hex(0xDDD6FF)},
      {"gain", hex(0x0B5FC4), hex(0x5CB2FF), hex(0x074796), hex(0x9CD0FF)},
      {"gainSoft", hex(0x0B5FC4, 0.09), hex(0x5CB2FF, 0.12), hex(0x0B5FC4, 0.15), hex(0x5CB2FF, 0.2)},
      {"loss", hex(0xB33A0A), hex(0xFF9C60), hex(0x852805), hex(0xFFBF96)},
      {"lossSoft", hex(0xB33A0A, 0.085), hex(0xFF9C60, 0.12), hex(0xB33A0A, 0.14), hex(0xFF9C60, 0.2)},
      {"lossInk", hex(0x8F2D06), hex(0xFFB48A), hex(0x6A1F02), hex(0xFFD2B8)},
      {"focusRing", {}, {}, {}, {}},
      {"panelShadow", hex(0x101217, 0.05), hex(0x000000, 0), {}, {}},
      {"panelContact", hex(0x101217, 0.04), hex(0x000000, 0), {}, {}},
  }};
  return entries;
}

}  // namespace

// The index is not checked, so `color` must be a declared enumerator. The view points to a string
// literal and stays valid for the whole run.
std::string_view name(PaletteColor color) { return table()[static_cast<std::size_t>(color)].name; }

std::optional<Rgba> resolve(PaletteColor color, std::optional<AppearanceName> match) {
  // Answered before the table is read, because the row there holds only the default value, opaque
  // black.
  if (color == PaletteColor::focusRing) return std::nullopt;
  const Entry& entry = table()[static_cast<std::size_t>(color)];
  if (!match) return entry.light;
  const bool dark = *match == AppearanceName::dark || *match == AppearanceName::highContrastDark;
  const bool contrast = *match == AppearanceName::highContrastLight || *match == AppearanceName::highContrastDark;
  // In highContrastDark, `well` gives its own 0x272C36, while `ground`, which has no pair, falls
  // through to its dark 0x0B0C10.
  if (contrast && entry.contrastLight && entry.contrastDark) return dark ? *entry.contrastDark : *entry.contrastLight;
  return dark ? entry.dark : entry.light;
}

}  // namespace qx::app
