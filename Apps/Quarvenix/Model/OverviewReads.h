#pragma once

#include "Model/Async.h"
#include "Trades/TripNotes.h"

namespace qx::app {

class AppModel;

/// What the overview page reads beside the rules, read-only: whether the trader closed the
/// first-steps checklist, and the trip notes its period's trades are picked with.
struct OverviewReads {
  const Observed<bool>& startHereClosed;
  const Observed<TripNotes>& notes;
};

/// The model's values behind `OverviewReads`.
OverviewReads overviewReadsOf(const AppModel& model);

}  // namespace qx::app
