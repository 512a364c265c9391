#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

class QFont;
class QPainter;
class QWidget;

namespace qx::app {

/// Whether a painted text fits the box it is drawn in. Every painter that sets text into a box
/// of fixed size asks here, and while the render harness records (test builds only) each text
/// that does not fit is kept, so the harness can list it beside the widgets whose text is cut;
/// texts drawn through `draw` are also compared with each other, and two that one widget drew
/// over each other are kept too. Outside a recording `draw` only draws.
namespace TextFit {

/// How a text is measured against its box.
enum class Measure {
  /// Words and figures: their advance on one line (or, with Qt::TextWordWrap in the flags,
  /// wrapped to the box's width) and the font's line height.
  line,
  /// A symbol drawn as a mark (a glyph of the font in place of an icon): the ink it leaves,
  /// so a glyph whose font line is taller than its tile but whose shape fits is not a miss.
  ink,
};

/// One text that did not fit its box: who drew it, the text, and the size it needs against the
/// size it had (the box, as far as it lies on the widget painted). Or two texts drawn over each
/// other on one widget: `over` is the second text, `needed` the ink they share and `had` the
/// smaller text's ink. A shortening (a painter named "elided …") keeps what its ellipsis hid,
/// and whether the text was a sentence, whose words may give way, rather than a name or figure.
struct Miss {
  QString painter;
  QString text;
  QSizeF needed;
  QSizeF had;
  QString over{};
  QString hidden{};
  bool sentence = false;
  bool operator==(const Miss&) const = default;
};

/// The size `text` needs in `font`: with Qt::TextWordWrap in `flags` wrapped to `width`.
QSizeF needed(const QFont& font, const QString& text, int flags, double width, Measure measure = Measure::line);

/// Whether `text` in `font` fits `box`; a miss is recorded under `who` (the painter: its view
/// and part) while recording.
/// Half a point of either length is forgiven: that much is the rounding of the layout.
bool fits(const QFont& font, const QString& text, const QRectF& box, int flags, const char* who,
          Measure measure = Measure::line);

/// Draws `text` into `box` with the painter's font. While recording, it asks first whether the
/// text fits its box and whether it lies on the painted widget (the painter's window; a scroll
/// area's viewport, whose rows run past its edges on purpose, is not asked).
void draw(QPainter& painter, const QRectF& box, int flags, const QString& text, const char* who,
          Measure measure = Measure::line);

/// As `draw`, for a text that may be squeezed below the room it asks for: a text that does not
/// fit is a miss all the same, and is drawn ending in an ellipsis rather than cut.
void drawElided(QPainter& painter, const QRectF& box, int flags, const QString& text, const char* who);

/// What a shortened text is, which says what its ellipsis may hide.
enum class Shortened {
  /// A name or a figure (a token, a rule, a tag, an amount): an ellipsis that hides any of it
  /// hides a word of a name or a figure from the trader.
  name,
  /// A sentence whose last words may give way to the room, so long as no figure goes with them.
  sentence,
  /// An address, a path or an id shortened in its middle on purpose: its ends tell it apart.
  identifier,
};

/// `text` in `font`, shortened with an ellipsis (at its end, or its middle for `mode`
/// Qt::ElideMiddle) to `width`. While recording, every shortening of a name or a sentence is
/// kept as a miss under "elided " and `who`, with what it hid, so that the harness's check can
/// tell a sentence that gave way from a hidden word of a name or a figure. An identifier's
/// shortening is never kept.
QString elided(const QFont& font, const QString& text, Qt::TextElideMode mode, double width, const char* who,
               Shortened kind = Shortened::name);
/// What of `text` its shortened form `shown` leaves out: the middle between what both begin
/// and end with, the ellipsis aside; empty when nothing was left out.
QString hiddenBy(const QString& text, const QString& shown);

/// Marks a widget that draws its own text (through `draw`, or shortened on purpose), so that the
/// harness's walk over the widgets leaves its text to the painter.
void paintsOwnText(QWidget* widget);
bool drawsOwnText(const QWidget& widget);

/// Marks a widget that lies over its siblings on purpose (a toast, a pop-over, a badge on a
/// corner, a layer over a tile), so that the harness does not count the overlap as a fault.
void markOverlay(QWidget* widget);
bool isOverlay(const QWidget& widget);

/// Starts keeping misses, forgetting any kept before; only the render harness and tests do.
void startRecording();
/// Stops keeping misses and hands over those kept since the start, in the order recorded.
std::vector<Miss> stopRecording();
/// Whether misses are being kept.
bool recording();

}  // namespace TextFit

}  // namespace qx::app
