#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qx::app {

/// The 27 named colours every view draws with. Each adapts to the appearance it is drawn in.
enum class PaletteColor {
  ground, surface, well, raised, hairline, selectedRow,
  ink, body, muted,
  inkFill, onInkFill, buttonFill, buttonEdge, chart, dim,
  accent, onAccent, accentSoft, accentInk,
  gain, gainSoft, loss, lossSoft, lossInk,
  focusRing, panelShadow, panelContact,
};
inline constexpr int kPaletteColorCount = 27;

std::string_view name(PaletteColor color);

/// The appearances a colour is resolved against, in the order a best match is asked for.
enum class AppearanceName { light, dark, highContrastLight, highContrastDark };

/// An sRGB colour with 8-bit channels and an opacity from 0 to 1.
struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  double alpha = 1;
  bool operator==(const Rgba&) const = default;
};

/// The value of `color` in an appearance; none (an appearance that matches none of the four)
/// draws the light value. High contrast uses the colour's own pair when it has one, else its
/// ordinary light and dark values. `focusRing` is the platform's own focus colour and has no
/// value here: none.
std::optional<Rgba> resolve(PaletteColor color, std::optional<AppearanceName> match);

}  // namespace qx::app
