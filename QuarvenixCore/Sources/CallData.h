#pragma once

// Small readers of ABI-encoded call data. Every reader is total: an offset or length that
// points outside the data gives nothing, never an exception or an out-of-range read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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

}  // namespace qx::ABI
