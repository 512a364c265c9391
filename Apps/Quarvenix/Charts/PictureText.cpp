/*
 * Builds a font and wraps text in it, using Qt's layout to find the breaks and TextFit to shorten
 * overflow.
 */
#include "Charts/PictureText.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

QFont pictureFont(double size, QFont::Weight weight, double spacing) {
  QFont f = Theme::ui(size, weight);
  if (spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

QStringList pictureLines(const QString& text, const QFont& font, double width, int most, TextFit::Shortened kind) {
  QStringList lines;
  if (text.isEmpty()) return lines;
  QTextLayout layout(text, font);
  layout.beginLayout();
  while (lines.size() < most) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // Setting the width does the breaking; the line's start and length mean nothing before it.
    line.setLineWidth(width);
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
    // Elides everything from this line's start, since the piece already cut to fit would get no
    // ellipsis.
    if (lines.size() == most && line.textStart() + line.textLength() < text.size())
      lines.back() = TextFit::elided(font, text.mid(line.textStart()).trimmed(), Qt::ElideRight, width, "picture text", kind);
  }
  layout.endLayout();
  return lines;
}

}  // namespace qx::app
