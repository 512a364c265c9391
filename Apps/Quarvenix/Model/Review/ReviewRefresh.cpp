// The refresh loop that keeps the review fresh and moves the model's clock.

#include "Model/Review/ReviewModel.h"

#include <exception>

#include "Foundation/L10n.h"
#include "Model/AppSetup.h"
#include "Model/PowerMode.h"
#include "Model/WalletList.h"
#include "Standings/Session.h"

namespace qx::app {

bool ReviewModel::refreshWanted() const {
  // A stop counts while it holds at the system time: the model's clock stands still while
  // no loop runs.
  const Date now = setup_.clock->now();
  RefreshLoop::Inputs inputs;
  inputs.menuBar = *reads_.menuBar;
  inputs.notify = *reads_.notify;
  inputs.adopted = !reads_.adopted->empty();
  inputs.stopHolds = peer_.reviewStopHolds(now);
  inputs.wallets = !wallets_->empty();
  inputs.sample = showsSample();
  return RefreshLoop::wanted(inputs);
}

bool ReviewModel::scheduleRefresh() {
  const bool wanted = refreshWanted();
  // A loop that runs and is still wanted keeps its deadlines.
  if (wanted == static_cast<bool>(*refreshLoop)) return false;
  if (auto running = *refreshLoop) {
    running->cancel();
    refreshLoop = nullptr;
    // The caller may be one of the loop's own passes: the loop goes at a later turn.
    MainQueue::post([running = std::move(running)]() mutable { running.reset(); });
  }
  if (!wanted) return false;
  peer_.reviewTick(setup_.clock->now());
  if (*refreshLoop) return true;  // the beat started one meanwhile
  auto timer = setup_.loopTimer ? setup_.loopTimer() : LoopTimer::boot();
  refreshLoop = std::make_shared<RefreshLoop>(setup_.continuous->now(), PowerMode::low(), std::move(timer),
                                              [this] { refreshPass(); });
  return true;
}

void ReviewModel::refreshPass() {
  const std::shared_ptr<RefreshLoop> loop = *refreshLoop;
  if (!loop || loop->cancelled()) return;
  peer_.reviewTick(setup_.clock->now());
  if (loop->cancelled()) return;  // the beat ended the loop

  RefreshLoop::Review state;
  state.present = static_cast<bool>(*review_);
  state.running = progress->has_value();
  state.failed = error->has_value() || refreshError->has_value();
  const auto due = loop->due(setup_.continuous->now(), PowerMode::low(), state);
  // The work starts on later turns; the loop keeps its beat without waiting for it.
  if (due.refetch) later([this] { runReview(true, true); });
  if (due.look) later([this] { lookForTrades(); });
  if (due.live) {
    const auto& trips = (*review_)->trips;
    const auto& adopted = *reads_.adopted;
    if (Standings::watchesPrices(adopted, trips) || Standings::watchesRooms(adopted, trips)) {
      later([this] { runReview(false, true); });
    }
  }
  loop->wait(PowerMode::low());
}

void ReviewModel::lookForTrades() {
  if (*looking) return;
  const std::shared_ptr<ReviewActor> actor = *reviewer;
  if (!actor) return;
  looking = true;
  const std::vector<Wallet> asked = *wallets_;
  const Date now = setup_.clock->now();
  Task<Reviewer::Update>::start(
      [actor, asked, now](std::stop_token) { return actor->update(asked, now); },
      life_.guard([this, asked](Task<Reviewer::Update>::Outcome outcome) {
        Reviewer::Update answer;
        if (const auto* value = std::get_if<Reviewer::Update>(&outcome)) {
          answer = *value;
        } else {
          // The check never throws by contract; one that does counts as a failed check.
          try {
            std::rethrow_exception(std::get<std::exception_ptr>(outcome));
          } catch (const std::exception& failure) {
            answer.error = failure.what();
          } catch (...) {
            answer.error = L10n("The check for new trades failed.");
          }
        }
        looked(asked, answer);
      }));
}

void ReviewModel::looked(const std::vector<Wallet>& asked, const Reviewer::Update& answer) {
  if (answer.changed) updatesRead = *updatesRead + 1;
  if (answer.error) {
    refreshError = withoutSecrets(*answer.error);
    lookFailed = true;
  } else if (*lookFailed) {
    // Only a check's own failure is cleared here; a run's message stays.
    refreshError = std::nullopt;
    lookFailed = false;
  }
  if (*updatesReviewed < *updatesRead) {
    later([this] { runReview(false, true); });
  } else if (answer.current && sameWallets(asked, *reviewedWallets)) {
    checkedAt = answer.current;
  }
  looking = false;
}

}  // namespace qx::app
