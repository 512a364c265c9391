/*
 * Builds and paints the session strip from one reading of the session. The constructor turns the
 * level into a look, lays out the symbol, the session line and the optional drift and regime as
 * labels, and sums their widths into the ideal width. Painting then uses that look and that width
 * to draw the rounded shape behind the labels. The status itself is not kept, so a new reading
 * needs a new view.
 */
#include "Shell/SessionHUDView.h"

#include <QBoxLayout>
#include <QLocale>
#include <QPainter>

#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

SessionHUDView::Look SessionHUDView::look(SessionStatus::Level level) {
  switch (level) {
    case SessionStatus::Level::clear:
      return {"timer", PaletteColor::muted, PaletteColor::ink, PaletteColor::surface, true};
    case SessionStatus::Level::near:
      return {"timer", PaletteColor::lossInk, PaletteColor::lossInk, PaletteColor::lossSoft, false};
    case SessionStatus::Level::stop:
      return {"hand.raised.fill", PaletteColor::lossInk, PaletteColor::lossInk, PaletteColor::lossSoft, false};
  }
  return {};
}

std::string SessionHUDView::sessionLine(const SessionStatus& status) {
  if (status.level() == SessionStatus::Level::stop) return L10n("Stop · %@", {status.line()});
  return status.line();
}

std::string SessionHUDView::driftText(double drift, const QLocale& locale) {
  return L10n("drift %@", {locale.toString(drift, 'f', 1).toStdString()});
}

SessionHUDView::SessionHUDView(const SessionStatus& status, std::optional<double> drift, std::optional<Regime> regime,
                               QWidget* parent)
    : QWidget(parent), look_(look(status.level())) {
  setObjectName(QStringLiteral("sessionHUD"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // The strip keeps its ideal width, centred in whatever width its panel gives it.
  row->addStretch(1);
  row->addSpacing(14 - 8);
  const auto add = [&](const QString& text, QFont::Weight weight, PaletteColor colour) {
    auto* label = new ThemedLabel(text, 12.5, weight, colour, this);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    labels_.push_back(label);
    row->addWidget(label);
  };
  // A symbol without a glyph still gets an empty label, which keeps the symbol first in `labels_`;
  // the accessible name relies on that.
  add(symbolGlyph(look_.symbol).value_or(QString()), QFont::Normal, look_.symbolColour);
  add(qtext(sessionLine(status)), QFont::DemiBold, look_.textColour);
  if (drift) {
    add(QStringLiteral("·"), QFont::Normal, PaletteColor::muted);
    add(qtext(driftText(*drift, QLocale())), QFont::Normal, PaletteColor::body);
  }
  if (regime) {
    add(QStringLiteral("·"), QFont::Normal, PaletteColor::muted);
    add(qtext(title(*regime)).toLower(), QFont::Normal, PaletteColor::body);
  }
  row->addSpacing(14 - 8);
  row->addStretch(1);
  setFixedHeight(static_cast<int>(std::ceil(zoomed(32))));
  // Padding of 14 at both ends and a gap of 8 between labels: with drift but no regime there are 4
  // labels, so 28 + 24 = 52 before their own widths are added.
  int ideal = 2 * 14 + 8 * (static_cast<int>(labels_.size()) - 1);
  for (const auto* label : labels_) ideal += label->sizeHint().width();
  ideal_ = ideal;
  setMinimumWidth(ideal);
  QStringList all = texts();
  // The symbol's glyph means nothing when read aloud. The list always holds at least the symbol
  // and the session line, so there is a first entry to remove.
  all.removeFirst();
  setAccessibleName(all.join(QLatin1Char(' ')));
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
}

QStringList SessionHUDView::texts() const {
  QStringList list;
  for (const auto* label : labels_) list << label->text();
  return list;
}

void SessionHUDView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // An ideal width of 300 in a widget 360 wide leaves 30 on the left; a widget narrower than the
  // ideal starts at 0 and the shape takes its whole width.
  const double left = std::max(0.0, (width() - ideal_) / 2.0);
  // The half-pixel inset centres the 1-wide outline on pixels, so it stays sharp and inside the
  // widget.
  const QRectF shape = QRectF(left, 0, std::min<double>(ideal_, width()), height()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(look_.border ? QPen(Theme::color(PaletteColor::hairline), 1) : Qt::NoPen);
  painter.setBrush(Theme::color(look_.fill));
  const double radius = std::min(16.0, shape.height() / 2);
  painter.drawRoundedRect(shape, radius, radius);
}

}  // namespace qx::app
