// The clock observer that drives every time-based feature, and the loop that records the
// prices of the watched tokens.

#include "Model/AppModel.h"
#include "Model/PowerMode.h"

namespace qx::app {

void AppModel::clockTicked() {
  clockMoved();
  // Only while the panel is wanted: switching it off closed it already.
  if (*sessionHUD) showSession();
  publishSnapshot();
  postWeek();
  postAutopsy();
  bump();
}

void AppModel::recordTape(std::vector<AssetID> assets) {
  // One loop at a time, over a list fixed for its life.
  if (tapeLoop) tapeLoop->cancel();
  tapeLoop.reset();
  if (assets.empty()) return;
  TapeLoop::Setup made;
  made.tape = tape;
  made.record = setup_.tapeRecorder;
  made.now = [clock = setup_.clock] { return clock->now(); };
  made.lowPower = [] { return PowerMode::low(); };
  made.timer = setup_.tapeTimer ? setup_.tapeTimer() : LoopTimer::boot();
  tapeLoop = std::make_unique<TapeLoop>(std::move(made), std::move(assets));
}

}  // namespace qx::app
