// What the model publishes for the views.
#include "Model/Published.h"

#include <utility>

#include "Model/SampleWallets.h"

namespace qx::app {

Published::Published(Calendar calendar, const Clock& wallClock)
    : calendar_(std::move(calendar)), wallClock_(&wallClock) {}

Published::~Published() = default;

bool Published::showsSample() const { return areSampleWallets(*wallets); }

}  // namespace qx::app
