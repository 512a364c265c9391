#include "Workspace/UndoToastView.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Model/Undo/UndoModel.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

UndoToastView::UndoToastView(UndoModel& undoModel, UndoModel::UndoToast toast, QWidget* parent)
    : FloatingGlass(std::nullopt, parent), undoModel_(undoModel), toast_(std::move(toast)) {
  setAttribute(Qt::WA_Hover);
  setAccessibleName(q(L10n("Undo")));  // The toast after a change that can be undone

  auto* row = static_cast<QHBoxLayout*>(layout());
  const QMargins shadow = shadowMargins();
  row->setContentsMargins(14 + shadow.left(), shadow.top(), 8 + shadow.right(), shadow.bottom());
  row->setSpacing(8);

  auto* icon = new ThemedLabel(symbolGlyph("arrow.uturn.backward.circle.fill").value_or(QString()), 15, QFont::Normal,
                               PaletteColor::muted, this);
  icon->setAccessibleName(QString());
  row->addWidget(icon, 0, Qt::AlignVCenter);

  auto* text = new ThemedLabel(QString(), 13, QFont::Normal, PaletteColor::ink, this);
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text_ = text;
  // The row's height, not the label's own guess at its wrapped height, so two lines always fit.
  text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  row->addWidget(text_, 1);
  row->addSpacing(4);

  // The before-and-after figure: "Your rules keep  $was → $now".
  figure_ = new QWidget(this);
  auto* fig = new QHBoxLayout(figure_);
  fig->setContentsMargins(0, 0, 0, 0);
  fig->setSpacing(5);
  // In the toast, before what the rules kept and keep after a change
  fig->addWidget(new ThemedLabel(q(L10n("Your rules keep")), 13, QFont::Normal, PaletteColor::muted, figure_));
  was_ = new ThemedLabel(QString(), 13, QFont::Normal, PaletteColor::muted, figure_);
  fig->addWidget(was_);
  fig->addWidget(
      new ThemedLabel(symbolGlyph("arrow.forward").value_or(QString()), 10, QFont::DemiBold, PaletteColor::muted, figure_));
  after_ = new ThemedLabel(QString(), 13, QFont::DemiBold, PaletteColor::accentInk, figure_);
  fig->addWidget(after_);
  for (auto* label : figure_->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  figure_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->addWidget(figure_, 0, Qt::AlignVCenter);
  row->addSpacing(4);

  // The keycap names the window's own Undo command; the toast has no shortcut of its own.
  undoButton_ = new AppButton(q(L10n("Undo")), ButtonKind::quiet, ControlSize::small, this);
  row->addWidget(undoButton_, 0, Qt::AlignVCenter);
  row->addWidget(new Keycap(QStringLiteral("Ctrl+Z"), this), 0, Qt::AlignVCenter);
  connect(undoButton_, &QAbstractButton::clicked, this, [this] { undo(); });

  auto* closer = new IconButton(symbolGlyph("xmark").value_or(QStringLiteral("x")), q(L10n("Close")), 24, 10.5, this);
  closeButton_ = closer;
  row->addWidget(closer, 0, Qt::AlignVCenter);
  connect(closer, &QAbstractButton::clicked, this, [this] { close(); });

  setFixedHeight(static_cast<int>(std::ceil(zoomed(44))) + shadow.top() + shadow.bottom());

  dismiss_.setSingleShot(true);
  dismiss_.setInterval(kDismissMs);
  connect(&dismiss_, &QTimer::timeout, this, [this] { dismissed(); });
  roll_.setSingleShot(true);
  roll_.setInterval(kRollMs);
  connect(&roll_, &QTimer::timeout, this, [this] {
    if (toast_.keeps) keeps_ = toast_.keeps->now;
    refresh();
  });
  // The undo history has no change signal: the button's state is looked at again whenever
  // the model's toast changes (every registration, undo and redo touches it).
  toastWatch_ = undoModel_.toast.subscribe([this] { refresh(); });

  // A screen reader on the accessibility bus keeps the toast until the trader closes it, as
  // the pointer resting on it does.
  voiceOver_ = QAccessible::isActive();
  QAccessible::installActivationObserver(this);

  restartRoll();
  restartDismissal();
}

UndoToastView::~UndoToastView() { QAccessible::removeActivationObserver(this); }

void UndoToastView::accessibilityActiveChanged(bool active) { setVoiceOver(active); }

bool UndoToastView::follow(UndoToastView*& toast, UndoModel& undoModel, QWidget* parent) {
  if (!*undoModel.toast) {
    if (toast) {
      toast->hide();
      toast->deleteLater();
      toast = nullptr;
    }
    return false;
  }
  if (toast) {
    toast->setToast(**undoModel.toast);
    return false;
  }
  toast = new UndoToastView(undoModel, **undoModel.toast, parent);
  return true;
}

void UndoToastView::setToast(UndoModel::UndoToast toast) {
  const bool newer = toast.id != toast_.id;
  toast_ = std::move(toast);
  if (newer) {
    // The replaced toast's pending roll is dropped: the newer toast sets its own start.
    restartRoll();
    restartDismissal();
  }
  refresh();
}

void UndoToastView::setHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  restartDismissal();
}

void UndoToastView::setVoiceOver(bool running) {
  if (voiceOver_ == running) return;
  voiceOver_ = running;
  restartDismissal();
}

void UndoToastView::setReduceMotion(bool on) {
  if (reduceMotion_ == on) return;
  reduceMotion_ = on;
  refresh();
}

void UndoToastView::setIntervals(int dismissMs, int rollMs) {
  dismiss_.setInterval(dismissMs);
  roll_.setInterval(rollMs);
  if (dismiss_.isActive()) dismiss_.start();
  if (roll_.isActive()) roll_.start();
}

void UndoToastView::showRolled() {
  roll_.stop();
  if (toast_.keeps) keeps_ = toast_.keeps->now;
  refresh();
}

void UndoToastView::undo() {
  undoModel_.toast = std::nullopt;
  if (auto manager = undoModel_.undoManager.lock()) manager->undo();
}

void UndoToastView::close() { undoModel_.toast = std::nullopt; }

bool UndoToastView::canUndo() const {
  const auto manager = undoModel_.undoManager.lock();
  return manager && manager->canUndo();
}

std::optional<double> UndoToastView::shownAfter() const {
  if (!toast_.keeps) return std::nullopt;
  return shownAfter(keeps_, *toast_.keeps, reduceMotion_);
}

double UndoToastView::shownAfter(std::optional<double> rolled, const UndoModel::UndoToast::Keeps& keeps,
                                 bool reduceMotion) {
  if (rolled) return *rolled;
  return reduceMotion ? keeps.now : keeps.was;
}

PaletteColor UndoToastView::afterTint(double value) { return value < 0 ? PaletteColor::loss : PaletteColor::accentInk; }

std::string UndoToastView::figureLabel(const UndoModel::UndoToast::Keeps& keeps) {
  // VoiceOver label of the toast's figure
  return L10n("Your rules save %@. Before the change: %@.", {Display::usd(keeps.now, true), Display::usd(keeps.was, true)});
}

void UndoToastView::enterEvent(QEnterEvent* event) {
  FloatingGlass::enterEvent(event);
  setHovering(true);
}

void UndoToastView::leaveEvent(QEvent* event) {
  FloatingGlass::leaveEvent(event);
  setHovering(false);
}

void UndoToastView::showEvent(QShowEvent* event) {
  FloatingGlass::showEvent(event);
  refresh();
}

void UndoToastView::restartDismissal() {
  dismiss_.stop();  // a stopped wait never fires: the cancelled task changes nothing
  if (hovering_ || voiceOver_) return;
  dismiss_.start();
}

void UndoToastView::restartRoll() {
  roll_.stop();
  if (!toast_.keeps) {
    keeps_ = std::nullopt;
  } else {
    keeps_ = reduceMotion_ ? toast_.keeps->now : toast_.keeps->was;
    if (!reduceMotion_) roll_.start();
  }
  refresh();
}

void UndoToastView::dismissed() {
  // Only the toast this wait was started for goes; a newer one (or none) is left alone.
  if (undoModel_.toast->has_value() && (*undoModel_.toast)->id == toast_.id) undoModel_.toast = std::nullopt;
}

void UndoToastView::refresh() {
  text_->setText(q(toast_.text));
  // At most two lines: a short text keeps its width, a long one wraps within a measure.
  const QFontMetrics metrics(text_->font());
  text_->setMinimumWidth(std::min(metrics.horizontalAdvance(text_->text()) + 1, static_cast<int>(zoomed(240))));
  // Two lines as the text engine sets them, which whole-point metrics can round short of.
  const QRectF twoLines = QFontMetricsF(text_->font()).boundingRect(QRectF(0, 0, 1'000, 1'000), Qt::AlignLeft | Qt::AlignTop,
                                                                      QStringLiteral("X\nX"));
  text_->setMaximumHeight(static_cast<int>(std::ceil(twoLines.height())));
  figure_->setVisible(toast_.keeps.has_value());
  Figures::forget(this);
  if (toast_.keeps) {
    const double after = *shownAfter();
    // What the rules on keep once the change is made: the overview's figure.
    Figures::usd(this, Figures::Key::rulesKeep(), toast_.keeps->now);
    was_->setText(q(Display::usd(toast_.keeps->was, true)));
    after_->setText(q(Display::usd(after, true)));
    after_->setTint(afterTint(after));
    figure_->setAccessibleName(q(figureLabel(*toast_.keeps)));
  }
  undoButton_->setEnabled(canUndo());
}

}  // namespace qx::app
