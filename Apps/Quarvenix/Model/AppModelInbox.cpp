// The satellites' inbox and the commands of notification responses.

#include "Model/AppModel.h"

namespace qx::app {

void AppModel::readInbox() {}

void AppModel::run(const NotificationCommand&) {}

}  // namespace qx::app
