// The read growth's attention item, the read notice's permission and what changed since the last
// review.
#include "Model/Review/ReviewModel.h"

#include <utility>

#include "Foundation/L10n.h"
#include "Model/AppSetup.h"
#include "Model/Notifier.h"
#include "Model/WalletList.h"

namespace qx::app {

// ---- Attention items ---------------------------------------------------------------------------

void ReviewModel::closeGrowth() {
  if (!*growth) return;
  auto kept = *growth;
  growth = std::nullopt;
  // An item of Needs you was closed
  const auto name = L10n("Item closed");
  // Undoing puts the kept growth back and registers a step that calls closeGrowth again, so the
  // item can be closed and restored repeatedly.
  undo_.undoable(name, life_.guard([this, kept = std::move(kept), name] {
    growth = kept;
    undo_.undoable(name, life_.guard([this] { closeGrowth(); }));
  }));
}

void ReviewModel::askToNotifyRead(std::function<void()> done) {
  auto& notifier = Notifier::shared();
  Task<Notifier::Permission>::start(
      [&notifier](std::stop_token) { return notifier.requestAuthorization(); },
      life_.guard([this, done = std::move(done)](Task<Notifier::Permission>::Outcome outcome) {
        // Index 0 holds the answer; a request that ended in an exception gives null here and
        // counts as refused, like every answer other than granted.
        const auto* answer = std::get_if<0>(&outcome);
        if (answer && *answer == Notifier::Permission::granted) {
          notifyRead = true;
        } else {
          notifyRefused = true;
        }
        // Runs after either flag is set, so the callback can read the result; it is skipped if
        // this object is gone by then.
        if (done) done();
      }));
}

// ---- Since the last review ----------------------------------------------------------------------

std::string ReviewModel::currentKey() const {
  // Dereferences the review unchecked, so callers must first make sure there is one.
  return ReviewKey::of(normalisedWallets(*reviewedWallets), (*review_)->policy);
}

std::optional<SinceLast> ReviewModel::sinceLast() const {
  if (!*review_) return std::nullopt;
  const auto found = previousMarks->find(currentKey());
  // Without a saved mark for this key the build gets none as its base.
  auto since = SinceLast::build((*review_)->trips,
                                found == previousMarks->end() ? std::nullopt : std::optional(found->second),
                                setup_.clock->now());
  if (!since) return std::nullopt;
  since->brokeRules = *book_ ? since->countBroken(**book_, peer_.reviewRulesOn()) : 0;
  return since;
}

std::optional<ReviewMark> ReviewModel::rereadMark() const {
  if (!*readBase || !*review_) return std::nullopt;
  // A base taken for other wallets or under another policy has a different key and is ignored.
  if ((*readBase)->key != currentKey()) return std::nullopt;
  return (*readBase)->mark;
}

std::optional<ReviewMark> ReviewModel::changeBase() const {
  if (!*review_) return std::nullopt;
  // Must come before the first-look test, which would otherwise hide a base that still matches.
  if (auto mark = rereadMark()) return mark;
  if ((*review_)->firstLook) return std::nullopt;
  const auto found = previousMarks->find(currentKey());
  if (found == previousMarks->end()) return std::nullopt;
  return found->second;
}

bool ReviewModel::comparesWithFirstLook() const { return rereadMark().has_value(); }

std::optional<FigureMove> ReviewModel::figureMove() const {
  // Wallets left unread would make the figures incomplete, so no move is given.
  if (!*review_ || !(*review_)->unread.empty() || !*book_) return std::nullopt;
  const auto base = changeBase();
  if (!base || !base->keeps) return std::nullopt;
  // The last argument is true exactly when changeBase took its mark from readBase, not from the
  // saved marks.
  return FigureMove::make(*base->keeps, base->date, **book_, peer_.reviewRulesOn(), comparesWithFirstLook());
}

}  // namespace qx::app
