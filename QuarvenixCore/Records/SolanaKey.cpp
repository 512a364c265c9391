#include "Records/SolanaKey.h"

#include <algorithm>

namespace qx {

std::optional<SolanaKey> SolanaKey::fromText(std::string_view text) {
  auto decoded = qx::base58Decode(text);
  if (!decoded || decoded->size() != 32) return std::nullopt;
  SolanaKey key;
  std::copy(decoded->begin(), decoded->end(), key.bytes.begin());
  return key;
}

}  // namespace qx
