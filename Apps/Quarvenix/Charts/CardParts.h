#pragma once

#include <QString>

#include <string>

class QVBoxLayout;
class QWidget;

namespace qx::app {

class Panel;

/// The frame the review cards share: `card` filled by one panel that opens with the card's
/// title and caption. Gives the panel, which parents the card's parts, and its body.
struct CardFrame {
  Panel* panel;
  QVBoxLayout* body;
};
CardFrame cardFrame(QWidget* card, const std::string& title, const std::string& caption);

/// One headline figure of a card: a muted eyebrow over the value in large type. `name`,
/// when given, names the value's label for readers of the card (and its tests).
QWidget* cardFigure(const QString& label, const QString& value, QWidget* parent, const QString& name = {});

}  // namespace qx::app
