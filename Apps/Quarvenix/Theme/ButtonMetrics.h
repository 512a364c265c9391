#pragma once

#include <optional>

#include "Theme/Palette.h"
#include "Theme/TextZoom.h"

namespace qx::app {

/// The four looks of the application's push buttons.
enum class ButtonKind { ink, rule, edged, quiet };

/// Mini and small buttons look small, large and extra large look large.
enum class ButtonSizeClass { small, regular, large };

/// A button's size class from the control size it was given, which is the wanted size shifted
/// by the text zoom's step; the shift is undone first.
ButtonSizeClass buttonSizeClass(ControlSize zoomedSize, int zoomStep);

struct ButtonMetrics {
  double height = 0;    // before the text zoom
  double fontSize = 0;  // before the text zoom
  double padding = 0;   // left and right, not zoomed
  bool semibold = false;
  bool operator==(const ButtonMetrics&) const = default;
};

ButtonMetrics buttonMetrics(ButtonKind kind, ButtonSizeClass sizeClass);

/// A palette colour at an opacity.
struct Tint {
  PaletteColor color = PaletteColor::ink;
  double opacity = 1;
  bool operator==(const Tint&) const = default;
};

/// What the pointer and the window do to a button.
struct ButtonState {
  bool enabled = true;
  bool hovered = false;
  bool windowActive = true;
  bool pressed = false;
};

struct ButtonFace {
  std::optional<Tint> fill;   // none: clear
  std::optional<Tint> wash;   // a hover layer over the fill
  bool edge = false;          // a 0.5-point buttonEdge border and a faint shadow
  PaletteColor label = PaletteColor::ink;
  double opacity = 1;         // of the whole button
  bool operator==(const ButtonFace&) const = default;
};

inline constexpr double kButtonRadius = 7;
inline constexpr double kPressedOpacity = 0.78;

ButtonFace buttonFace(ButtonKind kind, const ButtonState& state);

}  // namespace qx::app
