#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Clock.h"
#include "Foundation/StoreFile.h"
#include "Foundation/Date.h"
#include "Foundation/Http.h"
#include "Prices/CoinTape.h"
#include "Records/PricePath.h"
#include "Sources/EVMNode.h"

namespace qx {

/// The USD prices of the coins of the feed table (`CoinFeed::byCoin`): at given times, now,
/// and as a series. It keeps one coin price tape in memory, extends a coin's series from
/// its Chainlink feed when a question reaches past the time the series was last brought up
/// to date, and writes the whole tape to its cache file ("coin-prices.bin") after each
/// extension. Keys that are not coins are ignored by every operation.
///
/// Safe to call from many threads: the state is guarded by one mutex, which is never held
/// across a network read. Two questions about one coin while its extension runs share that
/// extension and its outcome; questions about different coins extend them one after another
/// within one call, and concurrently across calls.
///
/// Other stores over the same cache file, in this process or another, may write it too: a
/// save puts each coin series of this store that is newer (a later `checked`) than the
/// file's on what the file holds then, under the file's lock, and takes in the newer
/// series the others wrote; a save with nothing newer writes nothing. A cache file that
/// cannot be read or decoded is passed over and left in place until the next write, which
/// sets it aside ("coin-prices.bin.unreadable") and notes that in the system log.
///
/// In fixed mode (`fixed`) every price comes from a function and nothing touches the
/// network or a file.
class CoinPrices {
 public:
  /// The price of a coin key at a time, or none.
  using Fixed = std::function<std::optional<double>(const std::string& key, Date time)>;

  /// A coin extended less than this long ago is not extended again.
  static constexpr double freshFor = 60;
  /// Attempts per Chainlink read.
  static constexpr int tries = 3;
  /// The smallest step `series` accepts, in seconds.
  static constexpr double smallestStep = 60;
  static constexpr std::string_view fileName = "coin-prices.bin";

  /// Builds the store over `bundled` and, when set, the cache file: per coin the series
  /// with the later `checked` wins (the bundled one on a tie; a cached coin the bundled
  /// tape lacks only when its `checked` is not 0). A cache file that is missing, unreadable
  /// or does not decode is passed over (and left in place until the next write).
  CoinPrices(std::optional<std::filesystem::path> cacheURL, std::shared_ptr<const HttpClient> session,
             const CoinTape& bundled, EVMPublicNodes nodes = {}, const Clock& clock = Clock::system(),
             const Sleeper& sleeper = Sleeper::system(),
             std::optional<std::string> helperCode = bundledHelperCode());

  /// A store in fixed mode: an empty tape, no cache file, every price from `function`
  /// (a price that is not a finite number is treated as none).
  static std::unique_ptr<CoinPrices> fixed(Fixed function, const Clock& clock = Clock::system());

  /// Whether `key` has an entry in the feed table.
  static bool isCoin(std::string_view key);

  /// Per coin key, the price in force at each wanted time (the last stored price at or
  /// before it), filed under the time as asked; a time without a price is left out. A coin
  /// whose wanted times reach past its `checked` is brought up to date first; the first
  /// failed refresh fails the whole call.
  std::map<std::string, std::map<std::int64_t, double>> prices(
      const std::map<std::string, std::vector<std::int64_t>>& wanted);

  /// The newest round seen of each coin key (asked once per distinct key), after bringing
  /// it up to date; the first failed refresh fails the whole call.
  std::map<std::string, double> current(const std::vector<std::string>& keys);

  /// The prices of a coin at the buckets of `step` (a whole number of seconds, at least
  /// 60) from the bucket of `from` to that of the earlier of `to` and now, in time order;
  /// buckets without a price are left out. Empty for a key that is not a coin.
  std::vector<PricePath::Sample> series(const std::string& key, Date from, Date to, double step);

  /// Brings one coin up to date unless that succeeded less than 60 seconds ago; joins an
  /// extension of that coin already under way.
  void refresh(const std::string& key);
  /// Reads the coin's new rounds from its feed and adds them to its series, then saves.
  /// A failure leaves the tape as it was.
  void extend(const std::string& key);
  /// Writes the tape's newer series to the cache file (see above); failures are logged and
  /// otherwise ignored.
  void save();

  /// A copy of the tape as it stands.
  CoinTape tape() const;

 private:
  static const std::optional<std::string>& bundledHelperCode();

  std::optional<std::filesystem::path> cacheURL_;
  std::shared_ptr<const HttpClient> session_;
  EVMPublicNodes nodes_;
  const Clock* clock_;
  const Sleeper* sleeper_;
  std::optional<std::string> helperCode_;
  Fixed fixed_;

  mutable std::mutex mutex_;
  CoinTape tape_;
  std::map<std::string, Date, std::less<>> readAt_;
  std::map<std::string, std::shared_future<void>, std::less<>> reading_;
  std::mutex saveMutex_;  // one save at a time, so that the newest tape is written last
  std::unique_ptr<StoreFile> file_;
};

}  // namespace qx
