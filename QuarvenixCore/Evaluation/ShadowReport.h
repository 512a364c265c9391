#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Evaluation/ShadowBook.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/CapitalFlows.h"
#include "Records/MarketFamily.h"
#include "Records/Regime.h"
#include "Records/RoundTrip.h"
#include "Records/RuleFile.h"

namespace qx {

/// What other rule books would have made on the trader's trades, traded one after another
/// with the same money, and what each followed rule is worth recently in each market
/// regime. A value, rebuilt for each review and never stored.
struct ShadowReport {
  /// One followed rule's worth, from the followed book with and without it.
  struct RuleValue {
    struct Window {
      int days{};
      Regime regime{};
      int trades{};
      double blocked{};  ///< USD the rule added on those trips
      double killed{};   ///< USD the rule cost on them
      /// The 5th and 95th percentile of the resampled total difference; none with fewer
      /// than 3 trading days.
      std::optional<std::pair<double, double>> range{};

      double net() const { return blocked - killed; }
      /// It cost money and even the optimistic end of its range is a loss.
      bool costs() const { return killed > blocked && range && range->second < 0; }
      bool operator==(const Window&) const = default;
    };

    std::string id{};
    std::string name{};
    bool coupled = false;
    /// 7 days in expansion, risk-off, chop, then 30 days in the same order.
    std::vector<Window> windows{};

    std::optional<Window> window(int days, Regime regime) const;
    bool operator==(const RuleValue&) const = default;
  };

  /// The followed rules, the trades as made, then the saved books or the starters.
  std::vector<ShadowBook::Result> books{};
  std::vector<RuleValue> rules{};
  std::map<MarketFamily, Regime> regimes{};

  bool operator==(const ShadowReport&) const = default;

  /// The window lengths in days.
  static const std::vector<int>& windows();

  /// None when fewer than 10 trips count. Runs the books side by side.
  static std::optional<ShadowReport> make(const std::vector<AdoptedRule>& adopted,
                                          const std::vector<std::pair<std::string, RuleFile>>& books,
                                          const std::vector<RoundTrip>& trips,
                                          const std::optional<CapitalFlows>& capital,
                                          const std::map<MarketFamily, Regime>& regimes, const Calendar& calendar,
                                          Date now);
  /// The books offered to start from, as rules-file texts: the followed written rules
  /// without those that sell, and the same with a wide trailing stop.
  static std::vector<std::pair<std::string, std::string>> starters(const ShadowBook::Policy& live);
};

}  // namespace qx
