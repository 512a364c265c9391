#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx {

/// Our own codec of the LZFSE compression format: a stream of blocks, each opened by a
/// four-byte magic ("bvx-" stored bytes, "bvx1" and "bvx2" entropy-coded blocks, "bvxn"
/// LZVN blocks) and closed by "bvx$".
///
/// The decoder reads every block kind. Everything it reads is bounded by the sizes the
/// stream declares and by the caller's limit: no read past the input, no output beyond a
/// block's declared size, no allocation the data cannot back. The encoder writes LZVN blocks
/// (or stored blocks where LZVN would not shrink the data), which every decoder of the
/// format reads.
namespace LZFSE {

/// A stream that does not decode, or would decode to more than the caller allows.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The largest output `decode` produces unless told otherwise (1 GiB).
inline constexpr std::size_t kDefaultLimit = std::size_t{1} << 30;

/// The whole decoded content of `stream`. Bytes after the end-of-stream block are ignored,
/// as the format's own tools do. Throws `Error` for a stream that is damaged or cut short,
/// or whose output would exceed `limit` bytes.
std::vector<std::uint8_t> decode(std::span<const std::uint8_t> stream, std::size_t limit = kDefaultLimit);

/// A complete stream holding `data`. An empty input gives the end-of-stream block alone.
std::vector<std::uint8_t> encode(std::span<const std::uint8_t> data);

}  // namespace LZFSE

/// A text's bytes as the byte span the codecs and digests take.
inline std::span<const std::uint8_t> byteSpan(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace qx
