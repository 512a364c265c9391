#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
  /// Movements the reader keeps itself and lends in place of copies (a made-up trader's
  /// own), in no defined order either; they belong to the read after `movements`. `lender`
  /// keeps them alive as long as the result, or a copy of it, is held.
  std::vector<const Movement*> lent{};
  std::shared_ptr<const void> lender{};

  /// How many movements the read holds, lent ones included.
  std::size_t size() const { return movements.size() + lent.size(); }
  /// Calls `visit` with every movement of the read: those of `movements`, then the lent ones.
  template <class Visit>
  void forEach(Visit&& visit) const {
    for (const Movement& movement : movements) visit(movement);
    for (const Movement* movement : lent) visit(*movement);
  }
};

}  // namespace qx
