// The light refresh between reviews: a probe of each fully read pair for its newest
// transaction id, and a catch-up of the pairs whose id moved.
//
// The kept state is locked only between reader calls; a review run may replace a pair's
// read while a probe or catch-up is out, so every look-up after a call is made afresh.

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "DataSources/DataSources.h"
#include "Foundation/Wallet.h"
#include "Review/ReviewRunHelpers.h"
#include "Review/Reviewer.h"

namespace qx {
namespace {

struct Pair {
  std::string key;
  std::string address;
  Network network;
};

// Whether the catch-up holds the probed id. An EVM id names the newest normal and the newest
// token transaction ("a|b"); each named one must be there, an empty side names nothing.
bool reaches(const SourceResult& result, const std::optional<std::string>& probed) {
  if (!probed) return true;
  std::set<std::string_view> ids;
  result.forEach([&](const Movement& movement) { ids.insert(movement.txID); });
  std::string_view rest = *probed;
  while (true) {
    const auto bar = rest.find('|');
    const auto piece = rest.substr(0, bar);
    if (!piece.empty() && !ids.contains(piece)) return false;
    if (bar == std::string_view::npos) return true;
    rest.remove_prefix(bar + 1);
  }
}

}  // namespace

void Reviewer::keepRead(const Network& network, const std::string& address, SourceResult result,
                        std::optional<Date> readAt) {
  const auto key = ReviewRunHelpers::pairKey(network, address);
  const std::scoped_lock lock(state_);
  history_[key] = std::make_shared<const SourceResult>(std::move(result));
  if (readAt) {
    readAt_[key] = *readAt;
  } else {
    readAt_.erase(key);
  }
}

Reviewer::Update Reviewer::update(const std::vector<Wallet>& wallets, Date now) {
  // 1. The available pairs, each key once, in wallet and network order.
  std::vector<Pair> pairs;
  std::set<std::string> listed;
  for (const auto& wallet : wallets) {
    for (const auto& network : wallet.networks) {
      if (!sources_->status(network).available) continue;
      auto key = ReviewRunHelpers::pairKey(network, wallet.address);
      if (listed.insert(key).second) pairs.push_back(Pair{std::move(key), wallet.address, network});
    }
  }

  // 2. and 3. Only a pair whose whole history is kept can be caught up. Pairs of an explorer
  // without a key share its slow lane: together they are probed about once a minute.
  std::map<std::string, const Pair*> probed;
  std::vector<std::string> probedKeys;
  std::vector<std::string> due;
  {
    const std::scoped_lock lock(state_);
    for (const auto& pair : pairs) {
      const auto kept = history_.find(pair.key);
      if (kept == history_.end() || kept->second->olderUnread != 0) continue;
      probed.emplace(pair.key, &pair);
      probedKeys.push_back(pair.key);
    }
    due = probes_.due(probedKeys, now);
  }
  std::vector<std::string> keyless;
  if (!sources_->evm.etherscanKey()) {
    for (const auto& key : probedKeys) {
      if (probed.at(key)->network.family() == Network::Family::evm) keyless.push_back(key);
    }
  }
  std::map<std::string, double> every;
  for (const auto& key : keyless) every[key] = ProbeSchedule::keyless(static_cast<long long>(keyless.size()));
  const auto interval = [&every](const std::string& key) {
    const auto found = every.find(key);
    return found == every.end() ? ProbeSchedule::every : found->second;
  };

  // 6. One probe at a time.
  std::map<std::string, ProbeSchedule::Look> looks;
  for (const auto& key : due) {
    const Pair& pair = *probed.at(key);
    try {
      auto newest = sources_->source(pair.network).newest(pair.address, pair.network);
      const std::scoped_lock lock(state_);
      looks[key] = ProbeSchedule::Look::found(std::move(newest));
      failures_.erase(key);
    } catch (const std::exception& error) {
      const std::scoped_lock lock(state_);
      looks[key] = ProbeSchedule::Look::failed();
      failures_[key] = error.what();
    }
  }

  // 7. to 9. Compare with the kept newest ids as they stand after all probes; a pair whose
  // id did not move is read up to now.
  std::vector<std::string> changed;
  {
    const std::scoped_lock lock(state_);
    std::map<std::string, std::optional<std::string>> last;
    for (const auto& [key, look] : looks) {
      const auto kept = history_.find(key);
      last[key] = kept == history_.end() ? std::nullopt : kept->second->newest;
    }
    changed = probes_.record(looks, last, every, now);
    for (const auto& [key, look] : looks) {
      if (look.kind != ProbeSchedule::Look::Case::found) continue;
      if (std::find(changed.begin(), changed.end(), key) != changed.end()) continue;
      const auto kept = history_.find(key);
      if (kept != history_.end() && kept->second->olderUnread == 0) readAt_[key] = now;
    }
  }

  // 10. Catch up the changed pairs, one at a time.
  Update result;
  for (const auto& key : changed) {
    const auto look = looks.find(key);
    const auto entry = probed.find(key);
    if (look == looks.end() || entry == probed.end() || look->second.kind != ProbeSchedule::Look::Case::found) continue;
    const Pair& pair = *entry->second;
    const auto& probedID = look->second.newest;
    // The kept history is shared and never changed in place: holding it is enough.
    std::shared_ptr<const SourceResult> before;
    {
      const std::scoped_lock lock(state_);
      const auto kept = history_.find(key);
      if (kept == history_.end()) continue;
      before = kept->second;
    }
    SourceResult caught;
    try {
      caught = sources_->source(pair.network).catchUp(*before, pair.address, pair.network);
    } catch (const std::exception& error) {
      const std::scoped_lock lock(state_);
      probes_.failed(key, interval(key), now);
      failures_[key] = error.what();
      continue;
    }
    const std::scoped_lock lock(state_);
    const auto kept = history_.find(key);
    // A review replaced the pair with a partial read, or it was forgotten, meanwhile.
    if (kept == history_.end() || kept->second->olderUnread != 0) continue;
    std::optional<std::string> newest;
    if (reaches(caught, probedID)) {
      readAt_[key] = now;
      newest = probedID;
    } else {
      // Keeping the old id makes the next probe see the difference again, after a back-off.
      probes_.failed(key, interval(key), now);
      newest = before->newest;
    }
    caught.newest = std::move(newest);
    kept->second = std::make_shared<const SourceResult>(std::move(caught));
    failures_.erase(key);
    result.changed = true;
  }

  // 11. and 12. Over every available pair, probed or not.
  const std::scoped_lock lock(state_);
  for (const auto& pair : pairs) {
    if (const auto failure = failures_.find(pair.key); failure != failures_.end()) {
      result.error = failure->second;
      break;
    }
  }
  for (const auto& pair : pairs) {
    const auto mark = readAt_.find(pair.key);
    if (mark == readAt_.end()) {
      result.current.reset();
      break;
    }
    result.current = result.current ? std::min(*result.current, mark->second) : mark->second;
  }
  return result;
}

}  // namespace qx
