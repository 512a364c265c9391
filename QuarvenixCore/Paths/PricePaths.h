#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/Http.h"
#include "Foundation/ReadStop.h"
#include "Paths/GeckoReplies.h"
#include "Prices/PriceBook.h"
#include "Records/Fill.h"
#include "Records/PricePath.h"
#include "Records/RoundTrip.h"
#include "Records/TokenInfo.h"
#include "Records/TripRefs.h"
#include "Venues/HyperliquidSource.h"

namespace qx {

class ProblemLog;
class StoreFile;

/// The reason noted on a trip whose prices the price API did not give.
inline constexpr std::string_view kAPISilent = "the price API did not reply";

/// Where the path store's outside readings go (settings).
struct PricePathsOrigins {
  /// Scheme and host of the public GeckoTerminal API (pool candles).
  std::string geckoTerminal{"https://api.geckoterminal.com"};
  /// The Hyperliquid info endpoint (candle snapshots).
  std::string hyperliquid{HyperliquidSource::kDefaultEndpoint};
};

/// The price paths of the trades. Its pure part judges raw samples against a trade's fills.
/// Its store keeps, per counted trip, the raw price samples of its token from the buy to the
/// close, read once from Hyperliquid candles, a coin's feed series or GeckoTerminal pool
/// candles, cached in "paths-v1.json", and turns them into the trip's path on demand.
///
/// The store never reports an error: a miss becomes a note in the trip's entry (cached) or a
/// reason for the run (read again by the next review), and `describe` shows either. Safe to
/// call from many threads: one mutex guards its maps and the GeckoTerminal pacing instant and
/// is released around every request, wait and callback, so `describe` answers while a read
/// waits. `save` merges what another program or object wrote first, under the file's lock
/// ("<file>.lock"), and a store with nothing new since it read or last wrote the file writes
/// nothing. Entries and pool lists this build cannot decode (a newer build's, a damaged
/// one), and members of the file it does not know, are kept as they stand through rewrites.
class PricePaths {
 public:
  // ---- Judging samples (pure).

  /// Whether raw samples (ascending in time, as a source gave them) describe the closed
  /// trip well enough, and if so its path: returns start at 0 at the open and end at the
  /// trip's own realised return at the close, keeping the market's shape in between.
  /// Rejections carry the reason the trader sees; nothing here throws.
  static PricePath::Verdict verdict(std::span<const PricePath::Sample> samples, const RoundTrip& trip);

  /// The price at an instant over time-ordered samples (at least one): the first price
  /// before the first sample, the last after the last, linear in time between.
  static double priceAt(Date at, std::span<const PricePath::Sample> samples);

  /// Σ usd ÷ Σ qty of the fills; not a number for no fills.
  static double averagePrice(std::span<const Fill> fills);

  // ---- The store's records.

  /// Where an entry's samples came from. `defillama` is an older source: entries that carry
  /// it are dropped whenever the file is read.
  enum class Source { defillama, geckoterminal, hyperliquid, chainlink };

  /// The cached read of one trip.
  struct Entry {
    /// The trip's close at the time of the read; the entry serves only an equal close.
    Date closedAt{};
    /// When the read began.
    Date fetchedAt{};
    std::optional<Source> source{};
    /// Spacing of the samples, in seconds.
    std::optional<double> period{};
    /// In time order; may be empty.
    std::vector<PricePath::Sample> samples{};
    /// Why the read gave no usable samples.
    std::optional<std::string> note{};
    bool operator==(const Entry&) const = default;
  };

  /// One pool of a token.
  struct Pool {
    std::string address{};
    std::optional<Date> created{};
    /// USD; 0 when the source gave none.
    double liquidity{};
    bool operator==(const Pool&) const = default;
  };

  /// The known pools of one token.
  struct PoolList {
    Date fetchedAt{};
    std::vector<Pool> pools{};
    /// Read from the token's own pool listing; lists from token facts or from a reply about
    /// several tokens are not complete.
    bool complete{};
    bool operator==(const PoolList&) const = default;
  };

  /// One span of candles read for a group of trips of one pool.
  struct Window {
    Date start{};
    Date end{};
    double period{};
    std::vector<RoundTrip> trips{};
  };

  /// The GeckoTerminal reader's outcome for one trip.
  struct GeckoResult {
    enum class Case { samples, missing, notReached };
    Case kind{Case::missing};
    /// With `samples`: the trip's samples, possibly none.
    std::vector<PricePath::Sample> samples{};
    /// With `missing` and `notReached`.
    std::string reason{};

    static GeckoResult found(std::vector<PricePath::Sample> samples) { return {Case::samples, std::move(samples), {}}; }
    static GeckoResult missing(std::string reason) { return {Case::missing, {}, std::move(reason)}; }
    static GeckoResult notReached(std::string reason) { return {Case::notReached, {}, std::move(reason)}; }
    bool operator==(const GeckoResult&) const = default;
  };

  /// How one GeckoTerminal request ended.
  enum class GeckoOutcome {
    value,    ///< answered, and the reply decoded
    limited,  ///< no start before the deadline, or the rate limit held
    failed,   ///< no reply (time-out included), or a reply that does not decode
    refused,  ///< a client error other than 429
    /// no connection at all: GeckoTerminal refused it, its name was not found, or this
    /// machine is offline. The next request would fare no better, so the reader asks
    /// nothing more in that run.
    unreachable,
  };

  /// The outcome of one GeckoTerminal request, with its value when it answered.
  template <typename T>
  struct GeckoReply {
    using Case = GeckoOutcome;
    Case kind{Case::failed};
    std::optional<T> value{};

    static GeckoReply of(T value) { return {Case::value, std::move(value)}; }
    static GeckoReply with(Case kind) { return {kind, std::nullopt}; }
  };

  /// A span of a token's prices asked for by `rawSamples`.
  struct RawWindow {
    std::string id{};
    AssetID asset{};
    Date from{};
    Date to{};
  };

  /// What `load` gives the review.
  struct Loaded {
    /// Trip id to the trip's usable path.
    std::map<std::string, PricePath> paths{};
    /// Trips among the newest 400 that still need a read.
    int pending{};
  };

  /// (done, total), called on the reading thread with no lock held.
  using Progress = std::function<void(int done, int total)>;
  /// The GeckoTerminal reader's running count of finished trips.
  using CountProgress = std::function<void(int done)>;
  using Origins = PricePathsOrigins;

  static constexpr std::string_view kFileName = "paths-v1.json";
  /// The review's path budget for a full read, in seconds.
  static constexpr double geckoBudget = 90;
  /// Only the most recently closed counted trips are read.
  static constexpr std::size_t kReadCap = 400;
  /// A trip held this long or less is never read: its prices are a minute apart.
  static constexpr double kShortestHold = 180;
  static constexpr double kRereadAfter = 3600;
  /// An unusable entry is read again only when it was read within this long of the close.
  static constexpr double kRereadWithin = 172'800;
  static constexpr double kGeckoSpacing = 1;
  static constexpr double kGeckoTimeout = 30;
  static constexpr double kRateLimitWait = 60;
  static constexpr std::size_t kTokensPerRequest = 30;
  static constexpr int kMaxCandleRows = 1000;

  /// Reads the cache file when one is given; without it the store keeps nothing on disk. A
  /// file that does not read starts the store empty; the first save sets it aside (and
  /// notes that). `monotonic` gives the seconds of the GeckoTerminal pacing and deadline
  /// (none: the steady clock); `sleeper` waits for them. Tests pass fakes of all three.
  /// Problems of the file (area "paths") go to `problems`, or to the system log without it.
  PricePaths(std::optional<std::filesystem::path> cacheURL, std::shared_ptr<const HttpClient> session,
             Origins origins = {}, const Clock& clock = Clock::system(), const Clock* monotonic = nullptr,
             const Sleeper& sleeper = Sleeper::system(), const ProblemLog* problems = nullptr);
  ~PricePaths();

  /// "Quarvenix/paths-v1.json" in the user's caches folder; none when there is none.
  static std::optional<std::filesystem::path> defaultCacheURL();

  /// Reads what the cache lacks for the newest 400 counted trips (not at all with a budget of
  /// 0), saves after a read, and returns the usable paths of all counted trips and how many
  /// of the newest 400 still need a read. Only the GeckoTerminal pass obeys the budget and
  /// the stop flag.
  Loaded load(TripView trips, PriceBook::Coins& coins, double budget,
              std::shared_ptr<const ReadStop> stop = nullptr, const Progress& progress = {});

  /// Keeps the pools of the token facts as incomplete pool lists, unless a list at least as
  /// new is held. Does not save.
  void seed(const std::map<AssetID, TokenInfo>& infos);

  /// Where the trip's path came from, or why it has none, in one line.
  std::string describe(const RoundTrip& trip) const;

  /// The trip's verdict from the cache alone.
  PricePath::Verdict cachedVerdict(const RoundTrip& trip) const;

  /// Reads samples for the trips (each with a close): Hyperliquid candles, then coin feed
  /// series, then GeckoTerminal pool candles, and records each outcome as an entry or a
  /// reason. Never fails.
  void fetch(const std::vector<RoundTrip>& trips, PriceBook::Coins& coins, double budget,
             std::shared_ptr<const ReadStop> stop = nullptr, const Progress& progress = {});

  /// GeckoTerminal samples of arbitrary spans, by window id; a window the reader did not
  /// reach is left out, one it found nothing for has an empty list. Touches no entry.
  std::map<std::string, std::vector<PricePath::Sample>> rawSamples(const std::vector<RawWindow>& windows,
                                                                   double budget);

  /// The GeckoTerminal reader: per trip id its samples, or why it has none. Refreshes the
  /// pool lists it needs; never fails.
  std::map<std::string, GeckoResult> readGecko(const std::vector<RoundTrip>& trips, double budget,
                                               std::shared_ptr<const ReadStop> stop = nullptr,
                                               const CountProgress& progress = {});

  // ---- The three GeckoTerminal requests; `deadline` is on the monotonic clock.

  /// The top pools of up to 30 tokens of one network, by asset.
  GeckoReply<std::map<AssetID, std::vector<Pool>>> readTokens(const std::vector<AssetID>& assets,
                                                              const Network& network, double deadline);
  /// The first page of one token's pools.
  GeckoReply<std::vector<Pool>> readPoolList(const AssetID& asset, double deadline);
  /// The samples of one window (with trips) of one pool.
  GeckoReply<std::vector<PricePath::Sample>> readCandles(const Window& window, const std::string& pool,
                                                         double deadline);

  /// Writes the cache file, after merging what the file holds (the later `fetchedAt` of each
  /// key wins), when the store holds something new; nothing otherwise. A failed write
  /// leaves the old file and the news for the next save, and is noted once until a write
  /// goes through again.
  void save();

  // ---- Pure helpers.

  /// Network id to GeckoTerminal network id.
  static const std::map<std::string, std::string, std::less<>>& geckoNetworks();
  /// The text of a source, and back (none for any other text).
  static std::string_view toText(Source source);
  static std::optional<Source> sourceNamed(std::string_view text);
  /// An address taken from or sent to GeckoTerminal: 1 to 128 ASCII letters and digits.
  static bool acceptsGeckoAddress(std::string_view address);
  /// Hyperliquid candle interval ("1m", "15m", "1h") and its period for a hold.
  static std::pair<std::string_view, double> candleInterval(double hold);
  /// The largest of 86400, 43200, 14400, 3600, 900 and 300 seconds that gives at least 20
  /// steps over the hold; 60 otherwise.
  static double sampleStep(double hold);
  /// The pools among `objects` whose base token is `token`, with creation and liquidity.
  static std::vector<Pool> geckoPools(std::span<const GeckoPool> objects, const AssetID& token);
  /// Candle rows (time, open, high, low, close, …) as samples: each candle's open at its
  /// start where no earlier close lies there, and its close at its end, in time order.
  static std::vector<PricePath::Sample> candleSamples(const std::vector<std::vector<double>>& rows, double period);
  /// Trips (each with a close) cut into windows of fewer than `maxRows` − 1 periods from the
  /// first padded start to the latest padded end.
  static std::vector<Window> windows(std::vector<RoundTrip> trips, int maxRows, double period);
  /// The samples within two periods of the trip's hold.
  static std::vector<PricePath::Sample> clip(const std::vector<PricePath::Sample>& samples, const RoundTrip& trip,
                                             double period);
  /// The most liquid pool of the list created at or before the trip's open (a pool without
  /// a date always qualifies); the first of equals.
  static std::optional<Pool> poolAtEntry(const PoolList& list, const RoundTrip& trip);

  // ---- Copies of the state, for the review's diagnostics and the tests.
  std::map<std::string, Entry> entries() const;
  std::map<std::string, PoolList> pools() const;
  std::map<std::string, std::string> unfetched() const;

 private:
  template <typename Record>
  GeckoReply<Record> geckoGet(const std::string& url, double deadline);

  /// Whether the trip needs a read; the caller holds the mutex.
  bool needsRead(const RoundTrip& trip, Date now) const;
  PricePath::Verdict cachedVerdictLocked(const RoundTrip& trip) const;
  void putEntry(const RoundTrip& trip, Entry entry);
  void putReason(const RoundTrip& trip, std::string reason);
  double monotonicNow() const;
  /// The base address and the path up to the network: ".../api/v2/networks/<id>".
  std::optional<std::string> networkURL(const Network& network) const;

  std::optional<std::filesystem::path> cacheURL_;
  std::unique_ptr<StoreFile> file_;
  std::shared_ptr<const HttpClient> session_;
  std::string geckoOrigin_;
  HyperliquidSource hyperliquid_;
  const Clock* clock_;
  const Clock* monotonic_;
  const Sleeper* sleeper_;

  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::map<std::string, PoolList> pools_;
  std::map<std::string, std::string> unfetched_;
  double geckoNext_{};
  std::uint64_t changes_{};  ///< entries and pool lists put since the store was made
  std::uint64_t saved_{};    ///< `changes_` as the last good save found it
  std::mutex saving_;  // one save at a time, so the newest maps are written last
};

}  // namespace qx
