/*
 * Builds the fixture's model, waits for background work to drain and reaches into the model for
 * tests.
 */
#include "App/ModelHarness.h"
#include "Model/ModelGround.h"
#include "Model/Review/ReviewModel.h"

namespace qx::app {

AppModel& ModelHarness::build() { return build(setup()); }

// A model built earlier still exists while its replacement is being made.
AppModel& ModelHarness::build(AppSetup made) {
  model = makeAppModel(std::move(made));
  return *model;
}

// TearDown calls this with the model already reset, hence the null check; a failed wait returns
// from here but does not stop the caller.
void ModelHarness::settle() {
  QCoreApplication::processEvents();  // what other senders queued (path updates)
  ASSERT_TRUE(MainQueue::runUntil([&] {
    return Workers::running() == 0 && MainQueue::pending() == 0 && (!model || !reviewOf(*model).progress->has_value());
  }));
}

// This and the accessors below dereference the model, so build() must come first.
InFlight& ModelHarness::followUps() { return followUpsOf(*model); }
LedgerPolicy ModelHarness::policy() const { return policyOf(*model); }
std::optional<std::pair<MarketFamily, Regime>> ModelHarness::regimeNow() const { return groundOf(*model).regimeNow(); }
void ModelHarness::run(const NotificationCommand& command) { runCommand(*model, command); }

}  // namespace qx::app
