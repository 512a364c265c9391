/*
 * The row is a button that paints its own rounded ground and lays a symbol beside the mark's
 * sentence. Whether the day was kept decides the glyph, its colour, the ground, the tooltip and
 * the spoken hint. The bounce has one way in, bounceIfWanted, which showEvent and setReduceMotion
 * call with the answer wantsBounce gave before they changed the state. While it runs, the
 * animation writes scale_, and the symbol reads it back through the row each time it paints.
 */
#include "Shell/KeptDayRow.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/RenderMode.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

constexpr double kTextSize = 12.5;
constexpr double kSymbolSize = 13;

}  // namespace

/// The row's symbol, drawn at the scale of its bounce. It carries no name, so assistive
/// technologies read the row's sentence alone.
class KeptDayRow::Symbol : public QWidget {
 public:
  // The symbol keeps no state of its own and asks the row for glyph, colour and scale, so the
  // row's mark_ must be set before it is made.
  explicit Symbol(KeptDayRow* row) : QWidget(row), row_(row) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The theme's font decides the size hint, so the layout has to ask for it again; a repaint
    // alone would keep the old size.
    connect(&Theme::shared(), &Theme::changed, this, [this] { updateGeometry(); });
  }
  QSize sizeHint() const override {
    // As wide as the glyph and as high as the sentence's first line, so the two share a baseline.
    const QFontMetricsF symbol(Theme::ui(kSymbolSize, QFont::Medium));
    const QFontMetricsF text(Theme::ui(kTextSize));
    // The extra 1.3 leaves room for the bounce, since a widget's painting is clipped to its
    // rectangle: a glyph 10 wide gets 13, and at the peak of 1.28 it needs 12.8.
    return {static_cast<int>(std::ceil(symbol.horizontalAdvance(row_->symbol()) * 1.3)),
            static_cast<int>(std::ceil(std::max(text.height(), symbol.height())))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Moving to the centre, scaling and moving back makes the glyph grow about its middle; scaling
    // alone would push it away from the top left corner.
    painter.translate(centre);
    painter.scale(row_->symbolScale(), row_->symbolScale());
    painter.translate(-centre);
    painter.setPen(Theme::color(row_->symbolColor()));
    painter.setFont(Theme::ui(kSymbolSize, QFont::Medium));
    TextFit::draw(painter, QRectF(rect()), Qt::AlignCenter, row_->symbol(), "KeptDayRow", TextFit::Measure::ink);
  }

 private:
  KeptDayRow* row_;
};

KeptDayRow::KeptDayRow(DayMark mark, std::function<void()> open, QWidget* parent)
    : HoverButton(parent), mark_(std::move(mark)), open_(std::move(open)) {
  setObjectName(QStringLiteral("keptDayRow"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(8);
  symbol_ = new Symbol(this);
  row->addWidget(symbol_, 0, Qt::AlignTop);
  // The mark's sentence is built from trade counts and rule names: shown as written.
  auto* line = new ThemedLabel(qtext(mark_.line()), kTextSize, QFont::Normal, PaletteColor::body, this);
  line->setWordWrap(true);
  line->setAttribute(Qt::WA_TransparentForMouseEvents);
  line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(line, 1);

  // Read once, as are the texts below: the mark is set at construction and no method here changes
  // it.
  const bool broke = !mark_.kept();
  setToolTip(plainToolTip(broke ? L10n("Show trades that broke a rule") : L10n("Show yesterday's trades")));
  setAccessibleName(line->text());
  setAccessibleDescription(hint(broke));

  bounce_ = new QVariantAnimation(this);
  bounce_->setDuration(450);
  bounce_->setStartValue(1.0);
  // Over the 450 ms the scale rises to 1.28 at 135 ms, dips to 0.94 at about 292 ms and ends at 1,
  // the resting value that symbolScale promises.
  bounce_->setKeyValueAt(0.3, 1.28);
  bounce_->setKeyValueAt(0.65, 0.94);
  bounce_->setEndValue(1.0);
  connect(bounce_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    scale_ = value.toDouble();
    symbol_->update();
  });
  // An empty `open` is allowed: the click then does nothing.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (open_) open_();
  });
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
}

QString KeptDayRow::symbol() const {
  // A name without a glyph gives an empty string, and the symbol then takes no width.
  return symbolGlyph(mark_.kept() ? "checkmark.seal.fill" : "exclamationmark.circle").value_or(QString());
}

PaletteColor KeptDayRow::symbolColor() const { return mark_.kept() ? PaletteColor::gain : PaletteColor::muted; }

PaletteColor KeptDayRow::fill() const { return mark_.kept() ? PaletteColor::gainSoft : PaletteColor::well; }

QString KeptDayRow::hint(bool broke) {
  return qtext(broke ? L10n("Shows trades that broke a rule") : L10n("Shows yesterday's trades"));
}

bool KeptDayRow::reduceMotion() const { return reduceMotion_ ? *reduceMotion_ : desktopReducesMotion(); }

// Stopping leaves the scale wherever the bounce had got to, so it is put back to 1 by hand.
// Turning reduced motion off on a kept row already shown makes it bounce, as wantsBounce then goes
// from false to true.
void KeptDayRow::setReduceMotion(bool on) {
  const bool before = wantsBounce();
  reduceMotion_ = on;
  if (on) {
    bounce_->stop();
    scale_ = 1;
    symbol_->update();
  }
  bounceIfWanted(before);
}

bool KeptDayRow::bouncing() const { return bounce_->state() == QAbstractAnimation::Running; }

// The desktop is asked last, so a row that is hidden, broken or drawn for an image never waits on
// the bus.
bool KeptDayRow::wantsBounce() const {
  // Images of the render harness show the settled row.
  return shown_ && mark_.kept() && !RenderMode::drawingImages() && !reduceMotion();
}

// Bounces only when the wish goes from false to true. The stop matters because start() does
// nothing to an animation that is still running.
void KeptDayRow::bounceIfWanted(bool before) {
  if (before || !wantsBounce()) return;
  ++bounces_;
  bounce_->stop();
  bounce_->start();
}

// Only the first showing counts: shown_ is never cleared, so hiding and showing the row again does
// not repeat the bounce.
void KeptDayRow::showEvent(QShowEvent* event) {
  HoverButton::showEvent(event);
  if (shown_) return;
  const bool before = wantsBounce();
  shown_ = true;
  bounceIfWanted(before);
}

void KeptDayRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pressed row dims, as the plain buttons of the panel do.
  if (isDown()) painter.setOpacity(0.7);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(fill()));
  painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

// The first call may hold up the calling thread while the bus answers; later calls return the
// stored answer, so a change on the desktop shows only after a restart.
bool KeptDayRow::desktopReducesMotion() {
  static const bool reduces = [] {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    ask << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    const QDBusMessage answer = bus.call(ask, QDBus::Block, 250);
    // An error, a timeout or an empty reply counts as motion allowed.
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return false;
    // The portal wraps the value in a variant, some versions twice.
    QVariant value = answer.arguments().front();
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
      value = value.value<QDBusVariant>().variant();
    }
    // Only a plain boolean false asks for reduced motion; a value of another type leaves the
    // bounce on.
    return value.userType() == QMetaType::Bool && !value.toBool();
  }();
  return reduces;
}

}  // namespace qx::app
