#include "Prices/PriceBook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/DecimalText.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Folders.h"
#include "Prices/CoinPrices.h"
#include "Prices/CoinTape.h"
#include "Prices/PriceTape.h"

namespace qx {

namespace {

/// The saved form of the book: prices by cache key, misses as seconds since 1970.
struct Saved {
  std::unordered_map<std::string, double> prices;
  std::unordered_map<std::string, Date> misses;
  bool operator==(const Saved&) const = default;
};

/// None when the text is not a JSON object with a "prices" object of numbers (and, when
/// present and not null, a "misses" object of numbers).
std::optional<Saved> decodeSaved(const std::string& text) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto prices = json.find("prices");
  if (prices == json.end() || !prices->is_object()) return std::nullopt;
  Saved saved;
  for (const auto& [key, value] : prices->items()) {
    if (!value.is_number()) return std::nullopt;
    saved.prices.emplace(key, value.get<double>());
  }
  if (const auto misses = json.find("misses"); misses != json.end() && !misses->is_null()) {
    if (!misses->is_object()) return std::nullopt;
    for (const auto& [key, value] : misses->items()) {
      if (!value.is_number()) return std::nullopt;
      saved.misses.emplace(key, value.get<double>());
    }
  }
  return saved;
}

std::string encodeSaved(const std::unordered_map<std::string, double>& prices,
                        const std::unordered_map<std::string, Date>& misses) {
  nlohmann::json json{{"prices", nlohmann::json::object()}, {"misses", nlohmann::json::object()}};
  auto& pricesOut = json["prices"];
  auto& missesOut = json["misses"];
  // A number that is not finite has no JSON form; writing it as null would make the whole
  // file unreadable at the next start.
  for (const auto& [key, price] : prices) {
    if (std::isfinite(price)) pricesOut[key] = price;
  }
  for (const auto& [key, time] : misses) {
    if (std::isfinite(time)) missesOut[key] = time;
  }
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  try {
    return AtomicFile::read(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Saved decodePriceCache(const std::string& text) {
  auto saved = decodeSaved(text);
  if (!saved) throw DecodingError::dataCorrupted("it is not a table of prices");
  return std::move(*saved);
}

/// Puts this book's changes (from `before` to `after`) on what the file holds now and
/// writes it; whether it was written.
bool mergeInto(const StoreFile& file, const Saved& before, const Saved& after) {
  return file
      .update<Saved>(
          decodePriceCache,
          [&](Saved& current) {
            StoreMerge::apply(current.prices, before.prices, after.prices);
            StoreMerge::apply(current.misses, before.misses, after.misses);
            return true;
          },
          [](const Saved& saved) { return encodeSaved(saved.prices, saved.misses); })
      .has_value();
}

/// The bucket after the last "@" of a cache key, when it is a decimal integer.
std::optional<std::int64_t> bucketOfKey(std::string_view key) {
  const auto at = key.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view digits = key.substr(at + 1);
  std::int64_t bucket = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bucket);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return bucket;
}

}  // namespace

const std::vector<PriceBook::CandleInterval>& PriceBook::candleIntervals() {
  static const std::vector<CandleInterval> intervals{{"5m", 300}, {"1h", 3600}, {"1d", 86400}};
  return intervals;
}

std::int64_t PriceBook::candlePad(std::int64_t intervalSeconds) {
  return intervalSeconds < 43'200 ? kCandleMargin : intervalSeconds / 2;
}

namespace {

/// The book's view of the coin prices store. The store's reads run to their end once
/// started; a stop asked before a read is honoured by not starting it.
class StoreCoins final : public PriceBook::Coins {
 public:
  explicit StoreCoins(std::shared_ptr<CoinPrices> store) : store_(std::move(store)) {}

  bool isCoin(std::string_view priceKey) const override { return CoinPrices::isCoin(priceKey); }
  std::map<std::string, std::map<std::int64_t, double>> prices(
      const std::map<std::string, std::vector<std::int64_t>>& wanted, std::stop_token stop) override {
    if (stop.stop_requested()) return {};
    return store_->prices(wanted);
  }
  std::map<std::string, double> current(const std::vector<std::string>& keys, std::stop_token stop) override {
    if (stop.stop_requested()) return {};
    return store_->current(keys);
  }
  std::vector<PricePath::Sample> series(const std::string& key, Date from, Date to, double step,
                                        std::stop_token stop) override {
    if (stop.stop_requested()) return {};
    return store_->series(key, from, to, step);
  }

 private:
  std::shared_ptr<CoinPrices> store_;
};

/// The coin prices store beside the book's file ("coin-prices.bin" in the same folder), or in
/// memory when the book has no file.
std::shared_ptr<PriceBook::Coins> storeCoins(const std::optional<std::filesystem::path>& cacheURL,
                                             const std::shared_ptr<const HttpClient>& http, const Clock& clock) {
  std::optional<std::filesystem::path> coinFile;
  if (cacheURL) coinFile = cacheURL->parent_path() / std::string(CoinPrices::fileName);
  return PriceBook::coinsOf(std::make_shared<CoinPrices>(coinFile, http, CoinTape::bundled(), EVMPublicNodes{}, clock));
}

}  // namespace

std::shared_ptr<PriceBook::Coins> PriceBook::coinsOf(std::shared_ptr<CoinPrices> store) {
  return std::make_shared<StoreCoins>(std::move(store));
}

PriceBook::PriceBook(std::optional<std::filesystem::path> cacheURL, std::shared_ptr<const HttpClient> http,
                     std::shared_ptr<Coins> coins, Origins origins, const Clock& clock)
    : cacheURL_(std::move(cacheURL)),
      http_(std::move(http)),
      coins_(coins ? std::move(coins) : storeCoins(cacheURL_, http_, clock)),
      hyperliquid_(http_, std::move(origins.hyperliquid)),
      dexScreener_(std::move(origins.dexScreener)),
      clock_(&clock) {
  if (!cacheURL_) return;
  const Date now = clock_->now();
  const auto keepMiss = [&](const std::string& key, Date time) {
    if (!(now - time < kMissLifetime)) return false;
    return !isHyperliquidKey(key) || time >= kHyperliquidMissCutoff;
  };

  file_ = std::make_unique<StoreFile>(*cacheURL_,
                                      StoreFile::Options{.area = "prices", .title = "The price cache", .clock = &clock});
  if (auto saved = file_->load<Saved>(decodePriceCache).value) {
    savedPrices_ = saved->prices;
    savedMisses_ = saved->misses;
    cache_ = std::move(saved->prices);
    for (const auto& [key, time] : saved->misses) {
      if (keepMiss(key, time)) misses_.emplace(key, time);
    }
    mirrorTables();
    return;
  }

  // Migration: of the older file only the Hyperliquid prices hold; the rest was priced
  // differently and is read again.
  const auto oldFile = cacheURL_->parent_path() / kOldFileName;
  const auto oldText = readFile(oldFile);
  if (!oldText) return;
  const auto old = decodeSaved(*oldText);
  if (!old) return;
  for (const auto& [key, price] : old->prices) {
    if (isHyperliquidKey(key)) cache_.emplace(key, price);
  }
  for (const auto& [key, time] : old->misses) {
    if (isHyperliquidKey(key) && keepMiss(key, time)) misses_.emplace(key, time);
  }
  mirrorTables();
  // Only once the new file is written may the old one go; otherwise the next start tries again.
  if (mergeInto(*file_, Saved{}, Saved{cache_, misses_})) {
    savedPrices_ = cache_;
    savedMisses_ = misses_;
    std::error_code ignored;
    std::filesystem::remove(oldFile, ignored);
  }
}

std::optional<std::filesystem::path> PriceBook::defaultCacheURL() {
  try {
    return Folders::cache() / kFileName;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void PriceBook::mirrorTables() {
  PriceTable& prices = writablePrices();
  for (const auto& [key, price] : cache_) prices.set(key, price);
  for (const auto& [key, time] : misses_) missTimes_.set(key, time);
}

bool PriceBook::ask(AskedKey& asked, const AssetID& asset) const {
  if (asked.asset && (asked.asset == &asset || *asked.asset == asset)) {
    asked.asset = &asset;
    return false;
  }
  asked.asset = &asset;
  asked.wanted = nullptr;
  asked.stable = asset.isStable();
  asked.text.clear();
  asset.appendPriceKey(asked.text);
  asked.price = prices_->numberOf(asked.text);
  asked.miss = missTimes_.numberOf(asked.text);
  return true;
}

bool PriceBook::holds(const AskedKey& asked, std::int64_t bucket) const {
  return prices_->find(asked.price, bucket) || missTimes_.find(asked.miss, bucket);
}

// The tables by cache key are the file's form: a book without a file (made-up prices,
// tests) keeps the lookup tables alone.
void PriceBook::storePrice(std::string_view priceKey, std::int64_t bucket, double price) {
  if (file_) cache_[PriceSnapshot::cacheKey(priceKey, bucket)] = price;
  writablePrices().set(priceKey, bucket, price);
}

PriceTable& PriceBook::writablePrices() {
  if (prices_.use_count() > 1) prices_ = std::make_shared<PriceTable>(*prices_);
  return *prices_;
}

void PriceBook::storeMiss(std::string_view priceKey, std::int64_t bucket, Date at) {
  if (file_) misses_[PriceSnapshot::cacheKey(priceKey, bucket)] = at;
  missTimes_.set(priceKey, bucket, at);
}

PriceSnapshot PriceBook::snapshot() const {
  std::lock_guard lock(mutex_);
  return PriceSnapshot(prices_);
}

namespace {

const AssetID& assetOf(const PriceWant& want) { return want.asset; }
const AssetID& assetOf(const PriceWantRef& want) { return *want.asset; }
PriceWant ownedOf(const PriceWant& want) { return want; }
PriceWant ownedOf(const PriceWantRef& want) { return want.owned(); }

}  // namespace

std::vector<PriceWant> PriceBook::unknown(const std::vector<PriceWant>& wants, double granularity) const {
  return unknownOf(wants, granularity);
}

std::vector<PriceWant> PriceBook::unknown(const std::vector<PriceWantRef>& wants, double granularity) const {
  return unknownOf(wants, granularity);
}

template <typename Want>
std::vector<PriceWant> PriceBook::unknownOf(const std::vector<Want>& wants, double granularity) const {
  const Date now = clock_->now();
  const auto rank = [](const PriceWant& want) { return (want.received ? 2 : 0) + (want.txID ? 0 : 1); };
  std::vector<PriceWant> kept;
  // A cache key stands as its price key's number here and its bucket: no text per want.
  struct CacheKey {
    std::uint32_t key = 0;
    std::int64_t bucket = 0;
    bool operator==(const CacheKey&) const = default;
  };
  struct CacheKeyHash {
    std::size_t operator()(const CacheKey& cacheKey) const noexcept {
      std::uint64_t h = static_cast<std::uint64_t>(cacheKey.bucket) * 0x9E3779B97F4A7C15ull ^ cacheKey.key;
      return static_cast<std::size_t>(h ^ (h >> 32));
    }
  };
  std::unordered_map<CacheKey, std::size_t, CacheKeyHash> placeOf;
  std::unordered_map<std::string, std::uint32_t> keyNumbers;
  std::uint32_t keyNumber = 0;
  AskedKey asked;
  std::lock_guard lock(mutex_);
  for (const auto& want : wants) {
    const AssetID& asset = assetOf(want);
    if (!(want.at < now) || asset.isNative()) continue;
    const auto family = asset.network.family();
    if (family != Network::Family::evm && family != Network::Family::solana) continue;
    // A key made anew is numbered when a want of it is first kept.
    if (ask(asked, asset)) keyNumber = 0;
    if (asked.stable) continue;
    const auto bucket = PriceSnapshot::bucket(want.at, granularity);
    if (!bucket) continue;
    // What the book holds is asked first: on a review over known prices it is nearly all.
    if (holds(asked, *bucket) || coins_->isCoin(asked.text)) continue;

    PriceWant moved = ownedOf(want);
    moved.at = static_cast<Date>(*bucket);
    if (keyNumber == 0)
      keyNumber = keyNumbers.try_emplace(asked.text, static_cast<std::uint32_t>(keyNumbers.size() + 1)).first->second;
    const auto [place, added] = placeOf.try_emplace(CacheKey{keyNumber, *bucket}, kept.size());
    if (added) {
      kept.push_back(std::move(moved));
    } else if (rank(moved) < rank(kept[place->second])) {
      kept[place->second] = std::move(moved);
    }
  }
  return kept;
}

void PriceBook::add(const std::unordered_map<PriceWant, double>& found, const std::vector<PriceWant>& missed,
                    double granularity) {
  const Date now = clock_->now();
  {
    std::string priceKey;
    const auto keyOf = [&](const AssetID& asset) -> std::string_view {
      priceKey.clear();
      asset.appendPriceKey(priceKey);
      return priceKey;
    };
    std::lock_guard lock(mutex_);
    for (const auto& [want, price] : found) {
      const auto bucket = PriceSnapshot::bucket(want.at, granularity);
      if (bucket && std::isfinite(price)) storePrice(keyOf(want.asset), *bucket, price);
    }
    for (const auto& want : missed) {
      if (const auto bucket = PriceSnapshot::bucket(want.at, granularity)) storeMiss(keyOf(want.asset), *bucket, now);
    }
  }
  if (!found.empty() || !missed.empty()) save();
}

void PriceBook::save() {
  if (!file_) return;
  std::lock_guard saving(saving_);
  Saved mine;
  {
    std::lock_guard lock(mutex_);
    std::unordered_map<std::string, double> prices;
    for (const auto& [key, price] : cache_) {
      // Coin prices belong to the coin prices store and its own file.
      if (!coins_->isCoin(std::string_view(key).substr(0, key.find('@')))) prices.emplace(key, price);
    }
    // A miss recorded soon after its bucket may be the source lagging; it blocks this book
    // but is not kept for the next one.
    std::unordered_map<std::string, Date> misses;
    for (const auto& [key, time] : misses_) {
      const auto bucket = bucketOfKey(key);
      if (bucket && time - static_cast<double>(*bucket) >= kMissSettling) misses.emplace(key, time);
    }
    mine = Saved{std::move(prices), std::move(misses)};
  }
  const Saved before{savedPrices_, savedMisses_};
  if (mine == before) return;
  if (!mergeInto(*file_, before, mine)) return;
  savedPrices_ = std::move(mine.prices);
  savedMisses_ = std::move(mine.misses);
}

bool PriceBook::addWant(const AssetID& asset, Date time, double granularity, Date now, AskedKey& asked,
                        Wanted& wanted) const {
  // A time the clock has not reached yet may have passed by the time `unknown` asks.
  if (!(time < now)) return true;
  ask(asked, asset);
  if (asked.stable) return false;
  const auto bucket = PriceSnapshot::bucket(time, granularity);
  if (!bucket) return false;
  if (holds(asked, *bucket)) return false;
  if (!asked.wanted) asked.wanted = &wanted[asked.text];
  asked.wanted->push_back(*bucket);
  return true;
}

void PriceBook::load(const std::vector<std::pair<AssetID, Date>>& wants, double granularity, std::stop_token stop) {
  const Date now = clock_->now();
  Wanted wanted;
  {
    AskedKey asked;
    std::lock_guard lock(mutex_);
    for (const auto& [asset, time] : wants) addWant(asset, time, granularity, now, asked, wanted);
  }
  readWanted(wanted, granularity, std::move(stop));
}

void PriceBook::load(const std::vector<PriceWant>& wants, const std::vector<std::pair<AssetID, Date>>& also,
                     double granularity, std::stop_token stop) {
  loadWants(wants, also, granularity, std::move(stop));
}

void PriceBook::load(const std::vector<PriceWantRef>& wants, const std::vector<std::pair<AssetID, Date>>& also,
                     double granularity, std::stop_token stop) {
  loadWants(wants, also, granularity, std::move(stop));
}

template <typename Want>
void PriceBook::loadWants(const std::vector<Want>& wants, const std::vector<std::pair<AssetID, Date>>& also,
                          double granularity, std::stop_token stop, std::vector<Want>* open) {
  const Date now = clock_->now();
  Wanted wanted;
  {
    AskedKey asked;
    std::lock_guard lock(mutex_);
    for (const auto& wanting : wants) {
      if (addWant(assetOf(wanting), wanting.at, granularity, now, asked, wanted) && open) open->push_back(wanting);
    }
    for (const auto& [asset, time] : also) addWant(asset, time, granularity, now, asked, wanted);
  }
  readWanted(wanted, granularity, std::move(stop));
}

std::vector<PriceWant> PriceBook::loadAndUnknown(const std::vector<PriceWantRef>& wants,
                                                 const std::vector<std::pair<AssetID, Date>>& also, double granularity,
                                                 std::stop_token stop) {
  // The book only gains prices and misses: a want it held before the load is no unknown after.
  std::vector<PriceWantRef> open;
  loadWants(wants, also, granularity, std::move(stop), &open);
  return unknownOf(open, granularity);
}

void PriceBook::readWanted(Wanted& wanted, double granularity, std::stop_token stop) {
  // The buckets were gathered as the wants came: each key's go in order, each once.
  for (auto& [priceKey, buckets] : wanted) {
    std::sort(buckets.begin(), buckets.end());
    buckets.erase(std::unique(buckets.begin(), buckets.end()), buckets.end());
  }
  std::map<std::string, std::vector<std::int64_t>> coinWants;
  for (const auto& [priceKey, buckets] : wanted) {
    if (coins_->isCoin(priceKey)) coinWants.emplace(priceKey, buckets);
  }
  if (!coinWants.empty()) {
    // A failure here ends the load before anything is stored or saved.
    const auto read = coins_->prices(coinWants, stop);
    std::lock_guard lock(mutex_);
    for (const auto& [priceKey, prices] : read) {
      for (const auto& [bucket, price] : prices) {
        // A coin bucket without a price is no miss: the next load asks again.
        if (std::isfinite(price)) storePrice(priceKey, bucket, price);
      }
    }
  }

  for (const auto& [priceKey, buckets] : wanted) {
    if (!isHyperliquidKey(priceKey) || coins_->isCoin(priceKey)) continue;
    candles(priceKey.substr(kHyperliquidPrefix.size()), priceKey, buckets, granularity, stop);
  }
  // A cancelled caller waits for nothing: what was read stays in memory, the file is left alone.
  if (!stop.stop_requested()) save();
}

void PriceBook::candles(const std::string& coin, const std::string& key, const std::vector<std::int64_t>& times,
                        double granularity, std::stop_token stop) {
  std::vector<CandleInterval> usable;
  for (const auto& interval : candleIntervals()) {
    const bool fits = granularity > 86'400 ? interval.seconds >= 86'400 : static_cast<double>(interval.seconds) >= granularity;
    if (fits) usable.push_back(interval);
  }
  if (usable.empty() || times.empty()) return;

  // Each time goes to the finest interval whose last 4,900 candles still reach it with the
  // margin to spare.
  const auto wholeNow = [&] { return static_cast<std::int64_t>(std::floor(clock_->now())); };
  const std::int64_t now = wholeNow();
  std::vector<std::vector<std::int64_t>> timesOf(usable.size());
  for (const std::int64_t time : times) {
    std::size_t chosen = usable.size() - 1;
    for (std::size_t i = 0; i < usable.size(); ++i) {
      if (usable[i].seconds * kCandleReach >= (now - time) + kCandleMargin) {
        chosen = i;
        break;
      }
    }
    timesOf[chosen].push_back(time);
  }

  for (std::size_t i = 0; i < usable.size(); ++i) {
    const auto& interval = usable[i];
    auto& mine = timesOf[i];
    std::sort(mine.begin(), mine.end());
    const std::int64_t pad = candlePad(interval.seconds);
    for (std::size_t first = 0; first < mine.size();) {
      std::size_t last = first;
      while (last + 1 < mine.size() && mine[last + 1] - mine[first] < kCandleBatch * interval.seconds) ++last;
      const std::vector<std::int64_t> batch(mine.begin() + static_cast<std::ptrdiff_t>(first),
                                            mine.begin() + static_cast<std::ptrdiff_t>(last + 1));
      first = last + 1;

      const std::int64_t start = batch.front() - interval.seconds - pad;
      const std::int64_t end = std::min(batch.back() + pad, wholeNow());
      const nlohmann::json body{{"type", "candleSnapshot"},
                                {"req",
                                 {{"coin", coin},
                                  {"interval", interval.name},
                                  {"startTime", start * 1000},
                                  {"endTime", end * 1000}}}};
      std::vector<HyperliquidSource::Candle> reply;
      try {
        reply = hyperliquid_.postCandles(body, Network::hyperliquid(), stop);
      } catch (const std::exception&) {
        continue;  // neither price nor miss: a later load asks again
      }
      // (open time in seconds, close)
      std::vector<std::pair<double, double>> read;
      for (const auto& candle : reply) {
        if (const auto close = parseDecimalText(candle.c)) read.emplace_back(static_cast<double>(candle.t) / 1000.0, *close);
      }

      const Date missedAt = clock_->now();
      std::lock_guard lock(mutex_);
      for (const std::int64_t time : batch) {
        const std::pair<double, double>* best = nullptr;
        double bestDistance = 0;
        for (const auto& candle : read) {
          const double distance = std::abs(candle.first + static_cast<double>(interval.seconds) - static_cast<double>(time));
          if (!best || distance < bestDistance) {
            best = &candle;
            bestDistance = distance;
          }
        }
        if (best && bestDistance <= static_cast<double>(pad)) {
          storePrice(key, time, best->second);
        } else {
          storeMiss(key, time, missedAt);
        }
      }
    }
  }
}

std::unordered_map<AssetID, double> PriceBook::current(const std::vector<AssetID>& assets, std::stop_token stop) {
  const Date callTime = clock_->now();
  std::vector<AssetID> others;
  for (const auto& asset : assets) {
    if (!asset.isStable()) others.push_back(asset);
  }

  const bool anyHyperliquid =
      std::any_of(others.begin(), others.end(), [&](const AssetID& asset) { return isHyperliquidKey(asset.priceKey()); });
  if (anyHyperliquid) {
    try {
      const auto mids = hyperliquid_.postMids({{"type", "allMids"}}, Network::hyperliquid(), stop);
      std::lock_guard lock(mutex_);
      for (const auto& [coin, text] : mids) {
        // Finite decimals only: "NaN" or "Infinity" from the service is no price.
        if (const auto mid = parseDecimalText(text)) recent_[std::string(kHyperliquidPrefix) + coin] = {*mid, callTime};
      }
    } catch (const std::exception&) {
      // Without mid prices the Hyperliquid coins keep what is fresh in `recent`.
    }
  }

  std::set<std::string> stale;
  {
    std::lock_guard lock(mutex_);
    for (const auto& asset : others) {
      std::string key = asset.priceKey();
      const auto entry = recent_.find(key);
      if (entry == recent_.end() || callTime - entry->second.second >= kFresh) stale.insert(std::move(key));
    }
  }

  std::vector<std::string> coinKeys;
  for (const auto& key : stale) {
    if (coins_->isCoin(key)) coinKeys.push_back(key);
  }
  if (!coinKeys.empty()) {
    const auto read = coins_->current(coinKeys, stop);
    std::lock_guard lock(mutex_);
    for (const auto& [key, price] : read) {
      if (std::isfinite(price)) recent_[key] = {price, callTime};
    }
  }

  std::vector<AssetID> tokens;
  for (const auto& asset : others) {
    const std::string key = asset.priceKey();
    if (stale.contains(key) && !isHyperliquidKey(key) && !coins_->isCoin(key)) tokens.push_back(asset);
  }
  const auto tokenPrices = PriceTape::currentPrices(tokens, *http_, dexScreener_, stop);

  std::unordered_map<AssetID, double> result;
  std::lock_guard lock(mutex_);
  for (const auto& [asset, price] : tokenPrices) {
    if (std::isfinite(price)) recent_[asset.priceKey()] = {price, callTime};
  }
  for (const auto& asset : assets) {
    if (asset.isStable()) {
      result[asset] = 1.0;
      continue;
    }
    const auto entry = recent_.find(asset.priceKey());
    if (entry != recent_.end() && callTime - entry->second.second < kAnswered) result[asset] = entry->second.first;
  }
  return result;
}

std::vector<PricePath::Sample> PriceBook::series(const AssetID& asset, Date from, Date to, double step,
                                                 std::stop_token stop) {
  const std::string key = asset.priceKey();
  if (!coins_->isCoin(key)) return {};
  try {
    return coins_->series(key, from, to, step, std::move(stop));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace qx
