#include <memory>
#include <utility>

#include "Coaching/LocalModelAdvisor.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/AppSetup.h"

namespace qx::app {

void AdvisorsModel::ask(Advisor advisor, std::function<void()> done) {
  const std::shared_ptr<const Review> current = *review;
  if (!current) {
    if (done) done();
    return;
  }
  std::vector<Wallet> asked = advisorsReads_.reviewedWallets();
  // The trader may switch wallets or the ledger policy while the advisor thinks: the answer
  // is shown only when both are still what the review covered.
  auto stillCurrent = [alive = std::weak_ptr<bool>(alive_), this, asked, policy = current->policy] {
    const auto living = alive.lock();
    return living && *living && *wallets == asked && advisorsReads_.policy() == policy;
  };
  advisors->ask(advisor, current, advisorsReads_.notes(), std::move(asked),
                advisorsReads_.localServer(), std::move(stillCurrent), std::move(done));
}

void AdvisorsModel::probeLocalModel(std::function<void()> done) {
  // Probes may overlap (one per Save, one per press in the pane); a slow earlier one must not
  // overwrite what a newer one found.
  if (!setup_->advisorLookups) {
    if (done) done();
    return;
  }
  const std::uint64_t probe = ++modelProbes_;
  const LocalModelServer server = advisorsReads_.localServer();
  Task<std::optional<std::string>>::start(
      [server](std::stop_token stop) { return LocalModelAdvisor::available(server, *LocalModelAdvisor::session(), stop); },
      whileAlive([this, probe, done = std::move(done)](Task<std::optional<std::string>>::Outcome outcome) {
        if (probe == modelProbes_) {
          advisors->localModel = outcome.index() == 0 ? std::get<0>(std::move(outcome)) : std::nullopt;
        }
        if (done) done();
      }));
}

AdvisorsModel::AdvisorsModel() = default;
AdvisorsModel::~AdvisorsModel() = default;

}  // namespace qx::app
