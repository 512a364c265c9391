/*
 * Turns a button's kind, size and state into plain values for its size and look, without painting
 * anything. The three functions share no state, and each result depends only on its arguments.
 */
#include "Theme/ButtonMetrics.h"

namespace qx::app {

ButtonSizeClass buttonSizeClass(ControlSize zoomedSize, int zoomStep) {
  switch (shifted(zoomedSize, -zoomStep)) {
    case ControlSize::mini:
    case ControlSize::small: return ButtonSizeClass::small;
    case ControlSize::regular: return ButtonSizeClass::regular;
    case ControlSize::large:
    case ControlSize::extraLarge: return ButtonSizeClass::large;
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return ButtonSizeClass::regular;
}

ButtonMetrics buttonMetrics(ButtonKind kind, ButtonSizeClass sizeClass) {
  ButtonMetrics metrics;
  switch (sizeClass) {
    case ButtonSizeClass::small: metrics = {24, 12, 9}; break;
    case ButtonSizeClass::regular: metrics = {26, 12.5, 11}; break;
    case ButtonSizeClass::large: metrics = {34, 13.5, 16}; break;
  }
  // Kind comes after size because the assignments in the switch replace the whole struct; set
  // earlier, the quiet padding and the weight would be lost.
  if (kind == ButtonKind::quiet) metrics.padding = 6;
  metrics.semibold = kind == ButtonKind::ink || kind == ButtonKind::rule;
  return metrics;
}

ButtonFace buttonFace(ButtonKind kind, const ButtonState& state) {
  ButtonFace face;
  // Applies on top of the fill's own opacity: a pressed ink button under the pointer has its fill
  // at 0.88 and the whole button at 0.78.
  face.opacity = state.pressed ? kPressedOpacity : 1;
  const auto filled = [&](PaletteColor color, double hover, double disabled) -> Tint {
    // A window in the background wins over the pointer.
    if (!state.enabled) return {color, disabled};
    // Only the filled kinds, ink and rule, fade in an inactive window; edged and quiet do not look
    // at windowActive.
    if (!state.windowActive) return {color, 0.72};
    if (state.hovered) return {color, hover};
    return {color, 1};
  };
  switch (kind) {
    case ButtonKind::ink:
      face.fill = filled(PaletteColor::inkFill, 0.88, 0.12);
      face.label = PaletteColor::onInkFill;
      break;
    case ButtonKind::rule:
      face.fill = filled(PaletteColor::accent, 0.9, 0.16);
      face.label = PaletteColor::onAccent;
      break;
    case ButtonKind::edged:
      face.fill = Tint{PaletteColor::buttonFill, 1};
      // The hover is a separate layer, so the edged fill stays the same in every state.
      if (state.enabled && state.hovered) face.wash = Tint{PaletteColor::selectedRow, 1};
      face.edge = true;
      face.label = PaletteColor::ink;
      break;
    case ButtonKind::quiet:
      if (state.enabled && state.hovered) face.fill = Tint{PaletteColor::selectedRow, 1};
      face.label = PaletteColor::body;
      break;
  }
  // Has to follow the switch, as it overrides the label colour each kind has set.
  if (!state.enabled) face.label = PaletteColor::muted;
  return face;
}

}  // namespace qx::app
