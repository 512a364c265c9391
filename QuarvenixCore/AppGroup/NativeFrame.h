#pragma once

// The length-prefixed framing of the browsers' native-messaging protocol: a 4-byte length in
// the machine's byte order, then the message. The native host reads requests in these frames
// and writes replies in them; the phone peer link frames its messages the same way.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qx::NativeFrame {

/// The largest reply, in message bytes (the length not counted), that the native host sends
/// to a browser; a longer reply is replaced by {"ok":false} before framing.
inline constexpr std::size_t maxOut = 1'048'576;

/// The 4-byte length of `message` followed by its bytes. The message must be shorter than
/// 2^32 bytes.
std::string encode(std::string_view message);

/// The first frame of a buffer and every byte after it, each a fresh copy.
struct Decoded {
  std::string message;
  std::string rest;
};

/// The first whole frame of `buffer`; none while the frame is not complete (the caller keeps
/// the buffer and appends more). The announced length is taken at face value: there is no
/// upper bound, so callers reading an untrusted stream cap their buffer themselves.
std::optional<Decoded> decode(std::string_view buffer);

}  // namespace qx::NativeFrame
