#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace qx {

/// The first eight letters of each of a few texts, read as words: a cheap first test of
/// whether a text may be one of them, for a lookup asked of many texts that are nearly all
/// others. `mayHold` is false only for a text none of them is; a text or an entry shorter
/// than a word is always let through to the exact lookup.
class TextHeads {
 public:
  TextHeads() = default;
  template <class Texts>
  explicit TextHeads(const Texts& texts) {
    for (const auto& text : texts) add(text);
  }

  void add(std::string_view text) {
    if (text.size() < 8) {
      anyShort_ = true;
      return;
    }
    words_.push_back(headOf(text));
  }

  bool mayHold(std::string_view text) const {
    if (anyShort_ || text.size() < 8) return true;
    return std::find(words_.begin(), words_.end(), headOf(text)) != words_.end();
  }

 private:
  static std::uint64_t headOf(std::string_view text) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data(), 8);
    return word;
  }

  bool anyShort_ = false;
  std::vector<std::uint64_t> words_;
};

}  // namespace qx
