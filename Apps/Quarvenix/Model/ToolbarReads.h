#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Records/AdoptedRule.h"
#include "Trades/TripNotes.h"

namespace qx::app {

class AppModel;

/// What the window toolbar follows beside the navigation model, read-only: what its page
/// subtitle counts (the read's progress line, the rules followed, tested and chosen, the trip
/// notes) and whether its standing control shows (the tray and the menu-bar item). The strip
/// looks again when one changes; what it asks goes to the navigator and its maker.
struct ToolbarReads {
  const Observed<std::optional<std::string>>& progress;
  const Observed<std::vector<AdoptedRule>>& adopted;
  const Observed<std::map<std::string, bool>>& ruleChoices;
  const Observed<TripNotes>& notes;
  const Observed<bool>& hasTray;
  const Observed<bool>& menuBar;
};

/// The model's values behind `ToolbarReads`.
ToolbarReads toolbarReadsOf(const AppModel& model);

}  // namespace qx::app
