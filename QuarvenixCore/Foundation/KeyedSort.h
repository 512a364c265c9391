#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace qx {

/// The keys `stableSortByKey` orders by: a number, or a few numbers compared one after the
/// other, the first that differs deciding (`a[0] != b[0] ? a[0] < b[0] : ...`, the last by
/// `<` alone).
namespace sortkeys {

template <class Key>
struct Parts;
template <>
struct Parts<double> {
  static constexpr std::size_t count = 1;
  static double at(double key, std::size_t) { return key; }
};
template <std::size_t N>
struct Parts<std::array<double, N>> {
  static_assert(N > 0);
  static constexpr std::size_t count = N;
  static double at(const std::array<double, N>& key, std::size_t part) { return key[part]; }
};

template <class Key>
bool before(const Key& a, const Key& b) {
  using P = Parts<Key>;
  for (std::size_t part = 0; part + 1 < P::count; ++part)
    if (P::at(a, part) != P::at(b, part)) return P::at(a, part) < P::at(b, part);
  return P::at(a, P::count - 1) < P::at(b, P::count - 1);
}

template <class Key>
bool isNumber(const Key& key) {
  using P = Parts<Key>;
  for (std::size_t part = 0; part < P::count; ++part)
    if (std::isnan(P::at(key, part))) return false;
  return true;
}

/// The length of list from which keys are sorted byte by byte: a shorter list's keys lie in
/// the nearer caches, where comparing them costs less than counting every byte of them.
inline constexpr std::size_t kCountedFrom = 4096;

/// A number's place among numbers as an unsigned integer of the same order, equal numbers
/// (0 and -0 among them) giving the same integer. Not for a number that is not one.
inline std::uint64_t rank(double number) {
  const auto bits = std::bit_cast<std::uint64_t>(number + 0.0);  // -0 + 0 is 0
  return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

}  // namespace sortkeys

/// Puts `items` in the order `std::stable_sort` gives them with the comparator
/// `before(keyOf(*a), keyOf(*b))` (see `sortkeys`): the same keys, equal keys in the order
/// they came in.
///
/// Each item's key is read once, into a list of keys beside the items, which is what the
/// sort orders; the pointer comparator reads two items at every comparison, and in a list
/// too large for the caches each of those reads misses. A list already in order, with every
/// key a number, is left as it is. A list of numbers `kCountedFrom` long or longer is sorted
/// a byte of the keys at a time, the last byte first, each pass keeping the order of the one
/// before (bytes every key shares are skipped), so its time grows with its length alone; the
/// order is the one order a stable sort under a strict weak order has. Keys that are not
/// numbers, which `<` does not order, are sorted by `std::stable_sort` with the comparisons
/// the pointer sort makes, so they too come out as it leaves them.
///
/// With `keys`, the items' keys are left there in the items' new order, as a caller that
/// keeps them beside the items would otherwise read them again, each from its item.
template <class T, class KeyOf, class Key = std::remove_cvref_t<std::invoke_result_t<const KeyOf&, const T&>>>
void stableSortByKey(std::vector<const T*>& items, const KeyOf& keyOf, std::vector<Key>* keys = nullptr) {
  using Parts = sortkeys::Parts<Key>;
  struct Entry {
    Key key;
    const T* item;
  };
  const std::size_t count = items.size();
  // The keys of the entries, in their order, given back with the items.
  const auto finish = [&items, keys](const auto& entries) {
    if (keys) {
      keys->clear();
      keys->reserve(entries.size());
      for (const auto& entry : entries) keys->push_back(entry.key);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) items[i] = entries[i].item;
  };
  if (count == 0) {
    if (keys) keys->clear();
    return;
  }
  std::vector<Entry> entries;
  entries.reserve(count);
  bool numbers = true;
  bool inOrder = true;
  // In order of the last part alone (for keys of more than one).
  bool lastInOrder = true;
  // The key is read from near the item's start: its first line is fetched a few items ahead.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(items[i + kAhead]);
    Entry entry{keyOf(*items[i]), items[i]};
    numbers = numbers && sortkeys::isNumber(entry.key);
    inOrder = inOrder && (i == 0 || !sortkeys::before(entry.key, entries.back().key));
    if constexpr (Parts::count > 1) {
      constexpr std::size_t last = Parts::count - 1;
      lastInOrder = lastInOrder && (i == 0 || !(Parts::at(entry.key, last) < Parts::at(entries.back().key, last)));
    }
    entries.push_back(entry);
  }
  // With numbers `before` is a strict weak order, under which a stable sort of a list in
  // order moves nothing.
  if (numbers && inOrder) {
    if (keys) finish(entries);
    return;
  }

  if (!numbers || count < sortkeys::kCountedFrom) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return sortkeys::before(a.key, b.key); });
    finish(entries);
    return;
  }

  // How many keys have each value of each byte; byte `b` of part `p` is digit `8 * p + b`,
  // the lowest byte first.
  constexpr std::size_t kDigits = 8 * Parts::count;
  std::vector<std::array<std::uint32_t, 256>> counts(kDigits);
  const auto digitOf = [](const Key& key, std::size_t digit) {
    const std::size_t part = digit / 8;
    return static_cast<std::size_t>((sortkeys::rank(Parts::at(key, part)) >> (8 * (digit % 8))) & 0xff);
  };
  const std::size_t counted = Parts::count > 1 && lastInOrder ? Parts::count - 1 : Parts::count;
  for (const Entry& entry : entries)
    for (std::size_t part = 0; part < counted; ++part) {
      const std::uint64_t r = sortkeys::rank(Parts::at(entry.key, part));
      for (std::size_t b = 0; b < 8; ++b) ++counts[8 * part + b][(r >> (8 * b)) & 0xff];
    }

  // The last part decides least, its lowest byte first; the first part's highest byte last.
  // The passes over one part are a stable sort by that part, which moves nothing in a list
  // in that part's order already: the last part's are skipped then (a list in order of
  // opening, put in order of close and then opening).
  std::vector<Entry> spare(count);
  for (std::size_t p = Parts::count; p-- > 0;) {
    if (p >= counted) continue;
    for (std::size_t b = 0; b < 8; ++b) {
      const std::size_t digit = 8 * p + b;
      std::array<std::uint32_t, 256>& histogram = counts[digit];
      if (std::find(histogram.begin(), histogram.end(), static_cast<std::uint32_t>(count)) != histogram.end())
        continue;  // every key has the same byte here
      std::uint32_t start = 0;
      for (std::uint32_t& slot : histogram) {
        const std::uint32_t here = slot;
        slot = start;
        start += here;
      }
      for (const Entry& entry : entries) spare[histogram[digitOf(entry.key, digit)]++] = entry;
      entries.swap(spare);
    }
  }
  finish(entries);
}

}  // namespace qx
