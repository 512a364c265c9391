#include "App/ModelHarness.h"
#include "Model/Review/ReviewModel.h"

#include "Model/AppModel.h"

namespace qx::app {

AppModel& ModelHarness::build() { return build(setup()); }

AppModel& ModelHarness::build(AppSetup made) {
  model.reset(new AppModel(std::move(made)));
  return *model;
}

void ModelHarness::settle() {
  QCoreApplication::processEvents();  // what other senders queued (path updates)
  ASSERT_TRUE(MainQueue::runUntil([&] {
    return Workers::running() == 0 && MainQueue::pending() == 0 && (!model || !reviewOf(*model).progress->has_value());
  }));
}

InFlight& ModelHarness::followUps() { return model->followUps; }
LedgerPolicy ModelHarness::policy() const { return model->policy(); }
std::optional<std::pair<MarketFamily, Regime>> ModelHarness::regimeNow() const { return model->regimeNow(); }
void ModelHarness::run(const NotificationCommand& command) { model->run(command); }

void ModelHarness::ModelDelete::operator()(AppModel* model) const { delete model; }

}  // namespace qx::app
