#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Records/AdoptedRule.h"
#include "RuleBooks/Adoption.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

class Published;
class RulesModel;

/// One rule on the shared picture of the trader's rules. Only what the picture may show:
/// the name, the network's name, the one-line sentence and how often the rule was kept.
struct ShareRule {
  std::string id;
  std::string name;
  std::optional<std::string> network;
  std::string sentence;
  /// "Followed on 3 of 4 trades since Mar 5"; none without a trade since the adoption and
  /// always none for rules in Test.
  std::optional<std::string> kept;
  bool operator==(const ShareRule&) const = default;
};

/// The rows of one rules card, at most `limit`, and how many rules were left off.
struct ShareRules {
  static constexpr std::size_t limit = 6;

  std::vector<ShareRule> shown;
  std::int64_t more = 0;

  /// The followed rules in their stored order; with none followed, the book's rules in Test
  /// that carry a rule kind, in book order.
  static ShareRules make(const Published& published, const RulesModel& rulesModel, const RuleBook& book);
  static ShareRules make(const std::vector<AdoptedRule>& adopted, const std::vector<CheckIn>& checkIns,
                         const RuleBook& book, const RuleBook::RuleIDs& on, const Calendar& calendar);

  /// How often an adopted rule was kept since its adoption, as the card says it.
  static std::string followLine(const AdoptedRule& rule, const CheckIn& checkIn, const Calendar& calendar);

  bool operator==(const ShareRules&) const = default;
};

}  // namespace qx::app
