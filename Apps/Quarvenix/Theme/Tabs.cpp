/*
 * Draws the small themed pieces of a view: a tab row, pills, key caps, icon tiles, a progress bar,
 * card titles and a trade button. Symbol names pass through one glyph table, and colours, fonts
 * and the zoom come from the shared theme, whose change signal makes the widgets measure and paint
 * again. Sizing and painting repeat the same arithmetic, so a gap or padding changed in one has to
 * change in the other. The tab row and the progress bar store their new state at once and let an
 * animation move just the drawing. That is why they read the drawn position before they change
 * state or stop the animation.
 */
#include "Theme/Tabs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QSpacerItem>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <map>

#include "Theme/FocusTexts.h"
#include "Theme/Geometry.h"
#include "Theme/OwnedCheck.h"
#include "Theme/RenderMode.h"
#include "Theme/Theme.h"
#include "Theme/TextFit.h"

namespace qx::app {

// The platform's named symbols do not exist here; each name a view asks for is drawn as a
// glyph of DejaVu Sans, the font every machine of ours has.
std::optional<QString> symbolGlyph(std::string_view name) {
  // Built once, on the first call. The keys are views of string literals, which live as long as
  // the program, so neither the table nor a lookup copies a name.
  static const std::map<std::string_view, char32_t, std::less<>> glyphs = {
      {"nosign", U'\u2298'},                             // ⊘
      {"timer", U'\u25D4'},                              // ◔
      {"minus.circle", U'\u2296'},                       // ⊖
      {"minus.circle.fill", U'\u229D'},                  // ⊝
      {"arrow.down.right.and.arrow.up.left", U'\u2198'},  // ↘
      {"equal", U'='},
      {"hourglass", U'\u25F7'},                          // ◷
      {"list.bullet", U'\u2630'},                        // ☰
      {"checkmark", U'\u2713'},                          // ✓
      {"minus", U'\u2212'},                              // −
      {"exclamationmark", U'!'},
      {"checkmark.circle", U'\u2713'},
      {"checkmark.circle.fill", U'\u2714'},              // ✔
      {"checkmark.seal.fill", U'\u2714'},
      {"seal", U'\u25C9'},                              // ◉
      {"xmark", U'\u2715'},                              // ✕
      {"xmark.circle", U'\u2297'},                       // ⊗
      {"xmark.circle.fill", U'\u2716'},                  // ✖
      {"exclamationmark.triangle", U'\u26A0'},           // ⚠
      {"exclamationmark.triangle.fill", U'\u26A0'},
      {"circle.dotted", U'\u25CC'},                     // ◌
      {"arrowtriangle.up.fill", U'\u25B2'},             // ▲
      {"arrowtriangle.down.fill", U'\u25BC'},           // ▼
      {"hand.raised", U'\u2B23'},                        // ⬣, a stop sign
      {"hand.raised.fill", U'\u2B23'},
      {"pin", U'\u26B2'},                                // ⚲
      {"pin.fill", U'\u26B2'},
      {"seal.fill", U'\u25C9'},                        // ◉
      {"clock.arrow.circlepath", U'\u21BA'},           // ↺
      {"arrow.down.right", U'\u2198'},                 // ↘
      {"dollarsign.circle", U'$'},
      {"bolt.shield.fill", U'\u26A1'},                 // ⚡
      {"info.circle", U'\u2139'},                        // ℹ
      {"sparkles", U'\u2726'},                           // ✦
      {"desktopcomputer", U'\u2328'},                    // ⌨, a computer's keyboard
      {"flag.checkered", U'\u2691'},                     // ⚑
      {"circle.fill", U'\u25CF'},                        // ●
      {"ellipsis", U'\u2026'},                           // …
      {"arrow.clockwise", U'\u21BB'},                    // ↻
      {"arrow.uturn.backward.circle.fill", U'\u21BA'},  // ↺
      {"arrow.forward", U'\u2192'},                      // →
      {"play.fill", U'\u25B6'},                          // ▶
      {"archivebox", U'\u25A4'},                         // ▤
      {"chevron.backward", U'\u2039'},                   // ‹
      {"chevron.forward", U'\u203A'},                    // ›
      {"arrow.left.arrow.right", U'\u21C4'},             // ⇄
      {"tag", U'#'},
      {"line.3.horizontal.decrease.circle", U'\u25BD'},  // ▽, a funnel
      {"line.3.horizontal.decrease", U'\u25BD'},
      {"text.bubble", U'\u270E'},                       // ✎, a note
      {"link", U'\u26AD'},                              // ⚭, two rings
      {"sidebar.right", U'\u25E8'},                      // ◨
      {"film", U'\u25B7'},                               // ▷
      {"doc.on.doc", U'\u2750'},
      {"doc.on.clipboard", U'\u2750'},
      {"doc.badge.ellipsis", U'\u2750'},
      {"arrow.up.right.square", U'\u2197'},              // ↗
      {"person.2", U'\u2687'},                          // ⚇, two heads in one ring
      {"eye.slash", U'\u25CC'},                          // ◌
      {"square.grid.2x2", U'\u229E'},                   // ⊞
      {"checklist", U'\u2611'},                         // ☑
      {"square.stack", U'\u25A3'},                      // ▣
      {"calendar", U'\u25A6'},                          // ▦
      {"checkmark.seal", U'\u2713'},
      {"checkmark.shield", U'\u2713'},
      {"exclamationmark.shield", U'\u26A0'},
      {"chart.pie", U'\u25D5'},                         // ◕
      {"banknote", U'\u00A4'},                          // ¤
      // The chart tabs' marks.
      {"square.on.square", U'\u274F'},                  // ❏
      {"chart.line.uptrend.xyaxis", U'\u2197'},         // ↗
      {"clock", U'\u25F7'},                             // ◷
      {"person.3.sequence", U'\u22EF'},                 // ⋯
      {"antenna.radiowaves.left.and.right", U'\u2301'}, // ⌁
      {"person.crop.circle.badge.exclamationmark", U'\u2689'},  // ⚉
      {"lock.doc", U'\u25C8'},                          // ◈
      {"network", U'\u2B21'},                           // ⬡
      {"chart.dots.scatter", U'\u2237'},                // ∷
      {"arrow.up.and.down", U'\u2195'},                 // ↕
      {"percent", U'%'},
      {"square.split.2x2", U'\u229E'},                  // ⊞
      {"square.grid.3x3", U'\u25A9'},                   // ▩
      {"arrowtriangle.down", U'\u25BE'},                // ▾
      {"square.and.pencil", U'\u270E'},                 // ✎
      {"plus", U'+'},
      {"magnifyingglass", U'\u2315'},                    // ⌕
      {"chevron.down", U'\u25BE'},                       // ▾
      {"chevron.up", U'\u25B4'},                         // ▴
      {"1.circle", U'\u2460'},                           // ①
      {"2.circle", U'\u2461'},                           // ②
      {"3.circle", U'\u2462'},                           // ③
      {"list.number", U'\u2630'},                        // ☰
      {"lightbulb", U'\u2600'},                          // ☀
      {"exclamationmark.circle.fill", U'\u25C9'},        // ◉
      {"key", U'\u26B7'},                               // ⚷, a key's bow and bit
      {"lock", U'\u229F'},                              // ⊟, a shut padlock's body
      {"arrow.up.forward.square", U'\u2197'},           // ↗
      {"arrow.down.circle", U'\u21E9'},                 // ⇩
      {"wallet.bifold", U'\u25A4'},                     // ▤, a folded wallet's stitching
      {"person", U'\u263A'},                            // ☺
      {"exclamationmark.circle", U'\u2299'},            // ⊙
      {"checkmark.square.fill", U'\u2611'},             // ☑
      {"square", U'\u2610'},                            // ☐
      {"eye", U'\u25C9'},                               // ◉
      {"bolt", U'\u26A1'},                              // ⚡
      {"chevron.up.chevron.down", U'\u21C5'},           // ⇅
      {"questionmark.circle", U'?'},
      {"note.text", U'\u270E'},                         // ✎
      {"dice", U'\u2684'},                              // ⚄, a die's five
      // The command bar's entries.
      {"square.and.arrow.up", U'\u21EA'},               // ⇪
      {"tablecells", U'\u25A5'},                        // ▥
      {"line.3.horizontal.decrease", U'\u2261'},        // ≡
      {"circle", U'\u25CB'},                            // ○
      {"circle.slash", U'\u2298'},                      // ⊘
      {"circle.hexagongrid", U'\u2B21'},                // ⬡
      {"gearshape", U'\u2699'},                         // ⚙
      {"arrow.down.circle.fill", U'\u2B07'},           // ⬇
      {"arrow.triangle.2.circlepath", U'\u21BB'},      // ↻
      // The drift line's tile.
      {"waveform.path.ecg", U'\u223F'},                 // ∿
  };
  const auto found = glyphs.find(name);
  if (found == glyphs.end()) return std::nullopt;
  // The table holds one code point per name, hence the length of 1; fromUcs4 turns it into however
  // many UTF-16 units it needs.
  return QString::fromUcs4(&found->second, 1);
}

QString symbolText(std::string_view name) { return symbolGlyph(name).value_or(QString()); }

namespace {

// The label of a heading, read as a heading.
class HeadingAccessible : public QAccessibleWidget {
 public:
  explicit HeadingAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
  // A name set on the widget wins. The label's text stands in for a missing name, so a heading
  // whose text changes is read with its current text.
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
      if (const auto* label = qobject_cast<const QLabel*>(widget())) return label->text();
    return QAccessibleWidget::text(kind);
  }
};

// Qt offers objects of every kind to an installed factory. Null hands the object on to Qt's other
// factories, so widgets without the property keep their usual role. Qt keeps an interface once it
// is made, so the property has to be set before the first query.
QAccessibleInterface* headingFactory(const QString&, QObject* object) {
  if (object && object->isWidgetType() && object->property("qxHeading").toBool())
    return new HeadingAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

// A stroke of `width` inside `rect`'s outline.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width) {
  // Qt centres a pen on its path, so the path is moved in by half the width to keep the stroke
  // inside. With a width of 0.5 and a radius of 5, the path lies 0.25 inside and has a radius of
  // 4.75.
  painter.setPen(QPen(color, width));
  painter.setBrush(Qt::NoBrush);
  const double half = width / 2;
  const double inner = std::max(0.0, radius - half);
  painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), inner, inner);
}

// A capsule, or a rounded rectangle of `radius`, never rounder than the shape allows.
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
  // The cap on the radius matters for short progress fills: a fill 2 wide in a bar 6 high gets a
  // radius of 1 instead of 3.
  const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawRoundedRect(rect, r, r);
}

// Rounds up so that a widget is not smaller than its content. The small allowance absorbs
// floating-point noise: 28.0000000001 gives 28 rather than 29.
int whole(double length) { return static_cast<int>(std::ceil(drawable(length) - 1e-9)); }

// Repaints and resizes `widget` when the appearance or the text size changes.
void followTheme(QWidget* widget) {
  // The widget is the connection's context object, so Qt drops the connection when the widget is
  // destroyed and the lambda cannot run on a dead pointer.
  QObject::connect(&Theme::shared(), &Theme::changed, widget, [widget] {
    // The size hints are computed from theme fonts, so the layout has to ask for them again; a
    // repaint alone would keep the old size.
    widget->updateGeometry();
    widget->update();
  });
}

}  // namespace

void markAsHeading(QWidget* widget) {
  // The static's initialiser runs once per process, so marking many headings installs a single
  // factory.
  static const bool installed = [] {
    QAccessible::installFactory(headingFactory);
    return true;
  }();
  (void)installed;
  widget->setProperty("qxHeading", true);
}

ToneColors toneColors(CardTone tone) {
  switch (tone) {
    case CardTone::loss: return {PaletteColor::lossInk, PaletteColor::lossSoft};
    case CardTone::rule: return {PaletteColor::accentInk, PaletteColor::accentSoft};
    case CardTone::neutral: return {PaletteColor::body, PaletteColor::well};
    case CardTone::gain: return {PaletteColor::gain, PaletteColor::gainSoft};
  }
  // Reached just for a value outside the enumerators; the defaults of ToneColors are the same pair
  // as the neutral tone.
  return {};
}

// SegmentedTabs

SegmentedTabs::Metrics SegmentedTabs::metrics(Look look) {
  switch (look) {
    // The track radius is half the track's height: a tab of 28 with 3 of padding above and below
    // makes 34, so 17. It also equals the thumb's 14 plus the padding of 3, which keeps both
    // curves concentric.
    case Look::capsule: return {28, 14, 3, (6 + 28) / 2.0, 12.5, 14};
    // The corners are concentric here too: the thumb's 6 plus the padding of 2 gives the track's
    // 8.
    case Look::rounded: return {24, 6, 2, 8, 12, 10};
  }
  return {};
}

SegmentedTabs::TitleLook SegmentedTabs::titleLook(bool selected, bool windowActive) {
  // The weight follows the selection alone, while the colour also needs an active window. A window
  // losing focus therefore dims the title without changing its width.
  return {selected && windowActive ? PaletteColor::ink : PaletteColor::body, selected};
}

SegmentedTabs::ThumbLook SegmentedTabs::thumbLook(bool windowActive) {
  // In an inactive window the thumb lets part of the track show through, and its shadow falls to a
  // third.
  return windowActive ? ThumbLook{1, 0.12} : ThumbLook{0.65, 0.04};
}

QString SegmentedTabs::accessibleText(const Item& item) {
  // The count is left out of the name, so a changing count does not rename the tab.
  QString text = qtext(item.title);
  if (item.attention) text += QStringLiteral(", ") + qtext(*item.attention);
  return text;
}

/// One tab: its title, count and attention dot, centred; the owner draws the thumb behind it.
class SegmentedTabs::Tab : public OwnedCheck {
 public:
  // The tab keeps its index and no copy of the item. It is valid while the owner's items match its
  // tabs, which is why replacing the items rebuilds the tabs.
  Tab(SegmentedTabs* owner, std::size_t index) : OwnedCheck(owner), owner_(owner), index_(index) {
    // Keyboard focus comes with the Tab key; a mouse click selects the tab without taking the
    // focus from another widget.
    setFocusPolicy(Qt::TabFocus);
    // Never narrower than its title; wider only where the row is short of its counts and the
    // tabs share the width the row has.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
  }

  const Item& item() const { return owner_->items_[index_]; }
  // Compares values rather than indexes, so the selection survives a rebuild in which the tabs
  // change places. Two items with the same value would both count as selected.
  bool selected() const { return owner_->selection_ == item().value; }
  /// The count is drawn only while the row has room for every tab's count.
  bool counted() const { return item().count && !owner_->compact_; }

  QSize sizeHint() const override { return sizeFor(counted()); }
  // The same as the hint, so the layout cannot squeeze a tab below its title. Both change with the
  // owner's compact state, which is why resizeEvent calls updateGeometry on the tabs.
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The caller says whether to include the count, so the owner can measure both forms of the row
  // whatever it shows at the moment.
  QSize sizeFor(bool withCount) const {
    const Metrics m = metrics(owner_->look_);
    // As wide as the semibold title, so that the row keeps its width when the selection moves.
    const QFont bold = Theme::ui(m.titleSize, QFont::DemiBold);
    const QFont regular = Theme::ui(m.titleSize, QFont::Normal);
    const QString title = qtext(item().title);
    // Takes the wider of the two weights, as a font need not make its semibold the wider one for
    // every text.
    double width = std::max(QFontMetricsF(bold).horizontalAdvance(title), QFontMetricsF(regular).horizontalAdvance(title));
    width += extras(m, withCount);
    // The fixed tab height is a minimum: a title font taller than it, at a large text size, makes
    // the tab grow.
    const double height = std::max(m.tabHeight, QFontMetricsF(bold).height());
    return {whole(width + 2 * m.tabPadding), whole(height)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Metrics m = metrics(owner_->look_);
    const TitleLook look = titleLook(selected(), owner_->windowActive());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = Theme::ui(m.titleSize, look.semibold ? QFont::DemiBold : QFont::Normal);
    const QString title = qtext(item().title);
    const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance(title);
    const QRectF box = QRectF(rect());
    // Centres title, count and dot as one group. In a box 100 wide, a title of 40 and extras of 20
    // start at 50 − 30 = 20.
    double x = box.center().x() - (titleWidth + extras(m, counted())) / 2;
    painter.setFont(titleFont);
    painter.setPen(Theme::color(look.color));
    // The rectangle is one unit wider than the measured text, so a fractional width leaves some
    // slack at the right edge.
    TextFit::draw(painter, QRectF(x, 0, titleWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title,
                  "SegmentedTabs tab");
    x += titleWidth;
    if (counted()) {
      // DejaVu Sans draws every digit at one width, so counts keep their place as they change.
      const QFont countFont = Theme::ui(m.titleSize, QFont::Medium);
      const QString count = qtext(*item().count);
      const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
      // This gap and the one before the dot have to equal those in extras, or the group is no
      // longer centred and may outgrow the tab.
      x += 6;
      painter.setFont(countFont);
      painter.setPen(Theme::color(PaletteColor::muted));
      TextFit::draw(painter, QRectF(x, 0, countWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, count,
                    "SegmentedTabs count");
      x += countWidth;
    }
    if (item().attention) {
      // The dot grows with the text size while the gap before it stays at 6, just as extras counts
      // them.
      const double dot = zoomed(6);
      x += 6;
      painter.setPen(Qt::NoPen);
      painter.setBrush(Theme::color(PaletteColor::loss));
      painter.drawEllipse(QRectF(x, box.center().y() - dot / 2, dot, dot));
    }
  }

 private:
  // The width of what follows the title: the count and the dot, each after a gap of 6.
  double extras(const Metrics& m, bool withCount) const {
    // A count 14 wide adds 20, and a dot at normal size adds 12 more, so 32 in all. The dot is
    // counted even when the row drops its counts, since paintEvent still draws it.
    double width = 0;
    if (withCount && item().count)
      width += 6 + QFontMetricsF(Theme::ui(m.titleSize, QFont::Medium)).horizontalAdvance(qtext(*item().count));
    if (item().attention) width += 6 + zoomed(6);
    return width;
  }

  SegmentedTabs* owner_;
  std::size_t index_;
};

SegmentedTabs::SegmentedTabs(const QString& label, std::vector<Item> items, std::string selection, Look look,
                             PaletteColor track, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), selection_(std::move(selection)), look_(look), track_(track) {
  setAccessibleName(label);
  // Its width with every count, or less down to the titles alone (see `minimumSizeHint`).
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  // The tabs touch each other; the space between two titles comes from the tabs' own padding.
  row->setSpacing(0);
  const int pad = whole(metrics(look_).trackPadding);
  row->setContentsMargins(pad, pad, pad, pad);
  // A spring of response 0.2 with little bounce: an eased slide of about the same length.
  slide_ = new QVariantAnimation(this);
  slide_->setDuration(200);
  slide_->setEasingCurve(QEasingCurve::OutCubic);
  // The animation stores nothing in the widget. Each step asks for a repaint, and paintEvent reads
  // the current rectangle through thumbRect.
  connect(slide_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    // The slide's end points were measured with the old fonts. Once it is stopped, thumbRect falls
    // back to the selected tab's own geometry, which follows the new layout.
    slide_->stop();
    for (Tab* tab : tabs_) {
      tab->updateGeometry();
      tab->update();
    }
    updateGeometry();
    update();
  });
  rebuild();
}

void SegmentedTabs::setItems(std::vector<Item> items) {
  // A running slide holds rectangles of the tabs about to be deleted. The selection itself is
  // kept: if no new item has its value the thumb disappears, and selectionChanged is not emitted.
  slide_->stop();
  items_ = std::move(items);
  rebuild();
  update();
}

void SegmentedTabs::rebuild() {
  // Deleting a child widget also takes it out of its parent and of the layout, so the new tabs
  // start from an empty row.
  for (Tab* tab : tabs_) delete tab;
  tabs_.clear();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    auto* tab = new Tab(this, i);
    // The index is looked up in the items at the time of the click. Each rebuild makes new tabs,
    // and the old connections end with the old tabs.
    connect(tab, &QAbstractButton::clicked, this, [this, i] { setSelection(items_[i].value); });
    layout()->addWidget(tab);
    tabs_.push_back(tab);
  }
  syncTabs();
  updateGeometry();
}

// Brings the checked state and the accessible names in line with the selection. It has to run
// after any change to the selection or the items, because the tabs do not watch either.
void SegmentedTabs::syncTabs() {
  for (Tab* tab : tabs_) {
    tab->showChecked(tab->selected());
    tab->setAccessibleName(accessibleText(tab->item()));
    tab->update();
  }
}

void SegmentedTabs::setSelection(const std::string& value) {
  if (value == selection_) {
    syncTabs();  // a click on the selected tab leaves it checked
    return;
  }
  // Read before the selection changes and before the slide stops. In the middle of a slide this is
  // the place where the thumb is drawn, so a second click carries on from there without a jump.
  const std::optional<QRectF> from = thumbRect();
  selection_ = value;
  syncTabs();
  const std::optional<QRectF> to = targetThumb();
  slide_->stop();
  // A slide needs both ends. With no thumb before or after, in a hidden row or while images are
  // drawn, the thumb appears at its final place at once.
  if (from && to && isVisible() && !RenderMode::drawingImages()) {
    slide_->setStartValue(*from);
    slide_->setEndValue(*to);
    slide_->start();
  }
  // Covers the case without a slide, where no animation step would ask for the repaint.
  update();
  // Emitted last, so a listener that asks for the selection or the thumb already gets the new
  // state.
  emit selectionChanged(selection_);
}

// An index past the end gives null, so callers have to check the result.
QAbstractButton* SegmentedTabs::tab(std::size_t index) const { return index < tabs_.size() ? tabs_[index] : nullptr; }

std::optional<std::size_t> SegmentedTabs::selectedIndex() const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].value == selection_) return i;
  return std::nullopt;
}

std::optional<QRectF> SegmentedTabs::targetThumb() const {
  const auto index = selectedIndex();
  if (!index) return std::nullopt;
  // Relies on the tabs and the items having the same length and order, as rebuild makes them. The
  // geometry is in the row's own coordinates, the ones paintEvent draws in.
  return QRectF(tabs_[*index]->geometry());
}

std::optional<QRectF> SegmentedTabs::thumbRect() const {
  if (sliding()) return slide_->currentValue().toRectF();
  return targetThumb();
}

bool SegmentedTabs::sliding() const { return slide_->state() == QAbstractAnimation::Running; }

bool SegmentedTabs::windowActive() const { return isActiveWindow(); }

// Adds up the widths and takes the greatest height. Tabs of 60 and 70 by 28 with margins of 3 make
// a row of 136 by 34.
QSize SegmentedTabs::measure(bool withCounts) const {
  const QMargins margins = layout()->contentsMargins();
  int width = margins.left() + margins.right();
  int height = 0;
  for (const Tab* tab : tabs_) {
    const QSize size = tab->sizeFor(withCounts);
    width += size.width();
    height = std::max(height, size.height());
  }
  return {width, height + margins.top() + margins.bottom()};
}

// Counts are included even while the row is compact. If the hint shrank with them, the comparison
// in resizeEvent would find enough room again and the row could switch back and forth.
QSize SegmentedTabs::sizeHint() const { return measure(true); }

QSize SegmentedTabs::minimumSizeHint() const { return measure(false); }

void SegmentedTabs::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool compact = width() < sizeHint().width();
  // The tabs are laid out again just when the state flips, not at every step of a resize.
  if (compact == compact_) return;
  compact_ = compact;
  for (Tab* tab : tabs_) {
    // The tab's size hint depends on the compact state, so the layout has to drop the width it has
    // remembered.
    tab->updateGeometry();
    tab->update();
  }
}

void SegmentedTabs::changeEvent(QEvent* event) {
  // Title colours, thumb opacity and shadow depend on whether the window is active, and the tabs
  // are separate widgets that need their own repaint.
  if (event->type() == QEvent::ActivationChange) {
    update();
    for (Tab* tab : tabs_) tab->update();
  }
  QWidget::changeEvent(event);
}

void SegmentedTabs::paintEvent(QPaintEvent*) {
  const Metrics m = metrics(look_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Painted from back to front: track, shadow, thumb, edge. The tabs are child widgets, so Qt
  // paints their titles above all of this.
  fillRounded(painter, QRectF(rect()), m.trackRadius, Theme::color(track_));
  const std::optional<QRectF> thumb = thumbRect();
  if (!thumb) return;
  const ThumbLook look = thumbLook(windowActive());
  // A shadow of radius 1.5, one point down: two soft rings under the thumb.
  QColor shadow(0, 0, 0);
  // The two rings overlap, so each gets half the opacity: 0.06 twice comes close to the 0.12 of an
  // active window.
  shadow.setAlphaF(static_cast<float>(look.shadowOpacity / 2));
  // Half the spread is added on each side and to the radius as well, so the rings stay parallel to
  // the thumb. A spread of 1.5 grows it by 0.75 all round.
  for (double spread : {1.5, 0.75}) fillRounded(painter, thumb->translated(0, 1).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2), m.thumbRadius + spread / 2, shadow);
  fillRounded(painter, *thumb, m.thumbRadius, Theme::color(PaletteColor::raised, look.fillOpacity));
  strokeInside(painter, *thumb, m.thumbRadius, Theme::color(PaletteColor::buttonEdge), 0.5);
}

// StatusPill

StatusPill::Metrics StatusPill::metrics(double height) {
  // The limit itself belongs to the small form: a pill of 24 gets text of 11.5 and padding of 8,
  // and one of 25 gets 12.5 and 11.
  const bool tall = height > 24;
  return {tall ? 12.5 : 11.5, tall ? 11.0 : 8.0, 0.46 * drawable(height), 6};
}

StatusPill::StatusPill(std::optional<std::string> systemImage, const QString& text, CardTone tone, double height, QWidget* parent)
    : QWidget(parent), text_(text), tone_(tone), height_(drawable(height)) {
  // An unknown name leaves the glyph empty, and the pill is then laid out as if no symbol had been
  // named.
  if (systemImage) glyph_ = symbolGlyph(*systemImage);
  setAccessibleName(text_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  followTheme(this);
}

// Shared by sizeHint and paintEvent, so that the measured and the drawn positions agree. In a
// small pill a glyph 10 wide puts the text at 8 + 10 + 6 = 24; without a glyph it starts at 8.
double StatusPill::textOffset() const {
  const Metrics m = metrics(height_);
  double offset = m.padding;
  if (glyph_) offset += QFontMetricsF(Theme::ui(m.symbolSize, QFont::DemiBold)).horizontalAdvance(*glyph_) + m.spacing;
  return offset;
}

QSize StatusPill::sizeHint() const {
  const Metrics m = metrics(height_);
  const QFontMetricsF font(Theme::ui(m.textSize, QFont::DemiBold));
  const double width = textOffset() + font.horizontalAdvance(text_) + m.padding;
  // The height is the caller's; only a text taller than it (at the largest text sizes) grows it.
  return {whole(width), whole(std::max(height_, font.height()))};
}

void StatusPill::paintEvent(QPaintEvent*) {
  const Metrics m = metrics(height_);
  const ToneColors colors = toneColors(tone_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  // The radius comes from the real height rather than the requested one, so a pill that grew with
  // its text still has round ends.
  fillRounded(painter, box, box.height() / 2, Theme::color(colors.fill));
  painter.setPen(Theme::color(colors.text));
  if (glyph_) {
    painter.setFont(Theme::ui(m.symbolSize, QFont::DemiBold));
    // Taking the padding and the spacing off the text offset gives back the glyph's own width.
    TextFit::draw(painter, QRectF(m.padding, 0, textOffset() - m.padding - m.spacing + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                  *glyph_, "StatusPill symbol", TextFit::Measure::ink);
  }
  const QFont font = Theme::ui(m.textSize, QFont::DemiBold);
  painter.setFont(font);
  // At the hinted width this is just the room the text needs; a pill made narrower shortens its
  // text and keeps the right padding.
  const QRectF label(textOffset(), 0, box.width() - textOffset() - m.padding, box.height());
  TextFit::drawElided(painter, label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_, "StatusPill");
}

// Keycap

Keycap::Keycap(const QString& keys, QWidget* parent) : QWidget(parent), keys_(keys) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName({});  // hidden from accessibility: the text beside it names the command
  followTheme(this);
}

QSize Keycap::sizeHint() const {
  const QFontMetricsF font(Theme::ui(11, QFont::Medium));
  // One short key gets the minimum size, and longer texts keep 5 on each side: a text 30 wide
  // needs 40. The minimum is zoomed too, so the cap keeps its proportions at larger text sizes.
  return {whole(std::max(zoomed(20), font.horizontalAdvance(keys_) + 10)), whole(std::max(zoomed(18), font.height()))};
}

void Keycap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  fillRounded(painter, box, 5, Theme::color(PaletteColor::well));
  strokeInside(painter, box, 5, Theme::color(PaletteColor::buttonEdge), 0.5);
  painter.setFont(Theme::ui(11, QFont::Medium));
  painter.setPen(Theme::color(PaletteColor::muted));
  TextFit::draw(painter, box, Qt::AlignCenter | Qt::TextSingleLine, keys_, "Keycap");
}

// SectionLabel

SectionLabel::SectionLabel(const QString& text, QWidget* parent) : ThemedLabel(text, 11.5, QFont::DemiBold, PaletteColor::muted, parent) {
  markAsHeading(this);
}

// IconTile

IconTile::Metrics IconTile::metrics(double size) { return {0.47 * drawable(size), 0.28 * drawable(size)}; }

IconTile::IconTile(const std::string& systemImage, CardTone tone, double size, QWidget* parent)
    : QWidget(parent), glyph_(symbolGlyph(systemImage)), tone_(tone), size_(drawable(size)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName({});  // hidden from accessibility: a decoration beside its text
  followTheme(this);
}

QSize IconTile::sizeHint() const {
  // Rounds to the nearest whole number, where the text widgets round up: a side of 28.4 gives 28.
  const int side = static_cast<int>(std::lround(size_));
  return {side, side};
}

void IconTile::paintEvent(QPaintEvent*) {
  const Metrics m = metrics(size_);
  const ToneColors colors = toneColors(tone_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  fillRounded(painter, box, m.radius, Theme::color(colors.fill));
  // A name without a glyph still leaves the tinted square, so the layout beside it does not shift.
  if (!glyph_) return;
  painter.setFont(Theme::ui(m.symbolSize, QFont::Medium));
  painter.setPen(Theme::color(colors.text));
  TextFit::draw(painter, box, Qt::AlignCenter, *glyph_, "IconTile", TextFit::Measure::ink);
}

// InkProgress

double InkProgress::fraction(double value) {
  // Clamping would let a NaN through, because every comparison with it is false, and it would then
  // reach the integer conversion. Infinities need no case of their own: they clamp to 0 or 1.
  if (std::isnan(value)) return 0;
  return std::clamp(value, 0.0, 1.0);
}

namespace {
// QProgressBar holds whole numbers, so the fraction is given to it in thousandths: 0.4567 becomes
// 457. The painted fill uses the unrounded fraction.
constexpr int kProgressSteps = 1000;
}

InkProgress::InkProgress(double value, double height, QWidget* parent)
    : QProgressBar(parent), target_(fraction(value)), height_(drawable(height)) {
  setRange(0, kProgressSteps);
  // This value is for assistive technologies, as paintEvent draws the bar without asking the base
  // class.
  setValue(static_cast<int>(std::lround(target_ * kProgressSteps)));
  setTextVisible(false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A spring of response 0.5 with little bounce: an eased slide of about the same length.
  slide_ = new QVariantAnimation(this);
  slide_->setDuration(450);
  slide_->setEasingCurve(QEasingCurve::OutCubic);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  followTheme(this);
}

void InkProgress::setFraction(double value) {
  const double next = fraction(value);
  // Compared after clamping, so going from 1 to 1.2 changes nothing and leaves a running slide
  // alone.
  if (next == target_) return;
  // Taken before the target changes and the slide stops, since shown returns the target when
  // nothing is sliding. A new value in the middle of a slide continues from the fill as drawn.
  const double from = shown();
  target_ = next;
  // The reported value jumps to the new fraction at once; just the painted fill takes time.
  setValue(static_cast<int>(std::lround(target_ * kProgressSteps)));
  slide_->stop();
  if (isVisible() && !RenderMode::drawingImages()) {
    slide_->setStartValue(from);
    slide_->setEndValue(target_);
    slide_->start();
  }
  update();
}

double InkProgress::shown() const { return sliding() ? slide_->currentValue().toDouble() : target_; }

bool InkProgress::sliding() const { return slide_->state() == QAbstractAnimation::Running; }

// The width is a mere suggestion, as the bar expands and may shrink to nothing. The height is at
// least 1, so a very thin bar still gets a row to draw in.
QSize InkProgress::sizeHint() const { return {120, whole(std::max(1.0, height_))}; }

QSize InkProgress::minimumSizeHint() const { return {0, whole(std::max(1.0, height_))}; }

void InkProgress::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The widget's height is rounded up, so the bar is centred in it: a bar of 5.5 in a widget of 6
  // has 0.25 above and below.
  const QRectF bar(0, (height() - height_) / 2, width(), height_);
  fillRounded(painter, bar, height_ / 2, Theme::color(PaletteColor::well));
  // A bar 200 wide at 0.25 is filled for 50. At zero the method ends early, leaving the bare
  // track.
  const double filled = bar.width() * shown();
  if (filled <= 0) return;
  fillRounded(painter, QRectF(bar.left(), bar.top(), filled, bar.height()), height_ / 2, Theme::color(PaletteColor::inkFill));
}

// CardTitle

double CardTitle::tracking(double size) { return size > 16 ? -0.3 : 0; }

CardTitle::CardTitle(const QString& title, const QString& caption, std::optional<QString> panelCaption, double size, QWidget* parent)
    : QWidget(parent), caption0_(caption), panelCaption_(std::move(panelCaption)), size_(size) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  title_ = new ThemedLabel(title, size_, QFont::DemiBold, PaletteColor::ink, this);
  markAsHeading(title_);
  caption_ = new ThemedLabel(caption, 12, QFont::Normal, PaletteColor::muted, this);
  // The gap is at least 16 and takes up the spare width, which pushes the caption to the right
  // edge. The layout owns the item once it is added, and the pointer is kept so that its size can
  // change later.
  gap_ = new QSpacerItem(16, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
  title_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  row->addWidget(title_, 0, Qt::AlignTop);
  row->addSpacerItem(gap_);
  row->addWidget(caption_, 0, Qt::AlignTop);
  // After the labels' own restyling, which sets a font without letter spacing.
  connect(&Theme::shared(), &Theme::changed, this, &CardTitle::restyleTitle);
  // The spacing is set first, because refresh compares the title's width with the room there is.
  restyleTitle();
  refresh();
}

void CardTitle::restyleTitle() {
  // Starts from the label's present font, so its size and weight stay and just the spacing
  // changes. The baselines follow, as the fonts may have new ascents.
  QFont font = title_->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, tracking(size_));
  title_->setFont(font);
  alignBaselines();
}

// Box layouts do not align baselines: the caption is lowered by the difference of the two
// fonts' ascents, so that both texts stand on the title's first baseline.
void CardTitle::alignBaselines() {
  // Ascents of 17 and 12 lower the caption by 5. A caption with the greater ascent is not moved,
  // and in a panel or a stack there is no shared baseline, so the margin is 0.
  const int drop = QFontMetrics(title_->font()).ascent() - QFontMetrics(caption_->font()).ascent();
  caption_->setContentsMargins(0, inPanel_ || stacked_ ? 0 : std::max(0, drop), 0, 0);
}

// A title and a caption that do not fit side by side (a narrow card at a large text size)
// stand one above the other, each whole.
void CardTitle::stackIfNarrow() {
  if (inPanel_) return;
  // Uses the labels' own hints instead of the layout's, which change with the direction. The
  // caption's baseline margin is at its top and does not alter this width, so the answer is the
  // same in either arrangement.
  const int sideBySide = title_->sizeHint().width() + 16 + caption_->sizeHint().width();
  const bool stacked = width() < sideBySide;
  if (stacked == stacked_) return;
  stacked_ = stacked;
  auto* row = static_cast<QBoxLayout*>(layout());
  // The one box layout is turned instead of replaced; the cast holds because the constructor
  // installs a QHBoxLayout.
  row->setDirection(stacked_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  // The same spacer serves both directions: 16 across in a row, 2 down in a stack. Qt takes up a
  // spacer's new size after the layout is invalidated, which happens at the end of this method.
  gap_->changeSize(stacked_ ? 0 : 16, stacked_ ? 2 : 0, stacked_ ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                   QSizePolicy::Minimum);
  row->setAlignment(caption_, stacked_ ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignTop);
  caption_->setAlignment((stacked_ ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop);
  alignBaselines();
  row->invalidate();
}

bool CardTitle::event(QEvent* event) {
  // The panel flag is looked up from the parent, so it is read again when the parent changes, and
  // once more at polishing, before the first show, when the parents may have gained the property.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) refresh();
  // The widget already has its new size when this event arrives, so its width can be compared
  // directly.
  if (event->type() == QEvent::Resize) stackIfNarrow();
  return QWidget::event(event);
}

void CardTitle::refresh() {
  inPanel_ = environmentFlag(parentWidget(), "qxInPanel");
  title_->setVisible(!inPanel_);
  // A panel without a caption of its own falls back to the ordinary one.
  caption_->setText(inPanel_ && panelCaption_ ? *panelCaption_ : caption0_);
  caption_->setFontSize(inPanel_ ? 12.5 : 12);
  caption_->setWordWrap(inPanel_);
  auto* row = static_cast<QBoxLayout*>(layout());
  // Goes back to the side-by-side form first. The closing call to stackIfNarrow returns early when
  // its answer equals the stored state, so state and direction have to agree before it runs.
  stacked_ = false;
  row->setDirection(QBoxLayout::LeftToRight);
  if (inPanel_) {
    gap_->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->setStretchFactor(caption_, 1);
    // An empty alignment lets the caption fill its whole cell. Together with the stretch this
    // gives the wrapped text the full width of the panel.
    row->setAlignment(caption_, Qt::Alignment());
    caption_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  } else {
    gap_->changeSize(16, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    row->setStretchFactor(caption_, 0);
    row->setAlignment(caption_, Qt::AlignTop);
    caption_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  }
  // Runs after both flags are settled, because they decide whether the caption is lowered.
  alignBaselines();
  row->invalidate();
  stackIfNarrow();
}

// ShowTrades

ShowTrades::ShowTrades(TradeFocus focus, QWidget* parent)
    : AppButton(QString(), ButtonKind::edged, ControlSize::small, parent), focus_(std::move(focus)) {
  // Reads the member, since the parameter has already been moved from.
  const QString title = qtext(focusButton(focus_));
  setText(glyph() + QStringLiteral("\u2002") + title);
  // The name leaves out the glyph, so a screen reader speaks the title without the symbol.
  setAccessibleName(title);
  setToolTip(plainToolTip(focusHelp(focus_)));
  // Turns a plain click into a signal that carries the focus, so a listener need not know which
  // button was pressed.
  connect(this, &QAbstractButton::clicked, this, [this] { emit showFocus(focus_); });
}

QString ShowTrades::glyph() const {
  return symbolGlyph(focus_.list == TradeFocus::List::positions ? "hourglass" : "list.bullet").value_or(QString());
}

}  // namespace qx::app
