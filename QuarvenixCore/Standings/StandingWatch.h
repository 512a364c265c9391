#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Wallet.h"
#include "Records/AdoptedRule.h"
#include "Records/Alert.h"
#include "Records/Review.h"
#include "Standings/Standing.h"

namespace qx {

/// The memory between two looks at the trader's situation: the standing summary seen last
/// and the key of the review it belonged to. Each look returns the alerts the difference
/// calls for. One per application, on the GUI thread; never saved, so the first look after
/// a start only remembers.
struct StandingWatch {
  std::optional<StandingSummary> last{};
  std::optional<std::string> key{};

  /// A new current review `review` replaced `old`: the standing alerts, the day-shape
  /// warning, the closed-trade alerts (when `askTags`) and the reload alerts, in that order.
  /// Only reviews of the same key are compared; any other look only remembers.
  std::vector<Alert> reviewed(const Review* review, const Review* old, const std::vector<Wallet>& wallets,
                              const std::optional<StandingSummary>& standing, const std::vector<AdoptedRule>& rules,
                              bool askTags, const std::vector<Date>& stopStarts, const Calendar& calendar, Date now);
  /// Only the clock moved: the standing changes alone (stop, wait, act, clear).
  std::vector<Alert> clockMoved(const std::optional<StandingSummary>& standing, const Review* review,
                                const std::vector<AdoptedRule>& rules, const Calendar& calendar, Date now);

  bool operator==(const StandingWatch&) const = default;
};

}  // namespace qx
