#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Clock.h"
#include "Foundation/StoreFile.h"
#include "Foundation/Http.h"
#include "Prices/DexScreener.h"
#include "Records/PricePath.h"
#include "Records/PriceSnapshot.h"
#include "Records/PriceWant.h"
#include "Venues/HyperliquidSource.h"

namespace qx {

class CoinPrices;

/// Where the price book's outside readings go (settings).
struct PriceBookOrigins {
  /// The Hyperliquid info endpoint (candles and mid prices).
  std::string hyperliquid{HyperliquidSource::kDefaultEndpoint};
  /// DexScreener's API host (current token prices).
  std::string dexScreener{DexScreener::kDefaultOrigin};
};

/// The memory of historical USD prices: per cache key (price key, "@", time bucket) the
/// price a reading found, or the time a reading found none. Coins come from the coin prices
/// store, Hyperliquid coins from the venue's candles; EVM and Solana tokens are priced from
/// their pools by the review, which asks `unknown` and hands back what it found with `add`.
///
/// The cache file is "prices-v3.json" (taking over "prices-v2.json" once). The book's mutex
/// guards the tables and is released around every outside read, so other calls may run
/// while one waits and see what it has stored so far.
///
/// Other books over the same file, in this process or another, may write it too: a save
/// puts the prices and misses this book changed since its last save on what the file holds
/// then, under the file's lock. A file that cannot be read is never written over: the first
/// write sets it aside ("prices-v3.json.unreadable") and notes that in the system log (area
/// "prices"); a save with nothing new writes nothing.
class PriceBook {
 public:
  /// What the book asks of the coin prices store: the coins of the feed table, their prices
  /// at bucket times, their current prices and series. Failures are thrown.
  class Coins {
   public:
    virtual ~Coins() = default;
    /// Whether the price key is one of the store's coins.
    virtual bool isCoin(std::string_view priceKey) const = 0;
    /// Price key → (bucket time → USD price), for what the store could price.
    virtual std::map<std::string, std::map<std::int64_t, double>> prices(
        const std::map<std::string, std::vector<std::int64_t>>& wanted, std::stop_token stop) = 0;
    virtual std::map<std::string, double> current(const std::vector<std::string>& keys, std::stop_token stop) = 0;
    virtual std::vector<PricePath::Sample> series(const std::string& key, Date from, Date to, double step,
                                                  std::stop_token stop) = 0;
  };

  using Origins = PriceBookOrigins;

  /// The book's view of a coin prices store (a fixed one, for made-up prices).
  static std::shared_ptr<Coins> coinsOf(std::shared_ptr<CoinPrices> store);

  /// One candle interval the Hyperliquid reading may use.
  struct CandleInterval {
    std::string_view name;
    std::int64_t seconds;
  };

  static constexpr std::string_view kFileName = "prices-v3.json";
  static constexpr std::string_view kOldFileName = "prices-v2.json";
  /// Price keys of Hyperliquid coins start with this (the venue's price chain and a colon).
  static constexpr std::string_view kHyperliquidPrefix = "hyperliquid:";
  /// A saved miss older than this is dropped when the file is read.
  static constexpr double kMissLifetime = 2'592'000;
  /// A miss is saved only when it was recorded at least this long after its bucket.
  static constexpr double kMissSettling = 172'800;
  /// Saved misses of Hyperliquid coins recorded before this were wrong and are dropped.
  static constexpr double kHyperliquidMissCutoff = 1'795'729'940;
  static constexpr std::int64_t kCandleReach = 4900;
  static constexpr std::int64_t kCandleMargin = 21'600;
  static constexpr std::int64_t kCandleBatch = 4000;
  /// A current price younger than this is not read again; one this old or older is not answered.
  static constexpr double kFresh = 60;
  static constexpr double kAnswered = 61;

  /// "5m", "1h", "1d", finest first.
  static const std::vector<CandleInterval>& candleIntervals();
  /// How far a candle may lie from a wanted time, and how far each request is widened.
  static std::int64_t candlePad(std::int64_t intervalSeconds);

  /// Reads the cache file (or migrates the older one); without `cacheURL` the book lives in
  /// memory only. Without `coins` the book builds the coin prices store itself, with its file
  /// "coin-prices.bin" beside the book's (tests pass a fake).
  PriceBook(std::optional<std::filesystem::path> cacheURL, std::shared_ptr<const HttpClient> http,
            std::shared_ptr<Coins> coins, Origins origins = {}, const Clock& clock = Clock::system());

  /// "prices-v3.json" in the user's cache folder; none when there is none.
  static std::optional<std::filesystem::path> defaultCacheURL();

  const std::shared_ptr<Coins>& coins() const { return coins_; }
  /// The book's cache file; none when the book lives in memory only.
  const std::optional<std::filesystem::path>& cacheURL() const { return cacheURL_; }

  /// The price table as it is now; snapshots taken between two changes share one table.
  PriceSnapshot snapshot() const;

  /// Reads the missing past prices of coins and Hyperliquid coins, then saves (which writes
  /// only when something changed; never once `stop` is requested). Fails with the coin
  /// store's failure, storing and saving nothing.
  void load(const std::vector<std::pair<AssetID, Date>>& wants, double granularity, std::stop_token stop = {});
  /// The same for the wants' assets and times, and then `also`.
  void load(const std::vector<PriceWant>& wants, const std::vector<std::pair<AssetID, Date>>& also, double granularity,
            std::stop_token stop = {});
  void load(const std::vector<PriceWantRef>& wants, const std::vector<std::pair<AssetID, Date>>& also,
            double granularity, std::stop_token stop = {});

  /// The past EVM and Solana token prices the book neither holds nor has missed, moved to
  /// their buckets, one per cache key (the want of lowest rank: received counts 2, a missing
  /// transaction id 1), in the order their keys first appear.
  std::vector<PriceWant> unknown(const std::vector<PriceWant>& wants, double granularity) const;
  std::vector<PriceWant> unknown(const std::vector<PriceWantRef>& wants, double granularity) const;

  /// `load(wants, also, granularity, stop)`, then `unknown(wants, granularity)`, in one pass
  /// over the wants: what the book held before the load it holds after it, so only the wants
  /// it did not hold (or that lay ahead of the clock) are asked about again.
  std::vector<PriceWant> loadAndUnknown(const std::vector<PriceWantRef>& wants,
                                        const std::vector<std::pair<AssetID, Date>>& also, double granularity,
                                        std::stop_token stop = {});

  /// Stores what the pools found and missed; saves when given anything. A price that is not
  /// finite is no price and is not stored.
  void add(const std::unordered_map<PriceWant, double>& found, const std::vector<PriceWant>& missed, double granularity);

  /// The Hyperliquid candle reading of `load`: `times` are bucket times, ascending, unique.
  /// Never fails: a failed request stores neither price nor miss for its times.
  void candles(const std::string& coin, const std::string& key, const std::vector<std::int64_t>& times,
               double granularity, std::stop_token stop = {});

  /// Current USD prices: 1 for stable assets, and for every other asset whose price was read
  /// less than 61 seconds ago (reading again what is 60 seconds old). Fails with the coin
  /// store's failure.
  std::unordered_map<AssetID, double> current(const std::vector<AssetID>& assets, std::stop_token stop = {});

  /// A coin's series from the coin store; empty for any other asset or on failure.
  std::vector<PricePath::Sample> series(const AssetID& asset, Date from, Date to, double step, std::stop_token stop = {});

  /// Writes the cache file's changes (see above): prices except coin keys, settled misses.
  /// Failures are noted in the system log; the changes stay for the next save.
  void save();

 private:
  bool isHyperliquidKey(std::string_view key) const { return key.starts_with(kHyperliquidPrefix); }
  /// Price key → the buckets `load` is to read: those the book neither holds nor has missed,
  /// ascending and each once after `settle`.
  using Wanted = std::map<std::string, std::vector<std::int64_t>>;
  /// The price key of the asset asked last and its numbers in the two tables: wants of one
  /// asset often follow each other, and each then needs neither its key nor a key lookup.
  struct AskedKey {
    const AssetID* asset = nullptr;
    /// Whether the asset is stable: priced at 1, never wanted.
    bool stable = false;
    std::string text{};
    std::uint32_t price = 0;
    std::uint32_t miss = 0;
    /// The key's buckets in the `Wanted` being filled; none until one is wanted.
    std::vector<std::int64_t>* wanted = nullptr;
  };
  /// `asked` made the key of `asset` (the mutex held; the asset stays alive while it is asked);
  /// whether it made the key anew rather than keeping the one of an equal asset asked last.
  bool ask(AskedKey& asked, const AssetID& asset) const;
  /// Adds a want to `wanted` (the mutex held); whether `unknown` could still keep it after
  /// the load: false for a stable asset, a time without a bucket and a price or miss held.
  bool addWant(const AssetID& asset, Date time, double granularity, Date now, AskedKey& asked, Wanted& wanted) const;
  /// The reading part of `load`, over the wants in order and each once.
  void readWanted(Wanted& wanted, double granularity, std::stop_token stop);
  /// `load` and `unknown` over wants that hold their texts or point at them. With `open`,
  /// the wants `addWant` found `unknown` could still keep go there, in their order.
  template <typename Want>
  void loadWants(const std::vector<Want>& wants, const std::vector<std::pair<AssetID, Date>>& also,
                 double granularity, std::stop_token stop, std::vector<Want>* open = nullptr);
  template <typename Want>
  std::vector<PriceWant> unknownOf(const std::vector<Want>& wants, double granularity) const;
  /// Fills the lookup tables from the file's tables, once they are read.
  void mirrorTables();
  /// `prices_` to change: a copy of it first while a snapshot shares it.
  PriceTable& writablePrices();
  /// Whether the book holds a price or a miss under the price key's bucket (the mutex held).
  bool holds(const AskedKey& asked, std::int64_t bucket) const;
  /// Store a price or a miss in both forms of the tables (the mutex held).
  void storePrice(std::string_view priceKey, std::int64_t bucket, double price);
  void storeMiss(std::string_view priceKey, std::int64_t bucket, Date at);

  std::optional<std::filesystem::path> cacheURL_;
  std::shared_ptr<const HttpClient> http_;
  std::shared_ptr<Coins> coins_;
  HyperliquidSource hyperliquid_;
  std::string dexScreener_;
  const Clock* clock_;

  mutable std::mutex mutex_;
  /// Prices and misses by cache key, as the file has them.
  std::unordered_map<std::string, double> cache_{};
  std::unordered_map<std::string, Date> misses_{};
  /// The same by price key and bucket, for lookups: every key a lookup can ask for.
  /// Shared with the snapshots taken since its last change; a change while one is held
  /// writes into a copy (`writablePrices`), so a snapshot never sees a later price and the
  /// book and its snapshots hold one table between changes.
  std::shared_ptr<PriceTable> prices_ = std::make_shared<PriceTable>();
  PriceTable missTimes_{};
  /// Price key → current price and when it was read; never saved.
  std::unordered_map<std::string, std::pair<double, Date>> recent_{};
  /// Held from building the file's text to its write, so saves land in the order built.
  std::mutex saving_;
  std::unique_ptr<StoreFile> file_;
  /// What this book's saved form was when it last read or wrote the file.
  std::unordered_map<std::string, double> savedPrices_{};
  std::unordered_map<std::string, Date> savedMisses_{};
};

}  // namespace qx
