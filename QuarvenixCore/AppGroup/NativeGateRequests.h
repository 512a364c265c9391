#pragma once

// The gate requests of the browser handler: holding a swap against the followed rules, and
// the trader's override or cancel of a held swap.

#include <nlohmann/json.hpp>

#include "AppGroup/BrowserRequest.h"

namespace qx::NativeRequests {

nlohmann::json gate(const BrowserRequest& request);
nlohmann::json overrideGate(const BrowserRequest& request);
nlohmann::json cancelGate(const BrowserRequest& request);

}  // namespace qx::NativeRequests
