#pragma once

// Makes the whole model and reaches what it holds beside its capabilities, for the code that
// makes the model or drives it whole (the shell, the render harness, the benches, the tests)
// without seeing its type: a capability's header changes often, and a file that saw the whole
// model rebuilt with every one of them. A capability itself is reached through its own
// accessor (`rulesOf(model)`, `groundOf(model)`).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Model/AppSetup.h"
#include "Model/Async.h"

namespace qx {
class ProblemLog;
class SavedState;
struct Alert;
struct FactReadings;
struct LedgerPolicy;
struct NotificationCommand;
class PriceTape;
}  // namespace qx

namespace qx::app {

class AppModel;
class ClipboardWatch;
class FloatingPanel;

/// Deletes the model where its type is whole, so an owner needs only its name.
struct AppModelDelete {
  void operator()(AppModel* model) const;
};
using AppModelPtr = std::unique_ptr<AppModel, AppModelDelete>;

/// The one model of a process (or of a test), over `setup`.
AppModelPtr makeAppModel(AppSetup setup);

/// The results that follow a published review while they are computed (the own rules'
/// result, the shadow report, the pass book): the render harness and the benches wait while
/// any is running.
InFlight& followUpsOf(AppModel& model);
/// The ids of the alerts posted so far.
Observed<std::vector<std::string>>& postedAlertsOf(AppModel& model);
const Observed<std::vector<std::string>>& postedAlertsOf(const AppModel& model);
/// The prices the tape loop records.
std::shared_ptr<PriceTape>& tapeOf(AppModel& model);
/// The watch over tokens copied in other applications; none while the setting is off.
std::unique_ptr<ClipboardWatch>& clipboardWatchOf(AppModel& model);
/// The floating panel of a finished session's card.
FloatingPanel& autopsyPanelOf(AppModel& model);

/// The readings the rules see now: the review's merged with the state's, or the state's alone.
std::optional<FactReadings> liveReadingsOf(const AppModel& model);
/// The ledger policy of every review run.
LedgerPolicy policyOf(const AppModel& model);
/// Hands a batch of alerts to the trader (the notifications, the reload Shortcut).
void announce(AppModel& model, const std::vector<Alert>& batch);
/// Drains the group folder's inbox and applies its events, oldest first.
void readInbox(AppModel& model);
/// Applies one command of a notification response or an inbox event.
void runCommand(AppModel& model, const NotificationCommand& command);
/// A notification the trader opened: the page or the trades behind it.
void focusAlert(AppModel& model, const std::string& id, const std::string& title);
/// One beat of the model's clock at `at`, as the refresh loop gives at each pass: the clock moves
/// there, then every time-based feature runs (the standing's alerts, the session strip, the
/// snapshot, the week's and the session's notices, the stop's Shortcut). A write of the ground's
/// `clock` alone moves the clock and runs none of them.
void tickClock(AppModel& model, Date at);

/// The model's setup, its settings store and its problem log, for the code that drives the whole
/// model and looks under it (the render harness's seeding, the tests); what the views read is
/// `publishedOf(model)` (Model/Published.h), `workspaceOf(model)` and the capabilities.
const AppSetup& setupOf(const AppModel& model);
SavedState& savedOf(AppModel& model);
ProblemLog& problemLogOf(AppModel& model);
const ProblemLog& problemLogOf(const AppModel& model);

}  // namespace qx::app
