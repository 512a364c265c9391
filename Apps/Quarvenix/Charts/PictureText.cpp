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

QStringList pictureLines(const QString& text, const QFont& font, double width) {
  QStringList lines;
  if (text.isEmpty()) return lines;
  QTextLayout layout(text, font);
  layout.beginLayout();
  while (lines.size() < 2) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
    if (lines.size() == 2 && line.textStart() + line.textLength() < text.size())
      lines.back() = TextFit::elided(font, text.mid(line.textStart()).trimmed(), Qt::ElideRight, width, "picture text",
                                     TextFit::Shortened::sentence);
  }
  layout.endLayout();
  return lines;
}

}  // namespace qx::app
