#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "RuleBooks/Adoption.h"
#include "RuleBooks/RuleBook.h"

namespace qx {

/// The proposed rule to start with next, and whether the rule followed now has been kept
/// long and well enough to start it.
struct NextRule {
  static constexpr std::int64_t days = 14;
  static constexpr std::int64_t trades = 5;
  static constexpr double followRate = 0.8;

  /// How far one adopted rule has got.
  struct Progress {
    std::int64_t days{};
    std::int64_t trades{};
    std::int64_t followed{};

    Progress() = default;
    Progress(std::int64_t days, std::int64_t trades, std::int64_t followed) : days(days), trades(trades), followed(followed) {}
    Progress(const AdoptedRule& rule, const std::optional<CheckIn>& checkIn, const Calendar& calendar, Date now);

    std::optional<double> share() const;
    bool ready() const;
    bool operator==(const Progress&) const = default;
  };

  RuleBook::Rule rule{};
  bool ready{};
  std::string line{};

  /// None when no rule of the book is solid and not yet followed.
  static std::optional<NextRule> pick(const RuleBook& book, const std::vector<AdoptedRule>& adopted,
                                      const std::vector<CheckIn>& checkIns, const Calendar& calendar, Date now);
};

}  // namespace qx
