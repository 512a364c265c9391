/*
 * Draws the mark of a rule's state and builds the clickable sidebar row. Both split choosing from
 * drawing: a static function picks colours and sizes, a static paint function draws them, and
 * paintEvent passes in the widget's own flags. A row keeps its selected and hovering flags in its
 * inner button, which paints the highlight from them behind the owner's content. A theme change
 * makes both widgets renew their size and repaint.
 */
#include "Theme/StateDot.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Theme/Geometry.h"
#include "Theme/OwnedCheck.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "Theme/TextFit.h"

namespace qx::app {

namespace {

// Rounds up to whole pixels, after taking off a hair so that a floating-point error does not add
// one: a drawable length of 18.0000000001 gives 18, while 18.2 gives 19.
int whole(double length) { return static_cast<int>(std::ceil(drawable(length) - 1e-9)); }

}  // namespace

// StateDot

StateDot::Look StateDot::look(RuleState state, bool muted) {
  Look look;
  look.box = zoomed(14);
  switch (state) {
    case RuleState::off:
      look.color = PaletteColor::muted;
      look.diameter = zoomed(10);
      look.lineWidth = 1.3;
      break;
    case RuleState::trying:
      look.color = PaletteColor::accent;
      look.diameter = zoomed(10);
      look.lineWidth = 1.8;
      break;
    case RuleState::following:
      look.pin = true;
      look.color = muted ? PaletteColor::muted : PaletteColor::accent;
      // Left unzoomed, unlike the ring's sizes, because the font made from it in paint() applies
      // the text zoom; zooming here as well would count it twice.
      look.pinSize = 10.5;
      break;
  }
  return look;
}

void StateDot::paint(QPainter& painter, const QRectF& box, RuleState state, bool muted) {
  const Look mark = look(state, muted);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = box.center();
  if (mark.pin) {
    painter.setFont(Theme::ui(mark.pinSize, QFont::DemiBold));
    painter.setPen(Theme::color(mark.color));
    const QRectF square(centre.x() - mark.box / 2, centre.y() - mark.box / 2, mark.box, mark.box);
    // The text box keeps the square's centre but is three times as wide, 42 for a square of 14, so
    // a wide glyph has room. With no glyph an empty string is drawn.
    TextFit::draw(painter, square.adjusted(-mark.box, 0, mark.box, 0), Qt::AlignCenter | Qt::TextSingleLine,
                  symbolGlyph("pin.fill").value_or(QString()), "StateDot pin", TextFit::Measure::ink);
  } else {
    // The line lies inside the circle's edge, so both rings keep the same outer size.
    const double inner = std::max(0.0, mark.diameter - mark.lineWidth);
    // The pen straddles its path: a diameter of 10 with a 1.8 line gives a path 8.2 across, and
    // half the line outside it brings the edge back to 10.
    painter.setPen(QPen(Theme::color(mark.color), mark.lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, inner / 2, inner / 2);
  }
  painter.restore();
}

StateDot::StateDot(RuleState state, bool muted, QWidget* parent) : QWidget(parent), state_(state), muted_(muted) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName({});  // decorative: the state word beside it is read instead
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

void StateDot::setState(RuleState state, bool muted) {
  // The size hint does not depend on the state, so a real change needs a repaint but no new
  // layout.
  if (state == state_ && muted == muted_) return;
  state_ = state;
  muted_ = muted;
  update();
}

QSize StateDot::sizeHint() const {
  const int side = whole(zoomed(14));
  return {side, side};
}

void StateDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(rect()), state_, muted_);
}

// SidebarRow

std::optional<Tint> SidebarRow::highlight(bool selected, bool hovering, bool windowActive) {
  // Selection wins over hover, so pointing at the selected row changes nothing. In an inactive
  // window the selection fades to the same strength as a hover.
  if (selected) return Tint{PaletteColor::selectedRow, windowActive ? 1.0 : 0.55};
  if (hovering) return Tint{PaletteColor::selectedRow, 0.55};
  return std::nullopt;
}

void SidebarRow::paintHighlight(QPainter& painter, const QRectF& rect, bool selected, bool hovering, bool windowActive) {
  const auto tint = highlight(selected, hovering, windowActive);
  if (!tint) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(*tint));
  // Half the shorter side caps the radius: a rectangle 10 high gets 5, not 8.
  const double radius = std::min({8.0, rect.width() / 2, rect.height() / 2});
  painter.drawRoundedRect(rect, radius, radius);
  painter.restore();
}

/// The label: the content over the highlight; the whole rectangle takes clicks. It holds the
/// row's flags itself, so that it never reaches back into a row that is being torn down.
class SidebarRow::Button : public OwnedCheck {
 public:
  explicit Button(QWidget* parent) : OwnedCheck(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
  }

  bool selected = false;
  bool hovering = false;

  QSize sizeHint() const override {
    const QSize content = layout() ? layout()->sizeHint() : QSize();
    // The minimum height grows with the text zoom; taller content still wins.
    return {content.width(), std::max(content.height(), whole(zoomed(30)))};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintHighlight(painter, QRectF(rect()), selected, hovering, isActiveWindow());
  }
  void enterEvent(QEnterEvent* event) override {
    hovering = true;
    update();
    OwnedCheck::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    hovering = false;
    update();
    OwnedCheck::leaveEvent(event);
  }
  void hideEvent(QHideEvent* event) override {
    hovering = false;  // a row shown again starts without the pointer on it
    OwnedCheck::hideEvent(event);
  }
};

SidebarRow::SidebarRow(bool selected, std::function<void()> action, const std::vector<QWidget*>& content, QWidget* parent)
    : QWidget(parent), action_(std::move(action)), button_(new Button(this)) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(8, 0, 8, 0);
  outer->setSpacing(0);
  outer->addWidget(button_);
  // The stretch takes the spare width, so the button and its highlight stay as wide as the
  // content.
  outer->addStretch(1);
  auto* row = new QHBoxLayout(button_);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(8);
  // The layout belongs to the button, so each item becomes the button's child: it is drawn over
  // the highlight and deleted with the button.
  for (QWidget* item : content) row->addWidget(item, 0, Qt::AlignVCenter);
  connect(button_, &QAbstractButton::clicked, this, [this] {
    if (action_) action_();
  });
  connect(&Theme::shared(), &Theme::changed, this, [this] { restyle(); });
  restyle();
  setSelected(selected);
}

QAbstractButton* SidebarRow::button() const { return button_; }

bool SidebarRow::selected() const { return button_->selected; }

bool SidebarRow::hovering() const { return button_->hovering; }

void SidebarRow::setSelected(bool selected) {
  button_->selected = selected;
  // Read as a selectable button that carries the selected state when it is the selection.
  button_->showChecked(selected);
  button_->update();
}

void SidebarRow::restyle() {
  // The font must be set before the height is measured, because content that inherits it changes
  // its size hint with it.
  button_->setFont(Theme::ui(13));
  button_->setFixedHeight(std::max(button_->layout()->sizeHint().height(), whole(zoomed(30))));
  button_->updateGeometry();
  update();
}

void SidebarRow::changeEvent(QEvent* event) {
  // The button's highlight depends on whether the window is active, so it has to be redrawn when
  // that changes.
  if (event->type() == QEvent::ActivationChange) button_->update();
  QWidget::changeEvent(event);
}

}  // namespace qx::app
