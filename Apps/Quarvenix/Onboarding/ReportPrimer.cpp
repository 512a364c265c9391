/*
 * Draws a focusable card that shows one of three pages, with a row of dots and two buttons to step
 * between them. The buttons and the Left and Right keys both go through move(), which clamps the
 * target with moved() and calls show() only when the page changes. show() is the one place that
 * updates page_, dots, button states and spoken description together, then replaces the content
 * widget with one freshly built by content(). The card paints its own background, and its focus
 * ring is repainted when focus or window activation changes.
 */
#include "Onboarding/ReportPrimer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Charts/GapFigures.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/RuleStateControl.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"

namespace qx::app {

namespace {

constexpr double kPaddingX = 20;
constexpr double kPaddingY = 16;
/// The focus ring lies this far outside the card, which keeps the room for it.
constexpr double kRing = 3;

/// One dot per page, the page shown in ink.
class PageDots : public QWidget {
 public:
  // Three dots 6 wide with two gaps of 5 make 28. paintEvent() steps by 11, dot plus gap, so the
  // third dot runs from 22 to 28 and ends at the edge. A change to kPages needs a new width here.
  explicit PageDots(QWidget* parent) : QWidget(parent) { setFixedSize(3 * 6 + 2 * 5, 6); }
  void setPage(int page) {
    page_ = page;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < ReportPrimer::kPages; ++i) {
      painter.setBrush(Theme::color(i == page_ ? PaletteColor::ink : PaletteColor::hairline));
      painter.drawEllipse(QRectF(i * 11, 0, 6, 6));
    }
  }

 private:
  int page_ = 0;
};

ThemedLabel* text(const std::string& words, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(words), 12.5, QFont::Normal, PaletteColor::body, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// A step of 0 uses moved() purely as a clamp, so a start page of 7 becomes 2 and -1 becomes 0.
ReportPrimer::ReportPrimer(int page, QWidget* parent) : QWidget(parent), page_(moved(page, 0)) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(qtext(L10n("About your report")));
  auto* column = new QVBoxLayout(this);
  // The ring's width is added to the padding, giving 23 at the sides and 19 above and below,
  // because the painted card starts 3 inside the widget.
  column->setContentsMargins(static_cast<int>(kPaddingX + kRing), static_cast<int>(kPaddingY + kRing),
                             static_cast<int>(kPaddingX + kRing), static_cast<int>(kPaddingY + kRing));
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new SectionLabel(qtext(L10n("About your report")), this));
  header->addStretch(1);
  auto* dots = new PageDots(this);
  dots_ = dots;
  header->addWidget(dots);
  back_ = new IconButton(*symbolGlyph("chevron.backward"), qtext(L10n("Back")), 24, 10.5, this);
  next_ = new IconButton(*symbolGlyph("chevron.forward"), qtext(L10n("Next")), 24, 10.5, this);
  // The arrow keys step the pages; the buttons need not take the focus from the card.
  back_->setFocusPolicy(Qt::NoFocus);
  next_->setFocusPolicy(Qt::NoFocus);
  connect(back_, &QAbstractButton::clicked, this, [this] { move(-1); });
  connect(next_, &QAbstractButton::clicked, this, [this] { move(1); });
  header->addWidget(back_);
  header->addWidget(next_);
  column->addLayout(header);
  // Must come last: show() uses the dots, both buttons and the installed layout.
  show(page_);
}

int ReportPrimer::moved(int page, int step) { return std::clamp(page + step, 0, kPages - 1); }

// At either end the clamp returns the current page, as with moved(2, 1) = 2, and the content is
// not rebuilt.
void ReportPrimer::move(int step) {
  const int next = moved(page_, step);
  if (next != page_) show(next);
}

// Pages count from 0 in code and from 1 in speech, so page 0 is read as 1 of 3.
std::string ReportPrimer::spokenPage(int page) {
  // VoiceOver: a page of the cards about the report
  return L10n("Page %lld of %lld", {page + 1, kPages});
}

std::string ReportPrimer::title(int page) {
  switch (page) {
    case 0: return L10n("Strong · Weak · Luck");
    case 1: return L10n("Off · Test · Follow");
    default: return L10n("Your rules keep");
  }
}

void ReportPrimer::show(int page) {
  page_ = page;
  // The cast holds because the constructor stores nothing but a PageDots in dots_.
  static_cast<PageDots*>(dots_)->setPage(page);
  back_->setEnabled(page > 0);
  next_->setEnabled(page < kPages - 1);
  setAccessibleDescription(qtext(spokenPage(page)));
  // Null on the first call, from the constructor. Later, deletion waits for the event loop, so the
  // old page is hidden at once to keep it from taking room in the layout beside the new one.
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = content(page);
  static_cast<QVBoxLayout*>(layout())->addWidget(content_);
}

QWidget* ReportPrimer::content(int page) {
  auto* holder = new QWidget(this);
  // A common minimum height, scaled with the text zoom, keeps the card from shrinking on a page
  // with little text.
  holder->setMinimumHeight(static_cast<int>(std::lround(zoomed(118))));
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(page == 0 ? 8 : 10);
  auto* heading = new ThemedLabel(qtext(title(page)), 14, QFont::DemiBold, PaletteColor::ink, holder);
  heading->setAccessibleDescription(QStringLiteral("heading"));
  column->addWidget(heading);
  switch (page) {
    case 0:
      for (const auto grade : {Trust::Grade::solid, Trust::Grade::shaky, Trust::Grade::luck}) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* meter = new TrustMeter(grade, false, holder);
        line->addWidget(meter, 0, Qt::AlignTop);
        // The grade's name in semibold: the only rich text here, built from our own words.
        auto* words = new ThemedLabel({}, 12.5, QFont::Normal, PaletteColor::body, holder);
        words->setTextFormat(Qt::RichText);
        // Both strings are escaped so that a "<" or "&" in a translation stays text. The
        // two-argument arg() fills both places in one pass, so a "%2" inside the name is not
        // replaced.
        words->setText(QStringLiteral("<b>%1</b>: %2")
                           .arg(qtext(Trust::name(grade)).toHtmlEscaped(),
                                qtext(TrustMeter::meaning(grade)).toHtmlEscaped()));
        words->setWordWrap(true);
        line->addWidget(words, 1);
        column->addLayout(line);
      }
      break;
    case 1: {
      // A picture of the control rather than a working one: its callback is empty, and it takes
      // neither mouse nor focus, so the arrow keys stay with the card.
      auto* control = new RuleStateControl(L10n("Example rule"), RuleState::trying, true, [](RuleState) {}, false,
                                           {}, {}, holder);
      control->setAttribute(Qt::WA_TransparentForMouseEvents);
      control->setFocusPolicy(Qt::NoFocus);
      control->setAccessibleName({});
      column->addWidget(control, 0, Qt::AlignLeft);
      column->addWidget(text(L10n("Off excludes a rule from the replay. Test includes it to show the result. Follow "
                                  "checks every new trade against it."),
                             holder));
      break;
    }
    default: {
      // The two amounts are fixed examples, not figures from a report.
      auto* bar = new GapBar(-1240, 860, GapBar::Labels{L10n("As you traded"), L10n("With your rules")}, false, holder);
      bar->setMaximumWidth(static_cast<int>(std::lround(zoomed(380))));
      bar->setAccessibleName({});
      column->addWidget(bar);
      column->addWidget(text(L10n("The report replays your trades against your active rules. The gap between the two "
                                  "is what your rules save."),
                             holder));
      break;
    }
  }
  // The stretch takes up spare height, so short pages stay at the top.
  column->addStretch(1);
  return holder;
}

void ReportPrimer::keyPressEvent(QKeyEvent* event) {
  const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
  // Arrows with a modifier belong to someone else (the keypad flag is not a modifier).
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (!arrow || modifiers != Qt::NoModifier) {
    event->ignore();
    QWidget::keyPressEvent(event);
    return;
  }
  // The event is accepted even when the page cannot move, so Left on the first page does not pass
  // on to a parent widget.
  move(event->key() == Qt::Key_Left ? -1 : 1);
  event->accept();
}

void ReportPrimer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(kRing, kRing, -kRing, -kRing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::well));
  painter.drawRoundedRect(card, 16, 16);
  if (ringShown()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::color(PaletteColor::focusRing), 3));
    // A pen 3 wide centred 1.5 inside the edge covers exactly the 3 kept free around the card, so
    // the ring is neither clipped nor drawn over the card's straight sides.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 19, 19);
  }
}

void ReportPrimer::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void ReportPrimer::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

bool ReportPrimer::event(QEvent* event) {
  // ringShown() also depends on the window being active, which can change without a key or click
  // in this card.
  if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) update();
  return QWidget::event(event);
}

}  // namespace qx::app
