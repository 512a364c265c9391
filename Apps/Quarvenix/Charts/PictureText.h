#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include "Theme/TextFit.h"

namespace qx::app {

/// The type of the picture cards (the year card, the rules card): the interface font at a
/// card size with an optional letter spacing in points.
QFont pictureFont(double size, QFont::Weight weight, double spacing = 0);

/// `text` broken into at most `most` lines of `width` in `font`; the last ends in an ellipsis
/// when the text runs on, which the harness counts as `kind` says. No lines for an empty text.
QStringList pictureLines(const QString& text, const QFont& font, double width, int most = 2,
                         TextFit::Shortened kind = TextFit::Shortened::sentence);

}  // namespace qx::app
