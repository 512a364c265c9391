/*
 * Builds card widgets under Qt parent ownership: cardFrame gives a card its layout and panel and
 * hands back the body, where further parts such as cardFigure boxes can go.
 */
#include "Charts/CardParts.h"

#include <QVBoxLayout>

#include <optional>

#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

CardFrame cardFrame(QWidget* card, const std::string& title, const std::string& caption) {
  // The constructor installs this layout on `card`, and Qt allows one per widget, so `card` must
  // arrive without a layout.
  auto* outer = new QVBoxLayout(card);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new Panel(card);
  outer->addWidget(panel);
  auto* body = panel->body();
  body->setSpacing(14);
  body->addWidget(new CardTitle(qtext(title), qtext(caption), std::nullopt, 19, panel));
  return {panel, body};
}

QWidget* cardFigure(const QString& label, const QString& value, QWidget* parent, const QString& name) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(new Eyebrow(label, PaletteColor::muted, box));
  auto* figure = new ThemedLabel(value, 24, QFont::DemiBold, PaletteColor::ink, box);
  // This is a copy, so the tighter spacing takes effect only through setFont below.
  QFont font = figure->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
  figure->setFont(font);
  if (!name.isEmpty()) figure->setObjectName(name);
  column->addWidget(figure);
  return box;
}

}  // namespace qx::app
