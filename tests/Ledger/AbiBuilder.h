#pragma once

// Builds ABI call data by hand for the call-data tests, so each case shows its layout.

#include <cstdint>
#include <string>
#include <vector>

#include "Sources/CallData.h"
#include "Sources/SwapCalls.h"

namespace qx::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes word(std::uint64_t value) {
  Bytes out(32, 0);
  for (int i = 0; i < 8; ++i) out[31 - i] = static_cast<std::uint8_t>(value >> (8 * i));
  return out;
}

/// A 20-byte address whose bytes all hold `fill`.
inline Bytes address(std::uint8_t fill) { return Bytes(20, fill); }

inline Bytes addressWord(std::uint8_t fill) {
  Bytes out(12, 0);
  const auto a = address(fill);
  out.insert(out.end(), a.begin(), a.end());
  return out;
}

inline std::string addressText(std::uint8_t fill) { return SwapCalls::hexText(address(fill)); }

inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes padded(Bytes bytes) {
  while (bytes.size() % 32 != 0) bytes.push_back(0);
  return bytes;
}

/// The tail of an ABI `bytes` value: length word, then the bytes padded to whole words.
inline Bytes bytesValue(const Bytes& bytes) { return join({word(bytes.size()), padded(bytes)}); }

/// The tail of an ABI `bytes[]` value.
inline Bytes bytesListValue(const std::vector<Bytes>& entries) {
  Bytes head = word(entries.size());
  Bytes tails;
  const std::size_t headSize = 32 * entries.size();
  for (const auto& entry : entries) {
    head = join({head, word(headSize + tails.size())});
    tails = join({tails, bytesValue(entry)});
  }
  return join({head, tails});
}

/// The tail of an ABI `address[]` value.
inline Bytes addressList(std::initializer_list<std::uint8_t> fills) {
  Bytes out = word(fills.size());
  for (auto fill : fills) out = join({out, addressWord(fill)});
  return out;
}

inline std::string hex(const Bytes& bytes) { return SwapCalls::hexText(bytes).substr(2); }

/// execute(bytes commands, bytes[] inputs, uint256 deadline) without its selector.
inline Bytes executeBody(const Bytes& commands, const std::vector<Bytes>& inputs) {
  const Bytes commandsTail = bytesValue(commands);
  return join({word(96), word(96 + commandsTail.size()), word(1'700'000'000), commandsTail, bytesListValue(inputs)});
}

/// The input of a V3 exact-input command: recipient, amount in, minimum out, path, payer.
inline Bytes v3Input(std::uint64_t amountIn, std::uint64_t minimumOut, const Bytes& path) {
  return join({addressWord(0x01), word(amountIn), word(minimumOut), word(160), word(1), bytesValue(path)});
}

/// A packed V3 path: token, then (3-byte fee, token) per hop.
inline Bytes v3Path(std::initializer_list<std::uint8_t> tokens) {
  Bytes out;
  bool first = true;
  for (auto fill : tokens) {
    if (!first) out = join({out, Bytes{0x00, 0x0b, 0xb8}});
    out = join({out, address(fill)});
    first = false;
  }
  return out;
}

/// The input of a V2 exact-input command: recipient, amount in, minimum out, path, payer.
inline Bytes v2Input(std::uint64_t amountIn, std::uint64_t minimumOut, std::initializer_list<std::uint8_t> path) {
  return join({addressWord(0x01), word(amountIn), word(minimumOut), word(160), word(1), addressList(path)});
}

/// One exact-input single-pool swap parameter block of the V4 batch command.
inline Bytes v4ExactInSingle(std::uint8_t currency0, std::uint8_t currency1, bool zeroForOne, std::uint64_t amountIn,
                             std::uint64_t minimumOut) {
  return join({word(32), addressWord(currency0), addressWord(currency1), word(3000), word(60), addressWord(0),
               word(zeroForOne ? 1 : 0), word(amountIn), word(minimumOut), word(0x120), word(0)});
}

inline Bytes v4Input(const Bytes& actions, const std::vector<Bytes>& params) {
  const Bytes actionsTail = bytesValue(actions);
  return join({word(64), word(64 + actionsTail.size()), actionsTail, bytesListValue(params)});
}

}  // namespace qx::test
