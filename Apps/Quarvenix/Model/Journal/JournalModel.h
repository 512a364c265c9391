#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/AppLog.h"
#include "Model/Async.h"
#include "Records/AdoptedRule.h"
#include "Sync/JournalExport.h"
#include "Trades/TripNotes.h"

namespace qx {
class SavedState;
}  // namespace qx

namespace qx::app {

class AppModel;
class Published;

/// The journal export: its folder, its automatic run and the last outcome, read from the
/// settings store when made and saved there. The model owns one, over the settings store, the
/// published review, wallets, calendar and clock, the log channel, the notes' trip notes and the rules' adopted
/// rules, which each export copies.
class JournalModel {
 public:
  JournalModel(SavedState& saved, const Published& published, const AppLog::Logger& log,
               const Observed<TripNotes>& notes, const Observed<std::vector<AdoptedRule>>& adopted);
  ~JournalModel();
  JournalModel(const JournalModel&) = delete;
  JournalModel& operator=(const JournalModel&) = delete;

  Observed<std::optional<std::filesystem::path>> journalFolder;
  Observed<bool> journalAuto;
  /// Writes the journal's day pages (all days, or today and the 14 before it) off the GUI
  /// thread, after the export started before it has ended, from copies of the review's trips,
  /// the notes, the adopted rules and the stop and bump logs taken now. `done` gets the
  /// outcome on the GUI thread, which is also kept in `journalResult`; outcomes arrive in the
  /// order their exports started. False, with nothing started, when no folder is set, there
  /// is no review or the sample trader is shown.
  bool exportJournal(bool all, std::function<void(const JournalExport::Outcome&)> done = {});
  /// How the last export ended; none before the first.
  Observed<std::optional<JournalExport::Outcome>> journalResult;
  /// Makes `folder` the journal folder and stores it (as its absolute path) for the next
  /// start; a folder whose path cannot be made absolute serves this run only.
  void chooseJournalFolder(const std::filesystem::path& folder);

 private:
  SavedState& saved_;
  const Published& published_;
  const AppLog::Logger& log_;
  const Observed<TripNotes>& notes_;
  const Observed<std::vector<AdoptedRule>>& adopted_;
  /// The last export started: the next one waits for it before it reads a page.
  std::shared_future<void> journalTask_{};
  /// An export that comes back after this object is gone does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The capability of `model`, for code that holds the model without seeing it whole.
JournalModel& journalOf(AppModel& model);
const JournalModel& journalOf(const AppModel& model);

}  // namespace qx::app
