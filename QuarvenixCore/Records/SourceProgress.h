#pragma once

#include <cstdint>
#include <functional>

namespace qx {

/// What a reader reports while it reads: `listing` while it lists a wallet's transactions,
/// `fetching` with how many of how many transactions it has read one by one.
struct SourceProgress {
  enum class Kind { fetching, listing };

  Kind kind = Kind::listing;
  std::int64_t done = 0;
  std::int64_t of = 0;

  static SourceProgress listing() { return {Kind::listing, 0, 0}; }
  static SourceProgress fetching(std::int64_t done, std::int64_t of) { return {Kind::fetching, done, of}; }

  bool operator==(const SourceProgress&) const = default;
};

/// May be called from any thread; a reader may send no progress at all.
using SourceProgressHandler = std::function<void(const SourceProgress&)>;

}  // namespace qx
