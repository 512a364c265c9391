#include "Venues/HyperliquidSource.h"

namespace qx {

std::optional<bool> HyperliquidSource::hasActivity(const std::string&, const Network&, std::stop_token) const {
  return std::nullopt;
}

}  // namespace qx
