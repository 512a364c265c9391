#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Foundation/TextHash.h"

namespace qx {

/// Texts (wallet addresses, mostly) numbered 0, 1, 2, ... in the order first met, so that a
/// pass that groups, counts or matches them works on small numbers and hashes each occurrence
/// once. An open-addressing table over views: no allocation per text, and the texts must
/// outlive it. `Hash` hashes a text: the quick `AddressHash` for addresses, a hash of every
/// byte for texts that share long runs.
template <class Hash = AddressHash>
class BasicTextNumbers {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  BasicTextNumbers() = default;
  /// Room for `count` texts before the table grows.
  void reserve(std::size_t count) {
    texts_.reserve(count);
    hashes_.reserve(count);
    std::size_t places = 16;
    while (places < 2 * count) places *= 2;
    if (places > slots_.size()) rehash(places);
  }

  /// Forgets every text, with room for `count` before the table grows. The room held is
  /// kept unless it is far more than that, so that a pass numbering the texts of many short
  /// lists in turn (the traders of each pool tape) allocates once; numbers start again at 0.
  void reset(std::size_t count) {
    texts_.clear();
    hashes_.clear();
    std::size_t places = 16;
    while (places < 2 * count) places *= 2;
    if (slots_.size() < places || slots_.size() > 4 * places) {
      slots_.assign(places, kNone);
    } else {
      std::fill(slots_.begin(), slots_.end(), kNone);
    }
    texts_.reserve(count);
    hashes_.reserve(count);
  }

  /// The text's number, given it now when it is new.
  std::uint32_t number(std::string_view text) {
    if (2 * (texts_.size() + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
    const std::size_t hash = Hash{}(text);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t held = slots_[at];
      if (held == kNone) {
        slots_[at] = static_cast<std::uint32_t>(texts_.size());
        texts_.push_back(text);
        hashes_.push_back(hash);
        return slots_[at];
      }
      if (hashes_[held] == hash && texts_[held] == text) return held;
    }
  }

  /// The text's number when it has one.
  std::optional<std::uint32_t> find(std::string_view text) const { return find(text, hashOf(text)); }
  /// The same with the text's hash (`hashOf`) worked out before.
  std::optional<std::uint32_t> find(std::string_view text, std::size_t hash) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t held = slots_[at];
      if (held == kNone) return std::nullopt;
      if (hashes_[held] == hash && texts_[held] == text) return held;
    }
  }

  /// The hash `find` probes by.
  static std::size_t hashOf(std::string_view text) { return Hash{}(text); }
  /// For a caller that looks up many texts of a large table, each known some lookups ahead:
  /// what `find` reads first, asked for in three steps, each a few lookups after the one
  /// before so that what it reads has come. The place the hash is probed from; the hash
  /// and view of the number held there; that text's letters.
  void prefetchPlace(std::size_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  void prefetchHeld(std::size_t hash) const {
    if (const std::uint32_t held = heldAt(hash); held != kNone) {
      __builtin_prefetch(&hashes_[held]);
      __builtin_prefetch(&texts_[held]);
    }
  }
  void prefetchHeldText(std::size_t hash) const {
    if (const std::uint32_t held = heldAt(hash); held != kNone) __builtin_prefetch(texts_[held].data());
  }

  std::string_view text(std::uint32_t number) const { return texts_[number]; }
  std::size_t size() const { return texts_.size(); }

 private:
  std::uint32_t heldAt(std::size_t hash) const { return slots_.empty() ? kNone : slots_[hash & (slots_.size() - 1)]; }
  void rehash(std::size_t places) {
    slots_.assign(places, kNone);
    const std::size_t mask = places - 1;
    for (std::uint32_t n = 0; n < texts_.size(); ++n) {
      std::size_t at = hashes_[n] & mask;
      while (slots_[at] != kNone) at = (at + 1) & mask;
      slots_[at] = n;
    }
  }

  std::vector<std::uint32_t> slots_{};  ///< a text's number, or none; a power of two of them
  std::vector<std::string_view> texts_{};
  std::vector<std::size_t> hashes_{};
};

using TextNumbers = BasicTextNumbers<>;

}  // namespace qx
