/*
 * Turns one wallet's swaps into population windows, at most one for each of the four age buckets.
 * windows sorts the swaps, lets BotFilter judge first the swaps and then the trips rebuilt from
 * them, and calls window per bucket with a shared FactBook. Each window takes its fingerprint and
 * advised rules from 60 days of habit, then measures them against the time that follows. Amounts
 * are expressed against the fingerprint's median size, so wallets of different sizes compare.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Foundation/TextHash.h"
#include "Habits/Checks.h"
#include "Ledger/Enrichment.h"
#include "Ledger/Ledger.h"
#include "Records/LedgerPolicy.h"
#include "Records/PriceSnapshot.h"
#include "RuleBooks/ReplayResults.h"
#include "Regimes/Fingerprint.h"
#include "Regimes/PopulationBuild.h"
#include "Regimes/PopulationNeighbours.h"
#include "Rules/FactBook.h"
#include "Rules/RuleChecker.h"
#include "Sources/ActivityBuilder.h"
#include "Sources/Movement.h"

namespace qx::PopulationBuild {
namespace {

constexpr double kPriceGranularity = 300;
constexpr double kDay = 86'400;
constexpr double kHabitSpan = 5'184'000;     // 60 days
constexpr double kOutcomeSpan = 15'552'000;  // 180 days
constexpr double kTailSpan = 2'592'000;      // the last 30 days of the outcome
constexpr std::size_t kNextScored = 20;      // scored next-window trips before its checks run
// The largest count that the 16-bit trades field of a fit can hold.
constexpr std::int64_t kMostTrades = 65'535;

struct BucketDays {
  std::uint64_t from;
  std::uint64_t to;  // exclusive
};
// Days from the wallet's first trip to the start of a window; the position in this table is the
// bucket number.
constexpr BucketDays kBuckets[] = {{0, 30}, {30, 120}, {120, 365}, {365, 730}};

// Narrowing without the clamp would wrap: code 300 would become 44 instead of 127.
std::int8_t clampedCode(std::int64_t code) { return static_cast<std::int8_t>(std::clamp<std::int64_t>(code, -127, 127)); }

// The first insight that advises a rule of this key.
const Insight* advising(const std::vector<Insight>& insights, const std::string& key) {
  // The order of the insights decides when several advise the same kind. The pointer leads into
  // the caller's vector, which must outlive it, and the insight found has a spec.
  for (const auto& insight : insights) {
    if (insight.spec && insight.spec->key() == key) return &insight;
  }
  return nullptr;
}

// The range is half open, so a trip opened exactly at the boundary belongs to the later window
// only. A trip counts by its opening even when it closes after the range.
std::vector<RoundTrip> opened(const std::vector<RoundTrip>& trips, Date from, Date to) {
  std::vector<RoundTrip> kept;
  for (const auto& trip : trips) {
    if (trip.openedAt >= from && trip.openedAt < to) kept.push_back(trip);
  }
  return kept;
}

// The checks see only the trips passed in, so a window's advice does not draw on trips opened
// outside it.
std::vector<Insight> checked(const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now) {
  LedgerResult ledger;
  ledger.trips = trips;
  return Checks::runForNetworks(ledger, calendar, now).insights;
}

// Gives none when the history is too short or the fingerprint does not fit the bucket. A rule kind
// without usable advice only leaves its own slot empty.
std::optional<Window> window(std::size_t bucket, const std::string& wallet, const std::vector<RoundTrip>& trips,
                             Date first, Date cutoff, const Calendar& calendar,
                             const std::shared_ptr<const FactBook>& book) {
  const auto [lo, hi] = kBuckets[bucket];
  // The start is drawn from the wallet and bucket alone, so a wallet's windows never move.
  SplitMix64 random(fnv1aHash(wallet + "|" + std::to_string(bucket)));
  __extension__ using Wide = unsigned __int128;
  // The high half of the 128-bit product scales the draw to 0 up to hi − lo − 1. In bucket 1 a
  // draw of 2^63 gives 90 ÷ 2 = 45, so the window starts 75 days after the first trip.
  const auto offset = static_cast<std::uint64_t>((static_cast<Wide>(random.next()) * (hi - lo)) >> 64);
  const Date start = first + static_cast<double>(lo + offset) * kDay;
  const Date end = start + kHabitSpan;
  // The whole outcome must lie before the cutoff, or unfinished time would read as inactivity. A
  // start on day 10 needs a cutoff at least 250 days after the first trip.
  if (end + kOutcomeSpan > cutoff) return std::nullopt;

  const auto fingerprint = Fingerprint::of(trips, end, calendar, book);
  // The negated comparison refuses a NaN median along with zero and negative ones, since the
  // median is a divisor below.
  if (!fingerprint || fingerprint->bucket != static_cast<std::int64_t>(bucket) || !(fingerprint->medianSize > 0))
    return std::nullopt;
  const double median = fingerprint->medianSize;

  Window made;
  made.wallet = wallet;
  made.bucket = static_cast<std::int64_t>(bucket);
  made.family = fingerprint->family;
  made.values = fingerprint->values;

  const auto outcome = opened(trips, end, end + kOutcomeSpan);
  double result = 0;
  for (const auto& trip : outcome) {
    // Only scored trips add to the result, while any trip opened in the last 30 days marks the
    // wallet as still trading.
    if (trip.isScored()) result += trip.realizedPnL();
    if (trip.openedAt >= end + kOutcomeSpan - kTailSpan) made.stillTrading = true;
  }
  // A gain of 300 on a median of 100 is 3 medians, which is bucket 6.
  made.result = PopulationNeighbours::bin(result / median);

  const auto habit = opened(trips, start, end);
  // These are the first 60 days of the outcome, so the two periods overlap.
  const auto next = opened(trips, end, end + kHabitSpan);
  const auto habitInsights = checked(habit, calendar, end);
  // Under 20 scored trips the next window gets no advice and so no pairs, but the replay below can
  // still fill effectNext.
  const auto scoredNext = std::count_if(next.begin(), next.end(), [](const RoundTrip& trip) { return trip.isScored(); });
  const auto nextInsights = static_cast<std::size_t>(scoredNext) >= kNextScored
                                ? checked(next, calendar, end + kHabitSpan)
                                : std::vector<Insight>{};

  const std::int64_t trades = fingerprint->trades;
  const auto& kinds = Population::kinds();
  // One slot per kind in Population::kinds order; a kind skipped below stays empty.
  made.fits.assign(kinds.size(), std::nullopt);
  for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
    const Insight* insight = advising(habitInsights, kinds[kind]);
    if (insight == nullptr || !insight->replay) continue;
    const auto code = PopulationNeighbours::index(*insight->spec, median);
    if (!code) continue;
    Population::Fit fit;
    fit.threshold = clampedCode(*code);
    fit.effect = effectCode(ReplayResults::deltaOf(*insight->replay, habit), median);
    // The replay and its delta must use the same trips, those on the network the insight was found
    // on.
    const auto onNetwork = tripsOn(next, insight->network);
    // Without a replay or any effects, effectNext stays empty, which means unknown and differs
    // from an effect of 0.
    if (const auto replayed = RuleChecker::replay(*insight->spec, onNetwork, calendar, end + kHabitSpan);
        replayed && !replayed->effects.empty()) {
      fit.effectNext = effectCode(ReplayResults::deltaOf(*replayed, onNetwork), median);
    }
    // The cap comes before narrowing; 70,000 trades would otherwise wrap to 4,464. The pair below
    // keeps the uncapped count.
    fit.trades = static_cast<std::uint16_t>(std::min(trades, kMostTrades));
    made.fits[kind] = fit;

    // The pair compares the codes before clamping.
    if (const Insight* later = advising(nextInsights, kinds[kind])) {
      // Both codes use the habit window's median, so money settings are compared on one scale:
      // code 5 now and 8 later give a difference of 3.
      if (const auto laterCode = PopulationNeighbours::index(*later->spec, median))
        made.pairs.push_back(Pair{kind, static_cast<double>(*laterCode - *code), trades});
    }
  }
  return made;
}

}  // namespace

// Writes each usable swap as a movement, prices the tokens from the swaps' own USD values, and
// lets the ledger pair them into trips. Swaps on an unknown chain are dropped.
std::vector<RoundTrip> trips(const std::vector<Swap>& rows, const std::map<AssetID, Date>& starts) {
  std::vector<Movement> movements;
  PriceSnapshot prices;
  for (const Swap& row : rows) {
    const auto on = network(row.chain);
    if (!on) continue;
    // Written as negations so that NaN amounts are dropped too; both amounts are divisors in the
    // prices below.
    if (!(row.bought_amt > 0) || !(row.sold_amt > 0)) continue;
    const AssetID bought = asset(row.bought, *on);
    const AssetID sold = asset(row.sold, *on);
    // A swap between the coin and its wrapped form moves nothing.
    if (bought.address == sold.address) continue;

    Movement movement;
    movement.network = *on;
    movement.txID = row.tx;
    movement.time = row.t;
    movement.wallet = row.w;
    movement.initiated = true;
    // Signs are from the wallet's side: what it bought comes in, what it sold goes out.
    movement.deltas = {{bought.address, row.bought_amt}, {sold.address, -row.sold_amt}};
    if (on->family() == Network::Family::solana && row.project) {
      // An unknown project leaves the programs unset, but each venue that is found needs an entry
      // in venuePrograms, as at throws without one.
      if (const auto venue = venues().find(*row.project); venue != venues().end())
        movement.programs = std::vector<std::string>{venuePrograms().at(venue->second)};
    }
    movements.push_back(std::move(movement));

    if (row.usd && *row.usd > 0) {
      if (const auto bucket = PriceSnapshot::bucket(row.t, kPriceGranularity)) {
        // Both sides carry the same USD value: 200 USD for 50 tokens prices the bought token at 4.
        prices.set(bought, *bucket, *row.usd / row.bought_amt);
        prices.set(sold, *bucket, *row.usd / row.sold_amt);
      }
    }
  }

  auto result = Ledger::run(ActivityBuilder::build(movements), prices, LedgerPolicy{});
  auto built = std::move(result.trips);
  // Time, network and address fix the order of trips; the stable sort leaves full ties in ledger
  // order.
  std::stable_sort(built.begin(), built.end(), [](const RoundTrip& a, const RoundTrip& b) {
    if (a.openedAt != b.openedAt) return a.openedAt < b.openedAt;
    if (a.asset.network.order() != b.asset.network.order()) return a.asset.network.order() < b.asset.network.order();
    return a.asset.address < b.asset.address;
  });
  Ledger::addTokenAges(built, starts);
  return built;
}

std::int8_t effectCode(double usd, double medianSize) {
  // A loss of 130 on a median of 100 is −5.2 quarters, stored as −5.
  const double quarters = 4 * usd / medianSize;
  // clamp lets NaN through and casting it to an integer is undefined, so it needs its own answer.
  if (std::isnan(quarters)) return 127;
  // std::round takes halves away from zero.
  return static_cast<std::int8_t>(std::clamp(std::round(quarters), -127.0, 127.0));
}

WalletWindows windows(std::vector<Swap> rows, const std::string& wallet, const std::map<AssetID, Date>& starts,
                      Date cutoff) {
  // Sorts the function's own copy, so callers may pass swaps in any order. Swaps of one
  // transaction at one time keep the order they came in.
  std::stable_sort(rows.begin(), rows.end(), [](const Swap& a, const Swap& b) {
    if (a.t != b.t) return a.t < b.t;
    return a.tx < b.tx;
  });
  const Calendar calendar = Calendar::utc();
  // Runs on the raw swaps before any trips are built; a reason from either filter ends the work
  // with no windows.
  if (auto reason = BotFilter::reason(rows, calendar)) return {std::move(reason), {}};
  const auto walletTrips = trips(rows, starts);
  if (auto reason = BotFilter::reason(walletTrips)) return {std::move(reason), {}};
  // Without trips the first opening below would stay infinite.
  if (walletTrips.empty()) return {};

  Date first = std::numeric_limits<double>::infinity();
  for (const auto& trip : walletTrips) first = std::min(first, trip.openedAt);
  // One book over all the trips serves the four fingerprints.
  const std::shared_ptr<const FactBook> book = std::make_shared<FactBook>(walletTrips, calendar, FactBook::Context{});

  WalletWindows answer;
  for (std::size_t bucket = 0; bucket < std::size(kBuckets); ++bucket) {
    // Buckets without a window are skipped, so a window's place in the answer is not its bucket;
    // read the bucket from the window.
    if (auto made = window(bucket, wallet, walletTrips, first, cutoff, calendar, book))
      answer.windows.push_back(std::move(*made));
  }
  return answer;
}

}  // namespace qx::PopulationBuild
