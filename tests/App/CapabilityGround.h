#pragma once

// The ground of the application's model alone, for the tests that make one capability without
// the whole model: a settings store in memory, a fake clock, the UTC calendar, a system log in
// memory, a problem log and an advisors' folder in a temporary folder, no search for tools. It
// holds the same pieces the model's ground hands its capabilities, made the same way, without
// the ground itself: what the model publishes, the navigation model, the setup, the settings
// store, the problem log, the log channel and the navigator.
#include <memory>
#include <utility>

#include "Foundation/AppLog.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Defaults.h"
#include "Foundation/ProblemLog.h"
#include "Model/AppSetup.h"
#include "Model/Navigator.h"
#include "Model/Published.h"
#include "Model/Workspace.h"
#include "Platform/SystemLogMemory.h"
#include "SavedState/SavedState.h"
#include "support/Fakes.h"

namespace qx::app {

/// What the ground below stands on, made first and gone last.
struct CapabilityGroundParts {
  explicit CapabilityGroundParts(Date now) : fakeClock(now) {}
  ::qx::test::TempDir folder;
  SystemLogMemory systemLog;
  ::qx::test::FakeClock fakeClock;
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>();

  AppSetup madeSetup() {
    AppSetup made;
    made.log = &systemLog;
    made.clock = &fakeClock;
    made.continuous = &fakeClock;
    made.calendar = Calendar::utc();
    made.defaults = defaults;
    made.problemsFile = folder / "problems.json";
    made.feedbackFolder = folder / "feedback";
    // No search for outside tools.
    made.advisorLookups = false;
    return made;
  }
};

class CapabilityGround final : public CapabilityGroundParts, public Published {
 public:
  explicit CapabilityGround(Date now)
      : CapabilityGroundParts(now),
        Published(Calendar::utc(), fakeClock),
        workspace(defaults),
        problems(folder / "problems.json", systemLog),
        // The model makes the settings store once the ground is; so does this.
        saved(std::make_unique<SavedState>(*defaults, &problems, &fakeClock)) {
    clock.initialise(now);
  }
  Workspace workspace;
  ProblemLog problems;
  std::unique_ptr<SavedState> saved;
  /// The settings store as a capability finds it.
  SavedState& store() { return *saved; }
  const AppSetup& setup() const { return setup_; }
  const AppLog::Logger& log() const { return log_; }
  Navigator& navigator() { return navigator_; }

 private:
  AppSetup setup_ = madeSetup();
  AppLog::Logger log_ = AppLog::logger("review", systemLog);
  Navigator navigator_;
};

}  // namespace qx::app
