#pragma once

#include <cstdint>

#include "Records/SolanaKey.h"

namespace qx::test {

/// A key of 32 equal bytes: distinct, readable stand-ins for accounts in vault tests.
inline SolanaKey filledKey(std::uint8_t fill) {
  SolanaKey key;
  key.bytes.fill(fill);
  return key;
}

}  // namespace qx::test
