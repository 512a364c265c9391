/*
 * Builds the settings page for the morning check-in and the journal export, and keeps its widgets
 * in step with the models. A flipped switch writes to an observed model value, and the
 * subscriptions kept in watching_ call refresh(), which sets the whole page again from the models
 * and result_. An export is asynchronous: exportAll() hands the model a callback that stores the
 * result and refreshes, provided the tab is still there. The outcome's wording and the export
 * button's condition are plain functions in JournalTabRules that need no widgets.
 */
#include "Settings/JournalTab.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Model/Day/DayModel.h"
#include "Model/Journal/JournalModel.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "Sample/Sample.h"
#include "Settings/SettingsWindow.h"
#include "Theme/Components.h"
#include "Theme/DialogFolder.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

using namespace SettingsParts;

// The outer optional is tested before the inner one, since neither may be read while it is empty.
// A Result without a value gives an empty string, one holding an empty value gives the folder
// message, 0 gives the up-to-date line, and 3 reaches the last line as the %lld argument.
std::string JournalTabRules::outcome(const Result& result) {
  if (!result) return {};
  if (!*result) return L10n("Vornacle can't write to this folder.");
  if (**result == 0) return L10n("All pages were already up to date.");
  return Inflection::inflected("Vornacle wrote ^[%lld page](inflect: true).", {**result});
}

// All three conditions must hold: with a folder and a review but the sample showing,
// canExport(true, true, true) is false.
bool JournalTabRules::canExport(bool hasFolder, bool sample, bool hasReview) { return hasFolder && !sample && hasReview; }

// Returns a reference to one function-local static, so assigning to chooser() replaces the dialog
// for every JournalTab in the process. The default blocks in exec() until the dialog closes.
JournalTab::Chooser& JournalTab::chooser() {
  static Chooser choose = [](QWidget* parent) -> std::optional<std::filesystem::path> {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The confirm button of the dialog that chooses the journal folder.
    dialog.setLabelText(QFileDialog::Accept, qtext(L10n("Choose")));
    DialogFolder::follow(dialog);
    // The emptiness check guards front(), which must not be called on an empty list. An accepted
    // dialog without a selection therefore counts as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
  };
  return choose;
}

JournalTab::JournalTab(const Published& published, DayModel& dayModel, JournalModel& journalModel,
                       SettingsModel& settingsModel, QWidget* parent)
    : QWidget(parent),
      published_(published),
      dayModel_(dayModel),
      journalModel_(journalModel),
      settingsModel_(settingsModel) {
  auto* layout = scrollingPage(this);
  QWidget* content = layout->parentWidget();
  layout->setSpacing(18);
  // Worked out once from the zoom step at construction; refresh() does not change the button size.
  const auto small = shifted(ControlSize::small, TextZoom::shared().zoomStep());

  auto* yourDays = new SettingsSection({L10n("Your days")}, content);
  // The words of the tray's panel; refresh() names the standing panel instead on a desktop
  // without a tray.
  days_ = new SettingsToggle(
      L10n("Ask about sleep and mood each morning"), L10n("A row in the tray panel"),
      L10n("Adds a check-in row to the tray panel asking how long you slept and how you feel. Once a bucket has "
           "5+ trading days, Overview breaks down your PnL by sleep and mood. Data stays on this computer."),
      yourDays);
  yourDays->rows()->addWidget(days_);
  layout->addWidget(yourDays);

  journal_ = new SettingsSection({L10n("Journal")}, content);
  auto* folderRow = new QHBoxLayout;
  folderRow->setSpacing(8);
  auto* label = new QVBoxLayout;
  label->setSpacing(2);
  label->addWidget(new ThemedLabel(qtext(L10n("Folder")), 13, QFont::Normal, PaletteColor::ink, journal_));
  label->addWidget(
      new ThemedLabel(qtext(L10n("One page per trading day")), 11.5, QFont::Normal, PaletteColor::muted, journal_));
  folderRow->addLayout(label);
  folder_ = new MiddlePath(12.5, false, journal_);
  folderRow->addWidget(folder_, 1, Qt::AlignVCenter);
  choose_ = new AppButton(qtext(L10n("Choose Folder…")), ButtonKind::edged, small, journal_);
  folderRow->addWidget(choose_, 0, Qt::AlignVCenter);
  journal_->rows()->addLayout(folderRow);

  auto* exportRow = new QHBoxLayout;
  exportRow->setSpacing(10);
  export_ = new AppButton(qtext(L10n("Export All Days")), ButtonKind::edged, small, journal_);
  exportRow->addWidget(export_, 0, Qt::AlignVCenter);
  outcome_ = new ThemedLabel({}, 12, QFont::Normal, PaletteColor::body, journal_);
  outcome_->setTextFormat(Qt::PlainText);
  outcome_->setWordWrap(true);
  exportRow->addWidget(outcome_, 1, Qt::AlignVCenter);
  journal_->rows()->addLayout(exportRow);

  auto_ = new SettingsToggle(L10n("Export after each scan"), L10n("Your own text on the pages stays"),
                             L10n("Vornacle updates the last 14 days' pages whenever they change. Any text you write "
                                  "above or below Vornacle's section is preserved."),
                             journal_);
  journal_->rows()->addWidget(auto_);
  layout->addWidget(journal_);
  layout->addStretch(1);

  connect(days_->control(), &QAbstractButton::toggled, this, [this](bool on) { dayModel_.logDays = on; });
  connect(auto_->control(), &QAbstractButton::toggled, this, [this](bool on) { journalModel_.journalAuto = on; });
  connect(choose_, &QAbstractButton::clicked, this, [this] { chooseJournalFolder(); });
  connect(export_, &QAbstractButton::clicked, this, [this] { exportAll(); });
  // Both pointers have the same type, as a braced list in a range-for requires. journalFolder
  // holds an optional path instead of a bool, so it is subscribed separately.
  for (auto* watched : {&dayModel_.logDays, &journalModel_.journalAuto})
    watching_.push_back(watched->subscribe([this] { refresh(); }));
  watching_.push_back(journalModel_.journalFolder.subscribe([this] { refresh(); }));
  watching_.push_back(published_.review.subscribe([this] { refresh(); }));
  watching_.push_back(published_.wallets.subscribe([this] { refresh(); }));
  watching_.push_back(settingsModel_.hasTray.subscribe([this] { refresh(); }));
  refresh();
}

// The export callback holds a weak pointer to this flag. Whether it finds the pointer expired or
// the flag false, it returns before using the tab, so an export may end after the tab is gone.
JournalTab::~JournalTab() { *alive_ = false; }

void JournalTab::chooseJournalFolder() {
  // The top-level window is passed as the dialog's parent. A cancelled choice leaves the model's
  // folder as it was.
  const auto chosen = chooser()(window());
  if (!chosen) return;
  journalModel_.chooseJournalFolder(*chosen);
}

void JournalTab::exportAll() {
  std::weak_ptr<bool> alive = alive_;
  journalModel_.exportJournal(true, [this, alive](const JournalExport::Outcome& outcome) {
    const auto living = alive.lock();
    if (!living || !*living) return;
    // result_ keeps its old value until this point, so the line from an earlier run stays visible
    // while a new export is under way.
    result_ = outcome.written;
    refresh();
  });
}

void JournalTab::refresh() {
  days_->show(*dayModel_.logDays, true);
  const bool tray = *settingsModel_.hasTray;
  days_->detail()->setText(qtext(tray ? L10n("A row in the tray panel") : L10n("A row in the standing panel")));
  days_->about()->setExplanation(qtext(
      tray ? L10n("Adds a check-in row to the tray panel asking how long you slept and how you feel. Once a bucket "
                  "has 5+ trading days, Overview breaks down your PnL by sleep and mood. Data stays on this computer.")
           : L10n("Adds a check-in row to the standing panel asking how long you slept and how you feel. Once a "
                  "bucket has 5+ trading days, Overview breaks down your PnL by sleep and mood. Data stays on this "
                  "computer.")));
  auto_->show(*journalModel_.journalAuto, true);
  const auto& folder = *journalModel_.journalFolder;
  // The whole header is passed again because its "No folder" text depends on the folder: it is
  // there while none is set and left out once there is one.
  journal_->setHeader(
      {L10n("Journal"), folder ? std::nullopt : std::optional(L10n("No folder")), !folder, std::nullopt,
       L10n("Vornacle exports a Markdown page for each trading day with your result, a table of trades (including "
            "broken rules and tags), your notes, and your stops, with no wallet addresses.")});
  folder_->setPath(folder ? QString::fromStdString(folder->string()) : qtext(L10n("No folder")));
  folder_->setTint(folder ? PaletteColor::ink : PaletteColor::muted);
  const bool sample = published_.showsSample();
  export_->setEnabled(JournalTabRules::canExport(folder.has_value(), sample, *published_.review != nullptr));
  const auto text = JournalTabRules::outcome(result_);
  // A failure is a set outer value with an empty inner one. Before a run result_ is unset, so
  // failed is false, the text is empty and the label is hidden. A failed run shows its message in
  // the loss tint without a checkmark; a run that wrote 0 or more pages gets the checkmark and the
  // body tint.
  const bool failed = result_ && !*result_;
  outcome_->setText(failed || text.empty() ? qtext(text) : withSymbol("checkmark", text));
  outcome_->setTint(failed ? PaletteColor::loss : PaletteColor::body);
  outcome_->setVisible(!text.empty());
}

}  // namespace qx::app
