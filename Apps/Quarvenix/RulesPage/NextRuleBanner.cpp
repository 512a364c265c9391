#include "RulesPage/NextRuleBanner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// A wrapping label that asks for its text on one line: it wraps only when the banner has
/// less room than that, where a wrapping label on its own asks for a narrow column and the
/// title broke after its second word beside a whole row of room.
class OneLineFirst : public ThemedLabel {
 public:
  using ThemedLabel::ThemedLabel;
  QSize sizeHint() const override {
    const int line = static_cast<int>(std::ceil(fontMetrics().horizontalAdvance(text()))) + 1;
    return {line, heightForWidth(line)};
  }
};

}  // namespace

std::string NextRuleBanner::title(const NextRule& next) {
  return next.ready
             // The rule the trader can take on now
             ? L10n("Next to follow: %@", {next.rule.fullName()})
             // The rule to take on once the rule followed last has had its time
             : L10n("Next, after your last rule: %@", {next.rule.fullName()});
}

std::string NextRuleBanner::help(const NextRule& next) {
  return Display::prose(next.line) + " " + L10n("One rule at a time is easier to stick to.");
}

NextRuleBanner::NextRuleBanner(const NextRule& next, std::function<void()> open, std::function<void()> follow,
                               QWidget* parent)
    : QWidget(parent) {
  setObjectName("nextRuleBanner");
  setToolTip(plainToolTip(help(next)));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(12);

  auto* sparkles = new ThemedLabel(symbolGlyph("sparkles").value_or(QString()), 15, QFont::Normal,
                                   PaletteColor::accentInk);
  sparkles->setAccessibleName({});
  row->addWidget(sparkles);

  auto* text = new QWidget;
  auto* lines = new QVBoxLayout(text);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(1);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(5);
  // The title stands on one line while the banner has the room; narrow, it wraps rather than
  // hide the rule's name, and the amount after it stays whole on the first line.
  title_ = new OneLineFirst(qtext(title(next)), 12.5, QFont::DemiBold, PaletteColor::accentInk);
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  titleRow->addWidget(title_);
  if (next.rule.keeps) {
    amount_ = new ThemedLabel(qtext("\u00B7 " + Display::usd(*next.rule.keeps, true)), 12.5, QFont::Normal,
                              PaletteColor::accentInk);
    amount_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    titleRow->addWidget(amount_, 0, Qt::AlignTop);
  }
  titleRow->addStretch(1);
  lines->addLayout(titleRow);
  // Narrow, the reason wraps too: its figures (how often the last rule was followed) are what
  // it says.
  reason_ = new ThemedLabel(qtext(Display::prose(next.line)), 12, QFont::Normal, PaletteColor::body);
  reason_->setTextFormat(Qt::PlainText);
  reason_->setWordWrap(true);
  lines->addWidget(reason_);

  auto* textButton = new BareButton(text);
  textButton->setCursor(Qt::PointingHandCursor);
  textButton->setToolTip(qtext(L10n("Show the rule")));
  textButton->setAccessibleName(qtext(title(next)));
  textButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  if (open) connect(textButton, &QAbstractButton::clicked, this, [open = std::move(open)] { open(); });
  open_ = textButton;
  row->addWidget(textButton, 1);

  if (next.ready) {
    // Follows the rule the banner names
    auto* followButton = new AppButton(symbolGlyph("pin.fill").value_or(QString()) + " " + qtext(L10n("Follow")),
                                       ButtonKind::rule, shifted(ControlSize::small, zoomStep()));
    if (follow) connect(followButton, &QAbstractButton::clicked, this, [follow = std::move(follow)] { follow(); });
    follow_ = followButton;
    row->addWidget(followButton, 0, Qt::AlignVCenter);
  }
}

void NextRuleBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::accentSoft));
  painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

}  // namespace qx::app
