/*
 * Answers coin price questions from a tape in memory and brings that tape up to date from
 * Chainlink when needed. `prices` and `current` go through `refresh`, which lets one caller at a
 * time run `extend` for a coin; `extend` reads the new rounds, puts the longer series in the tape
 * and calls `save`. `series` only lays out a grid of times and hands it to `prices`. `mutex_`
 * guards the tape and the two maps of `refresh`, and is released before any network or file work.
 * `saveMutex_` is taken before `mutex_`, never after it.
 */
#include "Prices/CoinPrices.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "Foundation/AppLog.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/LZFSE.h"
#include "Prices/ChainlinkRounds.h"
#include "Prices/CoinFeed.h"
#include "Records/PriceSnapshot.h"

namespace qx {
namespace {

constexpr std::uint64_t kMaxTime = std::numeric_limits<std::uint32_t>::max();

const AppLog::Logger& pricesLog() {
  static const AppLog::Logger logger = AppLog::logger("prices");
  return logger;
}

CoinTape decodeTape(const std::string& bytes) { return CoinTape::fromFile(byteSpan(bytes)); }

// Times outside the tape's range are moved to its nearest end, so -5 is looked up as 0.
std::uint32_t tapeTime(std::int64_t time) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(time, 0, static_cast<std::int64_t>(kMaxTime)));
}

/// Now in whole seconds as the tape keeps times; a clock outside the 32-bit range is clamped.
std::uint32_t tapeNow(Date now) {
  if (!(now > 0)) return 0;  // also a clock that is not a number
  if (now >= static_cast<double>(kMaxTime)) return static_cast<std::uint32_t>(kMaxTime);
  return static_cast<std::uint32_t>(now);
}

}  // namespace

const std::optional<std::string>& CoinPrices::bundledHelperCode() { return ChainlinkRounds::bundledHelperCode(); }

CoinPrices::CoinPrices(std::optional<std::filesystem::path> cacheURL, std::shared_ptr<const HttpClient> session,
                       const CoinTape& bundled, EVMPublicNodes nodes, const Clock& clock, const Sleeper& sleeper,
                       std::optional<std::string> helperCode)
    : cacheURL_(std::move(cacheURL)),
      session_(std::move(session)),
      nodes_(std::move(nodes)),
      clock_(&clock),
      sleeper_(&sleeper),
      helperCode_(std::move(helperCode)),
      tape_(bundled) {
  // Without a path `file_` stays null, which `save` takes as the sign that there is nothing to
  // write.
  if (!cacheURL_) return;
  file_ = std::make_unique<StoreFile>(
      *cacheURL_, StoreFile::Options{.area = "prices", .title = "The coin price cache", .clock = &clock});
  auto read = file_->load<CoinTape>(decodeTape);
  if (read.unreadable) {
    // A cache of re-readable rounds: without it every coin is read again from its feed.
    pricesLog().notice("coin price cache passed over: " + *read.unreadable);
    return;
  }
  if (!read.value) return;
  CoinTape& cached = *read.value;
  for (auto& [key, series] : cached.coins) {
    const auto bundledSeries = tape_.coins.find(key);
    const std::uint32_t bundledChecked = bundledSeries == tape_.coins.end() ? 0 : bundledSeries->second.checked;
    if (series.checked > bundledChecked) tape_.coins[key] = std::move(series);
  }
}

std::unique_ptr<CoinPrices> CoinPrices::fixed(Fixed function, const Clock& clock) {
  auto store = std::make_unique<CoinPrices>(std::nullopt, HttpClient::shared(), CoinTape{}, EVMPublicNodes{}, clock);
  // `prices` and `current` test this function before they would call `refresh`, so neither reaches
  // the client passed above.
  store->fixed_ = std::move(function);
  return store;
}

bool CoinPrices::isCoin(std::string_view key) { return CoinFeed::byCoin().contains(key); }

CoinTape CoinPrices::tape() const {
  std::lock_guard lock(mutex_);
  return tape_;
}

std::map<std::string, std::map<std::int64_t, double>> CoinPrices::prices(
    const std::map<std::string, std::vector<std::int64_t>>& wanted) {
  std::map<std::string, std::map<std::int64_t, double>> result;
  for (const auto& [key, times] : wanted) {
    if (!isCoin(key)) continue;
    if (fixed_) {
      auto& table = result[key];
      for (std::int64_t t : times) {
        const auto price = fixed_(key, static_cast<Date>(t));
        if (price && std::isfinite(*price)) table[t] = *price;
      }
      continue;
    }
    // The maximum of an empty list must not be dereferenced below.
    if (times.empty()) continue;

    const std::int64_t latest = *std::max_element(times.begin(), times.end());
    std::int64_t checked = 0;  // a coin the tape lacks was never checked
    {
      std::lock_guard lock(mutex_);
      if (const auto found = tape_.coins.find(key); found != tape_.coins.end()) checked = found->second.checked;
    }
    // One refresh serves all times of the coin. With `checked` at 150, the times 100 and 200 cause
    // a refresh, while 100 and 140 are answered from memory. The lock is already released here,
    // because `refresh` takes the same mutex.
    if (latest > checked) refresh(key);

    std::lock_guard lock(mutex_);
    const auto found = tape_.coins.find(key);
    // The coin can still be missing after a refresh, since `extend` returns quietly when it gets
    // no node.
    if (found == tape_.coins.end()) continue;
    auto& table = result[key];
    for (std::int64_t t : times) {
      if (const auto price = found->second.price(tapeTime(t))) table[t] = *price;
    }
  }
  return result;
}

std::map<std::string, double> CoinPrices::current(const std::vector<std::string>& keys) {
  std::map<std::string, double> result;
  std::set<std::string, std::less<>> asked;
  for (const std::string& key : keys) {
    if (!isCoin(key) || !asked.insert(key).second) continue;
    if (fixed_) {
      const auto price = fixed_(key, clock_->now());
      if (price && std::isfinite(*price)) result[key] = *price;
      continue;
    }
    refresh(key);
    std::lock_guard lock(mutex_);
    const auto found = tape_.coins.find(key);
    // A latest time of 0 means that no round has been seen.
    if (found != tape_.coins.end() && found->second.latest.time != 0) result[key] = found->second.latest.price;
  }
  return result;
}

std::vector<PricePath::Sample> CoinPrices::series(const std::string& key, Date from, Date to, double step) {
  // Written as a negated comparison so that a step that is not a number is refused too.
  if (!isCoin(key) || !(step >= smallestStep)) return {};
  const double whole = std::floor(step);
  const auto start = PriceSnapshot::bucket(from, whole);
  const auto end = PriceSnapshot::bucket(std::min(to, clock_->now()), whole);
  if (!start || !end || *end < *start) return {};

  const auto g = static_cast<std::int64_t>(whole);
  std::vector<std::int64_t> times;
  // Both ends are included: a start of 120, an end of 300 and a step of 60 give 120, 180, 240 and
  // 300.
  for (std::int64_t t = *start; t <= *end; t += g) times.push_back(t);
  const auto answered = prices({{key, times}});

  std::vector<PricePath::Sample> samples;
  if (const auto table = answered.find(key); table != answered.end()) {
    for (const auto& [t, price] : table->second) samples.push_back({static_cast<Date>(t), price});
  }
  return samples;
}

void CoinPrices::refresh(const std::string& key) {
  std::shared_future<void> running;
  std::promise<void> done;
  {
    std::lock_guard lock(mutex_);
    // With a last read at 1000, a call at 1059 returns here and one at 1060 reads again.
    if (const auto read = readAt_.find(key); read != readAt_.end() && clock_->now() - read->second < freshFor) return;
    if (const auto under = reading_.find(key); under != reading_.end()) {
      running = under->second;
    } else {
      // Registered under the same lock as the search above, so two callers cannot both find the
      // coin free and extend it twice.
      reading_[key] = done.get_future().share();
    }
  }
  if (running.valid()) {
    running.get();  // the other caller's extension, its failure included
    return;
  }
  try {
    extend(key);
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      // Removed before the failure is handed out, so a later caller starts its own attempt.
      // Callers already waiting hold a copy of the future and get this failure. `readAt_` stays as
      // it was, so a failed read does not count as fresh.
      reading_.erase(key);
    }
    done.set_exception(std::current_exception());
    throw;
  }
  {
    std::lock_guard lock(mutex_);
    // Both maps change under one lock: a caller arriving now sees either the running extension or
    // its fresh time, and never a gap in which it would start another. An `extend` that returned
    // early for want of a node is stamped as well.
    readAt_[key] = clock_->now();
    reading_.erase(key);
  }
  done.set_value();
}

void CoinPrices::extend(const std::string& key) {
  const auto feeds = CoinFeed::byCoin().find(key);
  if (feeds == CoinFeed::byCoin().end() || feeds->second.empty()) return;
  const CoinFeed& feed = feeds->second.front();
  auto node = EVMNode::publicNode(feed.network, session_, nodes_);
  if (!node) return;

  // Taken before the first read, because it becomes `checked`. A round published during the
  // reading may be missed, and a time taken afterwards would claim to cover it.
  const std::uint32_t now = tapeNow(clock_->now());
  const ChainlinkRounds reader(std::move(*node), feed, tries, *sleeper_, helperCode_);
  // The work is done on a copy, so a read that throws leaves the tape untouched.
  CoinTape::Series series;
  {
    std::lock_guard lock(mutex_);
    if (const auto found = tape_.coins.find(key); found != tape_.coins.end()) series = found->second;
  }

  const std::uint16_t current = reader.phase();
  std::uint16_t phase = series.phase;
  std::uint64_t from = series.next;
  if (phase == 0) {  // no reading position yet: start at the feed's latest round
    // Reading starts with the latest round itself; earlier rounds of the feed are not fetched.
    from = reader.latestRound();
    phase = current;
  }
  std::vector<CoinTape::Sample> collected;
  // Only an empty batch ends a phase; a short one just moves `from` on. From phase 3, round 41,
  // with phase 4 current: 10 rounds move `from` to 51, an empty batch leads to phase 4, round 1, 5
  // rounds move it to 6, and the next empty batch ends the loop. Phase 4, round 6 is where the
  // next extension resumes.
  while (true) {
    const auto got = reader.rounds(phase, from, ChainlinkRounds::perCall);
    collected.insert(collected.end(), got.begin(), got.end());
    if (!got.empty()) {
      from += got.size();
    } else if (phase >= current) {
      break;
    } else {
      ++phase;  // the next phase's aggregator counts from round 1
      from = 1;
    }
  }

  series.append(collected, CoinTape::band);
  series.checked = now;
  series.phase = phase;
  series.next = from;
  {
    std::lock_guard lock(mutex_);
    tape_.coins[key] = std::move(series);
  }
  save();
}

void CoinPrices::save() {
  if (!file_) return;
  std::lock_guard saving(saveMutex_);
  // Copied only once `saveMutex_` is held, so a save that had to wait still writes the tape as it
  // stands then.
  const CoinTape mine = tape();
  const auto written = file_->update<CoinTape>(
      decodeTape,
      [&](CoinTape& current) {
        bool newer = false;
        for (const auto& [key, series] : mine.coins) {
          const auto stored = current.coins.find(key);
          // On equal `checked` the file's series stays, so a coin that has not advanced causes no
          // write.
          if (stored != current.coins.end() && stored->second.checked >= series.checked) continue;
          current.coins[key] = series;
          newer = true;
        }
        return newer;
      },
      [](const CoinTape& tape) {
        const std::vector<std::uint8_t> bytes = tape.file();
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      });
  if (!written) return;
  // What other stores brought further is taken in.
  std::lock_guard lock(mutex_);
  for (const auto& [key, series] : written->coins) {
    // Compared with the tape as it is now and not with `mine`, because another thread may have
    // extended a coin while the file was being written.
    const auto held = tape_.coins.find(key);
    if (held == tape_.coins.end() || held->second.checked < series.checked) tape_.coins[key] = series;
  }
}

}  // namespace qx
