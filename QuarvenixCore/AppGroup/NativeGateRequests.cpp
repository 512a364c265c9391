#include "AppGroup/NativeGateRequests.h"

namespace qx::NativeRequests {

// Not built yet: until the gate and its weekly override budget are, every gate request is
// refused, holding no swap and claiming no override slot.

nlohmann::json gate(const BrowserRequest&) { return refused(); }

nlohmann::json overrideGate(const BrowserRequest&) { return refused(); }

nlohmann::json cancelGate(const BrowserRequest&) { return refused(); }

}  // namespace qx::NativeRequests
