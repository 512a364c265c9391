#include "Unwind/UnwindWatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stop_token>
#include <thread>

#include "Vault/VaultNetwork.h"

namespace qx {
namespace {

/// How often the watch looks whether a Solana vault has its reading of the chain's minute.
constexpr double kLookEvery = 10;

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

/// What the loops and follow-ups share with the watch. Each of their threads holds it, so
/// an owner that lets the watch go, or stops it, never waits for them.
struct UnwindWatch::State : std::enable_shared_from_this<State> {
  /// A loop or follow-up as the tables know it: how to end it, and which start it was, so
  /// that a loop ending on its own never takes out a later loop of the same position.
  struct Task {
    std::stop_source stop;
    std::uint64_t serial = 0;
  };

  State(UnwindBook book, double every, HandLookup hand, Decide decide, Report report, Options options)
      : book(std::move(book)),
        hand(std::move(hand)),
        decide(std::move(decide)),
        report(std::move(report)),
        every(every),
        options(std::move(options)) {}

  UnwindBook book;
  HandLookup hand;
  Decide decide;
  Report report;
  double every;
  Options options;

  mutable std::mutex mutex;
  std::map<UUID, Task> loops;
  std::map<UUID, Task> followUps;
  std::uint64_t serials = 0;
  /// Threads started and not yet ended, those already told to stop included.
  int running = 0;
  /// Called once `running` drops to 0.
  std::vector<std::function<void()>> onEnded;

  /// Starts `body` on a thread of its own that holds this state; under the lock.
  Task launch(std::function<void(std::stop_token, std::uint64_t)> body) {
    Task task{std::stop_source(), ++serials};
    ++running;
    try {
      std::thread([self = shared_from_this(), body = std::move(body), token = task.stop.get_token(),
                   serial = task.serial]() mutable {
        body(token, serial);
        body = nullptr;  // what the body holds goes before the owner hears that all ended
        self->finished();
      }).detach();
    } catch (...) {
      --running;
      throw;
    }
    return task;
  }

  void finished() {
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard lock(mutex);
      if (--running == 0) calls = std::exchange(onEnded, {});
    }
    for (auto& call : calls) call();
  }

  void sync() {
    std::lock_guard lock(mutex);
    std::vector<ArmedPosition> positions = book.read().armed;
    for (auto it = loops.begin(); it != loops.end();) {
      bool kept = std::any_of(positions.begin(), positions.end(), [&](const ArmedPosition& p) { return p.id == it->first; });
      if (kept) {
        ++it;
      } else {
        it->second.stop.request_stop();
        it = loops.erase(it);
      }
    }
    for (const ArmedPosition& position : positions) {
      if (loops.contains(position.id)) continue;
      std::optional<FirewallHand> found = hand(position.vault);
      if (!found) continue;
      loops.emplace(position.id, launch([this, position, found = *found](std::stop_token stop, std::uint64_t serial) {
                      watch(position, found, stop, serial);
                    }));
    }
  }

  void stop(std::function<void()> whenEnded) {
    {
      std::lock_guard lock(mutex);
      for (auto& [id, loop] : loops) loop.stop.request_stop();
      for (auto& [id, followUp] : followUps) followUp.stop.request_stop();
      loops.clear();
      followUps.clear();
      if (!whenEnded) return;
      if (running > 0) {
        onEnded.push_back(std::move(whenEnded));
        return;
      }
    }
    whenEnded();
  }

  void ended(const UUID& id, std::uint64_t serial) {
    std::lock_guard lock(mutex);
    auto it = loops.find(id);
    // A loop that sync or stop already took out is no longer in the table.
    if (it != loops.end() && it->second.serial == serial) loops.erase(it);
  }

  void watch(ArmedPosition position, FirewallHand hand, std::stop_token stop, std::uint64_t serial) {
    std::unique_ptr<UnwindWakeUpSource> wakeUps = options.wakeUpsFor(position, hand, every);
    Date lastFull = -std::numeric_limits<double>::infinity();
    Date lastLook = -std::numeric_limits<double>::infinity();
    std::optional<std::int64_t> markedMinute;
    while (wakeUps->stream().wait(stop)) {
      const Date now = options.clock->now();
      const bool full = now - lastFull >= every;
      UnwindReading reading;
      try {
        reading = options.read(position, hand, full, now);
      } catch (const std::exception&) {
        continue;  // the next wake-up tries again
      }
      if (full) lastFull = options.clock->now();
      // A Solana vault values the keeper's exits by its own readings of the market, one in every
      // minute of the chain's: looked at every few seconds, taken once a minute.
      if (hand.asSolana() && now - lastLook >= kLookEvery) {
        lastLook = now;
        options.keepWatch(position, hand, markedMinute);
      }

      const double peak = position.peak;
      const UnwindReading entry = position.entry;
      std::optional<UnwindGuard> guard = Unwind::trip(position, reading);
      if (!guard) {
        if (!(position.peak == peak) || !(position.entry == entry)) {
          std::lock_guard lock(mutex);
          book.updateReading(position);
        }
        continue;
      }
      // Stopped while reading: the trip is left to whoever watches the position next, so no
      // countdown opens for a watch its owner has let go.
      if (stop.stop_requested()) break;

      report(Event{Event::Tripped{position, *guard, reading}});
      if (decide(position, *guard, reading)) {
        // A sale the trader let go ahead is made, recorded and told even when the watch
        // was stopped meanwhile.
        UnwindResult result = options.exit(position, hand, *guard, reading, Unwind::slipBps, Unwind::tries);
        if (result.failure) result.failure = withHostOnly(*result.failure, hand.vault().network);
        record(result, hand);
        report(Event{Event::Finished{result}});
        break;
      }
      if (stop.stop_requested()) break;
      std::optional<ArmedPosition> kept;
      {
        std::lock_guard lock(mutex);
        for (const ArmedPosition& stored : book.read().armed)
          if (stored.id == position.id) {
            kept = stored;
            break;
          }
      }
      if (!kept) break;
      position = *kept;
    }
    wakeUps.reset();
    ended(position.id, serial);
  }

  void record(const UnwindResult& result, const FirewallHand& hand) {
    std::lock_guard lock(mutex);
    book.record(result);
    if (!result.landedAt) return;
    auto earlier = followUps.find(result.position.id);
    if (earlier != followUps.end()) earlier->second.stop.request_stop();
    followUps.insert_or_assign(result.position.id,
                               launch([this, position = result.position, hand](std::stop_token stop, std::uint64_t) {
                                 followUp(position, hand, stop);
                               }));
  }

  void followUp(const ArmedPosition& position, const FirewallHand& hand, std::stop_token stop) {
    const std::array<std::pair<double, bool>, 2> notes{{{firstNote, true}, {secondNote - firstNote, false}}};
    for (const auto& [wait, first] : notes) {
      if (!options.sleeper->sleep(wait, stop) || stop.stop_requested()) return;
      double price = 0;
      try {
        price = options.read(position, hand, false, options.clock->now()).price;
      } catch (const std::exception&) {
        return;
      }
      noteAfter(position.id, first, price);
    }
  }

  void noteAfter(const UUID& id, bool first, double price) {
    std::lock_guard lock(mutex);
    for (UnwindResult result : book.read().results) {
      if (result.position.id != id) continue;
      (first ? result.after5 : result.after30) = price;
      book.record(result);
      return;
    }
  }
};

UnwindWatch::UnwindWatch(UnwindBook book, double every, HandLookup hand, Decide decide, Report report, Options options) {
  if (!options.wakeUpsFor) {
    options.wakeUpsFor = [wakeUps = options.wakeUps](const ArmedPosition& position, const FirewallHand& hand,
                                                     double every) -> std::unique_ptr<UnwindWakeUpSource> {
      return std::make_unique<UnwindWakeUps>(position, hand, every, wakeUps);
    };
  }
  if (!options.read) options.read = Unwind::read;
  if (!options.keepWatch) options.keepWatch = Unwind::keepWatch;
  if (!options.exit) {
    options.exit = [timeSource = options.clock](const ArmedPosition& position, const FirewallHand& hand,
                                                const UnwindGuard& guard, const UnwindReading& reading,
                                                std::uint16_t slipBps, int tries) {
      return Unwind::exit(position, hand, guard, reading, slipBps, tries, *timeSource);
    };
  }
  state_ = std::make_shared<State>(std::move(book), every, std::move(hand), std::move(decide), std::move(report),
                                   std::move(options));
}

UnwindWatch::UnwindWatch(UnwindBook book, double every, HandLookup hand, Decide decide, Report report)
    : UnwindWatch(std::move(book), every, std::move(hand), std::move(decide), std::move(report), Options{}) {}

UnwindWatch::~UnwindWatch() { state_->stop({}); }

std::vector<ArmedPosition> UnwindWatch::armed() const {
  std::lock_guard lock(state_->mutex);
  return state_->book.read().armed;
}

std::vector<UnwindResult> UnwindWatch::results() const {
  std::lock_guard lock(state_->mutex);
  return state_->book.read().results;
}

int UnwindWatch::watching() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->loops.size());
}

void UnwindWatch::sync() { state_->sync(); }

void UnwindWatch::stop(std::function<void()> ended) { state_->stop(std::move(ended)); }

void UnwindWatch::arm(const ArmedPosition& position) {
  {
    std::lock_guard lock(state_->mutex);
    state_->book.arm(position);
  }
  sync();
}

std::optional<ArmedPosition> UnwindWatch::veto(const UUID& id, const UnwindGuard& tripped, const UnwindReading& reading) {
  std::lock_guard lock(state_->mutex);
  std::optional<ArmedPosition> found;
  for (const ArmedPosition& stored : state_->book.read().armed)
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
  state_->book.update(position);
  return position;
}

}  // namespace qx
