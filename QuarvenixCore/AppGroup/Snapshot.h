#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Market/KnownSellers.h"
#include "Records/AdoptedRule.h"
#include "Records/FactReadings.h"
#include "Records/Look.h"
#include "Records/ManualStop.h"
#include "Records/Origin.h"
#include "Records/RoundTrip.h"
#include "RuleBooks/RuleRecord.h"
#include "Standings/Standing.h"

namespace qx {

/// One round trip as the shared snapshot carries it: the figures the satellites' rules
/// read, without fills or report facts.
struct TripRecord {
  AssetID asset{};
  std::string symbol{};
  Date openedAt{};
  std::optional<Date> closedAt{};
  double invested{};
  double costOfSold{};
  double proceeds{};
  double feeUSD{};
  double held{};
  double peak{};
  /// Cost of the quantity still held: the sum of quantity × unit cost over the lots.
  double remainingCost{};
  bool basisFromTransfer{};
  bool endedByTransfer{};
  double unmatchedQty{};
  std::optional<double> markPrice{};
  /// For an open trip with a room: the share its members had sold at the last point (0
  /// when none sold); absent for a closed trip or one without a room.
  std::optional<double> roomLeft{};

  TripRecord() = default;
  explicit TripRecord(const RoundTrip& trip);

  /// The round trip back, for the satellites' rule evaluation: the recorded figures, one lot
  /// of `held` at `remainingCost` ÷ `held` when both are above 0, and a one-point room when
  /// `roomLeft` is present. No fills and no report facts.
  RoundTrip trip() const;

  bool operator==(const TripRecord&) const = default;
};

/// A recently closed scored trip the satellites can offer to tag.
struct RecentClose {
  std::string id{};  ///< the trip's RoundTrip::id()
  std::string symbol{};
  Date closedAt{};
  double pnl{};  ///< the trip's realised result, USD

  bool operator==(const RecentClose&) const = default;
};

/// What the application tells its satellites (widget, intents, browser handler, native host)
/// through the group folder: recent trips, adopted rules, the manual stop, the browser
/// settings, the latest readings and a few lists. The application is its one writer; it
/// replaces the file whole and satellites read it afresh when they need it.
struct Snapshot {
  static constexpr std::int64_t currentVersion = 1;
  /// How long a closed trip stays in the snapshot: 8 days.
  static constexpr double keep = 691'200;
  /// How many recent closes the snapshot lists.
  static constexpr std::size_t recentCloseLimit = 5;
  /// How long a look names where its token came from: 7 days.
  static constexpr double lookWindow = 604'800;
  /// The largest file `read` takes; a real snapshot is far smaller.
  static constexpr std::size_t readLimit = std::size_t{32} << 20;
  static constexpr std::string_view fileName = "snapshot-v1.json";
  /// The notice posted after the file is written.
  static constexpr std::string_view changed = "app.quarvenix.snapshot";

  std::int64_t version = currentVersion;
  /// When the review behind the snapshot read the wallets; absent in the empty snapshot.
  std::optional<Date> readAt{};
  std::vector<TripRecord> trips{};
  std::vector<AdoptedRule> adopted{};
  std::optional<ManualStop> manualStop{};
  std::vector<std::string> topTags{};
  /// At most 5, newest close first.
  std::vector<RecentClose> recentCloses{};
  /// Ids of the networks on which a pasted token may be checked.
  std::vector<std::string> tokenNetworks{};
  /// Id of the EVM network assumed for a bare token address.
  std::string defaultTokenNetwork = Network::ethereum().id();
  /// Host names of the trading sites while the trader blocks them during a stop; else empty.
  std::vector<std::string> blockedSites{};
  /// Ids of kept trips the trader settled with a note, in ascending text order.
  std::vector<std::string> settled{};
  std::optional<bool> keepLooks{};
  std::optional<bool> gate{};
  std::optional<std::int64_t> overrideBudget{};
  /// Token saved key → where the trader came across it (app or site), from the last 7 days.
  std::optional<std::map<std::string, Origin>> sources{};
  std::optional<KnownSellers::Live> sellers{};
  std::optional<FactReadings> readings{};
  std::optional<bool> examine{};
  /// The buy size from which a thesis is asked, USD.
  std::optional<double> thesisFloor{};
  /// Token saved key → when a plan with a thesis was made for it within the last hour.
  std::optional<std::map<std::string, Date>> stamps{};
  std::optional<bool> cardOnPages{};
  std::optional<std::vector<RuleRecord>> records{};
  /// True while the application shows the sample trader: the snapshot is then empty, and
  /// the satellites say that it is the sample rather than that no rule is followed.
  /// Absent otherwise.
  std::optional<bool> sample{};

  /// The empty snapshot: version 1, no read time, empty lists, "ethereum" as the default
  /// token network and every optional field absent.
  Snapshot() = default;

  /// Builds the snapshot of the application's state at `now`: open trips and trips closed
  /// at most `keep` before `now` (in the given order), the 5 newest scored closes among
  /// them (a stable sort: equal close times keep the given order), the settled ids of kept
  /// trips in ascending order, and the given values. Optional fields the publishing step
  /// fills (sources, sellers, readings, examine, thesis floor, stamps, card on pages,
  /// records) stay absent; `keepLooks`, `gate` and `overrideBudget` are always present.
  static Snapshot make(const std::vector<RoundTrip>& trips, Date readAt, std::vector<AdoptedRule> adopted,
                       std::optional<ManualStop> manualStop, std::vector<std::string> topTags,
                       const std::vector<Network>& tokenNetworks, const Network& defaultTokenNetwork,
                       std::vector<std::string> blockedSites, const std::set<std::string>& settled, bool keepLooks,
                       bool gate, std::int64_t overrideBudget, Date now);

  /// Where the tokens looked at in the 7 days up to `now` came from: token saved key →
  /// origin of the latest such look (a look after `now` counts). Looks without an origin or
  /// with a chain origin are skipped; none when no look is left. (Named apart from the
  /// `sources` field it fills.)
  static std::optional<std::map<std::string, Origin>> sourcesFrom(const std::vector<Look>& looks, Date now);

  /// The file's bytes: compact JSON, keys sorted at every level, dates as seconds since
  /// 1970 and "/" written as "\/". Equal snapshots give equal bytes. Throws EncodingError
  /// for a number that is not finite.
  std::string encoded() const;
  /// The snapshot in `bytes`, or none when they are not a version-1 snapshot. A bad element
  /// of `adopted` is dropped (the others keep their order); a bad element of any other
  /// array, a missing required key or a wrong type gives none. Never throws.
  static std::optional<Snapshot> decode(std::string_view bytes);
  /// The snapshot file in `folder`, or none when it is missing, unreadable or not a
  /// snapshot, and none as well when it cannot be trusted as the application's: a folder
  /// others may write in or another user's, a link in the file's place, another user's file
  /// (OwnFolder). `refused`, when given, is set to why such a file was not read. Never
  /// throws.
  static std::optional<Snapshot> read(const std::filesystem::path& folder, std::optional<std::string>* refused = nullptr);

  /// `trips` turned back into round trips, in order.
  std::vector<RoundTrip> roundTrips() const;
  /// The standing of the day at `now`, with `readings` bound while the standings run and
  /// the settled trips taken as dealt with; none without `readAt`.
  std::optional<StandingSummary> summary(Date now, const Calendar& calendar) const;
  /// No `readAt`, or no adopted rule and no manual stop (trips do not count).
  bool isEmpty() const;

  bool operator==(const Snapshot&) const = default;
};

/// Keys are the field names (the asset as {"address", "network"}); "closedAt", "markPrice"
/// and "roomLeft" left out when absent and read as absent when missing or null. Dates in
/// the current DateForm.
void to_json(nlohmann::json& j, const TripRecord& record);
void from_json(const nlohmann::json& j, TripRecord& record);
/// {"closedAt", "id", "pnl", "symbol"}, all required; dates in the current DateForm.
void to_json(nlohmann::json& j, const RecentClose& close);
void from_json(const nlohmann::json& j, RecentClose& close);

}  // namespace qx

template <>
struct std::hash<qx::TripRecord> {
  std::size_t operator()(const qx::TripRecord& record) const noexcept;
};

template <>
struct std::hash<qx::RecentClose> {
  std::size_t operator()(const qx::RecentClose& close) const noexcept;
};
