#pragma once

#include <cstdint>

namespace qx {

/// A sealed prediction or plan. Only where its proof stands is declared so far; the seal's
/// content, hash and proof come with the seal book.
struct Seal {
  /// Where the proof of a seal stands: kept on this computer only, handed to timestamp
  /// servers, or anchored in a Bitcoin block.
  struct State {
    enum class Kind { local, pending, anchored };
    Kind kind{Kind::local};
    /// The Bitcoin block that holds the seal, for `anchored`.
    std::int64_t height{};

    static State local() { return {Kind::local, 0}; }
    static State pending() { return {Kind::pending, 0}; }
    static State anchored(std::int64_t height) { return {Kind::anchored, height}; }
    bool operator==(const State&) const = default;
  };

  State state{};

  bool operator==(const Seal&) const = default;
};

}  // namespace qx
