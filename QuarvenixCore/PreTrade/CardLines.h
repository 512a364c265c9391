#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "PreTrade/TrackRecord.h"
#include "Records/AdoptedRule.h"
#include "Records/Origin.h"
#include "Records/Regime.h"
#include "Records/RoundTrip.h"
#include "Records/ThesisClass.h"
#include "Records/TradePlan.h"

namespace qx {

/// The execution card's figures from the trader's own history and rules, and the two lines
/// they make: the record line (trades like this one, the maker, the exit impact) and the
/// book line (the size cap, the exits that follow the fill, the separate bets). The figures
/// that need a live read start absent and are filled in as the reads answer.
struct CardLines {
  /// None with fewer than 5 scored trades.
  std::optional<TrackRecord> record{};
  /// How many of the trader's losses the token's maker is linked to; none until known.
  std::optional<std::int64_t> linked{};
  /// The share of `impactSize` a sell into the pool would give up now; none until known.
  std::optional<double> exitImpact{};
  /// The buy size, USD, that the exit impact is measured for.
  double impactSize{};
  /// The largest size the rules allow now, USD; none when no rule caps it.
  std::optional<double> allowed{};
  /// The exits the rules will call for once the buy fills.
  std::vector<std::string> guards{};
  std::optional<double> betsNow{};
  std::optional<double> betsAfter{};
  /// The stamped kind of each stamped trip, by trip id, for later record matches.
  std::map<std::string, ThesisClass> stampsByTrip{};

  /// Everything that needs no network read, at once when the card opens.
  static CardLines local(const AssetID& asset, const std::string& symbol, const std::optional<Origin>& origin,
                         const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips,
                         const std::vector<TradePlan>& plans, std::optional<Regime> regime,
                         std::optional<double> drift, const Calendar& calendar, Date now);

  /// Sets `linked` and matches the record again with what is now known of the buy.
  void refine(const std::vector<RoundTrip>& trips, const std::optional<Origin>& origin,
              std::optional<ThesisClass> thesis, std::optional<std::int64_t> linked, std::optional<Regime> regime,
              std::optional<double> drift);

  std::string recordLine() const;
  std::string bookLine() const;

  bool operator==(const CardLines&) const = default;
};

}  // namespace qx
