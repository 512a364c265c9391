#include "Unwind/UnwindWatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Vault/VaultNetwork.h"

namespace qx {
namespace {

/// A failure text as the trader may see it: the vault's node named by its host alone, since
/// node URLs often carry a key.
std::string withHostOnly(std::string text, const VaultNetwork& network) {
  const std::string host = vaultNodeHost(network.rpc);
  if (network.rpc.empty() || host.empty()) return text;
  for (std::size_t at = text.find(network.rpc); at != std::string::npos; at = text.find(network.rpc, at + host.size()))
    text.replace(at, network.rpc.size(), host);
  return text;
}

}  // namespace

UnwindWatch::UnwindWatch(UnwindBook book, double every, HandLookup hand, Decide decide, Report report, Options options)
    : book_(std::move(book)),
      hand_(std::move(hand)),
      decide_(std::move(decide)),
      report_(std::move(report)),
      every_(every),
      options_(std::move(options)) {
  if (!options_.wakeUpsFor) {
    options_.wakeUpsFor = [wakeUps = options_.wakeUps](const ArmedPosition& position, const FirewallHand& hand,
                                                       double every) -> std::unique_ptr<UnwindWakeUpSource> {
      return std::make_unique<UnwindWakeUps>(position, hand, every, wakeUps);
    };
  }
  if (!options_.read) options_.read = Unwind::read;
  if (!options_.exit) {
    options_.exit = [timeSource = options_.clock](const ArmedPosition& position, const FirewallHand& hand,
                                             const UnwindGuard& guard, const UnwindReading& reading,
                                             std::uint16_t slipBps, int tries) {
      return Unwind::exit(position, hand, guard, reading, slipBps, tries, *timeSource);
    };
  }
}

UnwindWatch::UnwindWatch(UnwindBook book, double every, HandLookup hand, Decide decide, Report report)
    : UnwindWatch(std::move(book), every, std::move(hand), std::move(decide), std::move(report), Options{}) {}

UnwindWatch::~UnwindWatch() { stop(); }

std::vector<ArmedPosition> UnwindWatch::armed() const {
  std::lock_guard lock(mutex_);
  return book_.read().armed;
}

std::vector<UnwindResult> UnwindWatch::results() const {
  std::lock_guard lock(mutex_);
  return book_.read().results;
}

int UnwindWatch::watching() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(loops_.size());
}

void UnwindWatch::join(std::vector<std::jthread> threads) {
  for (auto& thread : threads) thread.request_stop();
  for (auto& thread : threads) {
    if (!thread.joinable()) continue;
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

void UnwindWatch::sync() {
  std::vector<std::jthread> done;
  {
    std::lock_guard lock(mutex_);
    done = std::move(ended_);
    ended_.clear();
    std::vector<ArmedPosition> positions = book_.read().armed;
    for (auto it = loops_.begin(); it != loops_.end();) {
      bool kept = std::any_of(positions.begin(), positions.end(), [&](const ArmedPosition& p) { return p.id == it->first; });
      if (kept) {
        ++it;
      } else {
        done.push_back(std::move(it->second));
        it = loops_.erase(it);
      }
    }
    for (const ArmedPosition& position : positions) {
      if (loops_.contains(position.id)) continue;
      std::optional<FirewallHand> hand = hand_(position.vault);
      if (!hand) continue;
      loops_.emplace(position.id, std::jthread([this, position, hand = *hand](std::stop_token stop) {
                       watch(position, hand, stop);
                     }));
    }
  }
  join(std::move(done));
}

void UnwindWatch::stop() {
  std::vector<std::jthread> done;
  {
    std::lock_guard lock(mutex_);
    done = std::move(ended_);
    ended_.clear();
    for (auto& [id, loop] : loops_) done.push_back(std::move(loop));
    for (auto& [id, followUp] : followUps_) done.push_back(std::move(followUp));
    loops_.clear();
    followUps_.clear();
  }
  join(std::move(done));
}

void UnwindWatch::arm(const ArmedPosition& position) {
  {
    std::lock_guard lock(mutex_);
    book_.arm(position);
  }
  sync();
}

void UnwindWatch::ended(const UUID& id) {
  std::lock_guard lock(mutex_);
  auto it = loops_.find(id);
  // A loop that sync or stop already took out is joined by them.
  if (it == loops_.end() || it->second.get_id() != std::this_thread::get_id()) return;
  ended_.push_back(std::move(it->second));
  loops_.erase(it);
}

void UnwindWatch::watch(ArmedPosition position, FirewallHand hand, std::stop_token stop) {
  std::unique_ptr<UnwindWakeUpSource> wakeUps = options_.wakeUpsFor(position, hand, every_);
  Date lastFull = -std::numeric_limits<double>::infinity();
  while (wakeUps->stream().wait(stop)) {
    const Date now = options_.clock->now();
    const bool full = now - lastFull >= every_;
    UnwindReading reading;
    try {
      reading = options_.read(position, hand, full, now);
    } catch (const std::exception&) {
      continue;  // the next wake-up tries again
    }
    if (full) lastFull = options_.clock->now();

    const double peak = position.peak;
    const UnwindReading entry = position.entry;
    std::optional<UnwindGuard> guard = Unwind::trip(position, reading);
    if (!guard) {
      if (!(position.peak == peak) || !(position.entry == entry)) {
        std::lock_guard lock(mutex_);
        book_.updateReading(position);
      }
      continue;
    }

    report_(Event{Event::Tripped{position, *guard, reading}});
    if (decide_(position, *guard, reading)) {
      UnwindResult result = options_.exit(position, hand, *guard, reading, Unwind::slipBps, Unwind::tries);
      if (result.failure) result.failure = withHostOnly(*result.failure, hand.vault().network);
      record(result, hand);
      report_(Event{Event::Finished{result}});
      break;
    }
    std::optional<ArmedPosition> kept;
    {
      std::lock_guard lock(mutex_);
      for (const ArmedPosition& stored : book_.read().armed)
        if (stored.id == position.id) {
          kept = stored;
          break;
        }
    }
    if (!kept) break;
    position = *kept;
  }
  wakeUps.reset();
  ended(position.id);
}

void UnwindWatch::record(const UnwindResult& result, const FirewallHand& hand) {
  std::vector<std::jthread> replaced;
  {
    std::lock_guard lock(mutex_);
    book_.record(result);
    if (!result.landedAt) return;
    auto& slot = followUps_[result.position.id];
    if (slot.joinable()) replaced.push_back(std::move(slot));
    slot = std::jthread([this, position = result.position, hand](std::stop_token stop) { followUp(position, hand, stop); });
  }
  join(std::move(replaced));
}

void UnwindWatch::followUp(const ArmedPosition& position, const FirewallHand& hand, std::stop_token stop) {
  const std::array<std::pair<double, bool>, 2> notes{{{firstNote, true}, {secondNote - firstNote, false}}};
  for (const auto& [wait, first] : notes) {
    if (!options_.sleeper->sleep(wait, stop) || stop.stop_requested()) return;
    double price = 0;
    try {
      price = options_.read(position, hand, false, options_.clock->now()).price;
    } catch (const std::exception&) {
      return;
    }
    noteAfter(position.id, first, price);
  }
}

void UnwindWatch::noteAfter(const UUID& id, bool first, double price) {
  std::lock_guard lock(mutex_);
  for (UnwindResult result : book_.read().results) {
    if (result.position.id != id) continue;
    (first ? result.after5 : result.after30) = price;
    book_.record(result);
    return;
  }
}

std::optional<ArmedPosition> UnwindWatch::veto(const UUID& id, const UnwindGuard& tripped, const UnwindReading& reading) {
  std::lock_guard lock(mutex_);
  std::optional<ArmedPosition> found;
  for (const ArmedPosition& stored : book_.read().armed)
    if (stored.id == id) {
      found = stored;
      break;
    }
  if (!found) return std::nullopt;
  ArmedPosition& position = *found;
  using Kind = UnwindGuard::Kind;

  // A stop 5 % under the trip's price, as a fall from the entry; with no price to measure
  // from (0 or less, or no number) there is no such stop, and the stops stand as they are.
  const double stop = 1 - 0.95 * reading.price / position.entry.price;
  const bool priced = reading.price > 0 && position.entry.price > 0 && std::isfinite(stop);
  const double time = (reading.at - position.boughtAt) + 600;

  std::erase_if(position.guards, [&](const UnwindGuard& guard) {
    if (guard == tripped) return true;
    switch (guard.kind) {
      case Kind::stop: return priced && guard.value > stop;
      case Kind::time: return guard.value > time;
      case Kind::poolDrop:
      case Kind::holdersSold:
      case Kind::creatorSold: return true;
      default: return false;
    }
  });
  if (priced) position.guards.push_back(UnwindGuard{Kind::stop, stop, 0, "veto"});
  position.guards.push_back(UnwindGuard{Kind::time, time, 0, "veto"});
  for (const UnwindGuard& guard : Unwind::always()) {
    if (guard.kind == Kind::holdersSold && !(reading.holders && *reading.holders > 0)) continue;
    if (guard.kind == Kind::creatorSold && !(reading.creator && *reading.creator > 0)) continue;
    position.guards.push_back(guard);
  }
  position.entry.poolCash = reading.poolCash;
  position.entry.holders = reading.holders;
  position.entry.creator = reading.creator;
  if (reading.venue) position.entry.venue = reading.venue;
  book_.update(position);
  return position;
}

}  // namespace qx
