#pragma once

// Small readers of ABI-encoded call data. Every reader is total: an offset or length that
// points outside the data gives nothing, never an exception or an out-of-range read.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Foundation/UInt128.h"

namespace qx::ABI {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

/// The bytes of a hex text, two digits per byte in either case; nothing on an odd length
/// or a character that is not a hex digit. An empty text gives no bytes.
std::optional<Bytes> hexBytes(std::string_view hex);

/// The 32-byte big-endian word at `offset` as a real (accumulated byte by byte, so values
/// above 2^53 keep only double precision).
std::optional<double> wordValue(ByteView data, long long offset);

/// The word at `offset` as a whole number that points inside the data (below its length).
std::optional<std::size_t> wordOffset(ByteView data, long long offset);

/// An ABI `bytes` value whose length word sits at `offset`.
std::optional<Bytes> dynamicBytes(ByteView data, long long offset);

/// An ABI `bytes[]` value whose count word sits at `offset`; at most 64 entries.
std::optional<std::vector<Bytes>> bytesList(ByteView data, long long offset);

/// The commands and inputs of a command-list call (its first two arguments: a `bytes` of
/// command codes and a `bytes[]` with one input per command); nothing when they do not pair up.
struct CommandCall {
  Bytes commands;
  std::vector<Bytes> inputs;
};
std::optional<CommandCall> commandCall(ByteView body);

// Writers of call data, the other way round.

/// An unsigned value as one word: 16 zero bytes, then the 128 bits big-endian. Every
/// unsigned type of a signature (uint8 to uint256) is written so.
Bytes uintWord(UInt128 value);

/// The bytes preceded by 32 − n zero bytes (an address gets 12); 32 bytes or more unchanged.
Bytes padWord(ByteView value);

/// The ABI tail of a `bytes` value: its length word, the bytes, then zeros up to a whole word.
Bytes dynamicBytes(ByteView value);

/// The byte strings one after another.
Bytes joined(std::initializer_list<ByteView> parts);

}  // namespace qx::ABI
