#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Sources/Movement.h"

namespace qx {

/// What one read of a wallet on a network gave.
struct SourceResult {
  /// In no defined order; callers sort them.
  std::vector<Movement> movements;
  /// The read stopped at one of the reader's caps before the start of the history.
  bool truncated = false;
  /// Older transactions known and left unread because they lie before the read's `since`.
  std::int64_t olderUnread = 0;
  /// Marker of the newest transaction seen, in the reader's own form; absent when the wallet
  /// has no transaction on the network.
  std::optional<std::string> newest;
};

}  // namespace qx
