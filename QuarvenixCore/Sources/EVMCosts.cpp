#include "Sources/EVMCosts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Foundation/AppLog.h"
#include "Foundation/AtomicFile.h"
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

// A file that cannot be read or decoded is moved aside before a save can write over it;
// when it cannot be moved, the cache keeps to memory and leaves the file as it is.
std::map<std::string, double> readCache(std::optional<std::filesystem::path>& path) {
  std::optional<std::map<std::string, double>> known;
  std::string why = "it is not a table of fees";
  try {
    const auto text = AtomicFile::read(*path);
    if (!text) return {};
    known = decodeCache(*text);
  } catch (const FileError& error) {
    why = error.what();
  }
  if (known) return *known;
  const auto logger = AppLog::logger("costs");
  try {
    const auto aside = AtomicFile::setAside(*path);
    logger.error("The layer-1 fee cache could not be read (" + why + "); it was kept as " + aside.filename().string() +
                 " and the cache starts empty.");
  } catch (const FileError&) {
    logger.error("The layer-1 fee cache could not be read (" + why +
                 ") nor set aside; it is left as it is and the cache keeps to memory.");
    path.reset();
  }
  return {};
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
  if (cacheURL_) known_ = readCache(cacheURL_);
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

std::string EVMCosts::key(const TxActivity& activity) { return activity.network.id() + ":" + activity.txID; }

bool EVMCosts::isWanted(const TxActivity& activity) const {
  return l1Networks().contains(activity.network.id()) && activity.initiatedByUser && activity.fee > 0 &&
         !known_.contains(key(activity)) && std::holds_alternative<TxActivity::Swap>(activity.kind());
}

std::vector<TxActivity> EVMCosts::wanted(const std::vector<TxActivity>& activities) const {
  std::lock_guard lock(mutex_);
  std::vector<TxActivity> out;
  for (const auto& activity : activities) {
    if (isWanted(activity)) out.push_back(activity);
  }
  return out;
}

double EVMCosts::monotonicNow() const {
  if (monotonic_) return monotonic_->now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void EVMCosts::apply(std::vector<TxActivity>& activities, const EVMSource& source, double budgetSeconds,
                     const ReadStop* stop) {
  // 1. Newest first, so a short budget covers the latest trades.
  auto queue = wanted(activities);
  std::stable_sort(queue.begin(), queue.end(), [](const auto& a, const auto& b) { return a.time > b.time; });

  // 2. One receipt at a time while the budget lasts; a started request runs to its end.
  if (!queue.empty() && budgetSeconds > 0) {
    const double deadline = monotonicNow() + budgetSeconds;
    bool changed = false;
    for (const auto& activity : queue) {
      if (monotonicNow() >= deadline || (stop && stop->stopped())) break;
      std::optional<EVMReceipt> receipt;
      try {
        receipt = EVMProxy::receipt(source, activity.txID, activity.network);
      } catch (const std::exception&) {
        continue;  // still wanted next time
      }
      if (!receipt) continue;
      const double fee = receipt->l1Fee.value_or(0);
      if (!std::isfinite(fee)) continue;
      std::lock_guard lock(mutex_);
      known_[key(activity)] = fee;
      changed = true;
    }
    // A cancelled run waits for nothing: what was read stays in memory, the file is left alone.
    if (changed && !ReadStop::cancelled(stop)) save();
  }

  // 3. Fill every activity from what is known, whatever happened above.
  std::lock_guard lock(mutex_);
  for (auto& activity : activities) {
    const auto found = known_.find(key(activity));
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
  try {
    std::map<std::string, double> copy = known();
    // Keys hold the explorer's transaction ids: text that is not UTF-8 is replaced rather
    // than let one odd id keep the whole file from being written.
    AtomicFile::write(*cacheURL_, json_coding::compactText(nlohmann::json(copy)));
  } catch (const std::exception&) {
    // Kept in memory; the next save tries again.
  }
}

}  // namespace qx
