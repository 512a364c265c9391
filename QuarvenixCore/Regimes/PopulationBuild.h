#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/RoundTrip.h"
#include "Records/Venue.h"
#include "Regimes/PopulationFile.h"

namespace qx {

/// The builder of the reference population: public swap rows of many wallets become their
/// round trips, habit windows with features and rule fits, and the population file's rows
/// and header with a report of what was dropped and cut. No part of the application runs
/// it; a separate step feeds it the rows of its queries and ships the file it answers.
namespace PopulationBuild {

/// One swap of one wallet, as a query row delivers it: the JSON keys are the column names.
struct Swap {
  std::string w{};      ///< the wallet, compared exactly as delivered
  std::string chain{};  ///< "avalanche_c", or a chain word such as "ethereum", "bnb", "solana"
  double t{};           ///< seconds since 1970
  std::string bought{};
  std::string sold{};
  double bought_amt{};
  double sold_amt{};
  std::optional<double> usd{};
  std::string tx{};
  std::optional<std::string> project{};
  bool operator==(const Swap&) const = default;
};

/// The first trade time of one token.
struct TokenStart {
  std::string chain{};
  std::string token{};
  double first_t{};  ///< seconds since 1970
  bool operator==(const TokenStart&) const = default;
};

/// The caller's settings.
struct Options {
  std::string from{};  ///< copied into the header
  std::string to{};
  /// A window's outcome period must have ended by this moment for the window to be used.
  Date cutoff{};
  /// Seeds the row shuffle, the radius sample and the held-out draw.
  std::uint64_t seed{};
};

/// One prior pair of a window: how the fitted setting of a rule kind moved from the habit
/// window to the next one, and the trades behind it.
struct Pair {
  std::size_t kind{};
  double difference{};
  std::int64_t trades{};
  bool operator==(const Pair&) const = default;
};

/// One habit window of one wallet.
struct Window {
  std::string wallet{};
  std::int64_t bucket{};
  std::int64_t family{};
  std::vector<std::optional<double>> values{};  ///< the fingerprint's 15 measures
  bool stillTrading{};
  std::uint8_t result{};
  std::vector<std::optional<Population::Fit>> fits{};  ///< one slot per `Population::kinds()`
  std::vector<Pair> pairs{};
  bool operator==(const Window&) const = default;
};

/// The held-out comparison of predicting next-period effects from similar wallets.
struct EffectCheck {
  double prior{};  ///< mean squared error of the prediction shrunk towards the neighbours
  double own{};    ///< the same of the wallet's own effect alone
  std::int64_t rules{};
  bool operator==(const EffectCheck&) const = default;
};

/// What a build did.
struct Report {
  std::int64_t wallets{};
  std::map<std::string, std::int64_t> dropped{};  ///< per bot-filter reason
  std::int64_t windows{};                         ///< before the small-cell cut
  std::int64_t cut{};
  std::map<std::string, std::int64_t> pairs{};  ///< per rule key; the build lists all 14
  std::optional<EffectCheck> effectCheck{};
  bool operator==(const Report&) const = default;
};

/// Query rows decoded one at a time: the rows that decode, and how many did not.
template <class Row>
struct Decoded {
  std::vector<Row> rows{};
  std::int64_t skipped{};
};
/// The swaps of a JSON array of query rows; a row of the wrong shape or type is skipped and
/// counted, never guessed at. Anything but an array gives nothing, all of it counted as one.
Decoded<Swap> decodeSwaps(const nlohmann::json& rows);
Decoded<TokenStart> decodeStarts(const nlohmann::json& rows);

/// The exchange projects of swap rows that name a Solana venue.
const std::map<std::string, Venue, std::less<>>& venues();
/// One Solana program per venue.
const std::map<Venue, std::string>& venuePrograms();
/// The two address texts that stand for a network's own coin in swap rows.
const std::set<std::string, std::less<>>& nativePlaceholders();

/// The network a chain text names: "avalanche_c" exactly, else the lower-cased text as a
/// token link's chain word; none for anything else.
std::optional<Network> network(std::string_view chain);
/// The asset a token text names on `network`: a native placeholder (compared lower-cased)
/// is the native coin, anything else as a pasted address of that network.
AssetID asset(std::string_view token, const Network& network);

/// The token starts keyed by asset, each the earliest of its rows; rows of an unknown chain
/// are left out.
std::map<AssetID, Date> startsByAsset(const std::vector<TokenStart>& starts);

/// One wallet's round trips from its swap rows (in the order given), sorted by opening,
/// then network order, then address, with token ages from `starts`.
std::vector<RoundTrip> trips(const std::vector<Swap>& rows, const std::map<AssetID, Date>& starts);

/// A USD change in quarters of the median size, rounded half away from zero and clamped to
/// ±127 (NaN as 127).
std::int8_t effectCode(double usd, double medianSize);

/// One wallet's habit windows, at most one per age bucket: the bot filter's reason and no
/// windows, or no reason and the windows that could be kept, bucket 0 first.
struct WalletWindows {
  std::optional<std::string> reason{};
  std::vector<Window> windows{};
};
WalletWindows windows(std::vector<Swap> rows, const std::string& wallet, const std::map<AssetID, Date>& starts,
                      Date cutoff);

/// The median distance from a sampled row to its 200th nearest row of the same bucket and
/// family, over cells of more than 200 rows; 1 when nothing could be measured.
double radius(const std::vector<Population::Row>& rows, std::uint64_t seed);
/// Whether shrinking a held-out wallet's effect towards its neighbours' next effects
/// predicts its next effect better than its own effect alone; none without a comparison.
/// `wallets` holds the wallet of each row; only `header.radius` is read.
std::optional<EffectCheck> effectCheck(const std::vector<Population::Row>& rows, const std::vector<std::string>& wallets,
                                       const Population::Header& header, std::uint64_t seed);

/// The population and report of the swaps and starts. Never fails: unusable input gives a
/// population without rows. The answer is the same for the same input and options however
/// many threads run the per-wallet steps (`threads` 0: one per processor).
std::pair<Population, Report> build(const std::vector<Swap>& swaps, const std::vector<TokenStart>& starts,
                                    const Options& options, unsigned threads = 0);

/// Steps after the per-wallet ones: drops and windows counted, features standardised into
/// rows on the file's grid, the rule priors, the radius and effect check, the small-cell
/// cut and the seeded shuffle. `slots` holds each wallet's answer in wallet order.
std::pair<Population, Report> assemble(std::vector<WalletWindows> slots, const Options& options);
/// Whether the effect check found borrowing from similar wallets worth it: 200 comparisons
/// or more, and a lower error than the wallet's own effect.
bool effectPrior(const std::optional<EffectCheck>& check);

void to_json(nlohmann::json& json, const Swap& swap);
void from_json(const nlohmann::json& json, Swap& swap);
void to_json(nlohmann::json& json, const TokenStart& start);
void from_json(const nlohmann::json& json, TokenStart& start);

}  // namespace PopulationBuild

/// Tells wallets that trade like machines from the swap rows and trips of public wallets.
namespace BotFilter {

/// The start of the calendar day of a swap time.
Date dayStart(double t, const Calendar& calendar);
/// The first of "pace", "tokens", "clock" and "atomic" whose test holds for the rows.
std::optional<std::string> reason(const std::vector<PopulationBuild::Swap>& rows, const Calendar& calendar);
/// "same-second" when at least 30 % of 20 or more scored trips closed within a second.
std::optional<std::string> reason(const std::vector<RoundTrip>& trips);
/// Whether the rows of one transaction leave only the native coin or stablecoins changed.
bool isAtomic(const std::vector<PopulationBuild::Swap>& rows);

}  // namespace BotFilter
}  // namespace qx
