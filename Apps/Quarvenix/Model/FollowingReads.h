#pragma once

#include <optional>
#include <vector>

#include "Model/Async.h"
#include "PreTrade/PassBook.h"
#include "Records/Seal.h"

namespace qx::app {

class AppModel;

/// What a rule's pane reads beside the rules, read-only: the pass book (a followed rule's free
/// test), the seals (the rule book sealed when the rule was adopted) and whether the desktop has
/// a tray. The pane shows and follows them; the operations it calls stay with the rules.
struct FollowingReads {
  const Observed<std::optional<PassBook>>& passBook;
  const Observed<std::vector<Seal>>& seals;
  const Observed<bool>& hasTray;
};

/// The model's values behind `FollowingReads`.
FollowingReads followingReadsOf(const AppModel& model);

}  // namespace qx::app
