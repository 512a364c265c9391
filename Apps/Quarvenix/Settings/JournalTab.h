#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"

namespace qx::app {

class AppButton;
class DayModel;
class JournalModel;
class MiddlePath;
class Published;
class SettingsModel;
class SettingsSection;
class SettingsToggle;
class ThemedLabel;

/// What the Journal tab shows, without drawing anything.
namespace JournalTabRules {

/// The outcome of "Export All Days": none before a run; an empty value for a run that
/// failed; otherwise the pages written.
using Result = std::optional<std::optional<long long>>;
/// The text beside the button: empty before a run.
std::string outcome(const Result& result);
/// "Export All Days" needs a folder, a report and the trader's own wallets.
bool canExport(bool hasFolder, bool sample, bool hasReview);

}  // namespace JournalTabRules

/// The Journal tab: the morning check-in switch, the journal folder, the export of all days
/// with its outcome, and the export after each scan.
class JournalTab : public QWidget {
  Q_OBJECT
 public:
  /// `settingsModel` tells whether the desktop has a tray, where the morning check-in shows.
  JournalTab(const Published& published, DayModel& dayModel, JournalModel& journalModel, SettingsModel& settingsModel,
             QWidget* parent = nullptr);
  ~JournalTab() override;

  /// How the tab asks for a folder: the desktop's folder dialog, unless tests set another.
  /// None when the trader cancelled.
  using Chooser = std::function<std::optional<std::filesystem::path>(QWidget* parent)>;
  static Chooser& chooser();

  /// Lets the trader pick the folder; a folder chosen is stored and becomes the model's.
  void chooseJournalFolder();
  /// Writes every day's page; the outcome shows when the model's export ends.
  void exportAll();
  const JournalTabRules::Result& result() const { return result_; }

  SettingsToggle* daysToggle() const { return days_; }
  SettingsSection* journalSection() const { return journal_; }
  MiddlePath* folderText() const { return folder_; }
  AppButton* chooseButton() const { return choose_; }
  AppButton* exportButton() const { return export_; }
  ThemedLabel* outcomeText() const { return outcome_; }
  SettingsToggle* autoToggle() const { return auto_; }

 private:
  void refresh();

  const Published& published_;
  DayModel& dayModel_;
  JournalModel& journalModel_;
  SettingsModel& settingsModel_;
  JournalTabRules::Result result_{};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  SettingsToggle* days_ = nullptr;
  SettingsSection* journal_ = nullptr;
  MiddlePath* folder_ = nullptr;
  AppButton* choose_ = nullptr;
  AppButton* export_ = nullptr;
  ThemedLabel* outcome_ = nullptr;
  SettingsToggle* auto_ = nullptr;
  std::vector<Subscription> watching_;
};

}  // namespace qx::app
