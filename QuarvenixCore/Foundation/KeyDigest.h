#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "Foundation/SplitMix64.h"

namespace qx {

/// The fields of a cache key as 64-bit words, for a digest that takes words one at a time
/// (`Digest::addWord`): texts go eight characters to a word after their length, so that two
/// different splits of the same characters differ; −0 and 0 digest alike; an optional adds
/// whether it holds a value, then the value.
template <class Digest>
class DigestFields {
 public:
  void add(std::uint64_t word) { static_cast<Digest*>(this)->addWord(word); }
  void add(double number) { add(std::bit_cast<std::uint64_t>(number == 0 ? 0.0 : number)); }
  void add(bool flag) { add(std::uint64_t{flag ? 1U : 0U}); }
  void add(std::string_view text) {
    add(static_cast<std::uint64_t>(text.size()));
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, 8);
      add(word);
    }
    if (at < text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, text.size() - at);
      add(word);
    }
  }
  template <class T>
  void add(const std::optional<T>& value) {
    add(value.has_value());
    if (value) add(*value);
  }
};

/// A 64-bit digest of the fields an in-memory cache is keyed by, fed one word at a time and
/// mixed through SplitMix64. Texts go eight characters to a word after their length, so
/// that two different splits of the same characters differ; −0 and 0 digest alike. Never
/// stored: a cache that must not be matched across processes seeds it per process.
class KeyDigest : public DigestFields<KeyDigest> {
 public:
  explicit KeyDigest(std::uint64_t seed = 0xcbf29ce484222325ULL) : value_(seed) {}

  void addWord(std::uint64_t word) { value_ = SplitMix64(value_ ^ word).next(); }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_;
};

}  // namespace qx
