/*
 * Turns revert data into readable text, trying the Error(string) layout first and falling back
 * when the selector or the stated length does not fit.
 */
#include "VaultEVM/RevertText.h"

#include <algorithm>

#include "Foundation/Hex.h"
#include "Foundation/UnicodeText.h"

namespace qx::FirewallEVM {

std::string revertText(std::span<const std::uint8_t> data, const std::optional<std::string>& message) {
  constexpr std::uint8_t kErrorString[4] = {0x08, 0xc3, 0x79, 0xa0};
  constexpr std::size_t kHead = 68;
  if (data.size() >= kHead && std::equal(kErrorString, kErrorString + 4, data.begin())) {
    std::uint64_t length = 0;
    // The head is a 4-byte selector and two 32-byte words; the length is read from the last eight
    // bytes of the second word.
    for (std::size_t i = 60; i < kHead; ++i) length = (length << 8) | data[i];
    if (length <= data.size() - kHead) {
      auto reason = data.subspan(kHead, static_cast<std::size_t>(length));
      return validUTF8(std::string(reason.begin(), reason.end()));
    }
  }
  if (data.size() >= 4) return "Reverted 0x" + hexLower(data.first(4));
  return message ? *message : "Reverted";
}

}  // namespace qx::FirewallEVM
