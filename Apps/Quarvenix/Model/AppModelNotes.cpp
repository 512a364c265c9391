// The position calls, the attention items, the read notice's permission and what changed
// since the last review.
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "Model/AppModel.h"
#include "Model/Notifier.h"

namespace qx::app {

// Returns a reference into the memo, or to a shared empty list without a review. A later call that
// recomputes replaces the memo's list, so copy what must last longer.
const std::vector<PositionCall>& PositionsModel::positionCalls() const {
  static const std::vector<PositionCall> none;
  const auto& current = *review;
  if (!current) return none;
  const Date now = setup_.clock->now();
  // Whole minutes since 1970, truncated toward zero: a new minute recomputes the calls.
  const auto minute = static_cast<std::int64_t>(now / 60);
  // Owner equality: a review that ended keeps its control block while the memo names it, so
  // a later review never passes for it.
  const auto same = [&](const std::weak_ptr<const Review>& kept) {
    return !kept.owner_before(current) && !current.owner_before(kept);
  };
  // The memo holds while the review, the minute and the adopted rules are unchanged: times 60 to
  // 119 share minute 1, and 120 starts minute 2.
  if (callsMemo_ && same(callsMemo_->review) && callsMemo_->minute == minute && callsMemo_->adopted == *owner().adopted)
    return callsMemo_->result;
  // A named empty map lets `facts` bind by reference whether or not the review has open facts.
  static const std::map<std::string, TokenFacts> noFacts;
  const auto& facts = current->openFacts ? *current->openFacts : noFacts;
  auto result = PositionCalls::make(current->trips, *owner().adopted, book->get(), now, facts, setup_.calendar);
  callsMemo_ = CallsMemo{current, minute, *owner().adopted, std::move(result)};
  return callsMemo_->result;
}

std::vector<PositionCall> PositionsModel::undecided() const { return undecided(positionCalls(), *owner().notes); }

std::vector<PositionCall> PositionsModel::undecided(const std::vector<PositionCall>& calls, const TripNotes& notes) {
  std::vector<PositionCall> waiting;
  for (const auto& call : calls) {
    const auto found = notes.find(call.id());
    // Only note text settles a call: a trip with tags but an empty note still waits.
    if (call.needsDecision() && (found == notes.end() || found->second.note.empty())) waiting.push_back(call);
  }
  return waiting;
}

// ---- Attention items ---------------------------------------------------------------------------

void ReviewModel::closeGrowth() {
  // With nothing to close, no undo step is registered.
  if (!*growth) return;
  auto kept = *growth;
  growth = std::nullopt;
  // An item of Needs you was closed
  const auto name = L10n("Item closed");
  // Undoing puts the kept value back and registers the closing as its own reverse; that closing
  // registers an undo again, so the two can alternate.
  owner().registerUndo(name, std::nullopt, std::nullopt, std::nullopt, [kept = std::move(kept), name](AppModel& model) {
    model.growth = kept;
    model.registerUndo(name, std::nullopt, std::nullopt, std::nullopt, [](AppModel& again) { again.closeGrowth(); });
  });
}

void RulesModel::noteReady(const std::string& ruleID) {
  // A rule already noted returns early, so a repeated call leaves no second undo step.
  if (readyNoted->contains(ruleID)) return;
  auto set = *readyNoted;
  set.insert(ruleID);
  readyNoted = std::move(set);
  // An item of Needs you was closed
  const auto name = L10n("Item closed");
  owner().registerUndo(name, std::nullopt, std::nullopt, std::nullopt, [ruleID, name](AppModel& model) {
    // Starts from the set as it is at undo time and removes this id alone, so rules noted in
    // between stay noted.
    auto back = *model.readyNoted;
    back.erase(ruleID);
    model.readyNoted = std::move(back);
    model.registerUndo(name, std::nullopt, std::nullopt, std::nullopt,
                       [ruleID](AppModel& again) { again.noteReady(ruleID); });
  });
}

// The permission request runs as a task, and the flags are set from its outcome, not before this
// call returns.
void ReviewModel::askToNotifyRead(std::function<void()> done) {
  auto& notifier = Notifier::shared();
  Task<Notifier::Permission>::start(
      [&notifier](std::stop_token) { return notifier.requestAuthorization(); },
      whileAlive([this, done = std::move(done)](Task<Notifier::Permission>::Outcome outcome) {
        // Index 0 holds the answer; an outcome without one counts as refused, like any answer
        // other than granted.
        const auto* answer = std::get_if<0>(&outcome);
        if (answer && *answer == Notifier::Permission::granted) {
          notifyRead = true;
        } else {
          notifyRefused = true;
        }
        // Called after the flag is set, granted or not, so the callback can read it; an empty
        // callback is allowed.
        if (done) done();
      }));
}

// ---- Since the last review ----------------------------------------------------------------------

std::string ReviewModel::currentKey() const { return ReviewKey::of(normalised(*reviewedWallets), (*review)->policy); }

std::optional<SinceLast> ReviewModel::sinceLast() const {
  // This check must come first, as `currentKey` dereferences the review for its policy.
  if (!*review) return std::nullopt;
  const auto found = previousMarks->find(currentKey());
  auto since = SinceLast::build((*review)->trips,
                                found == previousMarks->end() ? std::nullopt : std::optional(found->second),
                                setup_.clock->now());
  if (!since) return std::nullopt;
  // Without a rule book the count is 0, and the rest of the result is still returned.
  since->brokeRules = *book ? since->countBroken(**book, owner().rulesOn()) : 0;
  return since;
}

std::optional<ReviewMark> ReviewModel::rereadMark() const {
  if (!*readBase || !*review) return std::nullopt;
  // The base counts only for the wallets and policy it was read under; once either changes the
  // key, it is passed over.
  if ((*readBase)->key != currentKey()) return std::nullopt;
  return (*readBase)->mark;
}

// Picks the mark that changes are measured from. A matching reread mark wins; otherwise a first
// look has no base, and any other review uses the previous mark stored under its key. The reread
// check precedes the first-look one, so a first look can still have a base through it.
std::optional<ReviewMark> ReviewModel::changeBase() const {
  if (!*review) return std::nullopt;
  if (auto mark = rereadMark()) return mark;
  if ((*review)->firstLook) return std::nullopt;
  const auto found = previousMarks->find(currentKey());
  if (found == previousMarks->end()) return std::nullopt;
  return found->second;
}

bool ReviewModel::comparesWithFirstLook() const { return rereadMark().has_value(); }

std::optional<AppModel::RuleChanges> RulesModel::ruleChanges() const {
  // A review with unread parts gives no changes, since its book would rest on only some of the
  // trades.
  if (!*review || !(*review)->unread.empty() || !*book) return std::nullopt;
  const auto base = owner().changeBase();
  if (!base) return std::nullopt;
  auto changes = RuleChange::build(**book, base->rules);
  // Returns nothing rather than an empty list, so a result always holds at least one change.
  if (changes.empty()) return std::nullopt;
  return RuleChanges{base->date, std::move(changes)};
}

std::optional<FigureMove> ReviewModel::figureMove() const {
  if (!*review || !(*review)->unread.empty() || !*book) return std::nullopt;
  const auto base = changeBase();
  // A mark can lack `keeps`; it then gives no figure to compare, though `ruleChanges` can still
  // use its rules.
  if (!base || !base->keeps) return std::nullopt;
  return FigureMove::make(*base->keeps, base->date, **book, owner().rulesOn(), comparesWithFirstLook());
}

}  // namespace qx::app
