#include "Model/TapeLoop.h"

#include "Model/Async.h"
#include "Prices/PriceTape.h"

namespace qx::app {

struct TapeLoop::State {
  std::function<void(const std::vector<AssetID>&, Date)> record;
  std::function<Date()> now;
  std::function<bool()> lowPower;
  std::unique_ptr<LoopTimer> timer;
  std::vector<AssetID> assets;
  bool cancelled{};
};

TapeLoop::TapeLoop(Setup setup, std::vector<AssetID> assets)
    : assets_(assets), state_(std::make_shared<State>()) {
  state_->record = setup.record;
  if (!state_->record) {
    state_->record = [tape = setup.tape](const std::vector<AssetID>& list, Date now) {
      if (tape) tape->record(list, now);
    };
  }
  state_->now = std::move(setup.now);
  state_->lowPower = std::move(setup.lowPower);
  state_->timer = std::move(setup.timer);
  state_->assets = std::move(assets);
  pass(state_);
}

TapeLoop::~TapeLoop() { cancel(); }

void TapeLoop::cancel() {
  state_->cancelled = true;
  if (state_->timer) state_->timer->stop();
}

bool TapeLoop::cancelled() const { return state_->cancelled; }

void TapeLoop::pass(const std::shared_ptr<State>& state) {
  if (state->cancelled) return;
  // Read before the sample: the wait that follows is the one this mode asks for.
  const bool low = state->lowPower && state->lowPower();
  const Date now = state->now ? state->now() : Date{};
  // The worker holds what the sample needs, not the loop: a loop dropped meanwhile is simply
  // not continued when the sample comes back.
  std::weak_ptr<State> weak = state;
  Workers::run([record = state->record, assets = state->assets, now, low, weak] {
    try {
      record(assets, now);
    } catch (...) {
      // The tape notes its own failures; a sample lost is no reason to stop recording.
    }
    MainQueue::post([weak, low] {
      const auto state = weak.lock();
      if (!state || state->cancelled || !state->timer) return;
      state->timer->start(low ? lowPowerInterval : interval, [weak] {
        if (const auto alive = weak.lock()) pass(alive);
      });
    });
  });
}

}  // namespace qx::app
