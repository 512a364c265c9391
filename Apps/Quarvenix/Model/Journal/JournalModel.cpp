// The journal export: the day pages written into the trader's folder, one export after the
// other.

#include "Model/Journal/JournalModel.h"

#include "Model/AppSetup.h"

namespace qx::app {

bool JournalModel::exportJournal(bool all, std::function<void(const JournalExport::Outcome&)> done) {
  const auto folder = *journalFolder;
  const auto current = *review;
  if (!folder || !current || showsSample()) return false;
  JournalExport::Inputs inputs;
  inputs.trips = current->trips;
  if (journalReads_) journalReads_(inputs);
  inputs.stops = saved->stopLog();
  inputs.bumps = saved->bumpLog();
  auto previous = journalTask_;
  auto finished = std::make_shared<std::promise<void>>();
  journalTask_ = finished->get_future().share();
  const Clock* clock = setup_->clock;
  Task<JournalExport::Outcome>::start(
      [inputs = std::move(inputs), folder = *folder, all, calendar = setup_->calendar, clock, previous,
       finished](std::stop_token) {
        // Exports never overlap: a later one reads the pages as the earlier one left them.
        if (previous.valid()) previous.wait();
        struct Finish {
          std::shared_ptr<std::promise<void>> promise;
          ~Finish() { promise->set_value(); }
        } finish{finished};
        return JournalExport::run(inputs, folder, all, calendar, [clock] { return clock->now(); });
      },
      whileAlive([this, done = std::move(done)](Task<JournalExport::Outcome>::Outcome outcome) {
        JournalExport::Outcome result;
        if (auto* value = std::get_if<0>(&outcome)) {
          result = std::move(*value);
        } else {
          try {
            std::rethrow_exception(std::get<1>(outcome));
          } catch (const std::exception& thrown) {
            result.failure = thrown.what();
          } catch (...) {
            result.failure = "The journal could not be written.";
          }
        }
        if (!result.written) log_.error("The journal export stopped: " + result.failure);
        for (const auto& page : result.unreadable) {
          log_.error("The journal page " + page + " could not be read and was left as it is.");
        }
        journalResult = result;
        if (done) done(result);
      }));
  return true;
}

void JournalModel::chooseJournalFolder(const std::filesystem::path& folder) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(folder, error);
  if (error) {
    saved->setJournalBookmark(std::nullopt);
    journalFolder = folder;
    return;
  }
  // Folder bookmarks are stored absolute paths here.
  const std::string path = absolute.lexically_normal().string();
  saved->setJournalBookmark(Defaults::Bytes(path.begin(), path.end()));
  journalFolder = absolute.lexically_normal();
}

JournalModel::JournalModel() = default;
JournalModel::~JournalModel() = default;

}  // namespace qx::app
