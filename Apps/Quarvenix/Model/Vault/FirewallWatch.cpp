// The firewall model's side of the unwind watch: one watch over the vaults' hands, the
// 15-second veto countdown before each exit, and the rule-limit runs and pauses.
#include <chrono>

#include "Foundation/L10n.h"
#include "Model/Vault/FirewallModel.h"
#include "Unwind/Unwind.h"
#include "Vault/FirewallPolicySteps.h"

namespace qx::app {
namespace {

/// Waits for a future, giving up once the model is going: its watch must be able to end.
template <typename Future>
bool waitUnlessClosing(Future& future, const std::stop_token& closing) {
  // The future is asked first in 50 ms slices, so an answer that is already there is taken even
  // while the model closes; otherwise a stop is noticed after about one slice.
  while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    if (closing.stop_requested()) return false;
  return true;
}

}  // namespace

void FirewallModel::reloadUnwind() {
  if (!setup_.live) return;
  auto file = unwindBook_.read();
  armed = std::move(file.armed);
  unwinds = std::move(file.results);
}

// Builds the watch on the first call only; later calls just have it sync and read the unwind file
// again. `done` runs before this returns, on each path.
void FirewallModel::watchPositions(std::function<void()> done) {
  if (!setup_.live || vaults->empty()) {
    if (done) done();
    return;
  }
  if (!watch_) {
    std::map<std::string, FirewallHand> hands;
    for (const auto& vault : vaults.get()) {
      try {
        // The hands are made once, together with the watch, so a vault added later has none until
        // restartWatch builds a new watch.
        hands.emplace(vault.address, hand(vault));
      } catch (const std::exception& error) {
        // Its positions would sell on no line at all: say so rather than leave it quiet.
        setProblem(vault.address, L10n("The positions of this vault are not watched: %@", {text(error)}));
      }
    }
    std::weak_ptr<FirewallModel*> weak = anchor_;
    // The closure owns its hands, so looking one up never reaches into the model. An address
    // without a hand answers none.
    auto lookup = [hands = std::move(hands)](const std::string& address) -> std::optional<FirewallHand> {
      auto found = hands.find(address);
      if (found == hands.end()) return std::nullopt;
      return found->second;
    };
    // Events are copied and posted to the GUI thread, and the model is looked for only there: an
    // event that arrives after its end is dropped.
    auto tell = [weak](const UnwindWatch::Event& event) {
      MainQueue::post([weak, event] {
        if (auto alive = weak.lock()) (*alive)->report(event);
      });
    };
    watch_ = std::make_shared<UnwindWatch>(unwindBook_, setup_.every, std::move(lookup), decider(),
                                           std::move(tell), setup_.watch);
  }
  watch_->sync();
  reloadUnwind();
  if (done) done();
}

// Binds only a weak handle, the stop token and the sleeper, so the answer can still be asked for
// while the model is going away.
UnwindWatch::Decide FirewallModel::decider() const {
  return [weak = std::weak_ptr<FirewallModel*>(anchor_), closing = closing_->get_token(), sleeper = setup_.sleeper](
             const ArmedPosition& position, const UnwindGuard& tripped, const UnwindReading& reading) {
    return decide(weak, closing, *sleeper, position, tripped, reading);
  };
}

void FirewallModel::restartWatch(std::function<void()> done) {
  std::weak_ptr<FirewallModel*> weak = anchor_;
  // `watch_` is empty from here until the old loops have ended and watchPositions runs again.
  auto old = std::exchange(watch_, nullptr);
  if (!old) return watchPositions(std::move(done));
  // The old loops end on their own threads (one may be waiting for this thread's answer to
  // a countdown); the new watch starts once none of them runs, so no position is watched
  // by two loops at once.
  old->stop([weak, done] {
    MainQueue::post([weak, done] {
      if (auto alive = weak.lock())
        (*alive)->watchPositions(done);
      else if (done)
        done();
    });
  });
}

// True lets the exit go on. False comes only from endCount, after a veto; a model that is closing
// or gone answers true, with or without a finished countdown.
bool FirewallModel::decide(const std::weak_ptr<FirewallModel*>& model, std::stop_token closing, const Sleeper& sleeper,
                           const ArmedPosition& position, const UnwindGuard& tripped, const UnwindReading& reading) {
  if (model.expired() || closing.stop_requested()) return true;
  // The countdown is shown from the GUI thread while this thread sleeps, which leaves the trader
  // that time to call veto.
  MainQueue::post([model, position, tripped, reading] {
    if (auto alive = model.lock()) (*alive)->count(position, tripped, reading);
  });
  sleeper.sleep(Unwind::countdown, closing);  // cut short: the countdown ends at once
  if (model.expired() || closing.stop_requested()) return true;
  // Shared with the posted closure, because this thread may give up waiting and return before the
  // GUI thread sets the answer.
  auto answer = std::make_shared<std::promise<std::pair<bool, std::shared_future<void>>>>();
  auto answered = answer->get_future();
  MainQueue::post([model, id = position.id, answer] {
    auto alive = model.lock();
    if (!alive) return answer->set_value({true, {}});
    std::shared_future<void> vetoTask;
    const bool sell = (*alive)->endCount(id, &vetoTask);
    answer->set_value({sell, vetoTask});
  });
  if (!waitUnlessClosing(answered, closing)) return true;
  auto [sell, vetoTask] = answered.get();
  // The veto re-arms the position in the unwind file before the watch goes on with it.
  if (!sell && vetoTask.valid() && !waitUnlessClosing(vetoTask, closing)) return true;
  return sell;
}

void FirewallModel::count(const ArmedPosition& position, const UnwindGuard& tripped, const UnwindReading& reading) {
  auto next = countdowns.get();
  next.start(position, tripped, reading, now());
  countdowns = std::move(next);
  if (onUnwind) onUnwind(UnwindWatch::Event{UnwindWatch::Event::Tripped{position, tripped, reading}});
}

// Ends the countdown and says whether to sell. After a veto it also hands over the future of the
// veto's task and forgets it, so the future is collected once.
bool FirewallModel::endCount(const UUID& id, std::shared_future<void>* vetoTask) {
  auto next = countdowns.get();
  const bool sell = next.end(id);
  // Assigned only when ending changed something, so a countdown that was not there leaves the
  // observed value alone.
  if (next != countdowns.get()) countdowns = std::move(next);
  if (!sell) {
    auto task = vetoes_.find(id);
    if (task != vetoes_.end()) {
      *vetoTask = task->second;
      vetoes_.erase(task);
    }
  }
  return sell;
}

void FirewallModel::report(const UnwindWatch::Event& event) {
  if (std::holds_alternative<UnwindWatch::Event::Finished>(event.value)) {
    reloadUnwind();
    // A sale moved the vault's cash and its open tokens: what is shown of it is read again.
    refresh();
  }
  // Called after the reload, so on a finished sale the listener already finds the new `armed` and
  // `unwinds`; the vault states may still be on their way.
  if (onUnwind) onUnwind(event);
}

void FirewallModel::veto(const UUID& id) {
  if (hardLock()) return;
  auto next = countdowns.get();
  if (!next.veto(id)) return;
  // A copy, not a reference: `next` is moved away on the following line, and the worker needs the
  // values later.
  const UnwindCountdowns::Countdown countdown = *next[id];
  countdowns = std::move(next);
  auto finished = std::make_shared<std::promise<void>>();
  // Stored in the same GUI-thread turn that marks the veto, so an endCount that finds the veto
  // also finds its future.
  vetoes_[id] = finished->get_future().share();
  std::weak_ptr<FirewallModel*> weak = anchor_;
  // The worker's own share keeps this watch alive through the call even if a restart lets go of
  // it. It is null while a restart is under way.
  auto watch = watch_;
  Task<bool>::start(
      [watch, countdown](std::stop_token) {
        if (watch) watch->veto(countdown.position.id, countdown.tripped, countdown.reading);
        return true;
      },
      [weak, finished](Task<bool>::Outcome) {
        if (auto alive = weak.lock()) (*alive)->reloadUnwind();
        // Set after the reload and also when the model is gone. The watch thread waiting in decide
        // goes on only from here.
        finished->set_value();
      });
}

// ---- Rule limits and pausing ------------------------------------------------------------------

void FirewallModel::sync(const Seals::RuleBook& book, const std::vector<RoundTrip>& trips,
                         const std::optional<ManualStop>& manual, Price price, bool force, std::function<void()> done) {
  if (syncRunning_) {
    if (!force) {
      if (done) done();
      return;
    }
    // The arguments are copied, since the caller's references may be gone by the time the running
    // sync ends.
    afterSync_.push_back([this, book, trips, manual, price, done] { sync(book, trips, manual, price, true, done); });
    return;
  }
  // The render harness's stand-in touches no key and no chain.
  if (!setup_.live || vaults->empty() || (!force && lastSync_ && now() - *lastSync_ <= 60)) {
    if (done) done();
    return;
  }
  lastSync_ = now();
  syncRunning_ = true;
  startSync(book, trips, manual, std::move(price), [this, done] {
    syncRunning_ = false;
    // Emptied before the calls below: with three waiting, the first starts a run and the other two
    // queue themselves again in `afterSync_`, which must not be the list being walked.
    auto waiting = std::exchange(afterSync_, {});
    if (done) done();
    for (auto& again : waiting) again();
  });
}

void FirewallModel::startSync(const Seals::RuleBook& book, const std::vector<RoundTrip>& trips,
                              const std::optional<ManualStop>& manual, Price price, std::function<void()> done) {
  using Run = std::vector<std::pair<std::string, VaultRead>>;
  std::weak_ptr<FirewallModel*> weak = anchor_;
  Task<Run>::start(
      [list = vaults.get(), book, trips, manual, price, books = books_, store = keyStore(), client = session(),
       clock = setup_.clock](std::stop_token) {
        Run out;
        for (const auto& vault : list) {
          // Asked on the worker. Without a price function or a price the vault is passed over, and
          // its state and problem stay as they were.
          const auto p = price ? price(vault.network) : std::nullopt;
          if (!p) {
            out.emplace_back(vault.address, std::monostate{});
            continue;
          }
          try {
            const FirewallHand hand = handFor(vault, store, client);
            // Serves only to work out the steps. The state that gets shown is read again after
            // they are applied.
            const FirewallState before = hand.state();
            const auto steps = FirewallPolicy::steps(before, book, vault.network, *p, books, trips, manual, clock->now());
            hand.apply(steps);
            out.emplace_back(vault.address, readState(hand));
          } catch (const std::exception& error) {
            // One vault's failure does not end the run; the vaults after it still get their turn.
            out.emplace_back(vault.address, FailedRead{0, text(error)});
          }
        }
        return out;
      },
      [weak, done](Task<Run>::Outcome outcome) {
        auto alive = weak.lock();
        if (!alive) return;
        FirewallModel& model = **alive;
        if (outcome.index() == 0) model.take(std::get<0>(outcome));
        if (done) done();
      });
}

void FirewallModel::pause(const FirewallVault& vault, double hours, std::function<void()> done) {
  if (!setup_.live) {
    if (done) done();
    return;
  }
  std::weak_ptr<FirewallModel*> weak = anchor_;
  // Fixed at the call, so a slow worker does not push the end back: 1.5 hours is 5400 seconds from
  // now.
  const Date until = now() + hours * 3600;
  using Outcome = std::variant<StateRead, std::string>;
  Task<Outcome>::start(
      [vault, until, store = keyStore(), client = session()](std::stop_token) -> Outcome {
        try {
          const FirewallHand hand = handFor(vault, store, client);
          hand.pause(until);
          return readState(hand);
        } catch (const std::exception& error) {
          return text(error);
        }
      },
      [weak, address = vault.address, done](Task<Outcome>::Outcome outcome) {
        auto alive = weak.lock();
        if (!alive) return;
        FirewallModel& model = **alive;
        if (outcome.index() == 0) {
          if (auto* read = std::get_if<StateRead>(&std::get<0>(outcome))) {
            auto next = model.states.get();
            // The state is read after the pause was sent, yet put still refuses it if a
            // later-begun read was taken first.
            model.put(next, address, *read);
            model.states = std::move(next);
          } else {
            model.setProblem(address, std::get<std::string>(std::get<0>(outcome)));
          }
        }
        if (done) done();
      });
}

}  // namespace qx::app
