/*
 * Draws a trust grade as three rising bars and lays out two small blocks of explaining text.
 * Static helpers turn a grade into sizes, rectangles, colours and words, so the same drawing
 * serves the widget's own paint event and a caller that has only a painter. The widget stores a
 * grade and a size choice, and its tooltip and accessible name have to be rebuilt with each change
 * of grade to agree with the bars. The two text blocks are filled once, in their constructors.
 */
#include "Theme/TrustMeter.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Theme.h"

namespace qx::app {

// TrustMeter

TrustMeter::Metrics TrustMeter::metrics(bool big) { return big ? Metrics{5, 3.5, 18} : Metrics{3, 2, 11}; }

std::string TrustMeter::verdict(Trust::Mark mark) {
  // The result of one trust check
  switch (mark) {
    case Trust::Mark::pass: return L10n("Passes");
    case Trust::Mark::neutral: return L10n("No test");
    case Trust::Mark::shaky: return L10n("Weak");
    case Trust::Mark::luck: return L10n("Unsatisfactory");
  }
  // Reached only by a value outside the four marks. With no default case, a compiler can warn here
  // when a mark is added to the enum.
  return {};
}

std::string TrustMeter::meaning(Trust::Grade grade) {
  switch (grade) {
    case Trust::Grade::solid: return L10n("the rule passes all checks");
    case Trust::Grade::shaky: return L10n("the rule passes some checks and fails others");
    case Trust::Grade::luck: return L10n("the result could be chance, or the check on recent trades didn't hold up");
  }
  return {};
}

// barColor lights the bars whose index is below this count: shaky gives 2, so bars 0 and 1 take
// the body colour and bar 2 the hairline colour.
int TrustMeter::litBars(std::optional<Trust::Grade> grade) {
  if (!grade) return 0;
  switch (*grade) {
    case Trust::Grade::solid: return 3;
    case Trust::Grade::shaky: return 2;
    case Trust::Grade::luck: return 1;
  }
  return 0;
}

std::string TrustMeter::helpText(std::optional<Trust::Grade> grade) {
  if (!grade) return {};
  // A trust grade, then what it means
  return L10n("%@: %@", {Trust::name(*grade), meaning(*grade)});
}

std::array<QRectF, 3> TrustMeter::bars(const Metrics& metrics, QPointF origin) {
  std::array<QRectF, 3> rects;
  for (int i = 0; i < 3; ++i) {
    // 42 %, 71 % and 100 % of the meter's height.
    const double height = metrics.height * (i * 0.29 + 0.42);
    // The y axis points down, so a shorter bar starts lower. At origin 0 the big meter has heights
    // 7.56, 12.78 and 18, tops at 10.44, 5.22 and 0, and left edges at 0, 8.5 and 17.
    rects[static_cast<std::size_t>(i)] = QRectF(origin.x() + i * (metrics.barWidth + metrics.spacing),
                                                origin.y() + metrics.height - height, metrics.barWidth, height);
  }
  return rects;
}

void TrustMeter::paint(QPainter& painter, QPointF origin, std::optional<Trust::Grade> grade, bool big) {
  if (!grade) return;
  // The painter belongs to the caller, which gets its own pen, brush and render hints back at the
  // restore below.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const std::array<QRectF, 3> rects = bars(metrics(big), origin);
  for (int i = 0; i < 3; ++i) {
    painter.setBrush(Theme::color(barColor(i, grade)));
    painter.drawRoundedRect(rects[static_cast<std::size_t>(i)], 1, 1);
  }
  painter.restore();
}

TrustMeter::TrustMeter(std::optional<Trust::Grade> grade, bool big, QWidget* parent)
    : QWidget(parent), grade_(grade), big_(big) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  describe();
  // QWidget::update has several overloads, and qOverload<> picks the one without arguments. The
  // bars take their colours while painting, so a repaint is enough to follow the theme.
  connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void TrustMeter::setGrade(std::optional<Trust::Grade> grade) {
  if (grade == grade_) return;
  // The size does not depend on the grade, so the layout need not be told. The new grade is stored
  // before describe, which reads it.
  grade_ = grade;
  describe();
  update();
}

void TrustMeter::describe() {
  // An empty tooltip shows none.
  setToolTip(grade_ ? plainToolTip(helpText(grade_)) : QString());
  setAccessibleName(grade_ ? qtext(Trust::name(*grade_)) : QString());
}

QSize TrustMeter::sizeHint() const {
  const Metrics m = metrics(big_);
  // Gives 22 by 18 for the big meter and 13 by 11 for the small one; rounding up keeps a
  // fractional size from cutting the last bar.
  return {static_cast<int>(std::ceil(m.width())), static_cast<int>(std::ceil(m.height))};
}

void TrustMeter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The bars stand on the bottom of the widget when a layout gives it more height.
  const Metrics m = metrics(big_);
  paint(painter, QPointF(0, height() - m.height), grade_, big_);
}

// FrequencyLines

FrequencyLines::FrequencyLines(const Frequency& frequency, bool tray, QWidget* parent) : QWidget(parent) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(4);
  const std::string first = frequency.line();
  line_ = new ThemedLabel(qtext(first), 12.5, QFont::Normal, PaletteColor::body, this);
  line_->setWordWrap(true);
  stack->addWidget(line_);
  std::string spoken = first;
  if (const std::optional<std::string> often = frequency.often(tray)) {
    often_ = new ThemedLabel(qtext(*often), 12, QFont::Medium, PaletteColor::ink, this);
    // often_ stays null when there is no such sentence, and the accessible name is then the first
    // line alone.
    often_->setWordWrap(true);
    stack->addWidget(often_);
    spoken += " " + *often;
  }
  // Read as one element.
  setAccessibleName(qtext(spoken));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

// RangeNote

std::string RangeNote::firstLine(const Estimate& range) {
  std::string text = range.rangeSentence();
  if (const std::optional<std::string> known = range.knownSentence()) text += " " + *known;
  // Runs on the joined text, so the second sentence gets the same treatment as the first.
  return Display::prose(text);
}

std::string RangeNote::method() {
  return L10n("Vornacle randomly samples your trading days 1,000 times and replays each sample.");
}

RangeNote::RangeNote(const Estimate& range, QWidget* parent) : QWidget(parent) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(3);
  range_ = new ThemedLabel(qtext(firstLine(range)), 12.5, QFont::Normal, PaletteColor::body, this);
  range_->setWordWrap(true);
  stack->addWidget(range_);
  method_ = new ThemedLabel(qtext(method()), 12, QFont::Normal, PaletteColor::muted, this);
  method_->setWordWrap(true);
  stack->addWidget(method_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

}  // namespace qx::app
