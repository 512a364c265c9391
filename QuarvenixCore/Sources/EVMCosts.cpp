#include "Sources/EVMCosts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Foundation/AppLog.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/DecodingError.h"
#include "Foundation/StoreFile.h"
#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/ReadStop.h"
#include "Sources/EVMProxy.h"

namespace qx {
namespace {

constexpr const char* kFileName = "evm-costs-v1.json";

// The whole file or nothing: one member that is not a finite number spoils it.
std::optional<std::map<std::string, double>> decodeCache(const std::string& text) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  std::map<std::string, double> known;
  for (const auto& [key, value] : json.items()) {
    if (!value.is_number() || !std::isfinite(value.get<double>())) return std::nullopt;
    known.emplace(key, value.get<double>());
  }
  return known;
}

std::map<std::string, double> decodeFeeCache(const std::string& text) {
  auto known = decodeCache(text);
  if (!known) throw DecodingError::dataCorrupted("it is not a table of fees");
  return std::move(*known);
}

StoreFile costsFile(const std::filesystem::path& path) {
  return StoreFile(path, StoreFile::Options{.area = "costs", .title = "The layer-1 fee cache"});
}

// A file that cannot be read or decoded is moved aside before a save can write over it;
// when it cannot be moved, the cache keeps to memory and leaves the file as it is.
std::map<std::string, double> readCache(std::optional<std::filesystem::path>& path) {
  auto read = costsFile(*path).loadOrSetAside<std::map<std::string, double>>(decodeFeeCache);
  if (read.unreadable) path.reset();
  return read.value.value_or(std::map<std::string, double>{});
}

}  // namespace

const std::set<std::string, std::less<>>& EVMCosts::l1Networks() {
  static const std::set<std::string, std::less<>> ids{"base", "optimism"};
  return ids;
}

std::optional<std::filesystem::path> EVMCosts::defaultLocation() {
  try {
    return Folders::cache() / kFileName;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

EVMCosts::EVMCosts(std::optional<std::filesystem::path> cacheURL, const Clock* monotonic)
    : cacheURL_(std::move(cacheURL)), monotonic_(monotonic) {
  if (!cacheURL_) return;
  known_ = readCache(cacheURL_);
  base_ = known_;
}

std::map<std::string, double> EVMCosts::known() const {
  std::lock_guard lock(mutex_);
  return known_;
}

void EVMCosts::setKnown(std::map<std::string, double> known) {
  for (const auto& [key, fee] : known) {
    if (!std::isfinite(fee)) throw std::invalid_argument("a layer-1 fee must be a finite number: " + key);
  }
  std::lock_guard lock(mutex_);
  known_ = std::move(known);
}

std::string EVMCosts::key(const TxActivity& activity) {
  std::string text;
  keyInto(activity, text);
  return text;
}

void EVMCosts::keyInto(const TxActivity& activity, std::string& text) {
  text.assign(activity.network.id());
  text += ':';
  text += activity.txID;
}

bool EVMCosts::isWanted(const TxActivity& activity, std::string& probe) const {
  // The key is asked last, of the swaps alone.
  if (!l1Networks().contains(activity.network.id()) || !activity.initiatedByUser || !(activity.fee > 0) ||
      activity.shape().pattern != TxActivity::Shape::Pattern::swap)
    return false;
  keyInto(activity, probe);
  return !known_.contains(probe);
}

std::vector<TxActivity> EVMCosts::wanted(const std::vector<TxActivity>& activities) const {
  std::lock_guard lock(mutex_);
  std::vector<TxActivity> out;
  std::string probe;
  for (const auto& activity : activities) {
    if (isWanted(activity, probe)) out.push_back(activity);
  }
  return out;
}

std::size_t EVMCosts::wantedCount(const std::vector<TxActivity>& activities) const {
  std::lock_guard lock(mutex_);
  std::string probe;
  return static_cast<std::size_t>(std::count_if(activities.begin(), activities.end(),
                                                [&](const TxActivity& activity) { return isWanted(activity, probe); }));
}

double EVMCosts::monotonicNow() const {
  if (monotonic_) return monotonic_->now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void EVMCosts::apply(std::vector<TxActivity>& activities, const EVMSource& source, double budgetSeconds,
                     const ReadStop* stop, const std::function<void(std::size_t)>& onWanted) {
  // 1. Newest first, so a short budget covers the latest trades. The queue points into
  // `activities`, which nothing changes before step 3. Without a budget nothing is read,
  // and the queue is made only for `onWanted`. One pass over the list serves both: a long
  // history's list is larger than the processor's caches.
  std::vector<const TxActivity*> queue;
  if (budgetSeconds > 0 || onWanted) {
    std::lock_guard lock(mutex_);
    std::string probe;
    for (const auto& activity : activities)
      if (isWanted(activity, probe)) queue.push_back(&activity);
  }
  if (onWanted && !queue.empty()) onWanted(queue.size());
  std::stable_sort(queue.begin(), queue.end(), [](const TxActivity* a, const TxActivity* b) { return a->time > b->time; });

  // 2. One receipt at a time while the budget lasts; a started request runs to its end.
  if (!queue.empty() && budgetSeconds > 0) {
    const double deadline = monotonicNow() + budgetSeconds;
    bool changed = false;
    // A network the source cannot read gives no receipt at all: it is asked once, not once
    // per transaction (a review without a key would otherwise fail every swap in turn).
    std::map<Network, bool> readable;
    for (const TxActivity* activity : queue) {
      if (monotonicNow() >= deadline || (stop && stop->stopped())) break;
      auto known = readable.find(activity->network);
      if (known == readable.end()) known = readable.emplace(activity->network, source.status(activity->network).available).first;
      if (!known->second) continue;  // still wanted next time
      std::optional<EVMReceipt> receipt;
      try {
        receipt = EVMProxy::receipt(source, activity->txID, activity->network);
      } catch (const std::exception&) {
        continue;  // still wanted next time
      }
      if (!receipt) continue;
      const double fee = receipt->l1Fee.value_or(0);
      if (!std::isfinite(fee)) continue;
      std::lock_guard lock(mutex_);
      known_[key(*activity)] = fee;
      changed = true;
    }
    // A cancelled run waits for nothing: what was read stays in memory, the file is left alone.
    if (changed && !ReadStop::cancelled(stop)) save();
  }

  // 3. Fill every activity from what is known, whatever happened above. One key text is
  // reused for every look-up.
  std::lock_guard lock(mutex_);
  if (known_.empty()) return;
  std::string probe;
  for (auto& activity : activities) {
    probe.assign(activity.network.id());
    probe += ':';
    probe += activity.txID;
    const auto found = known_.find(probe);
    if (found == known_.end() || !(found->second > 0)) continue;
    Costs costs;
    if (activity.costs) {
      costs = *activity.costs;
    } else {
      costs.base = activity.fee;
    }
    costs.l1 = found->second;
    activity.costs = costs;
    activity.fee += found->second;
  }
}

void EVMCosts::save() {
  if (!cacheURL_) return;
  std::lock_guard saving(saveMutex_);
  const std::map<std::string, double> mine = known();
  if (mine == base_) return;
  // This cache's changes go on what the file holds now, under its lock; on failure they
  // stay in memory and the next save tries again.
  const auto written = costsFile(*cacheURL_).update<std::map<std::string, double>>(
      decodeFeeCache,
      [&](std::map<std::string, double>& current) {
        StoreMerge::apply(current, base_, mine);
        return true;
      },
      [](const std::map<std::string, double>& known) {
        // Keys hold the explorer's transaction ids: text that is not UTF-8 is replaced
        // rather than let one odd id keep the whole file from being written.
        return json_coding::compactText(nlohmann::json(known));
      });
  if (written) base_ = mine;
}

}  // namespace qx
