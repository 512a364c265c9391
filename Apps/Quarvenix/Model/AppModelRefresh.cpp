// The refresh loop that keeps the review fresh and moves the model's clock, and the clock
// observer that drives every time-based feature.

#include "Model/AppModel.h"

namespace qx::app {

void AppModel::scheduleRefresh() {}

void AppModel::lookForTrades() {}

void AppModel::clockTicked() {
  clockMoved();
  bump();
}

}  // namespace qx::app
