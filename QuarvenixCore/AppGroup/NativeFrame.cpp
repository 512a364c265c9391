/*
 * Puts a byte count in front of a message and takes the first such frame back off a buffer,
 * keeping no state between calls.
 */
#include "AppGroup/NativeFrame.h"

#include <cstdint>
#include <cstring>

namespace qx::NativeFrame {

std::string encode(std::string_view message) {
  const auto length = static_cast<std::uint32_t>(message.size());
  std::string frame(sizeof length + message.size(), '\0');
  std::memcpy(frame.data(), &length, sizeof length);
  if (!message.empty()) std::memcpy(frame.data() + sizeof length, message.data(), message.size());
  return frame;
}

std::optional<Decoded> decode(std::string_view buffer) {
  std::uint32_t length = 0;
  if (buffer.size() < sizeof length) return std::nullopt;
  std::memcpy(&length, buffer.data(), sizeof length);
  // Compared as a remainder so that a length near 2^32 cannot overflow the sum.
  const std::size_t body = buffer.size() - sizeof length;
  if (body < length) return std::nullopt;
  // With a length of 3 and 5 bytes behind it, the message gets 3 bytes and the rest 2; a length of
  // 0 gives an empty message, not none.
  return Decoded{std::string(buffer.substr(sizeof length, length)), std::string(buffer.substr(sizeof length + length))};
}

}  // namespace qx::NativeFrame
