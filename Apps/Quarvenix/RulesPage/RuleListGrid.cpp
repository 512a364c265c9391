/*
 * Works out the column boxes of the rule list and paints its heading line and the background and
 * outline of its rows. The headings take their boxes from RuleGrid::cells, while a row lays out
 * its child cells in a QHBoxLayout with the same inset and spacing. A row paints in two layers:
 * its own paintEvent fills the background under the cells, and a child widget above them draws the
 * outline from the row's current state. Header and rows listen to Theme::changed, because heights
 * and fonts depend on the zoom.
 */
#include "RulesPage/RuleListGrid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

// RuleListWidths

double RuleListWidths::glyph() { return zoomed(kGlyph); }
double RuleListWidths::bar() { return zoomed(kBar); }
double RuleListWidths::keeps() { return zoomed(kKeeps); }
double RuleListWidths::trust() { return zoomed(kTrust); }
double RuleListWidths::trades() { return zoomed(kTrades); }

// RuleColumns

RuleColumns RuleColumns::forWidth(double width) {
  // The braces fill the flags by position, so this order must follow the field order of
  // RuleColumns. Limits are inclusive: if zoomed leaves sizes unchanged, a width of 560 gives
  // true, true, false.
  return {width >= zoomed(520), width >= zoomed(440), width >= zoomed(600)};
}

// RuleGrid

double RuleGrid::keepsWidth(const RuleColumns& columns) {
  // The bar shares the column with the keeps text, so showing it widens this column instead of
  // adding another. The 8 between them is not zoomed.
  return RuleListWidths::keeps() + (columns.bar ? RuleListWidths::bar() + 8 : 0);
}

double RuleGrid::trustWidth(const RuleColumns& columns) {
  return columns.trustWord ? RuleListWidths::trust() : kNarrowTrust;
}

RuleGrid::Cells RuleGrid::cells(const QRectF& row, const RuleColumns& columns) {
  const double glyph = RuleListWidths::glyph();
  const double keeps = keepsWidth(columns);
  const double trust = trustWidth(columns);
  const double trades = columns.trades ? RuleListWidths::trades() : 0;
  // Five columns have four gaps between them; without trades there are four columns and three
  // gaps.
  const int gaps = columns.trades ? 4 : 3;
  const double fixed = glyph + keeps + trust + trades + gaps * kSpacing;
  // The name takes what the other columns leave. If those, the gaps and both insets need 400, a
  // row of 600 gives it 200; a row of 350 gives it 0, and the later boxes run 50 past the right
  // inset.
  const double name = std::max(0.0, row.width() - 2 * kInset - fixed);

  Cells cells;
  double x = row.left() + kInset;
  // Each call moves x on, so the calls below must run in left-to-right column order.
  const auto next = [&](double width) {
    const QRectF box(x, row.top(), width, row.height());
    x += width + kSpacing;
    return box;
  };
  cells.glyph = next(glyph);
  cells.name = next(name);
  cells.keeps = next(keeps);
  cells.trust = next(trust);
  if (columns.trades) cells.trades = next(trades);
  return cells;
}

// RuleListHeader

QString RuleListHeader::keepsTitle(const RuleColumns& columns) {
  // The column header of what each rule keeps in the replay
  return columns.bar ? qtext(L10n("Keeps in the replay")) : qtext(L10n("Keeps"));
}

std::vector<RuleListHeader::Heading> RuleListHeader::headings(double width, const RuleColumns& columns) {
  const double lineHeight = height() - kBottomInset;
  // Boxes start at the origin here; paint moves them to where the header is drawn.
  const RuleGrid::Cells cells = RuleGrid::cells(QRectF(0, 0, std::max(0.0, width), lineHeight), columns);
  std::vector<Heading> list;
  // The column header of the rules' names
  list.push_back({qtext(L10n("Rule")), PaletteColor::muted, Qt::AlignLeft, cells.name});
  list.push_back({keepsTitle(columns), PaletteColor::accentInk, Qt::AlignLeft, cells.keeps});
  // The column header of each rule's trust grade
  list.push_back({columns.trustWord ? qtext(L10n("Trust")) : QString(), PaletteColor::muted, Qt::AlignLeft, cells.trust});
  if (cells.trades)
    // The column header of each rule's trade count
    list.push_back({qtext(L10n("Trades")), PaletteColor::muted, Qt::AlignRight, *cells.trades});
  return list;
}

double RuleListHeader::height() {
  // Rounding the font height up keeps the casts to int in the size hints from cutting into the
  // text line.
  return std::ceil(QFontMetricsF(Theme::ui(kFontSize, QFont::DemiBold)).height()) + kBottomInset;
}

double RuleListHeader::fittedSize(const QString& text, double width) {
  // Theme::ui zooms the size; the fit is worked out at the drawn size and given back unzoomed.
  const QFont full = Theme::ui(kFontSize, QFont::DemiBold);
  const double advance = QFontMetricsF(full).horizontalAdvance(text);
  if (advance <= width || advance <= 0) return kFontSize;
  // A title 100 wide in a cell of 80 is drawn at 0.8 of the size. In a cell of 40 the ratio would
  // be 0.4, so kLeastScale applies and paint shortens the text. A zero advance has already
  // returned, before the division.
  return kFontSize * std::max(kLeastScale, width / advance);
}

void RuleListHeader::paint(QPainter& painter, const QRectF& box, const RuleColumns& columns) {
  painter.save();
  for (const Heading& heading : headings(box.width(), columns)) {
    // The narrow trust column keeps its box but has no title.
    if (heading.text.isEmpty()) continue;
    const QRectF cell = heading.box.translated(box.topLeft());
    painter.setFont(Theme::ui(fittedSize(heading.text, cell.width()), QFont::DemiBold));
    painter.setPen(Theme::color(heading.colour));
    // What still does not fit at three quarters ends in an ellipsis on its one line.
    const QString shown = TextFit::elided(painter.font(), heading.text, Qt::ElideRight, cell.width() - 0.5, "RuleListGrid heading");
    painter.drawText(cell, heading.alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }
  painter.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), Theme::color(PaletteColor::hairline));
  painter.restore();
}

RuleListHeader::RuleListHeader(RuleColumns columns, QWidget* parent) : QWidget(parent), columns_(columns) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A new zoom changes the height as well as the look, so the layout must ask for the size hint
  // again before a repaint is enough.
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

void RuleListHeader::setColumns(RuleColumns columns) {
  if (columns == columns_) return;
  columns_ = columns;
  update();
}

QSize RuleListHeader::sizeHint() const {
  // On a row of zero width the name column collapses to 0, so the right edge of the last cell is
  // the room the other columns need. The hint then adds the inset and a zoomed 120 for the name.
  const RuleGrid::Cells cells = RuleGrid::cells(QRectF(0, 0, 0, 0), columns_);
  const double right = (cells.trades ? cells.trades->right() : cells.trust.right()) + RuleGrid::kInset;
  return {static_cast<int>(std::ceil(right + zoomed(120))), static_cast<int>(height())};
}

QSize RuleListHeader::minimumSizeHint() const { return {0, static_cast<int>(height())}; }

void RuleListHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter, QRectF(rect()), columns_);
}

// Window activity

WindowActivity windowActivity(const QWidget* widget) {
  // A null widget is allowed and falls through to the application state. The middle result means
  // that the application is active but this widget's window is not.
  if (widget && widget->isActiveWindow()) return WindowActivity::key;
  if (QGuiApplication::applicationState() == Qt::ApplicationActive) return WindowActivity::active;
  return WindowActivity::inactive;
}

// RuleRowChrome

namespace {

// What assistive technologies read of a row: a button that carries the selected state
// while its rule is open in the pane.
class RowAccessible : public QAccessibleWidget {
 public:
  explicit RowAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    // The cast holds because rowAccessible creates this interface just for objects matched by the
    // row's class name.
    state.selected = static_cast<const RuleRowChrome*>(widget())->selected();
    return state;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // Going through click() emits the same clicked signal as the pointer, so the row's tap handler
    // runs either way.
    if (name == pressAction()) static_cast<RuleRowChrome*>(widget())->click();
  }
};

QAccessibleInterface* rowAccessible(const QString& className, QObject* object) {
  // The string must match the qualified class name that Qt reports. After a rename without
  // changing it, rows would lose this interface and its selected state.
  if (className == QLatin1String("qx::app::RuleRowChrome") && object && object->isWidgetType())
    return new RowAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

void installRowAccessible() {
  // The static initialiser runs once, so creating many rows registers the factory a single time.
  static const bool installed = [] {
    QAccessible::installFactory(rowAccessible);
    return true;
  }();
  (void)installed;
}

// The outline is drawn over the row's cells, so it lives in a child above them that lets
// the pointer through.
class RowOutline : public QWidget {
 public:
  explicit RowOutline(RuleRowChrome* row) : QWidget(row), row_(row) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline keeps no copy of the state but reads it from the row at paint time, so the row
    // has to schedule a repaint here whenever one of these values changes.
    RuleRowChrome::paintOver(painter, QRectF(rect()), row_->selected(), row_->focused(), row_->activity());
  }

 private:
  RuleRowChrome* row_;
};

}  // namespace

double RuleRowChrome::height() { return zoomed(32); }

std::optional<Tint> RuleRowChrome::fill(bool selected, bool hovering, WindowActivity activity) {
  // Selection wins over hovering, so a selected row looks the same under the pointer. It fades
  // only when the whole application is inactive, not when another of its windows is in front.
  if (selected) return Tint{PaletteColor::selectedRow, activity == WindowActivity::inactive ? 0.55 : 1.0};
  if (hovering) return Tint{PaletteColor::selectedRow, 0.5};
  return std::nullopt;
}

bool RuleRowChrome::outlined(bool selected, bool focused, WindowActivity activity) {
  // Stricter than the fill: with another window of the application in front, a selected row keeps
  // its full fill but loses the outline.
  return selected && focused && activity == WindowActivity::key;
}

void RuleRowChrome::paintBehind(QPainter& painter, const QRectF& row, bool selected, bool hovering,
                                WindowActivity activity) {
  const auto tint = fill(selected, hovering, activity);
  if (!tint) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(*tint));
  // The corner radius is held to half the shorter side: a row 10 high gets at most 5.
  const double radius = std::min({kRadius, row.width() / 2, row.height() / 2});
  painter.drawRoundedRect(row, radius, radius);
  painter.restore();
}

void RuleRowChrome::paintOver(QPainter& painter, const QRectF& row, bool selected, bool focused,
                              WindowActivity activity) {
  if (!outlined(selected, focused, activity)) return;
  // Stroked inside the edge: the 2-point line's middle runs 1 point in.
  const QRectF edge = row.adjusted(1, 1, -1, -1);
  // A row 2 or less in width or height has no room left inside the stroke.
  if (edge.width() <= 0 || edge.height() <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Theme::color(PaletteColor::accent, 0.45), 2));
  painter.setBrush(Qt::NoBrush);
  // One less than the fill's radius, since the stroke's middle runs 1 inside the edge; this keeps
  // both curves concentric.
  const double radius = std::max(0.0, std::min({kRadius, row.width() / 2, row.height() / 2}) - 1);
  painter.drawRoundedRect(edge, radius, radius);
  painter.restore();
}

RuleRowChrome::RuleRowChrome(std::function<void()> tap, QWidget* parent)
    : HoverButton(parent), cells_(new QHBoxLayout(this)) {
  outline_ = new RowOutline(this);
  installRowAccessible();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::NoFocus);  // the list takes the keys, not each row
  // The layout takes whole numbers while RuleGrid computes in doubles, so a fraction in either
  // constant would shift the cells away from their headings.
  cells_->setContentsMargins(static_cast<int>(RuleGrid::kInset), 0, static_cast<int>(RuleGrid::kInset), 0);
  cells_->setSpacing(static_cast<int>(RuleGrid::kSpacing));
  cells_->setAlignment(Qt::AlignVCenter);
  // An empty function is not connected, as calling it would throw on the first click.
  if (tap) connect(this, &QAbstractButton::clicked, this, [tap = std::move(tap)] { tap(); });
  fitHeight();
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    fitHeight();
    update();
    outline_->update();
  });
}

void RuleRowChrome::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
  outline_->update();
  // These bits tell which states changed, not their new values, so selected is set on deselection
  // too. Listeners read the value through state(), which is why selected_ is assigned first.
  QAccessible::State changed;
  changed.selected = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

void RuleRowChrome::setFocused(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  // Focus affects the outline but not the fill, so the row itself needs no update.
  outline_->update();
}

QSize RuleRowChrome::sizeHint() const {
  const QSize content = cells_->sizeHint();
  return {content.width(), static_cast<int>(height())};
}

QSize RuleRowChrome::minimumSizeHint() const { return {cells_->minimumSize().width(), static_cast<int>(height())}; }

void RuleRowChrome::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The base class's paintEvent is not called, so this fill is all the row draws itself; the cells
  // are child widgets and appear on top.
  paintBehind(painter, QRectF(rect()), selected_, hovered(), activity());
}

void RuleRowChrome::resizeEvent(QResizeEvent* event) {
  HoverButton::resizeEvent(event);
  // The outline is not part of the layout, so it has to follow the row's size by hand.
  outline_->setGeometry(rect());
  outline_->raise();
}

// The event for the outline itself arrives while its constructor is still running, before outline_
// is assigned, so the pointer test relies on outline_ starting as null.
void RuleRowChrome::childEvent(QChildEvent* event) {
  HoverButton::childEvent(event);
  // Cells added later would cover the outline; it stays the topmost child.
  if (event->added() && outline_ && event->child() != outline_) outline_->raise();
}

void RuleRowChrome::changeEvent(QEvent* event) {
  HoverButton::changeEvent(event);
  // Window activation decides both the strength of the selected fill and whether the outline
  // shows, although the row's own state stays the same.
  if (event->type() == QEvent::ActivationChange) {
    update();
    outline_->update();
  }
}

}  // namespace qx::app
