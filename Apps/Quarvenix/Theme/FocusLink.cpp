/*
 * Wraps a label in a button that paints nothing itself and hands its stored focus to a callback
 * when clicked.
 */
#include "Theme/FocusLink.h"

#include <QHBoxLayout>

#include "Theme/FocusTexts.h"
#include "Theme/Theme.h"

namespace qx::app {

FocusLink::FocusLink(TradeFocus focus, std::optional<std::string> help, std::function<void(const TradeFocus&)> show,
                     QWidget* label, QWidget* parent)
    : HoverButton(parent), focus_(std::move(focus)), label_(label) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label_);
  // Without this the label would be the target of the mouse instead of the button around it.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(label_->sizePolicy());
  setCursor(Qt::PointingHandCursor);
  const std::string tip = help ? *help : focusHelp(focus_);
  setToolTip(plainToolTip(tip));
  setAccessibleName(qtext(tip));
  connect(this, &QAbstractButton::clicked, this, [this, show = std::move(show)] {
    // An empty callback makes the click do nothing.
    if (show) show(focus_);
  });
}

QSize FocusLink::sizeHint() const { return layout()->sizeHint(); }

// Left empty so that only the child label is seen.
void FocusLink::paintEvent(QPaintEvent*) {}

}  // namespace qx::app
