#include "Overview/HabitRow.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Foundation/L10n.h"
#include "Model/Rules/RulesModel.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/Marks.h"
#include "Theme/NetworkMark.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"

namespace qx::app {

namespace HabitRowLook {

std::string rank(std::size_t index) {
  char text[32];
  std::snprintf(text, sizeof text, "%02zu", index + 1);
  return text;
}

double fraction(double cost, double top) {
  if (!std::isfinite(cost) || !std::isfinite(top)) return 0;
  return std::clamp(std::abs(cost) / std::max(top, 0.01), 0.0, 1.0);
}

double fillWidth(double barWidth, double cost, double top) { return std::max(barWidth * fraction(cost, top), 4.0); }

Columns columns(double width) {
  Columns columns;
  if (width >= zoomed(760)) columns.bar = width >= zoomed(980) ? zoomed(260) : zoomed(160);
  columns.trades = width >= zoomed(900);
  return columns;
}

Facts facts(const Insight& insight, const RuleBook& book) {
  Facts facts;
  for (const auto& rule : book.rules) {
    if (rule.insight.id == insight.id) {
      facts.rule = rule;
      break;
    }
  }
  facts.luck = facts.rule && facts.rule->trust && facts.rule->trust->grade == Trust::Grade::luck;
  if (insight.impactUSD && std::isfinite(*insight.impactUSD)) facts.cost = std::abs(*insight.impactUSD);
  if (facts.rule) facts.trades = static_cast<std::int64_t>(facts.rule->trips.size());
  return facts;
}

std::string trustHelp(Trust::Grade grade) {
  if (grade == Trust::Grade::luck) return L10n("%@: result could just be luck", {Trust::name(grade)});
  return Trust::name(grade);
}

}  // namespace HabitRowLook

namespace {

/// A well-coloured capsule with the cost's share filled in the loss colour from its
/// trailing edge.
class CostBar : public QWidget {
 public:
  CostBar(double width, double cost, double top, bool luck, QWidget* parent)
      : QWidget(parent), cost_(cost), top_(top), luck_(luck) {
    setFixedSize(static_cast<int>(std::round(width)), static_cast<int>(std::round(zoomed(8))));
    setAccessibleName(QString());
    setObjectName("cost-bar");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double h = height();
    painter.setBrush(Theme::color(PaletteColor::well));
    painter.drawRoundedRect(QRectF(0, 0, width(), h), h / 2, h / 2);
    const double fill = std::min<double>(HabitRowLook::fillWidth(width(), cost_, top_), width());
    painter.setBrush(Theme::color(PaletteColor::loss, luck_ ? 0.45 : 1));
    painter.drawRoundedRect(QRectF(width() - fill, 0, fill, h), h / 2, h / 2);
  }

 private:
  double cost_;
  double top_;
  bool luck_;
};

/// "Show N Trades" on a surface capsule with a thin button edge.
class TradesPill : public QWidget {
 public:
  TradesPill(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setObjectName("trades-pill");
    setAccessibleName(text);
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(Theme::ui(12, QFont::Medium));
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 20)),
                 static_cast<int>(std::round(zoomed(24))));
  }
  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(Theme::color(PaletteColor::buttonEdge), 0.5));
    painter.setBrush(Theme::color(PaletteColor::surface));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(Theme::color(PaletteColor::ink));
    painter.setFont(Theme::ui(12, QFont::Medium));
    TextFit::draw(painter, QRectF(rect()), Qt::AlignCenter, text_, "HabitRow trades pill");
  }

 private:
  QString text_;
};

}  // namespace

HabitRow::HabitRow(RulesModel& rulesModel, std::size_t index, const Insight& insight, const RuleBook& book, double top,
                   double width, std::function<void(const std::string&, bool)> hover, QWidget* parent)
    : HoverButton(parent), id_(insight.id), facts_(HabitRowLook::facts(insight, book)), hover_(std::move(hover)) {
  setObjectName(QString::fromStdString("habit:" + insight.id));
  const bool luck = facts_.luck;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(14);

  rank_ = new ThemedLabel(qtext(HabitRowLook::rank(index)), 12, QFont::DemiBold, PaletteColor::muted, this);
  rank_->setFixedWidth(static_cast<int>(std::ceil(zoomed(24))));
  row->addWidget(rank_);

  auto* text = new QVBoxLayout();
  text->setSpacing(5);
  auto* title = new ThemedLabel(qtext(Display::prose(insight.title)), 14, luck ? QFont::Medium : QFont::DemiBold,
                                luck ? PaletteColor::body : PaletteColor::ink, this);
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  text->addWidget(title);
  auto* under = new QHBoxLayout();
  under->setSpacing(8);
  if (facts_.rule) under->addWidget(new RuleChip(facts_.rule->name, rulesModel.state(*facts_.rule), true, this));
  if (insight.network) under->addWidget(new NetworkMark(*insight.network, 15, this));
  if (facts_.rule && facts_.rule->trust) {
    const auto grade = facts_.rule->trust->grade;
    auto* meter = new TrustMeter(grade, false, this);
    meter->setToolTip(plainToolTip(HabitRowLook::trustHelp(grade)));
    meter->setAccessibleName(qtext(Trust::name(grade)));
    under->addWidget(meter);
  }
  if (facts_.rule && facts_.rule->keeps && !luck) {
    // What a habit's rule keeps in the replay
    auto* keeps = new ThemedLabel(qtext(L10n("keeps %@", {Display::usd(*facts_.rule->keeps, true)})), 12,
                                  QFont::DemiBold, PaletteColor::accentInk, this);
    keeps->setObjectName("keeps");
    under->addWidget(keeps);
  }
  if (!facts_.rule) {
    auto* none = new ThemedLabel(qtext(L10n("No rule")), 12, QFont::Normal, PaletteColor::muted, this);
    none->setObjectName("no-rule");
    under->addWidget(none);
  }
  under->addStretch(1);
  text->addLayout(under);
  row->addLayout(text, 1);

  const auto columns = HabitRowLook::columns(width);
  if (columns.bar) {
    bar_ = new CostBar(*columns.bar, facts_.cost, top, luck, this);
    row->addWidget(bar_);
  }
  amount_ = new ThemedLabel(qtext(Display::usd(insight.impactUSD, true)), 15, QFont::Bold,
                            luck ? PaletteColor::body : PaletteColor::loss, this);
  if (insight.impactUSD) Figures::usd(amount_, Figures::Key::habitCost(insight.id), *insight.impactUSD);
  amount_->setMinimumWidth(static_cast<int>(std::ceil(zoomed(84))));
  amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(amount_);
  if (columns.trades) {
    auto* frame = new QWidget(this);
    frame->setFixedWidth(static_cast<int>(std::ceil(zoomed(118))));
    auto* holder = new QHBoxLayout(frame);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addStretch(1);
    if (facts_.clickable()) {
      pill_ = new TradesPill(
          qtext(Display::inflected("Show ^[%lld Trade](inflect: true)", {static_cast<long long>(facts_.trades)})), frame);
      pill_->hide();
      holder->addWidget(pill_);
    }
    row->addWidget(frame);
  }

  for (auto* child : findChildren<QWidget*>()) {
    if (child != pill_) child->setAttribute(Qt::WA_TransparentForMouseEvents, facts_.clickable());
  }
  if (facts_.clickable()) {
    setCursor(Qt::PointingHandCursor);
    const auto count = static_cast<long long>(facts_.trades);
    setToolTip(plainToolTip(Display::inflected("Show ^[%lld trade](inflect: true) for this habit", {count})));
    setAccessibleDescription(qtext(Display::inflected("Shows ^[%lld trade](inflect: true) for this habit", {count})));
  }
  setAccessibleName(qtext(Display::prose(insight.title)));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void HabitRow::setHovered(bool hovered) {
  // A row without trades to show does not react to the pointer.
  if (!facts_.clickable()) return;
  HoverButton::setHovered(hovered);
  if (hover_) hover_(id_, hovered);
}

void HabitRow::setHighlighted(bool highlighted) {
  highlighted_ = highlighted && facts_.clickable();
  if (pill_) pill_->setVisible(highlighted_);
  update();
}

void HabitRow::paintEvent(QPaintEvent*) {
  if (!highlighted_ && !(keyFocus_ && hasFocus())) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (highlighted_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(PaletteColor::selectedRow));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
  }
  if (keyFocus_ && hasFocus()) {
    // The focus ring of the lists, inside the row's bounds.
    const double line = 2.5;
    painter.setPen(QPen(Theme::color(PaletteColor::focusRing), line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), 12 - line / 2,
                            12 - line / 2);
  }
}

void HabitRow::keyPressEvent(QKeyEvent* event) {
  const bool up = event->key() == Qt::Key_Up;
  if ((!up && event->key() != Qt::Key_Down) || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
    return HoverButton::keyPressEvent(event);
  // The rows of the same list, in their order; the focus stays at either end.
  std::vector<HabitRow*> rows;
  if (parentWidget())
    for (auto* row : parentWidget()->findChildren<HabitRow*>(Qt::FindDirectChildrenOnly))
      if (row->isVisible() && row->focusPolicy() != Qt::NoFocus) rows.push_back(row);
  std::sort(rows.begin(), rows.end(), [](const HabitRow* a, const HabitRow* b) { return a->y() < b->y(); });
  const auto at = std::find(rows.begin(), rows.end(), this);
  event->accept();
  if (at == rows.end()) return;
  HabitRow* next = up ? (at == rows.begin() ? nullptr : *(at - 1)) : (at + 1 == rows.end() ? nullptr : *(at + 1));
  if (!next) return;
  next->setFocus(Qt::TabFocusReason);
  for (QWidget* around = next->parentWidget(); around; around = around->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(around)) {
      scroll->ensureWidgetVisible(next);
      break;
    }
}

void HabitRow::focusInEvent(QFocusEvent* event) {
  keyFocus_ = event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason;
  HoverButton::focusInEvent(event);
  update();
}

void HabitRow::focusOutEvent(QFocusEvent* event) {
  keyFocus_ = false;
  HoverButton::focusOutEvent(event);
  update();
}

}  // namespace qx::app
