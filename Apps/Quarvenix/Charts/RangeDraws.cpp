/*
 * Turns an estimate's replay draws into a histogram and shows it in a pop-over behind a range
 * figure. The Draws functions compute plain values (bar rectangles, the zero rule, the texts),
 * DrawsPlot paints them, and DrawsChart stacks the plot with its sentences. RangeDraws wraps the
 * figure's label and decides once, in its constructor, whether there is anything to open. Mouse,
 * keyboard and screen reader all end in its open(), which relies on that decision before it
 * dereferences the draws. Colours and sizes are read again on each theme change.
 */
#include "Charts/RangeDraws.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace Draws {

Tint binFill(double middle) {
  if (middle > 0) return {PaletteColor::accent, 1};
  return {PaletteColor::loss, 0.7};
}

Histogram histogram(const Estimate::Draws& draws, double width, double height) {
  Histogram result;
  // The finite test is needed beside `<= 0`, since a comparison with NaN is false and would let it
  // through to the divisions.
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return result;

  // The bars: one slot of the width per bin; no bins, no slots to divide the width into.
  if (!draws.counts.empty()) {
    // Starting at 1 keeps the division below defined when every count is zero.
    std::int64_t peak = 1;
    for (const std::int64_t c : draws.counts) peak = std::max(peak, c);
    // Halves first: replays that lie further apart than the largest double keep a finite width.
    const double binWidth = (draws.high / 2 - draws.low / 2) / (Estimate::Draws::bins / 2.0);
    // Slots follow the number of counts, while `binWidth` follows the fixed `bins`. A bar's colour
    // matches its place on the axis only while the two numbers agree.
    const double slot = width / static_cast<double>(draws.counts.size());
    // Leaves 1.5 points between bars but never less than a 1 point bar: 300 points over 30 counts
    // give slots of 10 and bars of 8.5, while 200 counts give slots of 1.5 and bars of 1.
    const double barWidth = std::max(slot - 1.5, 1.0);
    for (std::size_t i = 0; i < draws.counts.size(); ++i) {
      const std::int64_t c = draws.counts[i];
      // The fullest bin takes the whole height. A small count stays visible: 1 of a peak of 300 in
      // 90 points would be 0.3 high and is raised to 1.5. An empty bin keeps height 0, which the
      // painter skips.
      const double barHeight =
          c > 0 ? std::max(height * static_cast<double>(c) / static_cast<double>(peak), 1.5) : 0.0;
      // The middle decides the colour, so a bin that straddles zero gets one fill. With a low of
      // -100 and bins 10 wide, bin 9 has its middle at -5 (loss) and bin 10 at +5 (accent).
      const double middle = draws.low + (static_cast<double>(i) + 0.5) * binWidth;
      result.bars.push_back({static_cast<int>(i), Rect{slot * static_cast<double>(i), height - barHeight, barWidth, barHeight},
                             binFill(middle)});
    }
  }

  // Zero, where the replays reach both sides of it.
  if (std::isfinite(draws.low) && std::isfinite(draws.high) && draws.low < 0 && draws.high > 0) {
    // Zero's share of the range, again in halves against overflow: from -100 to 300 over 300
    // points this is 50 / (150 + 50) = 0.25, so the rule starts at 75 and its label at 79.
    const double x0 = width * ((-draws.low / 2) / (draws.high / 2 - draws.low / 2));
    result.zero = ZeroMarker{Rect{x0, -3, 1.2, height + 6}, x0 + 4, 14};
  }
  return result;
}

bool opens(const Estimate& estimate) { return estimate.draws && estimate.draws->count > 0; }

std::string summary(const Estimate::Draws& draws, bool one) {
  if (one)
    return Display::inflected("In %lld of ^[%lld resample](inflect: true), this rule saves money.",
                              {draws.aboveZero, draws.count});
  return Display::inflected("In %lld of ^[%lld resample](inflect: true), your rules save money.",
                            {draws.aboveZero, draws.count});
}

std::string explanation(const Estimate& estimate) {
  std::string text = estimate.rangeSentence();
  if (const auto known = estimate.knownSentence()) text += " " + *known;
  return Display::prose(text);
}

std::string lowText(const Estimate::Draws& draws) { return Display::usd(draws.low, true); }
std::string highText(const Estimate::Draws& draws) { return Display::usd(draws.high, true); }

std::string spokenChart(const Estimate::Draws& draws) {
  // VoiceOver: the histogram of the 1,000 replays
  return L10n("Replay chart from %@ to %@", {lowText(draws), highText(draws)});
}

}  // namespace Draws

namespace {

constexpr double kAxisSize = 11;
constexpr double kZeroSize = 10.5;

}  // namespace

// DrawsPlot

DrawsPlot::DrawsPlot(Estimate::Draws draws, QWidget* parent) : QWidget(parent), draws_(std::move(draws)) {
  // One element for assistive technologies: the marks and the two ends are read as one line.
  setAccessibleName(qtext(Draws::spokenChart(draws_)));
  // The layout gives the widget exactly its hint, so its size changes only when updateGeometry()
  // makes the layout ask again.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    // The hint depends on the theme's font and zoomed lengths, so a repaint alone would draw the
    // new sizes into the old rectangle.
    updateGeometry();
    update();
  });
}

// Shifting the area down by the overhang lets the zero rule start at the widget's top edge. Its
// lower 3 points end inside the 4 point axis gap, clear of the figures.
QRectF DrawsPlot::area() const { return {0, kOverhang, static_cast<double>(width()), zoomed(90)}; }

QSize DrawsPlot::sizeHint() const {
  const QFontMetricsF axis(Theme::ui(kAxisSize, QFont::Normal));
  // Adds up the same parts that paintEvent() lays out, top to bottom, and is rounded up so that
  // the axis row is not cut. A change to either must be made in both.
  const double height = kOverhang + zoomed(90) + kAxisGap + axis.height();
  return {static_cast<int>(zoomed(300)), static_cast<int>(std::ceil(height))};
}

void DrawsPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF plot = area();
  // Computed from the current area on each paint, so a resize or zoom leaves no stale marks
  // behind.
  const Draws::Histogram marks = Draws::histogram(draws_, plot.width(), plot.height());

  painter.setPen(Qt::NoPen);
  for (const Draws::Bar& bar : marks.bars) {
    if (bar.rect.height <= 0) continue;
    painter.fillRect(QRectF(plot.left() + bar.rect.x, plot.top() + bar.rect.y, bar.rect.width, bar.rect.height),
                     Theme::color(bar.fill));
  }

  if (marks.zero) {
    const Rect& r = marks.zero->rule;
    painter.fillRect(QRectF(plot.left() + r.x, plot.top() + r.y, r.width, r.height), Theme::color(PaletteColor::ink));
    painter.setFont(Theme::ui(kZeroSize));
    painter.setPen(Theme::color(PaletteColor::muted));
    const QFontMetricsF metrics(painter.font());
    const QString zero = qtext(Display::usd(0.0, false));
    // The marker fixes the label's bottom edge, so a larger font grows upwards from there.
    const double bottom = plot.top() + marks.zero->labelBottom;
    TextFit::draw(painter,
                  QRectF(plot.left() + marks.zero->labelX, bottom - metrics.height(), metrics.horizontalAdvance(zero) + 1,
                         metrics.height()),
                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, zero, "DrawsChart zero");
  }

  // The axis row: the lowest replay at the left, the highest at the right.
  painter.setFont(Theme::ui(kAxisSize));
  painter.setPen(Theme::color(PaletteColor::muted));
  const QFontMetricsF axis(painter.font());
  const QRectF row(plot.left(), plot.bottom() + kAxisGap, plot.width(), axis.height());
  // A glyph's ink can reach past its advance (a last "0" at a small size by a pixel or two):
  // the ends are set in by that much, so that the figures' ink stays on the chart.
  const QString low = qtext(Draws::lowText(draws_));
  const QString high = qtext(Draws::highText(draws_));
  // tightBoundingRect() starts below zero when ink begins before the origin: a left of -1.2 sets
  // the low figure in by 2. Likewise, ink ending at 41.4 with an advance of 40 moves the high
  // figure in by 2.
  const double before = std::ceil(std::max(0.0, -axis.tightBoundingRect(low).left()));
  const double after = std::ceil(std::max(0.0, axis.tightBoundingRect(high).right() - axis.horizontalAdvance(high)));
  TextFit::draw(painter, row.adjusted(before, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, low, "DrawsChart axis");
  TextFit::draw(painter, row.adjusted(0, 0, -after, 0), Qt::AlignRight | Qt::AlignVCenter, high, "DrawsChart axis");
}

// DrawsChart

DrawsChart::DrawsChart(const Estimate& estimate, const Estimate::Draws& draws, bool one, QWidget* parent)
    : QWidget(parent) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(kInset, kInset, kInset, kInset);
  stack->setSpacing(0);

  heading_ = new ThemedLabel(qtext(L10n("1,000 replays of your trading days")), 13, QFont::DemiBold,
                             PaletteColor::ink, this);
  heading_->setWordWrap(true);
  markAsHeading(heading_);
  stack->addWidget(heading_);

  // The plot's own room for the zero rule's overhang stands in for part of the row gap.
  stack->addSpacing(static_cast<int>(12 - DrawsPlot::kOverhang));
  plot_ = new DrawsPlot(draws, this);
  stack->addWidget(plot_, 0, Qt::AlignHCenter);

  stack->addSpacing(12);
  summary_ = new ThemedLabel(qtext(Draws::summary(draws, one)), 12.5, QFont::Medium, PaletteColor::ink, this);
  summary_->setWordWrap(true);
  stack->addWidget(summary_);

  stack->addSpacing(12);
  explanation_ = new ThemedLabel(qtext(Draws::explanation(estimate)), 12, QFont::Normal, PaletteColor::body, this);
  explanation_->setWordWrap(true);
  stack->addWidget(explanation_);

  stack->addSpacing(12);
  footnote_ = new ThemedLabel(qtext(L10n("Vornacle randomly samples your trading days 1,000 times and replays each sample.")),
                              11.5, QFont::Normal, PaletteColor::muted, this);
  footnote_->setWordWrap(true);
  stack->addWidget(footnote_);

  fitWidth();
  connect(&Theme::shared(), &Theme::changed, this, &DrawsChart::fitWidth);
}

// Leaves exactly the plot's width between the two insets. A fixed width also gives the wrapped
// labels a definite height, which open() needs when it measures the pop-over.
void DrawsChart::fitWidth() { setFixedWidth(static_cast<int>(zoomed(300) + 2 * kInset)); }

// RangeDraws

namespace {

/// The figure to a screen reader, when it opens its replays: a button named by what its label
/// reads, whose "Press" opens the pop-over as a click does.
class RangeDrawsAccessible : public QAccessibleWidget {
 public:
  explicit RangeDrawsAccessible(RangeDraws* draws) : QAccessibleWidget(draws, QAccessible::Button) {}
  QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
  void doAction(const QString& action) override {
    if (action != pressAction()) return QAccessibleWidget::doAction(action);
    // The pop-over takes the pointer: it opens after the reply to whoever asked.
    QPointer<RangeDraws> draws(static_cast<RangeDraws*>(widget()));
    QMetaObject::invokeMethod(
        draws,
        [draws] {
          // A widget destroyed before the queued call runs leaves this pointer null.
          if (draws) draws->open();
        },
        Qt::QueuedConnection);
  }
};

// Returning null hands the object on to Qt's other factories, so a figure without replays is not
// announced as a button.
QAccessibleInterface* rangeDrawsFactory(const QString&, QObject* object) {
  auto* draws = qobject_cast<RangeDraws*>(object);
  return draws && draws->clickable() ? new RangeDrawsAccessible(draws) : nullptr;
}

/// What a label reads, its parts in order: each part's accessible name, else its text.
QString spokenLabel(const QWidget* label) {
  // Searches descendants at every depth, not `label` itself. Silent parts are left out, so no
  // empty entries appear between the commas.
  QStringList parts;
  for (const QWidget* part : label->findChildren<QWidget*>()) {
    QString said = part->accessibleName();
    if (said.isEmpty())
      if (const auto* text = qobject_cast<const QLabel*>(part)) said = text->text();
    if (!said.isEmpty()) parts.push_back(said);
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace

RangeDraws::RangeDraws(const Estimate& estimate, bool one, QWidget* label, QWidget* parent)
    : QWidget(parent), estimate_(estimate), one_(one), clickable_(Draws::opens(estimate)), label_(label) {
  // The static's initialiser runs once per process, with the first figure. It comes before the
  // accessible name is set, because Qt keeps an interface once it has made one.
  static const bool installed = [] {
    QAccessible::installFactory(rangeDrawsFactory);
    return true;
  }();
  (void)installed;
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  if (label_) box->addWidget(label_);
  // Everything below is button behaviour. Without replays the widget keeps the default cursor,
  // takes no focus and adds no spoken name.
  if (!clickable_) return;
  // The whole rectangle answers the pointer, the label's gaps included.
  if (label_) label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  if (label_) setAccessibleName(spokenLabel(label_));
  setAccessibleDescription(qtext(L10n("Shows the 1,000 trading-day replays")));
}

// The pointer clears itself when the frame is deleted. The visibility test covers the time between
// closing and that deletion.
bool RangeDraws::isOpen() const { return popover_ && popover_->isVisible(); }

void RangeDraws::open() {
  if (!clickable_ || isOpen()) return;
  if (popover_) popover_->deleteLater();  // closed, not yet gone

  // A popup closes on a click outside it, and with WA_DeleteOnClose that also deletes it, which
  // empties `popover_` and `chart_`. As a child it cannot outlive this widget.
  auto* frame = new QFrame(this, Qt::Popup);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->setAutoFillBackground(true);
  frame->setFrameShape(QFrame::Box);
  const auto paint = [frame] {
    QPalette colours = frame->palette();
    colours.setColor(QPalette::Window, Theme::color(PaletteColor::surface));
    colours.setColor(QPalette::WindowText, Theme::color(PaletteColor::hairline));
    frame->setPalette(colours);
  };
  paint();
  // With the frame as context, the connection ends when the frame is deleted.
  connect(&Theme::shared(), &Theme::changed, frame, paint);
  auto* box = new QVBoxLayout(frame);
  box->setContentsMargins(0, 0, 0, 0);
  auto* chart = new DrawsChart(estimate_, *estimate_.draws, one_, frame);
  box->addWidget(chart);
  popover_ = frame;
  chart_ = chart;
  connect(frame, &QObject::destroyed, this, [this] { update(); });

  frame->adjustSize();
  // Wrapped labels can need more height than adjustSize() settles on. heightForWidth() returns -1
  // when no item depends on width, and then the frame's own height wins.
  const int frameHeight = std::max(frame->height(), box->heightForWidth(frame->width()));
  frame->resize(frame->width(), frameHeight);
  // Below the label, centred on it, kept on the screen.
  QPoint at = mapToGlobal(QPoint(width() / 2 - frame->width() / 2, height()));
  if (const QScreen* screen = this->screen()) {
    const QRect room = screen->availableGeometry();
    // std::clamp needs its upper bound at or above the lower, which the inner max ensures: a
    // pop-over wider than the screen starts at the left edge.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - frame->width())));
    // Without room below, the pop-over's bottom edge goes to the label's top edge.
    if (at.y() + frame->height() > room.bottom()) at.setY(mapToGlobal(QPoint(0, 0)).y() - frame->height());
  }
  frame->move(at);
  frame->show();
}

void RangeDraws::mousePressEvent(QMouseEvent* event) {
  if (!clickable_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  event->accept();
}

void RangeDraws::mouseReleaseEvent(QMouseEvent* event) {
  if (!clickable_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // Both halves of the click must belong to this widget. Qt sends the release here even when the
  // pointer has left, so dragging off before letting go cancels.
  const bool click = pressed_ && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click) open();
}

void RangeDraws::keyPressEvent(QKeyEvent* event) {
  // Key_Enter is the keypad's key. Other keys reach the base class, which lets the parent handle
  // them.
  if (clickable_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    open();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace qx::app
