#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "Foundation/UInt128.h"

namespace qx {

/// A value in the recursive length prefix form: a byte string or a list of such values.
struct RLP {
  using Bytes = std::vector<std::uint8_t>;
  using List = std::vector<RLP>;

  std::variant<Bytes, List> value;

  static RLP bytes(std::span<const std::uint8_t> data) { return RLP{Bytes(data.begin(), data.end())}; }
  static RLP list(List items) { return RLP{std::move(items)}; }
  /// A whole number as its big-endian bytes without leading zeros; zero is the empty string.
  static RLP uint(UInt128 value);

  /// The encoding of the value.
  Bytes encoded() const;

  bool operator==(const RLP&) const = default;
};

}  // namespace qx
