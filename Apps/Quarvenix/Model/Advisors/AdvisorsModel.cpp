/*
 * Connects the advisors to the rest of the model: a question gathers the current review, its
 * wallets, the notes and the server at the moment of asking and hands them to Advisors. Answers
 * and probes can come back after this object is gone, so their callbacks look at a shared flag
 * before they touch it. The chosen advisor is kept by name in the settings store.
 */
#include <memory>
#include <string>
#include <utility>

#include "Coaching/LocalModelAdvisor.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/AppSetup.h"
#include "Model/Published.h"

namespace qx::app {

AdvisorsModel::AdvisorsModel(const Published& published, const ProblemLog& problems, const AppSetup& setup,
                             const Observed<std::vector<Wallet>>& reviewedWallets, const Observed<TripNotes>& notes,
                             const AdvisorSource& source)
    : published_(published), setup_(setup), reviewedWallets_(reviewedWallets), notes_(notes), source_(source) {
  Advisors::Setup advising;
  advising.problems = problems;
  advising.clock = setup.clock;
  advising.environment = setup.toolEnvironment;
  advising.folder = setup.feedbackFolder;
  advising.findTool = setup.advisorLookups;
  advisors = Advisors::make(std::move(advising));
}

AdvisorsModel::~AdvisorsModel() { *alive_ = false; }

Advisor AdvisorsModel::chosen() const {
  if (!setup_.defaults) return Advisor::claudeCode;
  const auto text = setup_.defaults->text(chosenKey);
  const auto advisor = text ? advisorFromString(*text) : std::nullopt;
  return advisor.value_or(Advisor::claudeCode);
}

void AdvisorsModel::choose(Advisor advisor) {
  if (setup_.defaults) setup_.defaults->set(chosenKey, std::string(toString(advisor)));
}

LocalModelServer AdvisorsModel::localServer(const Connections& draft) const {
  return draft.localServer(setup_.environment, setup_.readers.origins.localModel);
}

void AdvisorsModel::ask(Advisor advisor, std::function<void()> done) {
  // Holding the pointer keeps this review alive here even when a newer one is published.
  const std::shared_ptr<const Review> current = *published_.review;
  if (!current) {
    if (done) done();
    return;
  }
  std::vector<Wallet> asked = *reviewedWallets_;
  // The trader may switch wallets or the ledger policy while the advisor thinks: the answer
  // is shown only when both are still what the review covered.
  auto stillCurrent = [alive = std::weak_ptr<bool>(alive_), this, asked, policy = current->policy] {
    // The flag has to be tested first: once it is false or gone, `this` can no longer be read.
    const auto living = alive.lock();
    return living && *living && *published_.wallets == asked && source_.advisePolicy() == policy;
  };
  // `asked` can be moved here because stillCurrent already holds its own copy to compare with.
  advisors->ask(advisor, current, *notes_, std::move(asked), source_.adviseServer(),
                std::move(stillCurrent), std::move(done));
}

void AdvisorsModel::probeLocalModel(std::function<void()> done) {
  // Probes may overlap (one per Save, one per press in the pane); a slow earlier one must not
  // overwrite what a newer one found.
  if (!setup_.advisorLookups) {
    if (done) done();
    return;
  }
  const std::uint64_t probe = ++modelProbes_;
  const LocalModelServer server = source_.adviseServer();
  Task<std::optional<std::string>>::start(
      [server](std::stop_token stop) { return LocalModelAdvisor::available(server, *LocalModelAdvisor::session(), stop); },
      [this, alive = std::weak_ptr<bool>(alive_), probe,
       done = std::move(done)](Task<std::optional<std::string>>::Outcome outcome) {
        if (const auto living = alive.lock(); !living || !*living) return;
        // Say probe 1 is slow and probe 2 answers first: 2 equals modelProbes_ and is taken, then
        // 1 differs and is dropped, though its `done` still runs. A failure of the newest probe
        // clears the model name.
        if (probe == modelProbes_) {
          advisors->localModel = outcome.index() == 0 ? std::get<0>(std::move(outcome)) : std::nullopt;
        }
        if (done) done();
      });
}


}  // namespace qx::app
