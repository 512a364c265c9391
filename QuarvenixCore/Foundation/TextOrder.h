#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

/// The places 0, 1, 2, ... of `texts` in the order of the texts (`std::string`'s `<`), equal
/// texts in their places' order, as a stable sort of the places by text gives them.
///
/// Texts such as trip ids share long runs at their start ("solana:" and a token address), and
/// a sort that compares the texts themselves reads those runs again at every comparison, from
/// texts strewn across memory. Here each text gives once the sixteen bytes after the run all
/// of them share, as two numbers whose order is the bytes' order, and the sort compares
/// those; only texts whose sixteen bytes agree are compared whole. Sixteen, as texts of
/// several networks share no run at all: "solana:" and the first letters of a token take
/// eight of them. A text that ends inside those bytes reads zeros after its end, which sorts
/// it before every longer text with its start, as the text order does; a zero byte of its
/// own only makes the whole texts be compared.
///
/// `textOf(i)` gives the `i`th of `count` texts as a view, for texts that are not side by side
/// in one list (a field of each of a list of records); `textOrder` of a list reads its texts.
template <class TextOf>
std::vector<std::uint32_t> textOrderOf(std::size_t count, const TextOf& textOf) {
  std::vector<std::uint32_t> order;
  order.reserve(count);
  if (count == 0) return order;

  // 1. The length of the run every text starts with.
  const std::string_view first = textOf(0);
  std::size_t common = first.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view text = textOf(i);
    const std::size_t most = std::min(common, text.size());
    std::size_t same = 0;
    while (same < most && text[same] == first[same]) ++same;
    common = same;
  }

  // 2. Each text's sixteen bytes after that run, highest first, zeros past its end.
  struct Entry {
    std::uint64_t key;
    std::uint64_t next;
    std::uint32_t place;
  };
  const auto word = [common](std::string_view text, std::size_t from) {
    std::uint64_t key = 0;
    for (std::size_t b = 0; b < 8; ++b) {
      const std::size_t at = common + from + b;
      const std::uint64_t byte = at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
      key |= byte << (8 * (7 - b));
    }
    return key;
  };
  std::vector<Entry> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view text = textOf(i);
    entries[i] = {word(text, 0), word(text, 8), static_cast<std::uint32_t>(i)};
  }

  // 3. Sorted by those bytes, then by the whole texts; the sort keeps equal texts in order.
  std::stable_sort(entries.begin(), entries.end(), [&textOf](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.next != b.next) return a.next < b.next;
    return textOf(a.place) < textOf(b.place);
  });
  for (const Entry& entry : entries) order.push_back(entry.place);
  return order;
}

inline std::vector<std::uint32_t> textOrder(std::span<const std::string> texts) {
  return textOrderOf(texts.size(), [texts](std::size_t i) { return std::string_view(texts[i]); });
}

}  // namespace qx
