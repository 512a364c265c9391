/*
 * Draws and lays out the widgets the app's views are built from: labels, panels, buttons, tags, a
 * wrapping flow, a field's border and plain surfaces. Colours and fonts come from Theme when a
 * widget restyles or paints, and many widgets listen to Theme::changed to measure or paint again.
 * The buttons share HoverButton, which keeps the hover flag and handles Return, while each
 * subclass draws its own states. Panels and their headers look up flags set around them, so the
 * same widget can appear framed or bare depending on where it sits.
 */
#include "Theme/Components.h"

#include "Theme/Marks.h"

#include <QDialog>
#include <QEnterEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Flow.h"
#include "Theme/Marks.h"
#include "Theme/RenderMode.h"
#include "Theme/Theme.h"
#include "Theme/TextFit.h"

namespace qx::app {
namespace {

QRectF inset(const QRectF& rect, double by) { return rect.adjusted(by, by, -by, -by); }

// A soft shadow under a rounded rectangle: rings of falling opacity around the shape,
// offset down. Cheap to draw and close enough to a blur at these small opacities.
void paintShadow(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double blur, double dy) {
  // A fully transparent colour means no shadow, so the rings are not drawn at all.
  if (color.alphaF() <= 0) return;
  const int rings = std::max(1, static_cast<int>(std::ceil(blur / 2)));
  QColor ring = color;
  // Each ring gets an equal share of the opacity. The rings overlap under the shape and build up
  // to nearly the full colour there, while the outermost edge has one share only.
  ring.setAlphaF(static_cast<float>(color.alphaF() / rings));
  painter.setPen(Qt::NoPen);
  painter.setBrush(ring);
  for (int i = rings; i >= 1; --i) {
    // The spread grows evenly to half the blur: a blur of 16 gives 8 rings, the widest reaching 8
    // beyond the shape and the narrowest 1. The shadow margins of Panel and FloatingGlass must
    // leave room for this reach plus the offset down.
    const double spread = blur * i / rings / 2;
    painter.drawRoundedRect(rect.translated(0, dy).adjusted(-spread, -spread, spread, spread), radius + spread, radius + spread);
  }
}

// Draws `widget` (and what it holds) at `opacity`; 1 takes the effect away.
void fade(QWidget* widget, double opacity) {
  if (opacity >= 1) {
    // A widget owns its graphics effect and deletes the old one when another is set, so repeated
    // presses leave no effects behind. Taking it away at full opacity also spares the widget the
    // detour through an offscreen image.
    widget->setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = new QGraphicsOpacityEffect(widget);
  effect->setOpacity(opacity);
  widget->setGraphicsEffect(effect);
}

// A stroke of `width` inside `rect`'s outline.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width) {
  painter.setPen(QPen(color, width));
  painter.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so the path moves in by half the width and the outer edge of the
  // stroke lands on the rectangle. A stroke of 1 at radius 12 follows a path inset by 0.5 with
  // radius 11.5; the radius stops at 0 for a wide stroke on a tight corner.
  const double half = width / 2;
  painter.drawRoundedRect(inset(rect, half), std::max(0.0, radius - half), std::max(0.0, radius - half));
}

}  // namespace

// ThemedLabel

ThemedLabel::ThemedLabel(const QString& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent)
    : QLabel(parent), size_(size), weight_(weight), tint_(tint) {
  // Characters that look like markup are shown as written, whatever text a caller passes.
  setTextFormat(Qt::PlainText);
  // Its tint, wherever it sits: inside a button a label would otherwise take the button's
  // background role and draw in the button text colour.
  setForegroundRole(QPalette::WindowText);
  setText(text);
  restyle();
  // Slots run in the order they were connected. A subclass connects after this constructor, so it
  // can lay its own font over the one restyle has just set, as CodeLabel does.
  connect(&Theme::shared(), &Theme::changed, this, &ThemedLabel::restyle);
}

void ThemedLabel::setTint(PaletteColor tint) {
  tint_ = tint;
  restyle();
}

void ThemedLabel::setFontSize(double size) {
  size_ = size;
  restyle();
}

// The one path for a change of tint, size or theme. The font is made afresh from the size and
// weight as given, so repeated zooming does not add up rounding, and the palette starts from the
// current one so that its other roles survive.
void ThemedLabel::restyle() {
  setFont(Theme::ui(size_, weight_));
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, Theme::color(tint_));
  setPalette(colours);
  updateGeometry();
}

// ElidingLabel

ElidingLabel::ElidingLabel(const QString& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent)
    : ThemedLabel(text, size, weight, tint, parent) {
  TextFit::paintsOwnText(this);
}

// Lets a layout squeeze the label down to a lone ellipsis while the size hint still asks for the
// whole text. A text of 140 with an ellipsis of 11 and no margins may shrink to 11; a text
// narrower than the ellipsis keeps its own width. The height is not reduced.
QSize ElidingLabel::minimumSizeHint() const {
  const QSize whole = ThemedLabel::minimumSizeHint();
  const int ellipsis = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(QStringLiteral("\u2026"))));
  return {std::min(whole.width(), ellipsis + contentsMargins().left() + contentsMargins().right()), whole.height()};
}

QString ElidingLabel::shown() const {
  // A label says what it shortens with the "qxShortened" property ("sentence", "identifier");
  // without one it holds a name or a figure, whose every hidden letter counts.
  const QString kind = property("qxShortened").toString();
  const TextFit::Shortened shortened = kind == QLatin1String("sentence")     ? TextFit::Shortened::sentence
                                       : kind == QLatin1String("identifier") ? TextFit::Shortened::identifier
                                                                             : TextFit::Shortened::name;
  return TextFit::elided(font(), text(), Qt::ElideRight, contentsRect().width(), "ElidingLabel", shortened);
}

void ElidingLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The base class does not paint here, as it would draw the whole text, so the faded colour of a
  // disabled label has to be picked by hand.
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.setFont(font());
  painter.drawText(QRectF(contentsRect()), static_cast<int>(alignment()) | Qt::TextSingleLine, shown());
}

// Panel

void paintPanelBackground(QPainter& painter, const QRectF& rect, double radius, bool flat) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The shadows go down first, since the surface must cover the part of them that lies under the
  // panel. The wide one gives depth and the second, with a blur of 1, a thin line of contact. A
  // flat panel has neither and gets a hairline to mark its edge.
  if (!flat) {
    paintShadow(painter, rect, radius, Theme::color(PaletteColor::panelShadow), 16, 12);
    paintShadow(painter, rect, radius, Theme::color(PaletteColor::panelContact), 1, 1);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::surface));
  painter.drawRoundedRect(rect, radius, radius);
  if (flat) strokeInside(painter, rect, radius, Theme::color(PaletteColor::hairline), 1);
  painter.restore();
}

namespace {

// A column that keeps its children at the top, each at its height for the column's width,
// however much taller the space it is given. A layout's own top alignment would hold it to its
// size hint instead, which counts a flow of tags as one row and a wrapped label at its hinted
// width, and so would clip the rows that wrap below them.
class TopColumn final : public QVBoxLayout {
 public:
  using QVBoxLayout::QVBoxLayout;

  void setGeometry(const QRect& rect) override {
    const int wanted = hasHeightForWidth() ? heightForWidth(rect.width()) : sizeHint().height();
    // Given 400 where the rows need 180 at this width, the column takes 180 and leaves the rest
    // empty below. The minimum height is the floor, and the height given is the ceiling, so the
    // column does not run past its own rectangle.
    const int height = std::min(rect.height(), std::max(wanted, minimumSize().height()));
    QVBoxLayout::setGeometry(QRect(rect.topLeft(), QSize(rect.width(), height)));
  }
};

}  // namespace

// Follows the wide shadow in paintPanelBackground: a blur of 16 reaches 8 to each side, and with
// the offset of 12 it ends 20 below. Both the layout margins and the painted rectangle use these
// numbers, so a change to the shadow has to be matched here.
QMargins Panel::shadowMargins() { return {8, 4, 8, 20}; }

Panel::Panel(QWidget* parent, double padding, double radius) : QWidget(parent), padding_(padding), radius_(radius) {
  body_ = new TopColumn(this);
  body_->setSpacing(12);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Must come after body_ is made, because refresh sets its margins.
  refresh();
}

// The flags are read again when the panel moves and when it is polished before it is first
// shown, by which time the views above it are in place.
bool Panel::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) refresh();
  return QWidget::event(event);
}

void Panel::refresh() {
  // A panel within a panel drops its margins here and its background in paintEvent, so its content
  // lines up with the outer one and is not framed twice. A free-standing panel with a padding of
  // 16 gets margins of 24, 20, 24 and 36, shadow room included.
  nested_ = environmentFlag(parentWidget(), "qxInPanel");
  if (nested_) {
    body_->setContentsMargins(0, 0, 0, 0);
  } else {
    const int pad = static_cast<int>(std::lround(padding_));
    body_->setContentsMargins(shadowMargins() + QMargins(pad, pad, pad, pad));
  }
  update();
}

void Panel::paintEvent(QPaintEvent*) {
  if (nested_) return;
  QPainter painter(this);
  const QMargins shadow = shadowMargins();
  paintPanelBackground(painter, QRectF(rect().marginsRemoved(shadow)), radius_, environmentFlag(this, "qxFlatPanels"));
}

// PanelHeader

PanelHeader::PanelHeader(const QString& title, const QString& caption, QWidget* parent) : QWidget(parent) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(2);
  title_ = new ThemedLabel(title, 15, QFont::DemiBold, PaletteColor::ink, this);
  caption_ = new ThemedLabel(caption, 12, QFont::Normal, PaletteColor::muted, this);
  caption_->setWordWrap(true);
  // An empty caption is hidden so that it takes neither a line nor the spacing above it. refresh
  // leaves this choice alone and changes only the caption's size.
  caption_->setVisible(!caption.isEmpty());
  stack->addWidget(title_);
  stack->addWidget(caption_);
  refresh();
}

bool PanelHeader::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) refresh();
  return QWidget::event(event);
}

void PanelHeader::refresh() {
  // Within a panel the title is hidden and the caption stands alone, half a point larger.
  const bool inPanel = environmentFlag(parentWidget(), "qxInPanel");
  title_->setVisible(!inPanel);
  caption_->setFontSize(inPanel ? 12.5 : 12);
}

// Eyebrow

Eyebrow::Eyebrow(const QString& text, PaletteColor tint, QWidget* parent) : ThemedLabel(text, 11.5, QFont::DemiBold, tint, parent) {}

// AboutButton

AboutButton::AboutButton(const QString& text, QWidget* extra, QWidget* parent)
    : HoverButton(parent), text_(text), extra_(extra) {
  const QString more = qtext(L10n("More information"));
  // A tool tip may be read as rich text, so the label is escaped before it goes in; the accessible
  // name is plain and needs no escaping.
  setToolTip(more.toHtmlEscaped());
  setAccessibleName(more);
  setAccessibleDescription(text);
  setCursor(Qt::PointingHandCursor);
  // The extra view may be null. It stays hidden on the button and is seen only while a pop-over
  // has borrowed it.
  if (extra_) extra_->hide();
  connect(this, &QAbstractButton::clicked, this, &AboutButton::toggle);
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

void AboutButton::setExplanation(const QString& text) {
  // The text is read when a pop-over is built, so a new explanation appears from the next opening
  // on.
  text_ = text;
  setAccessibleDescription(text);
}

QSize AboutButton::sizeHint() const {
  const int side = static_cast<int>(zoomed(20));
  return {side, side};
}

void AboutButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  painter.setOpacity(isDown() ? 0.7 : 1);
  if (hovered() && isEnabled()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(PaletteColor::selectedRow));
    painter.drawRoundedRect(box, 6, 6);
  }
  // The circled "i", sized like a 13-point symbol.
  const QColor tint = Theme::color(isOpen() ? PaletteColor::ink : PaletteColor::muted);
  // The ring, its stroke and the letter keep fixed proportions to the symbol: without zoom the
  // circle is 12.35 across, its stroke about 1.12 and the letter about 8 points.
  const double diameter = zoomed(13) * 0.95;
  const QRectF circle(box.center().x() - diameter / 2, box.center().y() - diameter / 2, diameter, diameter);
  painter.setPen(QPen(tint, std::max(1.0, diameter / 11)));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(circle);
  painter.setPen(tint);
  painter.setFont(Theme::ui(13 * 0.62, QFont::Bold));
  TextFit::draw(painter, circle, Qt::AlignCenter, QStringLiteral("i"), "AboutButton", TextFit::Measure::ink);
}

void AboutButton::toggle() {
  // A pop-over that still exists is taken as open, so a second click closes it instead of building
  // another.
  if (popover_) {
    popover_->close();
    return;
  }
  // The popup flag makes the frame a window of its own that closes on a click outside it, while
  // the button stays its parent. It deletes itself on closing, so each opening builds a new one
  // with the current text and colours.
  popover_ = new QFrame(this, Qt::Popup);
  popover_->setAttribute(Qt::WA_DeleteOnClose);
  popover_->setAutoFillBackground(true);
  QPalette colours = popover_->palette();
  colours.setColor(QPalette::Window, Theme::color(PaletteColor::surface));
  popover_->setPalette(colours);
  popover_->setFrameShape(QFrame::Box);
  auto* stack = new QVBoxLayout(popover_);
  stack->setContentsMargins(16, 16, 16, 16);
  stack->setSpacing(14);
  auto* explanation = new ThemedLabel(text_, 12.5, QFont::Normal, PaletteColor::body, popover_);
  explanation->setWordWrap(true);
  stack->addWidget(explanation);
  if (extra_) {
    // The extra view is lent to the frame, not copied. Changing a widget's parent hides it, hence
    // the show that follows.
    extra_->setParent(popover_);
    extra_->show();
    stack->addWidget(extra_);
  }
  // The width is fixed before adjustSize, so the height is measured for the explanation wrapped at
  // that width.
  popover_->setFixedWidth(static_cast<int>(zoomed(320)));
  // The pointer is cleared only once the frame is really gone, which is later than its close. The
  // repaint then returns the symbol to its muted colour.
  connect(popover_, &QObject::destroyed, this, [this] {
    popover_ = nullptr;
    update();
  });
  // Lets eventFilter see the frame hide and take the extra view back.
  popover_->installEventFilter(this);
  popover_->adjustSize();
  // Centred under the button: with a button 20 wide and a frame 320 wide the left edge is 10 -
  // 160, so 150 left of the button's own.
  const QPoint below = mapToGlobal(QPoint(width() / 2 - popover_->width() / 2, height()));
  popover_->move(below);
  popover_->show();
  update();
}

bool AboutButton::eventFilter(QObject* watched, QEvent* event) {
  // The extra view outlives each pop-over: it comes back to the button before the frame goes.
  if (watched == popover_ && event->type() == QEvent::Hide && extra_) {
    // Deletion after a close is deferred, so the hide comes first and the extra view is no longer
    // a child when the frame destroys its children. Leaving the frame also takes it out of that
    // layout, ready for the next one.
    extra_->hide();
    extra_->setParent(this);
  }
  return QAbstractButton::eventFilter(watched, event);
}

// Summary

Summary::Summary(const std::string& text, QWidget* parent) : QWidget(parent) {
  const SummaryText summary = SummaryText::of(text);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  row->setAlignment(Qt::AlignTop);
  label_ = new ThemedLabel(qtext(summary.shown), 12, QFont::Normal, PaletteColor::muted, this);
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  row->addWidget(label_, 1, Qt::AlignTop);
  // The button appears only if something was cut, and it is given the full text, not the shortened
  // one beside it.
  if (summary.shortened) {
    about_ = new AboutButton(qtext(text), nullptr, this);
    row->addWidget(about_, 0, Qt::AlignTop);
  }
}

// Tag

Tag::Tag(const QString& text, PaletteColor tint, PaletteColor fill, QWidget* parent)
    : QWidget(parent), text_(text), tint_(tint), fill_(fill) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The size hint measures with the theme's font at each call, so the layout only has to be told
  // to ask again.
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

QSize Tag::sizeHint() const {
  const QFontMetricsF metrics(Theme::ui(11, QFont::DemiBold));
  // The 16 is the 8 on each side that paintEvent takes off again, so the two must change together.
  // Rounding up keeps a fraction of a pixel from cutting the text: 41.3 becomes 42, and the tag 58
  // wide.
  return QSizeF(std::ceil(metrics.horizontalAdvance(text_)) + 16, std::ceil(metrics.height()) + 6).toSize();
}

void Tag::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(fill_));
  // Half the height as the radius makes the ends full half circles at any zoom.
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  painter.setPen(Theme::color(tint_));
  const QFont font = Theme::ui(11, QFont::DemiBold);
  painter.setFont(font);
  const QRectF label = box.adjusted(8, 0, -8, 0);
  TextFit::drawElided(painter, label, Qt::AlignCenter | Qt::TextSingleLine, text_, "Tag");
}

// FlowLayout

FlowLayout::FlowLayout(QWidget* parent, double spacing) : QLayout(parent), spacing_(spacing) { setContentsMargins(0, 0, 0, 0); }

FlowLayout::~FlowLayout() {
  // A layout owns the items added to it, so those still held are deleted here. This frees the
  // layout items, while the widgets in them belong to their parent widget.
  for (QLayoutItem* item : items_) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  // Qt walks a layout by raising the index until it gets null, so an index past the end is an
  // ordinary call.
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  // The item leaves the list without being deleted; from here on it belongs to the caller.
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  return item;
}

namespace {

/// The items' sizes in a flow `width` wide (unbounded without one): each its size hint, but an
/// item whose height follows its width (a wrapping label) and that is wider than the flow takes
/// the flow's width, and the height it needs there, rather than run past the flow's edge.
std::vector<Size> idealSizes(const std::vector<QLayoutItem*>& items, std::optional<int> width = std::nullopt) {
  std::vector<Size> sizes;
  for (QLayoutItem* item : items) {
    if (item->isEmpty()) {
      // A hidden item keeps its place with a zero size, because setGeometry pairs sizes, corners
      // and items by index.
      sizes.push_back({});
      continue;
    }
    QSize hint = item->sizeHint();
    if (width && hint.width() > *width && item->hasHeightForWidth()) {
      // In a flow of 200, a wrapping label that hints 300 gets 200 and the height it needs there.
      // If it cannot go below 240 it gets 240 and does run past the edge. A negative answer for
      // the height counts as 0.
      const int narrowed = std::max(*width, item->minimumSize().width());
      hint = QSize(narrowed, std::max(item->heightForWidth(narrowed), 0));
    }
    sizes.push_back({static_cast<double>(hint.width()), static_cast<double>(hint.height())});
  }
  return sizes;
}

/// The width an item needs in a flow: a wrapping item can narrow to its least width.
int leastWidth(QLayoutItem* item) {
  return item->hasHeightForWidth() ? item->minimumSize().width() : item->sizeHint().width();
}

}  // namespace

int FlowLayout::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  const int inner = width - margins.left() - margins.right();
  // Sizes are taken for the same inner width as in setGeometry, so the height promised here
  // matches the rows placed there.
  const Size size = Flow::measure(idealSizes(items_, inner), inner, spacing_);
  return static_cast<int>(std::ceil(size.height)) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const {
  const QMargins margins = contentsMargins();
  // With no width to keep to, each item counts with its plain size hint.
  const Size size = Flow::measure(idealSizes(items_), std::nullopt, spacing_);
  return QSize(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height))).grownBy(margins);
}

QSize FlowLayout::minimumSize() const {
  // As narrow as the widest child, each on its own row, and never lower than one row.
  int widest = 0, tallest = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    widest = std::max(widest, leastWidth(item));
    tallest = std::max(tallest, item->sizeHint().height());
  }
  const QMargins margins = contentsMargins();
  return QSize(widest, tallest).grownBy(margins);
}

void FlowLayout::setGeometry(const QRect& rect) {
  // The base class records the rectangle, which geometry() reports afterwards.
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  const std::vector<Size> sizes = idealSizes(items_, inner.width());
  const auto corners = Flow::place(sizes, Rect{double(inner.x()), double(inner.y()), double(inner.width()), double(inner.height())}, spacing_);
  // The sizes came from whole numbers, so casting them back loses nothing; only the corners need
  // rounding.
  for (std::size_t i = 0; i < items_.size(); ++i)
    items_[i]->setGeometry(QRect(QPoint(static_cast<int>(std::lround(corners[i].x)), static_cast<int>(std::lround(corners[i].y))),
                                 QSize(static_cast<int>(sizes[i].width), static_cast<int>(sizes[i].height))));
}

// HoverButton

void HoverButton::setHovered(bool hovered) {
  // Entering and leaving both come through here, which gives a subclass one place to follow the
  // hover.
  hover_ = hovered;
  update();
}

void HoverButton::enterEvent(QEnterEvent*) { setHovered(true); }
void HoverButton::leaveEvent(QEvent*) { setHovered(false); }

void HoverButton::keyPressEvent(QKeyEvent* event) {
  // Return presses a focused button as Space does, so that a row of a list that is a button
  // opens with it. A dialog keeps Return for its own first button.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The Enter key of the number pad carries the keypad modifier, so that one is ignored; with
  // Shift, Ctrl or Alt held the key goes on to the base class. click() goes through the usual
  // press and release, so handlers of either signal run as they do for the mouse.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && isEnabled() &&
      !qobject_cast<QDialog*>(window())) {
    click();
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

// AppButton

AppButton::AppButton(const QString& title, ButtonKind kind, ControlSize size, QWidget* parent)
    : HoverButton(parent), kind_(kind), size_(size) {
  setText(title);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

ButtonMetrics AppButton::metrics() const {
  const int step = zoomStep();
  // The zoom step shifts the control size before the metrics are looked up. sizeHint and
  // paintEvent both read them here, so the room asked for and the padding drawn agree.
  return buttonMetrics(kind_, buttonSizeClass(shifted(size_, step), step));
}

ButtonFace AppButton::face() const {
  return buttonFace(kind_, ButtonState{isEnabled(), hovered(), isActiveWindow(), isDown()});
}

QSize AppButton::sizeHint() const {
  const ButtonMetrics m = metrics();
  const QFontMetricsF font(Theme::ui(m.fontSize, m.semibold ? QFont::DemiBold : QFont::Medium));
  return QSizeF(std::ceil(font.horizontalAdvance(text())) + 2 * m.padding, zoomed(m.height)).toSize();
}

void AppButton::paintEvent(QPaintEvent*) {
  const ButtonMetrics m = metrics();
  const ButtonFace look = face();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(look.opacity);
  // A button with an edge gives up its lowest pixel to its shadow, which is moved down by 0.5 and
  // grown by 0.5 and so ends exactly at the widget's bottom.
  const QRectF box = QRectF(rect()).adjusted(0, 0, 0, look.edge ? -1 : 0);
  if (look.edge) {
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(0.06f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawRoundedRect(box.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5), kButtonRadius, kButtonRadius);
  }
  painter.setPen(Qt::NoPen);
  // Fill, wash and edge are each optional and the order matters: the wash tints the fill, and the
  // edge comes after both so that neither covers it.
  if (look.fill) {
    painter.setBrush(Theme::color(*look.fill));
    painter.drawRoundedRect(box, kButtonRadius, kButtonRadius);
  }
  if (look.wash) {
    painter.setBrush(Theme::color(*look.wash));
    painter.drawRoundedRect(box, kButtonRadius, kButtonRadius);
  }
  if (look.edge) strokeInside(painter, box, kButtonRadius, Theme::color(PaletteColor::buttonEdge), 0.5);
  painter.setPen(Theme::color(look.label));
  const QFont font = Theme::ui(m.fontSize, m.semibold ? QFont::DemiBold : QFont::Medium);
  painter.setFont(font);
  const QRectF label = box.adjusted(m.padding, 0, -m.padding, 0);
  // Squeezed below its width, the title ends in an ellipsis rather than losing both ends.
  TextFit::drawElided(painter, label, Qt::AlignCenter | Qt::TextSingleLine, text(), "AppButton");
}

// IconButton

IconButton::IconButton(const QString& glyph, const QString& label, double size, double symbolSize, QWidget* parent)
    : HoverButton(parent), glyph_(glyph), size_(size), symbolSize_(symbolSize) {
  setToolTip(label.toHtmlEscaped());
  // The glyph is only a drawn symbol, so the label is what names the button to a screen reader.
  setAccessibleName(label);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize IconButton::sizeHint() const {
  const int side = static_cast<int>(std::lround(drawable(size_)));
  return {side, side};
}

void IconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (hovered() && isEnabled()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(PaletteColor::selectedRow));
    painter.drawRoundedRect(QRectF(rect()), kButtonRadius, kButtonRadius);
  }
  // A button that cannot act now is drawn faded, as the platform draws a disabled control.
  painter.setPen(Theme::color(PaletteColor::body, isEnabled() ? 1 : 0.35));
  painter.setFont(Theme::ui(symbolSize_, QFont::Medium));
  TextFit::draw(painter, QRectF(rect()), Qt::AlignCenter, glyph_, "IconButton", TextFit::Measure::ink);
}

// CloseButton

CloseButton::CloseButton(const QString& label, QWidget* parent) : HoverButton(parent) {
  setToolTip(label.toHtmlEscaped());
  setAccessibleName(label);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(&Theme::shared(), &Theme::changed, this, [this] { updateGeometry(); });
}

QSize CloseButton::sizeHint() const {
  const int side = static_cast<int>(zoomed(26));
  return {side, side};
}

void CloseButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(hovered() ? PaletteColor::selectedRow : PaletteColor::well));
  painter.drawEllipse(box);
  // The cross of a 10.5-point bold symbol.
  const double arm = zoomed(10.5) * 0.32;
  painter.setPen(QPen(Theme::color(hovered() ? PaletteColor::ink : PaletteColor::body), std::max(1.4, zoomed(10.5) / 6.5), Qt::SolidLine, Qt::RoundCap));
  const QPointF c = box.center();
  painter.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
  painter.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
}

// BareButton

BareButton::BareButton(QWidget* content, QWidget* parent) : HoverButton(parent), content_(content) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(5, 3, 5, 3);
  layout->addWidget(content_);
  // Without this the content would take the mouse itself, and the button around it would miss the
  // click.
  content_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A button also signals released when the held mouse slides off it, and pressed when it slides
  // back, so the fade follows what letting go would do.
  connect(this, &QAbstractButton::pressed, this, [this] { fade(content_, 0.7); });
  connect(this, &QAbstractButton::released, this, [this] { fade(content_, 1); });
}

QSize BareButton::sizeHint() const { return layout()->sizeHint(); }

void BareButton::paintEvent(QPaintEvent*) {
  // Only the wash behind the content is drawn here; the content is a child widget and paints
  // itself on top.
  if (!washed()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::selectedRow));
  painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

// TileButton

/// The hover layer, drawn over the tile and letting clicks through.
class TileButton::Layer : public QWidget {
 public:
  Layer(TileButton* button) : QWidget(button), button_(button) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The opacity is asked of the button at each paint, so the layer keeps no state of its own to
    // fall out of step.
    if (button_->layerOpacity() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(PaletteColor::selectedRow, button_->layerOpacity()));
    painter.drawRoundedRect(QRectF(rect()), button_->radius_, button_->radius_);
  }

 private:
  TileButton* button_;
};

TileButton::TileButton(QWidget* tile, double radius, QWidget* parent) : HoverButton(parent), tile_(tile), radius_(radius) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tile_);
  tile_->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(this, &QAbstractButton::pressed, this, [this] { fade(tile_, 0.8); });
  connect(this, &QAbstractButton::released, this, [this] { fade(tile_, 1); });
  layer_ = new Layer(this);
  // The layer is not in the layout, so nothing but its place in the stack keeps it above the tile.
  layer_->raise();
}

QSize TileButton::sizeHint() const { return layout()->sizeHint(); }

void TileButton::setHovered(bool hovered) {
  HoverButton::setHovered(hovered);
  // No layout sizes the layer, so it is fitted to the button before it shows a change of hover.
  layer_->setGeometry(rect());
  layer_->raise();
  layer_->update();
}

// Draws nothing itself. The paint that follows a resize is used to fit the layer to the button's
// new size.
void TileButton::paintEvent(QPaintEvent*) { layer_->setGeometry(rect()); }

// FieldChrome

FieldChrome::FieldChrome(QWidget* field, double radius, std::optional<bool> focused, QWidget* parent)
    : QWidget(parent), field_(field), radius_(radius), focused_(focused) {
  auto* layout = new QHBoxLayout(this);
  // Room for the ring outside the field, and the field's text inset from its border.
  layout->setContentsMargins(kRing + 6, kRing + 3, kRing + 6, kRing + 3);
  layout->addWidget(field_);
  // The chrome draws the field's ground and border; the field draws only its text.
  if (auto* line = qobject_cast<QLineEdit*>(field_)) line->setFrame(false);
  if (auto* frame = qobject_cast<QFrame*>(field_)) frame->setFrameShape(QFrame::NoFrame);
  QPalette colours = field_->palette();
  // A transparent base lets the surface painted by the chrome show through the field.
  colours.setColor(QPalette::Base, Qt::transparent);
  field_->setPalette(colours);
  // Focus events go to the field and not to the chrome around it, so it has to watch for them.
  field_->installEventFilter(this);
}

void FieldChrome::setFocused(std::optional<bool> focused) {
  focused_ = focused;
  update();
}

bool FieldChrome::ringShown() const {
  // A value set by the caller wins over the field's real focus; without one the field is asked.
  // Either way the ring shows only in the active window.
  const bool focused = focused_ ? *focused_ : field_->hasFocus();
  return focused && isActiveWindow();
}

bool FieldChrome::eventFilter(QObject* watched, QEvent* event) {
  // The filter only looks on: it asks for a repaint and lets the event go on to the field.
  if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return QWidget::eventFilter(watched, event);
}

void FieldChrome::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) update();
  QWidget::changeEvent(event);
}

void FieldChrome::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF field = QRectF(rect()).adjusted(kRing, kRing, -kRing, -kRing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::surface));
  painter.drawRoundedRect(field, radius_, radius_);
  strokeInside(painter, field, radius_, Theme::color(PaletteColor::hairline), 1);
  // The ring fills the band of kRing that was kept free around the field. With its radius larger
  // by the same amount, its inner edge runs parallel to the field's corners.
  if (ringShown()) strokeInside(painter, QRectF(rect()), radius_ + kRing, Theme::color(PaletteColor::focusRing), kRing);
}

std::optional<QFont> zoomedBodyFont() {
  const TextZoom& zoom = TextZoom::shared();
  // No font is returned at the normal scale or while zoom is paused, which tells the caller that
  // there is no zoomed font to set.
  if (zoom.paused() || zoom.scale() == 1.0) return std::nullopt;
  return Theme::ui(13);
}

// FloatingGlass

GlassLook glassLook(bool reduceTransparency, bool rendering) {
  // Asked first, so the wish for less transparency also holds while images are being drawn.
  if (reduceTransparency) return GlassLook::opaque;
  if (rendering) return GlassLook::translucent;
  return GlassLook::glass;
}

FloatingGlass::FloatingGlass(std::optional<double> radius, QWidget* parent) : QWidget(parent), radius_(radius) {
  // Lets whatever lies behind show through the corners and the shadow margins.
  setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(shadowMargins());
}

// The shadow has a blur of 8 and an offset of 3, so it reaches 4 sideways, 1 up and 7 down; these
// margins leave 4 more on each side.
QMargins FloatingGlass::shadowMargins() { return {8, 5, 8, 11}; }

void FloatingGlass::setReduceTransparency(bool reduce) {
  reduceTransparency_ = reduce;
  update();
}

GlassLook FloatingGlass::look() const { return glassLook(reduceTransparency_, RenderMode::drawingImages()); }

void FloatingGlass::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF shape = QRectF(rect().marginsRemoved(shadowMargins()));
  // Without a radius the shape is a capsule: 40 high gives 20. It is worked out from the painted
  // shape, without the shadow margins, and follows a change of height.
  const double radius = radius_ ? *radius_ : shape.height() / 2;
  QColor shadow(0, 0, 0);
  switch (look()) {
    case GlassLook::opaque:
      shadow.setAlphaF(0.12f);
      paintShadow(painter, shape, radius, shadow, 8, 3);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Theme::color(PaletteColor::surface));
      painter.drawRoundedRect(shape, radius, radius);
      strokeInside(painter, shape, radius, Theme::color(PaletteColor::hairline), 1);
      break;
    case GlassLook::translucent:
    case GlassLook::glass:
      // Qt has no glass material of the platform's; the translucent surface stands for it.
      shadow.setAlphaF(0.1f);
      paintShadow(painter, shape, radius, shadow, 8, 3);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Theme::color(PaletteColor::surface, 0.88));
      painter.drawRoundedRect(shape, radius, radius);
      strokeInside(painter, shape, radius, Theme::color(PaletteColor::buttonEdge), 0.5);
      break;
  }
}

// Card

Card::Card(double radius, double padding, QWidget* parent) : QWidget(parent), radius_(drawable(radius)) {
  body_ = new QVBoxLayout(this);
  const int pad = static_cast<int>(std::lround(drawable(padding)));
  body_->setContentsMargins(pad, pad, pad, pad);
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
}

Card::Card(QWidget* content, double radius, double padding, QWidget* parent) : Card(radius, padding, parent) {
  // The other constructor has already made body_ by now. Null content leaves an empty card to be
  // filled later.
  if (content) body_->addWidget(content);
}

void Card::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::surface));
  painter.drawRoundedRect(box, radius_, radius_);
  // Drawn after the fill and inside the same outline, so the line is neither covered nor cut off
  // at the widget's edge.
  strokeInside(painter, box, radius_, Theme::color(PaletteColor::hairline), 1);
}

FilledBox::FilledBox(PaletteColor fill, double radius, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(drawable(radius)) {
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
}

void FilledBox::paintEvent(QPaintEvent*) { fillRounded(this, QRectF(rect()), fill_, radius_); }

HairlineRule::HairlineRule(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
  if (orientation == Qt::Horizontal) {
    // Along its length the rule asks for nothing and takes what the layout gives; across it stays
    // 1 thick. The vertical rule swaps the two.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(1);
  } else {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    setFixedWidth(1);
  }
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
}

// The temporary painter ends with the statement, so painting is finished before the event returns.
void HairlineRule::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::color(PaletteColor::hairline)); }

}  // namespace qx::app
