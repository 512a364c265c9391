#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <optional>

#include "Model/Async.h"
#include "Model/ModelGround.h"
#include "Sync/JournalExport.h"

namespace qx::app {

class AppModel;

/// The journal export: its folder, its automatic run and the last outcome. Part of the
/// application's model: `AppModel` owns it and wires what it tells the others.
class JournalModel : public virtual ModelGround {
 public:
  JournalModel(const JournalModel&) = delete;
  JournalModel& operator=(const JournalModel&) = delete;

  Observed<std::optional<std::filesystem::path>> journalFolder;
  Observed<bool> journalAuto;
  /// Writes the journal's day pages (all days, or today and the 14 before it) off the GUI
  /// thread, after the export started before it has ended, from copies of the review's trips,
  /// the notes, the adopted rules and the stop and bump logs taken now. `done` gets the
  /// outcome on the GUI thread, which is also kept in `journalResult`. False, with nothing
  /// started, when no folder is set, there is no review or the sample trader is shown.
  bool exportJournal(bool all, std::function<void(const JournalExport::Outcome&)> done = {});
  /// How the last export ended; none before the first.
  Observed<std::optional<JournalExport::Outcome>> journalResult;
  /// Makes `folder` the journal folder and stores it (as its absolute path) for the next
  /// start; a folder whose path cannot be made absolute serves this run only.
  void chooseJournalFolder(const std::filesystem::path& folder);

 private:
  /// The last export started: the next one waits for it before it reads a page.
  std::shared_future<void> journalTask_{};

 protected:
  JournalModel();
  ~JournalModel();
  /// Copies into an export's inputs what other capabilities hold: the trip notes and the
  /// adopted rules. Wired by the model that owns this capability.
  std::function<void(JournalExport::Inputs&)> journalReads_{};

 private:
  friend class AppModel;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
JournalModel& journalOf(AppModel& model);
const JournalModel& journalOf(const AppModel& model);

}  // namespace qx::app
