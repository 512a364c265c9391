#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Records/PoolSwap.h"
#include "Records/SwapOrder.h"

namespace qx {

struct RoundTrip;

/// A transaction id held for comparison with the ids of many swaps: the length and the
/// first eight bytes are compared before the text, so a swap of another transaction costs
/// no text comparison (ids of one chain share a length and differ early).
class TxIDProbe {
 public:
  explicit TxIDProbe(std::string_view id) : id_(id), head_(head(id)) {}

  /// Whether `other`, whose first bytes `head` gave `otherHead`, is this id.
  bool matches(std::string_view other, std::uint64_t otherHead) const {
    return otherHead == head_ && other.size() == id_.size() && other == id_;
  }
  /// Whether `other` is this id, its length (held beside the text's pointer) compared
  /// before any of its bytes are read.
  bool matches(std::string_view other) const {
    return other.size() == id_.size() && head(other) == head_ && other == id_;
  }
  /// Whether a swap's id is this id: the lengths are compared in place, and only an id of
  /// this one's length is read further.
  /// (A template, so that only a swap's id takes this way: a text of another type is read
  /// as a view, as above.)
  template <class ID>
    requires std::same_as<ID, SwapTxID>
  bool matches(const ID& other) const {
    return other.size() == id_.size() && sameText(other);
  }
  /// The first eight bytes of a text (fewer in a shorter one, the rest zero): a single load
  /// for any id of eight bytes or more, never a call.
  static std::uint64_t head(std::string_view text) {
    std::uint64_t bytes = 0;
    if (text.size() >= 8) {
      std::memcpy(&bytes, text.data(), 8);
      return bytes;
    }
    for (std::size_t i = 0; i < text.size(); ++i)
      bytes |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return bytes;
  }

 private:
  /// Whether a swap's id of this one's length is this id: where its front holds eight bytes
  /// or more (a made-up tape's ids share their fronts), those bytes, then the rest of the
  /// front and the tail, each against its part of this id's text.
  bool sameText(const SwapTxID& other) const;

  std::string_view id_;
  std::uint64_t head_;
};

/// The recorded swaps of the one pool a round trip traded in, from shortly before the first
/// buy to a while after the last sale, in chain order.
struct PoolTape {
  /// How the pool was read. Uniswap-v4 pools are kept as `v3`.
  enum class Kind { v2, v3, curve, product };

  std::string pool{};  ///< pool contract, v4 pool id, curve account or token vault
  Kind kind{};
  std::vector<PoolSwap> swaps{};  ///< by block then index (EVM), by index (Solana)
  bool complete{};              ///< no swap between the first buy and the last sale is missing
  /// The trader's own orders by transaction id; absent when none were read (live tapes).
  std::optional<std::map<std::string, SwapOrder>> orders{};
  /// The time up to which the tape is known complete after the sale.
  std::optional<Date> covered{};

  /// Positions in `swaps` of a trip's own swaps, each list ascending.
  struct Own {
    std::vector<std::size_t> buys{};
    std::vector<std::size_t> sells{};
    bool operator==(const Own&) const = default;
  };

  /// The trip's own buy swaps (a buy fill's transaction, tokens out of the pool) and own
  /// sale swaps (a sell fill's transaction, tokens in or none moved). Every swap of an own
  /// transaction counts on the side its sign gives.
  Own own(const RoundTrip& trip) const;

  /// The position of the last swap at or before `time`, whose reserves are the pool's
  /// state then; none when the tape is empty or starts later. Relies on time order.
  std::optional<std::size_t> lastSwapIndex(Date time) const;

  bool operator==(const PoolTape&) const = default;
};

std::string_view rawValue(PoolTape::Kind kind);
/// The case whose raw text matches exactly; "v4" and any other text match none.
std::optional<PoolTape::Kind> poolTapeKindFromRawValue(std::string_view text);

// Coding: every key is required except "orders" and "covered", which are left out when
// absent and read as absent when missing; a missing or mistyped key, or an unknown kind,
// throws DecodingError and so makes the whole tape unreadable. Dates take the form of the
// carrier's DateFormScope.
void to_json(nlohmann::json& json, const PoolTape& tape);
void from_json(const nlohmann::json& json, PoolTape& tape);

}  // namespace qx
