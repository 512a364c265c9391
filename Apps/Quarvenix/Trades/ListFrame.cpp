/*
 * Supplies the frame around a list: sort buttons for the header, the panel holding header and
 * rows, the painting of one row's ground, and the message shown in place of an empty list. The
 * sort buttons keep no order of their own; they ask their binding whenever they paint or refresh.
 * The panel places its children by hand, with a border widget that has to stay on top of them. The
 * ways out of an empty list are worked out separately from the widget, which only turns the given
 * actions into buttons.
 */
#include "Trades/ListFrame.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Workspace.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

// Rounds up so that text fits its hint, but forgives floating-point noise: 20.1 gives 21, while
// 20.0000000001 stays 20.
int wholePixels(double length) { return static_cast<int>(std::ceil(length - 1e-9)); }

// `font` at `scale` times its size.
QFont scaledFont(QFont font, double scale) {
  if (scale == 1) return font;
  // Qt reports a pixel size of -1 for a font set in points, so the unit in use is the one scaled.
  // The floor of 1 keeps the size valid, as Qt rejects sizes of zero or less.
  if (font.pixelSize() > 0) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * scale))));
  } else {
    font.setPointSizeF(std::max(1.0, font.pointSizeF() * scale));
  }
  return font;
}

}  // namespace

// SortButton

SortButton::SortButton(const QString& title, Binding binding, bool trailing, PaletteColor tint, QWidget* parent)
    : HoverButton(parent), title_(title), binding_(std::move(binding)), trailing_(trailing), tint_(tint) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setFocusPolicy(Qt::NoFocus);
  setToolTip(help(title_));
  setAccessibleName(title_);
  // The binding changes the order first; refresh() then reads the new state. In the other sequence
  // the spoken description would lag one click behind.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (binding_.click) binding_.click();
    refresh();
  });
  // A theme change can alter the font and the zoom that the size hints are computed from, so the
  // layout has to ask again as well as repaint.
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

// Three states: no value when the list is not sorted by this column, true for ascending, false for
// descending. A binding without `state` counts as not sorted.
std::optional<bool> SortButton::order() const { return binding_.state ? binding_.state() : std::nullopt; }

PaletteColor SortButton::foreground() const { return active() ? PaletteColor::ink : tint_; }

QString SortButton::help(const QString& title) {
  // Help for a column header: Sort by size
  return QString::fromStdString(L10n("Sort by %@", {title.toLower().toStdString()}));
}

// Nothing here watches the binding. When the order changes by other means than this button's
// click, as when another column takes over, the owner has to call this.
void SortButton::refresh() {
  const auto now = order();
  // "Closed, sorted descending": the order is part of what the header says.
  setAccessibleDescription(!now ? QString()
                           : *now ? QString::fromStdString(L10n("Sorted ascending"))
                                  : QString::fromStdString(L10n("Sorted descending")));
  update();
}

double SortButton::chevronWidth() { return zoomed(8); }

// Fits title and chevron into `width`. Say the title needs 50 and chevron plus gap 10. At width 50
// the room is 40, so the title is scaled by 0.8 and fits. At width 40 the room is 30; the scale
// stops at 0.75, which would need 37.5, so the width is held to 30 and the painter elides the
// text.
SortButton::Layout SortButton::layout(double width, double titleWidth, double chevronWidth, bool trailing, bool active) {
  Layout out;
  width = std::max(0.0, width);
  titleWidth = std::max(0.0, titleWidth);
  // A column that is not sorted gives the chevron's space to its title.
  const double chevron = active ? chevronWidth + kGap : 0;
  const double room = std::max(0.0, width - chevron);
  if (titleWidth <= room) {
    out.titleWidth = titleWidth;
  } else {
    // Shrinks to three quarters of its size before it is cut.
    out.titleScale = titleWidth > 0 ? std::max(0.75, room / titleWidth) : 1;
    out.titleWidth = std::min(titleWidth * out.titleScale, room);
  }
  const double group = out.titleWidth + chevron;
  // Title and chevron move as one group. A trailing header 100 wide with a title of 50 and 10 for
  // chevron and gap starts at 40, so the chevron ends at the right edge.
  out.titleX = trailing ? std::max(0.0, width - group) : 0;
  if (active) out.chevronX = out.titleX + out.titleWidth + kGap;
  return out;
}

QSize SortButton::sizeHint() const {
  const QFontMetricsF metrics(font());
  // Room for the chevron is counted even when none is drawn, so the hint does not jump as the
  // sorting moves between columns.
  return {wholePixels(metrics.horizontalAdvance(title_) + chevronWidth() + kGap), wholePixels(metrics.height())};
}

QSize SortButton::minimumSizeHint() const {
  const QFontMetricsF metrics(font());
  // The factor matches the smallest scale in layout(): at this width the title is shrunk but not
  // yet cut.
  return {wholePixels(metrics.horizontalAdvance(title_) * 0.75 + chevronWidth() + kGap), wholePixels(metrics.height())};
}

void SortButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto now = order();
  const QColor colour = Theme::color(foreground());
  // Measured in the unscaled font, since layout() derives the scale from the natural width.
  const double natural = QFontMetricsF(font()).horizontalAdvance(title_);
  const Layout at = layout(width(), natural, chevronWidth(), trailing_, now.has_value());

  const QFont drawn = scaledFont(font(), at.titleScale);
  const QFontMetricsF metrics(drawn);
  painter.setFont(drawn);
  painter.setPen(colour);
  const QString text = TextFit::elided(drawn, title_, Qt::ElideRight, at.titleWidth, "ListFrame title");
  // The extra point of width leaves slack for rounding in the text measure.
  painter.drawText(QRectF(at.titleX, 0, at.titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text);

  // `chevronX` is set only when `now` has a value, which makes the `*now` below valid.
  if (at.chevronX) {
    // The chevron at the small symbol scale: a caret 8 points wide, pointing up when
    // ascending.
    const double w = chevronWidth();
    const double h = w * 0.5;
    const double x = *at.chevronX;
    const double mid = height() / 2.0;
    QPainterPath caret;
    // The y axis points down, so an ascending caret starts low, peaks at `mid - h / 2` and comes
    // down again.
    if (*now) {
      caret.moveTo(x, mid + h / 2);
      caret.lineTo(x + w / 2, mid - h / 2);
      caret.lineTo(x + w, mid + h / 2);
    } else {
      caret.moveTo(x, mid - h / 2);
      caret.lineTo(x + w / 2, mid + h / 2);
      caret.lineTo(x + w, mid - h / 2);
    }
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(caret);
  }
}

// ListPanel

// The hairline border of a flat panel, drawn over the header and the rows.
class ListPanel::Border : public QWidget {
 public:
  explicit Border(ListPanel* panel) : QWidget(panel), panel_(panel) {
    TextFit::markOverlay(this);
    // The border covers the whole panel; without this it would swallow the clicks meant for header
    // and rows.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!panel_->flat()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen one point wide is centred on its path. Half a point inwards the line fills the
    // outermost point of the panel and is not cut in half, and the radius shrinks by the same
    // amount to stay concentric.
    const QRectF inside = QRectF(panel_->panelRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(inside, kRadius - 0.5, kRadius - 0.5);
  }

 private:
  ListPanel* panel_;
};

ListPanel::ListPanel(QWidget* header, QAbstractItemView* list, QWidget* parent)
    : QWidget(parent), border_(new Border(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Both setters end in relayout(), which uses `border_`; that is why the border is made in the
  // initializer list.
  if (header) setHeader(header);
  if (list) setList(list);
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    if (header_) header_->setFont(Theme::ui(12, QFont::Medium));
    relayout();
    update();
  });
  refresh();
}

int ListPanel::headerHeight() { return static_cast<int>(std::lround(zoomed(32))); }

// The widget is larger than the visible panel by the shadow's margins. Children and painting go by
// this rectangle, not by rect().
QRect ListPanel::panelRect() const { return rect().marginsRemoved(Panel::shadowMargins()); }

void ListPanel::setHeader(QWidget* header) {
  // The panel owns its header: a replaced one is deleted later, the same one set again is kept,
  // and null leaves the panel without any. setList() follows the same rule.
  if (header_ && header_ != header) header_->deleteLater();
  header_ = header;
  if (header_) {
    header_->setParent(this);
    header_->setFont(Theme::ui(12, QFont::Medium));
    header_->setAutoFillBackground(false);
    header_->show();
  }
  relayout();
}

void ListPanel::setList(QAbstractItemView* list) {
  if (list_ && list_ != list) list_->deleteLater();
  list_ = list;
  if (list_) {
    list_->setParent(this);
    // The rows lie on the panel's surface: the view and its viewport draw no ground of
    // their own, and no frame.
    list_->setFrameShape(QFrame::NoFrame);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    QPalette colours = list_->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    list_->setPalette(colours);
    list_->show();
  }
  relayout();
}

bool ListPanel::event(QEvent* event) {
  // The flag is looked up from this widget, so the answer from construction is read again once the
  // panel gets a new parent or is polished.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) refresh();
  return QWidget::event(event);
}

void ListPanel::refresh() {
  flat_ = environmentFlag(this, "qxFlatPanels");
  update();
  // The border is a separate widget that tests flat() as it paints, so repainting the panel alone
  // would not be enough to rely on.
  border_->update();
}

void ListPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void ListPanel::relayout() {
  const QRect panel = panelRect();
  const int head = headerHeight();
  const int pad = static_cast<int>(std::lround(kHeaderPadding));
  // The clamps here and below keep sizes from going negative while the panel is lower than its
  // header or narrower than the padding.
  if (header_) header_->setGeometry(panel.left() + pad, panel.top(), std::max(0, panel.width() - 2 * pad), head);
  if (list_) {
    const QRect rows(panel.left(), panel.top() + head, panel.width(), std::max(0, panel.height() - head));
    list_->setGeometry(rows);
    // The rows are clipped to the panel's rounded corners at its foot.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(panel), kRadius, kRadius);
    // A mask is given in the list's own coordinates, so the panel's outline is shifted by the
    // list's origin. The stretch of the outline beside the header then lies above the box, and the
    // intersection drops it.
    outline.translate(-rows.topLeft());
    QPainterPath box;
    box.addRect(QRectF(0, 0, rows.width(), rows.height()));
    list_->setMask(QRegion(outline.intersected(box).toFillPolygon().toPolygon()));
  }
  border_->setGeometry(rect());
  // A child added by setHeader() or setList() lands above its older siblings, so the border is
  // raised again after each layout.
  border_->raise();
}

QSize ListPanel::sizeHint() const {
  const QMargins shadow = Panel::shadowMargins();
  const int width = header_ ? header_->sizeHint().width() + 2 * static_cast<int>(kHeaderPadding) : 320;
  const int rows = list_ ? list_->sizeHint().height() : 0;
  return {width + shadow.left() + shadow.right(), headerHeight() + rows + shadow.top() + shadow.bottom()};
}

void ListPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF panel(panelRect());
  paintPanelBackground(painter, panel, kRadius, flat_);
  // The header's line, over its foot.
  const double head = headerHeight();
  // With a header of 32 the line fills 31 to 32 from the panel's top. The header widget lies over
  // it, and setHeader() turns off its background fill so that the line shows through.
  painter.fillRect(QRectF(panel.left(), panel.top() + head - 1, panel.width(), 1), Theme::color(PaletteColor::hairline));
}

// RowChrome

int RowChrome::height() { return static_cast<int>(std::lround(zoomed(34))); }

QFont RowChrome::font() { return Theme::ui(kFontSize); }

// Selection wins over hover. A selected row fades to 0.55 in an inactive window; hover stays at
// 0.5 in either. No value means that nothing is painted and the panel's surface shows.
std::optional<Tint> RowChrome::background(bool selected, bool hovered, bool windowActive) {
  if (selected) return Tint{PaletteColor::selectedRow, windowActive ? 1.0 : 0.55};
  if (hovered) return Tint{PaletteColor::selectedRow, 0.5};
  return std::nullopt;
}

QRectF RowChrome::content(const QRectF& row) {
  // A row narrower than both paddings would turn inside out. With a padding of 8, a row from 0 to
  // 10 gives left 8 and right 2; normalized() makes that 2 to 8, and the intersection keeps it
  // within the row.
  return row.adjusted(kPadding, 0, -kPadding, 0).normalized().intersected(row);
}

QRectF RowChrome::hairline(const QRectF& row) {
  const double width = std::max(0.0, row.width() - 2 * kHairlineInset);
  // QRectF's bottom is top plus height, unlike QRect's, so a row of height 34 at 0 gets its line
  // from 33 to 34, inside the row.
  return {row.left() + kHairlineInset, row.bottom() - 1, width, 1};
}

void RowChrome::paint(QPainter& painter, const QRect& row, bool selected, bool hovered, bool windowActive) {
  const QRectF box(row);
  // The tint goes down first, as the hairline would otherwise be covered on selected and hovered
  // rows.
  if (const auto tint = background(selected, hovered, windowActive)) painter.fillRect(box, Theme::color(*tint));
  painter.fillRect(hairline(box), Theme::color(PaletteColor::hairline, 0.7));
}

// EmptyList

EmptyList::EmptyList(const QString& title, const std::string& systemImage, const QString& detail,
                     std::optional<Action> showAll, std::vector<Action> ways, QWidget* parent)
    : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // At least 240 points high at every text size.
  const auto least = [this] { setMinimumHeight(static_cast<int>(std::lround(zoomed(240)))); };
  least();
  connect(&Theme::shared(), &Theme::changed, this, least);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  // Together with the stretch at the end of the column this centres the content vertically.
  column->addStretch(1);

  symbol_ = new ThemedLabel(symbolGlyph(systemImage).value_or(QString()), 34, QFont::Normal, PaletteColor::muted, this);
  symbol_->setAlignment(Qt::AlignHCenter);
  // An unknown symbol name yields an empty text, and the label is then hidden.
  symbol_->setVisible(!symbol_->text().isEmpty());
  symbol_->setAccessibleName(QString());
  column->addWidget(symbol_, 0, Qt::AlignHCenter);
  column->addSpacing(8);

  auto* headline = new ThemedLabel(title, 16, QFont::DemiBold, PaletteColor::ink, this);
  headline->setAlignment(Qt::AlignHCenter);
  headline->setWordWrap(true);
  column->addWidget(headline);
  column->addSpacing(4);

  auto* explanation = new ThemedLabel(detail, 13, QFont::Normal, PaletteColor::muted, this);
  explanation->setAlignment(Qt::AlignHCenter);
  explanation->setWordWrap(true);
  explanation->setVisible(!detail.isEmpty());
  column->addWidget(explanation);

  const bool anyWay = !ways.empty();
  if (anyWay || showAll) column->addSpacing(14);
  auto* actions = new QVBoxLayout();
  actions->setSpacing(8);
  auto add = [&](const Action& action, ButtonKind kind) {
    // A way's title is finished text (a filter or a typed text inside it): shown as written.
    auto* button = new AppButton(qtext(action.title), kind, ControlSize::regular, this);
    // `run` is copied into the connection, because `action` refers to a constructor argument that
    // is gone by the time of a click.
    connect(button, &QAbstractButton::clicked, this, [run = action.run] {
      if (run) run();
    });
    actions->addWidget(button, 0, Qt::AlignHCenter);
    buttons_.push_back(button);
  };
  for (const Action& way : ways) add(way, ButtonKind::edged);
  // The show-all button steps back behind the ways out when there are any.
  if (showAll) add(*showAll, anyWay ? ButtonKind::quiet : ButtonKind::edged);
  column->addLayout(actions);
  column->addStretch(1);
}

QString EmptyList::symbol() const { return symbol_->text(); }

// Turns the query's loosenings into at most two buttons, each saying which part it drops and how
// many rows that would show. `workspace` is captured by reference in the actions and has to
// outlive them.
std::vector<EmptyList::Action> EmptyList::ways(const TradeQuery& query, const std::vector<RoundTrip>& trips,
                                               const Published& published, Workspace& workspace, NotesModel& notesModel,
                                               const RuleBook& book, bool positions, const PartNames& names) {
  const auto note = [&notesModel](const std::string& id) { return notesModel.note(id); };
  const auto loosenings = query.loosenings(trips, book, note, published.now(), published.calendar());

  std::vector<Action> out;
  // The two that show the most rows.
  for (std::size_t i = 0; i < std::min<std::size_t>(2, loosenings.size()); ++i) {
    const auto& loosening = loosenings[i];
    std::optional<std::string> name;
    switch (loosening.part) {
      case TradeQuery::Loosening::Part::filter:
        if (loosening.filter && names.filter) name = names.filter(*loosening.filter);
        break;
      case TradeQuery::Loosening::Part::text: name = query.text; break;
      case TradeQuery::Loosening::Part::span:
        // Chosen days take precedence over the period. If days are set but `names.days` is
        // missing, the part stays unnamed; it does not fall back to the period's title.
        if (const auto& days = *workspace.days) {
          if (names.days) name = names.days(*days);
        } else if (const auto& period = *workspace.period) {
          name = title(*period);
        }
        break;
      case TradeQuery::Loosening::Part::set:
        if (query.set) name = query.set->title;
        break;
    }
    // A part the list cannot name is not offered: a button must say what it drops.
    if (!name) continue;
    const auto rows = static_cast<long long>(loosening.rows);
    Action way;
    way.title = positions ? Display::inflected("Without “%@”: ^[%lld position](inflect: true)", {*name, rows})
                          : Display::inflected("Without “%@”: ^[%lld trade](inflect: true)", {*name, rows});
    // The loosening is copied, since the vector it comes from ends with this call.
    way.run = [&workspace, loosening] { workspace.loosen(loosening); };
    out.push_back(std::move(way));
  }
  return out;
}

}  // namespace qx::app
