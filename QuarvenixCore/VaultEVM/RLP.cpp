/*
 * Turns an RLP tree into bytes by recursion: a list's children are encoded into a buffer of their
 * own first, because the prefix in front of them needs their total length.
 */
#include "VaultEVM/RLP.h"

namespace qx {
namespace {

RLP::Bytes withoutLeadingZeros(std::span<const std::uint8_t> bytes) {
  std::size_t first = 0;
  while (first < bytes.size() && bytes[first] == 0) ++first;
  return RLP::Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end());
}

// The offset is 0x80 for strings and 0xC0 for lists. Past 55 bytes the prefix also carries the
// length's own digits: a 1024-byte list starts F9 04 00.
void appendLengthPrefix(RLP::Bytes& out, std::size_t length, std::uint8_t offset) {
  if (length <= 55) {
    out.push_back(static_cast<std::uint8_t>(offset + length));
    return;
  }
  auto big = bigEndian(length);
  RLP::Bytes digits = withoutLeadingZeros(big);
  out.push_back(static_cast<std::uint8_t>(offset + 55 + digits.size()));
  out.insert(out.end(), digits.begin(), digits.end());
}

void encodeInto(const RLP& item, RLP::Bytes& out) {
  if (const auto* data = std::get_if<RLP::Bytes>(&item.value)) {
    // A byte below 0x80 is its own encoding, so 0x7F stays 7F while 0x80 becomes 81 80.
    if (data->size() == 1 && (*data)[0] < 0x80) {
      out.push_back((*data)[0]);
      return;
    }
    appendLengthPrefix(out, data->size(), 0x80);
    out.insert(out.end(), data->begin(), data->end());
    return;
  }
  RLP::Bytes payload;
  for (const RLP& child : std::get<RLP::List>(item.value)) encodeInto(child, payload);
  appendLengthPrefix(out, payload.size(), 0xC0);
  out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace

RLP RLP::uint(UInt128 value) {
  auto big = bigEndian(value);
  return RLP{withoutLeadingZeros(big)};
}

RLP::Bytes RLP::encoded() const {
  Bytes out;
  encodeInto(*this, out);
  return out;
}

}  // namespace qx
