#pragma once
// layer: shared record

#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/AdoptedRule.h"
#include "Records/CashFlow.h"
#include "Records/Insight.h"
#include "Records/PriceSnapshot.h"
#include "Records/Trust.h"
#include "Records/TxActivity.h"

namespace qx {

struct RoundTrip;

/// The money that entered and left the trading wallets of one review, with the account
/// valued like a fund: units bought by every inflow and redeemed by every outflow, the value
/// series, a tranche per inflow and the reload habit. Rebuilt with every review.
struct CapitalFlows {
  /// The order of everything the build and the unit walk handle: (time, seq, sub).
  struct Key {
    /// Comes after every transaction of its instant.
    static constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();

    Date time{};
    std::int64_t seq{};
    std::int64_t sub{};

    friend bool operator==(const Key&, const Key&) = default;
    friend std::partial_ordering operator<=>(const Key&, const Key&) = default;
  };

  std::vector<CashFlow> flows{};
  std::vector<Tranche> tranches{};
  std::vector<NAVPoint> series{};
  double navNow{};
  std::optional<double> navpuNow{};
  std::vector<CashFlow> gaps{};
  std::vector<Network> covered{};
  double unpricedNow{};
  std::optional<ReloadFinding> reload{};

  /// The current cash of each network: asset → quantity held now.
  using CashNow = std::unordered_map<Network, std::unordered_map<AssetID, double>>;

  /// The capital flows of a review; none when no EVM or Solana activity lies at or before
  /// `now`. Pure.
  static std::optional<CapitalFlows> make(const std::vector<TxActivity>& activity, const std::vector<RoundTrip>& trips,
                                          const PriceSnapshot& prices,
                                          const std::unordered_map<AssetID, double>& current, const CashNow& cashNow,
                                          const std::vector<Network>& networks, const std::set<std::string>& apps,
                                          const std::vector<Date>& stopStarts, const Calendar& calendar, Date now);

  /// The native-coin prices the build will value cash with: every network's coin at every
  /// day end and at a week after every cash receipt that is a week old.
  static std::vector<std::pair<AssetID, Date>> wants(const std::vector<TxActivity>& activity,
                                                     const Calendar& calendar, Date now);

  /// The last second of each calendar day from the day of `first` on, while the next
  /// midnight lies before `end`. Days are the calendar's, so a day with a time change is 23
  /// or 25 hours long.
  static std::vector<Date> dayEnds(Date first, Date end, const Calendar& calendar);

  /// The typical loss of a losing day: the counted trips are summed by the calendar day of
  /// their close, and the median loss of the days below zero is rounded to two significant
  /// digits. None with fewer than 3 losing days.
  static std::optional<double> typicalBadDay(const std::vector<RoundTrip>& counted, const Calendar& calendar);

  /// The reload habit as a leak, when the finding suggests a rule.
  std::optional<Insight> insight() const;
  /// How far the suggested reload rule can be trusted, when the finding has one.
  std::optional<Trust> trust() const;
  /// The deposits that broke an adopted reload wait, newest first.
  std::vector<Tranche> depositsInWait(const AdoptedRule& rule, const std::vector<RoundTrip>& trips,
                                      const std::vector<Date>& stopStarts, const Calendar& calendar) const;
};

}  // namespace qx

template <>
struct std::hash<qx::CapitalFlows::Key> {
  std::size_t operator()(const qx::CapitalFlows::Key& key) const noexcept;
};
