#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "Venues/UnreadVenueSource.h"

namespace qx {

/// The reader of the "hyperliquid" family; its reading of the venue's info API comes with the
/// venue reader.
class HyperliquidSource final : public UnreadVenueSource {
 public:
  /// Whether the address has trade fills on the venue; none when that cannot be told (which,
  /// until the venue reader comes, is always).
  std::optional<bool> hasActivity(const std::string& wallet, const Network& network, std::stop_token stop = {}) const;
};

}  // namespace qx
