// The control trades' pull from Dune, for the trades the review's expected values still miss.
#include "Model/Review/ReviewModel.h"

#include <exception>

#include "Foundation/L10n.h"
#include "Model/AppSetup.h"
#include "Reports/EVReport.h"

namespace qx::app {
namespace {

// Runs at most one tracked pull at a time and keeps its state in controlsPull for the model.
// pullControls checks its preconditions, starts the task and handles its outcome; when trades were
// added, a quiet review run follows to use them. duneKeyChanged drops the tracked task and its
// recorded state, then tries again.
constexpr double kControlsRetry = 3'600;
constexpr std::int64_t kControlsExecutions = 8;

// A failure text with the Dune key taken out wherever the server echoed it.
std::string withoutKey(std::string text, const std::string& key) {
  // An empty key matches at every position, so the loop below would insert without end.
  if (key.empty()) return text;
  // The search resumes 5 characters on, past the inserted "[key]", so the replacement itself is
  // never matched.
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 5)) text.replace(at, key.size(), "[key]");
  return text;
}

}  // namespace

// ---- The control trades' pull -----------------------------------------------------------------

void ReviewModel::pullControls() {
  if (showsSample() || controlsTask_) return;
  const auto key = reads_.connections->dune(setup_.environment);
  if (!key) return;
  const auto actor = *reviewer;
  if (!actor || actor->controlQuery() <= 0) return;
  const auto current = *review_;
  if (!current || !current->ev || current->ev->missing <= 0) return;
  const Date now = setup_.clock->now();
  // Only a failure holds back the next pull: one 3,599 seconds old still blocks, one 3,600 seconds
  // old does not.
  if (const auto& last = *controlsPull;
      last && last->state == ControlsPull::State::failed && now - last->at < kControlsRetry) {
    return;
  }
  controlsPull = ControlsPull{ControlsPull::State::running, 0, {}, 0};
  // The handler must recognise its own task, which exists only once start returns; the holder is
  // filled after that.
  auto holder = std::make_shared<std::shared_ptr<Task<std::int64_t>>>();
  controlsTask_ = Task<std::int64_t>::start(
      [actor, trips = current->trips, key = *key](std::stop_token) {
        return actor->pullControls(trips, key, kControlsExecutions);
      },
      life_.guard([this, holder, key = *key](Task<std::int64_t>::Outcome outcome) {
        const auto task = *holder;
        if (!task) return;
        const bool superseded = task->cancelled() || task != controlsTask_;
        if (auto* added = std::get_if<0>(&outcome)) {
          if (superseded) {
            // The controls are in the book all the same: the review should use them.
            if (*added > 0) later([this] { runReview(false, true); });
            return;
          }
          controlsTask_ = nullptr;
          controlsPull = ControlsPull{ControlsPull::State::added, *added, {}, setup_.clock->now()};
          if (*added > 0) runReview(false, true);
          return;
        }
        // A superseded pull's failure is dropped, so it cannot overwrite the state of the pull
        // that replaced it.
        if (superseded) return;
        controlsTask_ = nullptr;
        std::string text;
        try {
          std::rethrow_exception(std::get<1>(outcome));
        } catch (const std::exception& thrown) {
          text = withoutSecrets(withoutKey(thrown.what(), key));
        } catch (...) {
          text = L10n("The read failed.");
        }
        controlsPull = ControlsPull{ControlsPull::State::failed, 0, std::move(text), setup_.clock->now()};
      }));
  *holder = controlsTask_;
}

// Both fields are cleared before pullControls, which would otherwise return early for the old task
// or a recent failure.
void ReviewModel::duneKeyChanged() {
  if (controlsTask_) controlsTask_->cancel();
  controlsTask_ = nullptr;
  controlsPull = std::nullopt;
  pullControls();
}

}  // namespace qx::app
