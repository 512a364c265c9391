// The journal export: the day pages written into the trader's folder, one export after the
// other.

#include "Model/Journal/JournalModel.h"

#include <exception>
#include <future>
#include <memory>
#include <utility>

#include "Model/Bookmarks.h"
#include "Model/Published.h"
#include "SavedState/SavedState.h"

namespace qx::app {

JournalModel::JournalModel(SavedState& saved, const Published& published, const AppLog::Logger& log,
                           const Observed<TripNotes>& notes, const Observed<std::vector<AdoptedRule>>& adopted)
    : saved_(saved), published_(published), log_(log), notes_(notes), adopted_(adopted) {
  journalAuto.initialise(saved.journalAuto());
  // A bookmark that names no folder leaves no journal folder; it is not rewritten.
  journalFolder.initialise(bookmarkedFolder(saved.journalBookmark()));
  journalAuto.didSet([this](const bool&) { saved_.setJournalAuto(*journalAuto); });
}

JournalModel::~JournalModel() { *alive_ = false; }

bool JournalModel::exportJournal(bool all, std::function<void(const JournalExport::Outcome&)> done) {
  const auto folder = *journalFolder;
  const auto current = *published_.review;
  if (!folder || !current || published_.showsSample()) return false;
  JournalExport::Inputs inputs;
  inputs.trips = current->trips;
  inputs.notes = *notes_;
  inputs.adopted = *adopted_;
  inputs.stops = saved_.stopLog();
  inputs.bumps = saved_.bumpLog();
  auto previous = journalTask_;
  auto finished = std::make_shared<std::promise<void>>();
  journalTask_ = finished->get_future().share();
  const Clock* clock = &published_.wallClock();
  // Runs on the GUI thread with the export's outcome.
  auto deliver = [this, alive = std::weak_ptr<bool>(alive_), done = std::move(done)](JournalExport::Outcome result) {
    if (const auto living = alive.lock(); !living || !*living) return;
    if (!result.written) log_.error("The journal export stopped: " + result.failure);
    for (const auto& page : result.unreadable) {
      log_.error("The journal page " + page + " could not be read and was left as it is.");
    }
    journalResult = result;
    if (done) done(result);
  };
  Workers::run([inputs = std::move(inputs), folder = *folder, all, calendar = published_.calendar(), clock, previous,
                finished, deliver = std::move(deliver)]() mutable {
    // Exports never overlap: a later one reads the pages as the earlier one left them. Each
    // posts its outcome before the next may start, so the outcomes reach the GUI thread in
    // the order the exports began, and the last one kept is the last export's.
    if (previous.valid()) previous.wait();
    struct Finish {
      std::shared_ptr<std::promise<void>> promise;
      ~Finish() { promise->set_value(); }
    } finish{finished};
    JournalExport::Outcome result;
    try {
      result = JournalExport::run(inputs, folder, all, calendar, [clock] { return clock->now(); });
    } catch (const std::exception& thrown) {
      result.failure = thrown.what();
    } catch (...) {
      result.failure = "The journal could not be written.";
    }
    MainQueue::post([deliver = std::move(deliver), result = std::move(result)]() mutable { deliver(std::move(result)); });
  });
  return true;
}

void JournalModel::chooseJournalFolder(const std::filesystem::path& folder) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(folder, error);
  if (error) {
    saved_.setJournalBookmark(std::nullopt);
    journalFolder = folder;
    return;
  }
  // Folder bookmarks are stored absolute paths here.
  const std::string path = absolute.lexically_normal().string();
  saved_.setJournalBookmark(Defaults::Bytes(path.begin(), path.end()));
  journalFolder = absolute.lexically_normal();
}

}  // namespace qx::app
