/*
 * Turns calls on a model known only by its forward-declared name into calls and member reads on
 * the whole type, which is included here. Making and deleting sit together, so the pointer an
 * owner holds never needs the class. The accessors that return references point into the model
 * itself and must not outlive it, while the readings and the policy come back by value.
 */
#include "Model/AppModelMaker.h"

#include "Model/AppModel.h"

namespace qx::app {

void AppModelDelete::operator()(AppModel* model) const { delete model; }

AppModelPtr makeAppModel(AppSetup setup) { return AppModelPtr(new AppModel(std::move(setup))); }

InFlight& followUpsOf(AppModel& model) { return model.followUps; }
Observed<std::vector<std::string>>& postedAlertsOf(AppModel& model) { return model.postedAlerts; }
const Observed<std::vector<std::string>>& postedAlertsOf(const AppModel& model) { return model.postedAlerts; }
// The reference is to the owning pointer, not to the tape, so a caller can swap the tape as well
// as use it.
std::shared_ptr<PriceTape>& tapeOf(AppModel& model) { return model.tape; }
std::unique_ptr<ClipboardWatch>& clipboardWatchOf(AppModel& model) { return model.clipboardWatch; }
// Dereferences the pointer, so the panel must already have been made.
FloatingPanel& autopsyPanelOf(AppModel& model) { return *model.autopsyPanel; }

std::optional<FactReadings> liveReadingsOf(const AppModel& model) { return model.liveReadings(); }
LedgerPolicy policyOf(const AppModel& model) { return model.policy(); }
void announce(AppModel& model, const std::vector<Alert>& batch) { model.announce(batch); }
void readInbox(AppModel& model) { model.readInbox(); }
void runCommand(AppModel& model, const NotificationCommand& command) { model.run(command); }
void focusAlert(AppModel& model, const std::string& id, const std::string& title) { model.focusAlert(id, title); }
void tickClock(AppModel& model, Date at) { model.tick(at); }
const AppSetup& setupOf(const AppModel& model) { return model.setup(); }
SavedState& savedOf(AppModel& model) { return *model.saved; }
ProblemLog& problemLogOf(AppModel& model) { return model.problems; }
const ProblemLog& problemLogOf(const AppModel& model) { return model.problems; }

}  // namespace qx::app
