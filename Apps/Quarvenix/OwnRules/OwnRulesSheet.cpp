/*
 * Builds the placeholder sheet for the rules editor and ties its opening and closing to the
 * model's `editingRules` flag. Turning the flag on queues `present()`, which opens a window-modal
 * sheet that deletes itself on close; turning it off rejects a visible sheet. Closing the sheet in
 * turn clears the flag, so the two stay in step.
 */
#include "OwnRules/OwnRulesSheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Foundation/L10n.h"
#include "Model/AppModel.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"

namespace qx::app {

OwnRulesSheet::OwnRulesSheet(AppModel& model, QWidget* parent) : QDialog(parent) {
  setObjectName("ownRulesSheet");
  setWindowTitle(qtext(L10n("Write Your Own Rules")));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(12);
  column->addWidget(new ThemedLabel(qtext(L10n("Write Your Own Rules")), 17, QFont::DemiBold, PaletteColor::ink));
  auto* line = new ThemedLabel(qtext(L10n("The rules editor is not part of this version yet.")), 12.5, QFont::Normal,
                               PaletteColor::body);
  line->setWordWrap(true);
  column->addWidget(line);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* close = new AppButton(qtext(L10n("Close")), ButtonKind::edged);
  connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
  buttons->addWidget(close);
  column->addLayout(buttons);
  // `finished` follows both accept and reject, so one connection covers every way the dialog ends.
  // The dialog is already hidden by then, so clearing the flag does not make the presenter reject
  // it again.
  connect(this, &QDialog::finished, this, [&model] { model.editingRules = false; });
}

OwnRulesPresenter::OwnRulesPresenter(AppModel& model, QWidget* window) : QObject(window), model_(model), window_(window) {
  // The sheet opens from the event loop, not from inside the change that asked for it.
  watch_ = model_.editingRules.subscribe([this] {
    if (*model_.editingRules) {
      if (!shown()) QMetaObject::invokeMethod(this, [this] { present(); }, Qt::QueuedConnection);
    } else if (shown()) {
      sheet_->reject();
    }
  });
  if (*model_.editingRules) QMetaObject::invokeMethod(this, [this] { present(); }, Qt::QueuedConnection);
}

// Visibility counts as well as the pointer, because a closed sheet lingers until its deferred
// deletion empties the QPointer.
bool OwnRulesPresenter::shown() const { return sheet_ && sheet_->isVisible(); }

void OwnRulesPresenter::present() {
  // Both conditions are tested again because the call arrives late: the flag may have gone off
  // meanwhile, or an earlier queued call may have opened the sheet.
  if (shown() || !*model_.editingRules) return;
  sheet_ = new OwnRulesSheet(model_, window_);
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->setWindowModality(Qt::WindowModal);
  sheet_->open();
}

}  // namespace qx::app
