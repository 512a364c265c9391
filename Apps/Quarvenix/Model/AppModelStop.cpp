// The trader's stop for today, and the Shortcuts run when the day enters or leaves a stop.

#include "Model/AppModel.h"

namespace qx::app {

void AppModel::stopForToday() {}

void AppModel::endStop() {}

bool AppModel::stopHolds() const { return false; }

void AppModel::bump() {}

}  // namespace qx::app
