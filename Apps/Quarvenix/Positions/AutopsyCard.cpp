/*
 * Builds the card shown for a finished trading session, from an autopsy it keeps as its own copy.
 * The constructor sets out the header and then one widget per finding line. A click on the close
 * button only runs the caller's action, so hiding or deleting the card is up to that action.
 * Colours of the ground and hairlines are looked up at each paint, so a theme change needs just a
 * repaint.
 */
#include "Positions/AutopsyCard.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Positions/VerdictBanner.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

constexpr double kAutopsyRadius = 16;

/// One finding: its text with 7 points above and below and a hairline over its top edge.
class AutopsyFinding : public QWidget {
 public:
  AutopsyFinding(const std::string& text, QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 7, 0, 7);
    label_ = new WrappedText(qtext(text), 12.5, QFont::Normal, PaletteColor::body, this);
    label_->setObjectName(QStringLiteral("autopsyFinding"));
    // The text's height follows from its wrapping, so the policy must say so for the layout to
    // give a long finding all its lines.
    QSizePolicy policy = label_->sizePolicy();
    policy.setHeightForWidth(true);
    label_->setSizePolicy(policy);
    box->addWidget(label_);
    connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
  }
  ThemedLabel* label() const { return label_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Drawn inside the 7-point top margin, so the line never touches the text.
    painter.fillRect(QRectF(0, 0, width(), 1), Theme::color(PaletteColor::hairline));
  }

 private:
  ThemedLabel* label_ = nullptr;
};

}  // namespace

std::string AutopsyCard::span(const Autopsy& autopsy, const Calendar& calendar) {
  // When a trading session ran: its start with the date, then the time it ended.
  return L10n("%@ to %@", {Fmt::dayTime(autopsy.start, calendar), Fmt::time(autopsy.end, calendar)});
}

AutopsyCard::AutopsyCard(Autopsy autopsy, std::function<void()> close, const Calendar& calendar, QWidget* parent)
    : QWidget(parent), autopsy_(std::move(autopsy)), action_(std::move(close)) {
  setObjectName(QStringLiteral("autopsyCard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(10);
  header->addWidget(new IconTile("flag.checkered", CardTone::neutral, 30, this), 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setContentsMargins(0, 0, 0, 0);
  titles->setSpacing(1);
  auto* title = new ThemedLabel(qtext(L10n("Your session ended")), 15, QFont::Bold, PaletteColor::ink, this);
  title->setObjectName(QStringLiteral("autopsyTitle"));
  title->setAccessibleDescription(QStringLiteral("header"));
  titles->addWidget(title);
  // Reads the member `autopsy_`, since the parameter has already been moved into it.
  span_ = new ThemedLabel(qtext(span(autopsy_, calendar)), 11.5, QFont::Normal, PaletteColor::muted, this);
  span_->setObjectName(QStringLiteral("autopsySpan"));
  titles->addWidget(span_);
  header->addLayout(titles, 1);
  header->addSpacing(6);
  close_ = new CloseButton(qtext(L10n("Close")), this);
  close_->setObjectName(QStringLiteral("autopsyClose"));
  connect(close_, &QAbstractButton::clicked, this, [this] {
    // With an empty action a click does nothing, and the card stays.
    if (action_) action_();
  });
  header->addWidget(close_, 0, Qt::AlignTop);
  column->addLayout(header);

  const auto lines = autopsy_.lines();
  // Without findings no list is added, which also spares the column's 10-point gap below the
  // header.
  if (!lines.empty()) {
    auto* list = new QVBoxLayout;
    list->setContentsMargins(0, 0, 0, 0);
    // The findings bring their own margins: 7 below one text and 7 above the next put 14 points
    // between them.
    list->setSpacing(0);
    for (const std::string& line : lines) {
      auto* finding = new AutopsyFinding(line, this);
      findings_.push_back(finding->label());
      list->addWidget(finding);
    }
    column->addLayout(list);
  }
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
}

void AutopsyCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen 1 wide is centred on its path, so the half-point inset keeps the border whole inside the
  // widget. On a card 300 wide the path runs from 0.5 to 299.5 and the border covers 0 to 1 and
  // 299 to 300.
  const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
  painter.setBrush(Theme::color(PaletteColor::surface));
  painter.drawRoundedRect(outline, kAutopsyRadius, kAutopsyRadius);
}

}  // namespace qx::app
