#include "Shell/StopControl.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Foundation/L10n.h"
#include "Model/Day/DayModel.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "Sample/Sample.h"
#include "Theme/AlertLook.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

constexpr const char* kConfirmationName = "endStopConfirmation";

/// The stop the control shows: the preview, else the model's while it holds.
std::optional<ManualStop> shownStop(const DayModel& dayModel, const std::optional<ManualStop>& preview) {
  if (preview) return preview;
  if (dayModel.stopHolds() && *dayModel.manualStop) return *dayModel.manualStop;
  return std::nullopt;
}

}  // namespace

StopControl::StopControl(const Published& published, DayModel& dayModel, const SettingsModel& settingsModel,
                         std::optional<ManualStop> preview, QWidget* parent)
    : QWidget(parent),
      published_(published),
      dayModel_(dayModel),
      settingsModel_(settingsModel),
      preview_(std::move(preview)) {
  setObjectName(QStringLiteral("stopControl"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The clock moves the stop past its end; the stop, the wallets and the theme change what
  // is drawn.
  const auto again = [this] {
    if (appearanceOf(published_, dayModel_, preview_) != appearance_) rebuild();
  };
  watches_.push_back(published_.clock.subscribe(again));
  watches_.push_back(dayModel_.manualStop.subscribe([this] { rebuild(); }));
  watches_.push_back(published_.wallets.subscribe(again));
  appearance_ = appearanceOf(published_, dayModel_, preview_);
  rebuild();
}

// An open confirmation holds only the day, so it may outlive the control.
StopControl::~StopControl() = default;

StopControl::Appearance StopControl::appearanceOf(const Published& published, const DayModel& dayModel,
                                                  const std::optional<ManualStop>& preview) {
  if (shownStop(dayModel, preview)) return Appearance::holdingRow;
  if (published.showsSample()) return Appearance::nothing;
  return Appearance::setButton;
}

QMessageBox* StopControl::confirmation() const {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box && box->objectName() == QLatin1String(kConfirmationName) && box->property("qxOwner").value<QObject*>() == this &&
        box->isVisible())
      return box;
  }
  return nullptr;
}

void StopControl::rebuild() {
  appearance_ = appearanceOf(published_, dayModel_, preview_);
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Gone from the control at once; deleted later, as its button may be the one clicked.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  set_ = nullptr;
  end_ = nullptr;
  // Showing a control that has no parent yet would open it as a window of its own, and a
  // widget shown before it is placed stays hidden once placed: it is only ever shown again
  // after it was hidden, which needs a parent.
  if (appearance_ == Appearance::nothing) {
    hide();
  } else if (isHidden() && parentWidget() != nullptr) {
    show();
  }
  if (appearance_ == Appearance::setButton) {
    const std::string title = L10n("Stop for Today");
    set_ = new AppButton(symbolGlyph("hand.raised").value_or(QString()) + QStringLiteral(" ") + qtext(title),
                         ButtonKind::quiet, ControlSize::small, this);
    set_->setAccessibleName(qtext(title));
    set_->setToolTip(plainToolTip(
        *settingsModel_.hasTray
            ? L10n("No trades until midnight, regardless of your rules. Shown in the tray and pre-trade check.")
            : L10n("No trades until midnight, regardless of your rules. Shown in the standing panel and pre-trade "
                   "check.")));
    connect(set_, &QAbstractButton::clicked, this, [this] { dayModel_.stopForToday(); });
    layout->addWidget(set_, 0, Qt::AlignLeft);
    return;
  }
  if (appearance_ != Appearance::holdingRow) return;
  const ManualStop stop = *shownStop(dayModel_, preview_);
  auto* row = new FilledBox(PaletteColor::lossSoft, 10, this);
  row->setObjectName(QStringLiteral("stopHolding"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(10, 8, 10, 8);
  line->setSpacing(8);
  auto* mark = new ThemedLabel(symbolGlyph("hand.raised.fill").value_or(QString()), 12.5, QFont::Normal,
                               PaletteColor::lossInk, row);
  mark->setAccessibleName(QString());
  line->addWidget(mark, 0, Qt::AlignVCenter);
  auto* sentence =
      new ThemedLabel(qtext(stop.line(published_.calendar())), 12.5, QFont::Normal, PaletteColor::ink, row);
  sentence->setObjectName(QStringLiteral("stopLine"));
  sentence->setWordWrap(true);
  line->addWidget(sentence, 1, Qt::AlignVCenter);
  line->addSpacing(4);
  end_ = new AppButton(qtext(L10n("End Stop…")), ButtonKind::edged, ControlSize::small, row);
  end_->setAccessibleName(end_->text());
  connect(end_, &QAbstractButton::clicked, this, [this] { confirm(); });
  line->addWidget(end_, 0, Qt::AlignVCenter);
  layout->addWidget(row);
}

QMessageBox* StopControl::endQuestion(DayModel& dayModel, QWidget* parent) {
  auto* box = new QMessageBox(QMessageBox::Warning, qtext(L10n("End Stop")), qtext(L10n("End your stop now?")),
                              QMessageBox::NoButton, parent);
  box->setObjectName(QLatin1String(kConfirmationName));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setInformativeText(qtext(L10n("You set this stop to protect your day. Vornacle logs that you ended it.")));
  auto* keep = box->addButton(qtext(L10n("Keep the Stop")), QMessageBox::RejectRole);
  auto* end = box->addButton(qtext(L10n("End Stop")), QMessageBox::DestructiveRole);
  // The stop is the one control meant to be hard to undo: Return, Enter and Escape, pressed
  // by habit, all keep it.
  box->setDefaultButton(keep);
  box->setEscapeButton(keep);
  DayModel* held = &dayModel;
  QObject::connect(box, &QMessageBox::buttonClicked, box, [held, end](QAbstractButton* button) {
    // Any answer but "End Stop" leaves the stop holding.
    if (button == end) held->endStop();
  });
  AlertLook::dress(box);
  return box;
}

QMessageBox* StopControl::askToEnd(DayModel& dayModel, QWidget* parent) {
  QMessageBox* box = endQuestion(dayModel, parent);
  box->open();
  box->raise();
  box->activateWindow();
  return box;
}

void StopControl::confirm() {
  if (confirming()) return;
  // A window of its own: the tray panel is a pop-up that closes when the question takes the
  // focus, and the question must stay until the trader answers it.
  QMessageBox* box = askToEnd(dayModel_, nullptr);
  box->setProperty("qxOwner", QVariant::fromValue<QObject*>(this));
}

}  // namespace qx::app
