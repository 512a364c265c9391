/*
 * Encodes a type-2 transaction twice from one field list: unsigned for the hash to sign, and with
 * the signature appended for sending. Sharing that list keeps the signed content and the sent
 * content the same.
 */
#include "VaultEVM/EIP1559.h"

#include "Foundation/Keccak.h"

namespace qx {
namespace {

// RLP integers carry no leading zeros, so 00 00 1f becomes 1f and an all-zero value becomes empty
// bytes.
RLP minimalInteger(std::span<const std::uint8_t> bytes) {
  std::size_t first = 0;
  while (first < bytes.size() && bytes[first] == 0) ++first;
  return RLP::bytes(bytes.subspan(first));
}

// The type byte stands before the RLP list, not inside it.
std::vector<std::uint8_t> typed(const RLP::List& items) {
  std::vector<std::uint8_t> out{0x02};
  auto body = RLP::list(items).encoded();
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace

// The order is fixed by EIP-1559. An absent receiver is empty bytes, and the closing empty list is
// the access list.
RLP::List EIP1559::fields() const {
  RLP::Bytes receiver;
  if (to) receiver.assign(to->begin(), to->end());
  return {RLP::uint(chainId), RLP::uint(nonce), RLP::uint(maxPriorityFee), RLP::uint(maxFee), RLP::uint(gas),
          RLP::bytes(receiver), RLP::uint(value), RLP::bytes(data), RLP::list({})};
}

std::array<std::uint8_t, 32> EIP1559::signingHash() const { return Keccak::hash256(typed(fields())); }

std::vector<std::uint8_t> EIP1559::signedBytes(std::uint8_t yParity, std::span<const std::uint8_t> r,
                                           std::span<const std::uint8_t> s) const {
  RLP::List items = fields();
  items.push_back(RLP::uint(yParity));
  items.push_back(minimalInteger(r));
  items.push_back(minimalInteger(s));
  return typed(items);
}

}  // namespace qx
