#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/CompactText.h"
#include "Foundation/OptionalCompactText.h"
#include "Foundation/Date.h"

namespace qx {

/// A swap's transaction id: a front that the ids of other swaps may share, then a tail of
/// up to seven bytes held in place. A review's made-up tapes hold hundreds of thousands of
/// ids that are each the trader's own transaction id with a short tail after it, so that a
/// tape makes the front once per stretch of swaps and no id takes a block of its own; an id
/// read whole is all front. It compares as its text (however it is split), which `str()`
/// gives whole.
class SwapTxID {
 public:
  static constexpr std::size_t kTailRoom = 7;

  SwapTxID() noexcept = default;
  SwapTxID(CompactText whole) noexcept : front_(std::move(whole)) {}              // NOLINT: reads as a text
  SwapTxID(std::string_view whole) : front_(whole) {}                             // NOLINT
  SwapTxID(const std::string& whole) : front_(std::string_view(whole)) {}        // NOLINT
  SwapTxID(const char* whole) : front_(std::string_view(whole)) {}               // NOLINT
  /// `front` then `tail`; a tail longer than the room in place makes one text of the two.
  SwapTxID(CompactText front, std::string_view tail) {
    if (tail.size() > kTailRoom) {
      std::string whole;
      whole.reserve(front.size() + tail.size());
      whole.append(front.view()).append(tail);
      front_ = CompactText(whole);
      return;
    }
    front_ = std::move(front);
    std::copy(tail.begin(), tail.end(), tail_);
    tailSize_ = static_cast<std::uint8_t>(tail.size());
  }

  std::size_t size() const noexcept { return front_.size() + tailSize_; }
  bool empty() const noexcept { return size() == 0; }
  std::string_view front() const noexcept { return front_.view(); }
  std::string_view tail() const noexcept { return {tail_, tailSize_}; }
  std::string str() const {
    std::string whole;
    whole.reserve(size());
    whole.append(front()).append(tail());
    return whole;
  }
  explicit operator std::string() const { return str(); }

  friend bool operator==(const SwapTxID& a, std::string_view b) noexcept {
    const std::string_view front = a.front();
    return b.size() == a.size() && b.substr(0, front.size()) == front && b.substr(front.size()) == a.tail();
  }
  friend bool operator==(const SwapTxID& a, const std::string& b) noexcept { return a == std::string_view(b); }
  friend bool operator==(const SwapTxID& a, const char* b) noexcept { return a == std::string_view(b); }
  friend bool operator==(const SwapTxID& a, const SwapTxID& b) noexcept {
    if (a.size() != b.size()) return false;
    // The one with the longer front is held against the other's two parts.
    const SwapTxID& longer = a.front_.size() >= b.front_.size() ? a : b;
    const SwapTxID& shorter = &longer == &a ? b : a;
    const std::string_view front = longer.front();
    const std::string_view head = shorter.front();
    const std::size_t overlap = front.size() - head.size();  // of `front` past `head`, read in the other's tail
    return front.substr(0, head.size()) == head && front.substr(head.size()) == shorter.tail().substr(0, overlap) &&
           longer.tail() == shorter.tail().substr(overlap);
  }
  friend std::ostream& operator<<(std::ostream& out, const SwapTxID& id) { return out << id.front() << id.tail(); }

 private:
  CompactText front_{};
  char tail_[kTailRoom] = {};
  std::uint8_t tailSize_ = 0;
};
static_assert(sizeof(SwapTxID) == 16);

/// One swap of a pool, with amounts signed from the pool's side: "in" is what went into the
/// pool, so a buy has a negative token amount and a positive cash amount.
struct PoolSwap {
  Date time{};                        ///< block time of the swap's transaction
  std::int64_t block{};               ///< EVM block number or Solana slot; 0 when unknown
  std::int64_t index{};               ///< EVM log index, or the Solana listing position
  // The texts are compact ones: a review's tapes hold hundreds of thousands of swaps, nearly
  // each with an id of its own, and the swaps of one wallet may share its text.
  SwapTxID txID{};                      ///< transaction hash or signature; empty when unknown
  OptionalCompactText trader{};         ///< the wallet that traded, when known
  double tokenIn{};                   ///< traded token into the pool; negative on a buy
  double cashIn{};                    ///< quote asset into the pool; positive on a buy
  double token{};                     ///< the pool's token reserve after the swap
  double cash{};                      ///< the pool's cash reserve after the swap

  /// Tokens left the pool. A swap that moved no tokens is no buy.
  bool isBuy() const { return tokenIn < 0; }

  bool operator==(const PoolSwap&) const = default;
};

// Coding: every key is required except "trader", which is left out when absent; a missing
// or mistyped key throws DecodingError. Dates take the form of the carrier's DateFormScope
// (the pool book's files count from 2001).
void to_json(nlohmann::json& json, const PoolSwap& swap);
void from_json(const nlohmann::json& json, PoolSwap& swap);

}  // namespace qx
