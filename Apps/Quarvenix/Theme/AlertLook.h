#pragma once

class QMessageBox;

namespace qx::app {

/// The window's own look for its questions and alerts. A message box left as the toolkit
/// draws it stood out as a foreign window: a stock yellow triangle, the toolkit's grey
/// buttons, and its text squeezed into a narrow column (the End Stop question at 223 × 142).
namespace AlertLook {

enum class Tone {
  /// A question whose answer can lose something (quitting unsaved, ending a stop).
  warning,
  /// A report of what happened (an import, an export).
  information,
};

/// Dresses `box` in the palette: its own mark for the tone on a soft tile in place of the
/// stock icon, the headline in semibold ink and the detail in the body colour at the
/// window's text size, the surface behind them, buttons in the palette's button colours,
/// and room enough that its text reads in lines of a normal length. It follows the
/// appearance while it is open. The box keeps its buttons, roles and default.
void dress(QMessageBox* box, Tone tone = Tone::warning);

/// The width the text of a dressed box is given at the current text size.
double textWidth();

}  // namespace AlertLook

}  // namespace qx::app
