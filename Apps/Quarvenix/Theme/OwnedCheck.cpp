#include "Theme/OwnedCheck.h"

namespace qx::app {

OwnedCheck::OwnedCheck(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
    if (showing_) return;
    showChecked(!checked);
    // Clicked once the call that toggled it is done: the owner may rebuild this button.
    QMetaObject::invokeMethod(this, [this] { click(); }, Qt::QueuedConnection);
  });
}

void OwnedCheck::showChecked(bool checked) {
  showing_ = true;
  setChecked(checked);
  showing_ = false;
}

}  // namespace qx::app
