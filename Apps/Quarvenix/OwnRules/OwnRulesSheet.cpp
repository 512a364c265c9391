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
  setAttribute(Qt::WA_DeleteOnClose);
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
  connect(this, &QDialog::finished, this, [&model] { model.editingRules = false; });
}

OwnRulesSheet* OwnRulesSheet::present(AppModel& model, QWidget* parent) {
  model.editingRules = true;
  auto* sheet = new OwnRulesSheet(model, parent ? parent->window() : nullptr);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->show();
  return sheet;
}

}  // namespace qx::app
