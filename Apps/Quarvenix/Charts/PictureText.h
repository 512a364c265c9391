#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace qx::app {

/// The type of the picture cards (the year card, the rules card): the interface font at a
/// card size with an optional letter spacing in points.
QFont pictureFont(double size, QFont::Weight weight, double spacing = 0);

/// `text` broken into at most two lines of `width` in `font`; the second ends in an
/// ellipsis when the text runs on. No lines for an empty text.
QStringList pictureLines(const QString& text, const QFont& font, double width);

}  // namespace qx::app
