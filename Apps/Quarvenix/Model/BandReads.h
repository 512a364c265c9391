#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Evaluation/ShadowReport.h"
#include "Model/Async.h"
#include "Records/AdoptedRule.h"
#include "Records/Seal.h"
#include "Records/TradePlan.h"
#include "RuleBooks/Adoption.h"
#include "Trades/TripNotes.h"

namespace qx::app {

class AppModel;

/// What decides the lens band's charts and their summaries, read-only: the shadow books and the
/// public comparison (which tabs the band offers), and what the lenses' slices are cut from
/// besides the review (the notes, the rules followed, tested and chosen, the plans and the
/// seals). A view that lists the charts reads them and looks again when one changes.
struct BandReads {
  const Observed<std::shared_ptr<const ShadowReport>>& shadows;
  const Observed<bool>& comparePublic;
  const Observed<TripNotes>& notes;
  const Observed<std::vector<AdoptedRule>>& adopted;
  const Observed<std::optional<Adoption::All>>& checkIns;
  const Observed<std::map<std::string, bool>>& ruleChoices;
  const Observed<std::vector<TradePlan>>& plans;
  const Observed<std::vector<Seal>>& seals;
};

/// The model's values behind `BandReads`.
BandReads bandReadsOf(const AppModel& model);

}  // namespace qx::app
