#include "Theme/RuleStateControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Geometry.h"
#include "Theme/MarkGeometry.h"
#include "Theme/RenderMode.h"
#include "Theme/StateDot.h"
#include "Theme/Theme.h"
#include "Theme/TextFit.h"

namespace qx::app {

namespace {

constexpr double kInset = 2;
constexpr double kMargin = 10;     // inside a segment, left and right
constexpr double kDotGap = 6;
constexpr double kTextSize = 12.5;
constexpr double kSmallestText = 0.8;

int whole(double length) { return static_cast<int>(std::ceil(drawable(length) - 1e-9)); }

std::size_t indexOf(RuleState state) {
  switch (state) {
    case RuleState::off: return 0;
    case RuleState::trying: return 1;
    case RuleState::following: return 2;
  }
  return 0;
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
  const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawRoundedRect(rect, r, r);
}

// The word's widest form, so that a segment keeps its width when the selection moves.
double wordWidth(RuleState state) {
  const QString word = qtext(RuleStateControl::title(state));
  return std::max(QFontMetricsF(Theme::ui(kTextSize, QFont::DemiBold)).horizontalAdvance(word),
                  QFontMetricsF(Theme::ui(kTextSize, QFont::Normal)).horizontalAdvance(word));
}

double withDot(RuleState state) { return 2 * kMargin + zoomed(14) + kDotGap + wordWidth(state); }

// One segment to assistive technologies: a button named by its state word, its hint the
// preview sentence, selected when it is the rule's state.
class SegmentAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  SegmentAccessible(RuleStateControl* control, RuleState segment) : control_(control), segment_(segment) {}

  bool isValid() const override { return control_ != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return control_ ? control_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(control_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name: return qtext(RuleStateControl::title(segment_));
      case QAccessible::Description: return qtext(control_->hint(segment_));
      case QAccessible::Help: return qtext(control_->toolTipText(segment_));
      default: return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const QRectF local = control_->segmentRect(segment_);
    return QRect(control_->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = true;
    state.selected = control_->state() == segment_;
    state.disabled = !control_->isSegmentEnabled(segment_);
    state.invisible = !control_->isVisible();
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    return control_->isSegmentEnabled(segment_) ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& action) override {
    if (action == pressAction()) control_->click(segment_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  RuleStateControl* control_;
  RuleState segment_;
};

// The control to assistive technologies: a group named after the rule with the three
// segments as its children.
class ControlAccessible : public QAccessibleWidget {
 public:
  explicit ControlAccessible(RuleStateControl* control) : QAccessibleWidget(control, QAccessible::Grouping) {
    for (RuleState state : RuleStateControl::kStates) {
      auto* segment = new SegmentAccessible(control, state);
      ids_[indexOf(state)] = QAccessible::registerAccessibleInterface(segment);
      segments_[indexOf(state)] = segment;
    }
  }
  ~ControlAccessible() override {
    // At exit the cache deletes every interface it holds in no set order, so a segment may be
    // gone already: look it up by the id it was given (asking a pointer's id would register a
    // freed segment again) and delete only what is still there.
    for (std::size_t i = 0; i < ids_.size(); ++i)
      if (QAccessible::accessibleInterface(ids_[i]) == segments_[i]) QAccessible::deleteAccessibleInterface(ids_[i]);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return qtext(static_cast<RuleStateControl*>(widget())->name());
    return QAccessibleWidget::text(kind);
  }
  int childCount() const override { return 3; }
  QAccessibleInterface* child(int index) const override {
    return index >= 0 && index < 3 ? segments_[static_cast<std::size_t>(index)] : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (std::size_t i = 0; i < segments_.size(); ++i)
      if (segments_[i] == child) return static_cast<int>(i);
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const auto* control = static_cast<RuleStateControl*>(widget());
    const auto segment = control->segmentAt(control->mapFromGlobal(QPoint(x, y)));
    return segment ? segments_[indexOf(*segment)] : nullptr;
  }

 private:
  std::array<SegmentAccessible*, 3> segments_{};
  std::array<QAccessible::Id, 3> ids_{};
};

QAccessibleInterface* controlFactory(const QString&, QObject* object) {
  if (auto* control = qobject_cast<RuleStateControl*>(object)) return new ControlAccessible(control);
  return nullptr;
}

}  // namespace

std::string RuleStateControl::title(RuleState state) { return Marks::stateTitle(state); }

std::string RuleStateControl::help(RuleState state, bool canFollow, bool tray) {
  switch (state) {
    case RuleState::off: return L10n("Remove from replay");  // Help on the Off segment of a rule's state control
    case RuleState::trying:
      return L10n("Add it to the replay to see its result");  // Help on the Test segment of a rule's state control
    case RuleState::following:
      if (!canFollow) return L10n("You can't follow this rule because it has no threshold.");  // Help on the Follow segment when the rule cannot be followed
      return tray
                 // Help on the Follow segment of a rule's state control
                 ? L10n("Follow at today's threshold. Vornacle checks each new trade against it and shows status in the tray.")
                 // Help on the Follow segment of a rule's state control, on a desktop without a tray
                 : L10n("Follow at today's threshold. Vornacle checks each new trade against it and shows status in the "
                        "standing panel.");
  }
  return {};
}

RuleStateControl::SegmentLook RuleStateControl::segmentLook(RuleState segment, RuleState state, bool canFollow,
                                                            bool windowActive) {
  SegmentLook look;
  look.selected = segment == state;
  look.enabled = segment != RuleState::following || canFollow;
  look.opacity = look.enabled ? 1.0 : 0.45;
  look.text = look.selected && windowActive ? PaletteColor::accentInk : PaletteColor::body;
  look.semibold = look.selected;
  look.dotMuted = !windowActive || (!look.selected && segment != RuleState::trying);
  look.backgroundOpacity = windowActive ? 1.0 : 0.65;
  look.shadowOpacity = windowActive ? 0.10 : 0.04;
  return look;
}

RuleStateControl::Geometry RuleStateControl::geometry(const std::array<double, 3>& natural, double segmentHeight,
                                                      bool fill, double width) {
  Geometry geometry;
  double total = 0;
  for (double w : natural) total += drawable(w);
  const double height = drawable(segmentHeight) + 2 * kInset;
  const double trackWidth = fill ? std::max(drawable(width), 2 * kInset) : total + 2 * kInset;
  geometry.track = QRectF(0, 0, trackWidth, height);
  // Filling, every segment may grow without limit, so they share the width evenly; a segment
  // whose own width is more than its share keeps it while the width allows, and the others
  // share the rest (the way a row hands out space to its least flexible items first).
  std::array<double, 3> widths{};
  for (std::size_t i = 0; i < 3; ++i) widths[i] = drawable(natural[i]);
  if (fill) {
    const double inner = trackWidth - 2 * kInset;
    std::array<bool, 3> kept{};
    for (;;) {
      double left = inner;
      int open = 0;
      for (std::size_t i = 0; i < 3; ++i) {
        if (kept[i]) left -= widths[i];
        else ++open;
      }
      if (open == 0 || left <= 0) {
        // Not even the widest fit: every segment takes an even share and shows its word alone.
        if (left <= 0) widths.fill(inner / 3);
        break;
      }
      const double share = left / open;
      bool changed = false;
      for (std::size_t i = 0; i < 3; ++i)
        if (!kept[i] && drawable(natural[i]) > share) {
          kept[i] = true;
          changed = true;
        }
      if (!changed) {
        for (std::size_t i = 0; i < 3; ++i)
          if (!kept[i]) widths[i] = share;
        break;
      }
    }
  }
  double x = kInset;
  for (std::size_t i = 0; i < 3; ++i) {
    const double w = widths[i];
    geometry.segments[i] = QRectF(x, kInset, w, drawable(segmentHeight));
    x += w;
  }
  return geometry;
}

RuleStateControl::RuleStateControl(std::string name, RuleState state, bool canFollow, Set set, bool fill,
                                   Preview preview, Hover hover, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), state_(state), canFollow_(canFollow), set_(std::move(set)), fill_(fill),
      preview_(std::move(preview)), hover_(std::move(hover)) {
  static const bool installed = [] {
    QAccessible::installFactory(controlFactory);
    return true;
  }();
  (void)installed;
  setMouseTracking(true);
  setSizePolicy(fill_ ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(qtext(name_));
  // A spring of response 0.18, well damped: an eased slide of about the same length.
  slide_ = new QVariantAnimation(this);
  slide_->setDuration(180);
  slide_->setEasingCurve(QEasingCurve::OutCubic);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    slide_->stop();
    updateGeometry();
    update();
  });
}

RuleStateControl::~RuleStateControl() = default;

void RuleStateControl::hideEvent(QHideEvent* event) {
  // A hidden control has no pointer over it; the owner hears so. (Not on destruction: the
  // owner may be half gone by then.)
  moveHover(std::nullopt);
  QWidget::hideEvent(event);
}

void RuleStateControl::setState(RuleState state) {
  if (state == state_) return;
  const QRectF from = selectionRect();
  state_ = state;
  slide_->stop();
  if (isVisible() && !RenderMode::drawingImages()) {
    slide_->setStartValue(from);
    slide_->setEndValue(segmentRect(state_));
    slide_->start();
  }
  update();
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&event);
  }
}

void RuleStateControl::setCanFollow(bool canFollow) {
  if (canFollow == canFollow_) return;
  canFollow_ = canFollow;
  update();
}

bool RuleStateControl::isSegmentEnabled(RuleState segment) const {
  return segmentLook(segment, state_, canFollow_, true).enabled;
}

std::string RuleStateControl::hint(RuleState segment) const {
  if (!preview_) return {};
  return preview_(segment).value_or(std::string());
}

std::string RuleStateControl::toolTipText(RuleState segment) const {
  std::string text = help(segment, canFollow_, tray_);
  if (const std::string sentence = hint(segment); !sentence.empty()) text += " " + sentence;
  return text;
}

std::array<double, 3> RuleStateControl::naturalWidths() const {
  return {withDot(RuleState::off), withDot(RuleState::trying), withDot(RuleState::following)};
}

RuleStateControl::Geometry RuleStateControl::currentGeometry() const {
  return geometry(naturalWidths(), zoomed(28), fill_, width());
}

QRectF RuleStateControl::segmentRect(RuleState segment) const { return currentGeometry().segments[indexOf(segment)]; }

std::optional<RuleState> RuleStateControl::segmentAt(const QPointF& point) const {
  const Geometry g = currentGeometry();
  for (RuleState state : kStates)
    if (g.segments[indexOf(state)].contains(point)) return state;
  return std::nullopt;
}

bool RuleStateControl::showsDot(RuleState segment) const {
  return segmentRect(segment).width() + 1e-6 >= withDot(segment);
}

QRectF RuleStateControl::selectionRect() const {
  if (sliding()) return slide_->currentValue().toRectF();
  return segmentRect(state_);
}

bool RuleStateControl::sliding() const { return slide_->state() == QAbstractAnimation::Running; }

void RuleStateControl::click(RuleState segment) {
  if (!isSegmentEnabled(segment)) return;
  // The selected segment is handed on too: the owner decides what a repeated choice means.
  if (set_) set_(segment);
}

QSize RuleStateControl::sizeHint() const {
  const Geometry natural = geometry(naturalWidths(), zoomed(28), false, 0);
  return {whole(natural.track.width()), whole(natural.track.height())};
}

QSize RuleStateControl::minimumSizeHint() const {
  if (!fill_) return sizeHint();
  // Filling, a segment may lose its dot and its word may shrink to 80%.
  double widest = 0;
  for (RuleState state : kStates) widest = std::max(widest, 2 * kMargin + kSmallestText * wordWidth(state));
  return {whole(3 * widest + 2 * kInset), sizeHint().height()};
}

void RuleStateControl::moveHover(std::optional<RuleState> segment) {
  if (segment == hovered_) return;
  const auto left = hovered_;
  hovered_ = segment;
  if (hover_) {
    if (left) hover_(*left, false);
    if (segment) hover_(*segment, true);
  }
}

bool RuleStateControl::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (const auto segment = segmentAt(help->pos())) {
      // Disabled or not, a segment explains itself.
      QToolTip::showText(help->globalPos(), plainToolTip(toolTipText(*segment)), this,
                         segmentRect(*segment).toAlignedRect());
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void RuleStateControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = segmentAt(event->position());
  event->accept();
}

void RuleStateControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const auto pressed = pressed_;
  pressed_.reset();
  // A click is a press and a release on the same segment.
  if (pressed && segmentAt(event->position()) == pressed) click(*pressed);
  event->accept();
}

void RuleStateControl::mouseMoveEvent(QMouseEvent* event) {
  moveHover(segmentAt(event->position()));
  QWidget::mouseMoveEvent(event);
}

void RuleStateControl::leaveEvent(QEvent* event) {
  moveHover(std::nullopt);
  QWidget::leaveEvent(event);
}

void RuleStateControl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) update();
  QWidget::changeEvent(event);
}

void RuleStateControl::paintEvent(QPaintEvent*) {
  const Geometry g = currentGeometry();
  const bool active = windowActive();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  fillRounded(painter, g.track, 9, Theme::color(PaletteColor::well));

  // The selection's background, under the segments' content, where it is now.
  const SegmentLook selected = segmentLook(state_, state_, canFollow_, active);
  const QRectF thumb = selectionRect();
  painter.save();
  painter.setOpacity(selected.opacity);
  QColor shadow(0, 0, 0);
  shadow.setAlphaF(static_cast<float>(selected.shadowOpacity));
  fillRounded(painter, thumb.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5), 7.5, shadow);
  fillRounded(painter, thumb, 7, Theme::color(PaletteColor::raised, selected.backgroundOpacity));
  painter.setPen(QPen(Theme::color(PaletteColor::buttonEdge), 0.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(thumb.adjusted(0.25, 0.25, -0.25, -0.25), 6.75, 6.75);
  painter.restore();

  for (RuleState segment : kStates) {
    const SegmentLook look = segmentLook(segment, state_, canFollow_, active);
    const QRectF box = g.segments[indexOf(segment)];
    const QRectF inner = box.adjusted(kMargin, 0, -kMargin, 0);
    const QString word = qtext(title(segment));
    painter.save();
    painter.setOpacity(look.opacity);
    QFont font = Theme::ui(kTextSize, look.semibold ? QFont::DemiBold : QFont::Normal);
    painter.setPen(Theme::color(look.text));
    if (showsDot(segment)) {
      const double dot = zoomed(14);
      const double textWidth = QFontMetricsF(font).horizontalAdvance(word);
      const double x = inner.center().x() - (dot + kDotGap + textWidth) / 2;
      StateDot::paint(painter, QRectF(x, box.center().y() - dot / 2, dot, dot), segment, look.dotMuted);
      painter.setPen(Theme::color(look.text));
      painter.setFont(font);
      // The word keeps to its segment: beyond it, it runs into the next one.
      const QRectF wordBox(x + dot + kDotGap, box.top(), textWidth + 1, box.height());
      TextFit::fits(font, word, wordBox.intersected(box), Qt::TextSingleLine, "RuleStateControl segment");
      painter.drawText(wordBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, word);
    } else {
      // The word alone, shrunk down to 80% of its size to fit, then cut short.
      const double natural = QFontMetricsF(font).horizontalAdvance(word);
      if (natural > inner.width() && natural > 0)
        font.setPointSizeF(font.pointSizeF() * std::max(kSmallestText, inner.width() / natural));
      painter.setFont(font);
      TextFit::drawElided(painter, inner, Qt::AlignCenter | Qt::TextSingleLine, word, "RuleStateControl segment");
    }
    painter.restore();
  }
}

}  // namespace qx::app
