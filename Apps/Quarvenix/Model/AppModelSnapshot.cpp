// The snapshot the satellites (widget, intents, browser front ends) read from the group folder.
#include <algorithm>

#include "AppGroup/Snapshot.h"
#include "Foundation/TokenLink.h"
#include "Foundation/UUID.h"
#include "Model/AppModel.h"
#include "Model/AppSetup.h"
#include "Model/ModelGround.h"
#include "Model/Notifier.h"
#include "Model/ReadTime.h"
#include "Model/Review/ReviewModel.h"
#include "PreTrade/TokenChoice.h"
#include "Records/BudgetRaise.h"
#include "RuleBooks/RuleRecord.h"

namespace qx::app {

namespace {

/// How long after a plan with a thesis its token is shown as thought through.
constexpr double kStampWindow = 3'600;

/// The shared snapshot, not the model's own record of the same name.
using SharedSnapshot = ::qx::Snapshot;

}  // namespace

// Shows the badge and writes the snapshot of the model's state for the satellites: the empty one
// without a review, for the sample trader, or while a wallet is unread and no stop holds; then the
// follow-ups that move with the shared state.
void AppModel::publishSnapshot() {
  const bool sample = showsSample();
  Badge::shared().show(sample ? 0 : static_cast<long long>(positions_->undecided().size()));

  const auto& current = *review;
  const Date now = *clock;
  // The budget in force: a raise waiting for its week counts once that week has begun,
  // though it stays stored as pending until the trader sets a budget again.
  const std::int64_t budget =
      BudgetRaise::apply(saved->overrideBudget(), saved->budgetRaise(), std::nullopt, now, setup_->calendar).budget;
  // Before any review (a first read that failed, or one still running) the trader's own stop
  // is all there is to hold by, and it must hold in the satellites as in the window: the
  // snapshot then carries the stop alone, dated when it was set.
  if (!current && !sample && *day_->manualStop && (*day_->manualStop)->holds(now)) {
    const ManualStop& stop = **day_->manualStop;
    auto alone = SharedSnapshot::make({}, stop.setAt, {}, stop, notes_->topTags(), PreTrade::tokenNetworks(*wallets),
                                      positions_->defaultTokenNetwork(), *gate_->blockSites ? TokenLink::sites() : std::vector<std::string>{},
                                      {}, *positions_->keepLooks, *gate_->gate, budget, now);
    if (*day_->examine) alone.examine = true;
    snapshots_.write(alone, now);
    return;
  }
  // While a wallet is unread the trips and rules are partial; the satellites then see nothing
  // rather than rules judged on part of the trades, unless the trader's own stop holds.
  if (!current || sample || (!current->unread.empty() && !*day_->manualStop)) {
    SharedSnapshot empty;
    // The satellites tell the sample apart from a trader who follows nothing.
    if (sample) empty.sample = true;
    snapshots_.write(empty, setup_->clock->now());
    if (current) vault_->followVault(current);
    return;
  }
  const bool unread = !current->unread.empty();

  std::set<std::string> settled;
  for (const auto& [trip, note] : *notes_->notes) {
    if (!note.note.empty()) settled.insert(trip);
  }

  auto snapshot = SharedSnapshot::make(
      current->trips, readAsOf(*current, *reviews_->checkedAt), unread ? std::vector<AdoptedRule>{} : *rules_->adopted,
      *day_->manualStop, notes_->topTags(), PreTrade::tokenNetworks(*wallets), positions_->defaultTokenNetwork(),
      *gate_->blockSites ? TokenLink::sites() : std::vector<std::string>{}, settled, *positions_->keepLooks,
      *gate_->gate, budget, now);
  if (*positions_->keepLooks) snapshot.sources = SharedSnapshot::sourcesFrom(*positions_->lookList, now);
  // A fresh salt each time: the satellites can match sellers but not follow them across
  // snapshots.
  if (current->knownSellers) snapshot.sellers = current->knownSellers->live(UUID::random().text());
  snapshot.readings = current->readings();
  if (*day_->examine) snapshot.examine = true;
  if (*settings_->askThesis) snapshot.thesisFloor = positions_->thesisFloor();
  if (*settings_->cardOnPages) snapshot.cardOnPages = true;
  if (!unread && *rules_->checkIns) {
    std::vector<RuleRecord> records;
    for (const auto& checkIn : (*rules_->checkIns)->each) records.emplace_back(checkIn);
    snapshot.records = std::move(records);
  }
  std::map<std::string, Date> stamps;
  for (const auto& plan : *seals_->plans) {
    if (!plan.thesis || now - plan.madeAt > kStampWindow) continue;
    auto& stamp = stamps.try_emplace(plan.asset.savedKey(), plan.madeAt).first->second;
    stamp = std::max(stamp, plan.madeAt);
  }
  if (!stamps.empty()) snapshot.stamps = std::move(stamps);

  snapshots_.write(snapshot, now);

  seals_->sealRulesIfDue(Seals::RuleBook{*rules_->adopted, *ownRules_->rulesText});
  seals_->stampSeals();
  vault_->followVault(current);
}

}  // namespace qx::app
