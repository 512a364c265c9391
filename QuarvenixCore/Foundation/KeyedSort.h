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

/// The keys `stableSortByKeys` orders by: a number, or a few numbers compared one after the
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
/// `before(keys[a], keys[b])` (see `sortkeys`), `keys[i]` being the key of `items[i]`: the
/// same keys, equal keys in the order they came in. The keys are left in the items' new
/// order.
///
/// The keys lie side by side, and the sort orders them; a comparator that reads each key
/// from its item reads two items at every comparison, and in a list too large for the caches
/// each of those reads misses. A list already in order, with every key a number, is left as
/// it is. A list of numbers `kCountedFrom` long or longer is sorted a byte of the keys at a
/// time, the last byte first, each pass keeping the order of the one before (bytes every key
/// shares are skipped), so its time grows with its length alone; the order is the one order
/// a stable sort under a strict weak order has. Keys that are not numbers, which `<` does
/// not order, are sorted by `std::stable_sort` with the comparisons the pointer sort makes,
/// so they too come out as it leaves them.
template <class T, class Key>
void stableSortByKeys(std::vector<const T*>& items, std::vector<Key>& keys) {
  using Parts = sortkeys::Parts<Key>;
  const std::size_t count = items.size();
  bool numbers = true;
  bool inOrder = true;
  // In order of the last part alone (for keys of more than one).
  bool lastInOrder = true;
  for (std::size_t i = 0; i < count; ++i) {
    numbers = numbers && sortkeys::isNumber(keys[i]);
    if (i == 0) continue;
    inOrder = inOrder && !sortkeys::before(keys[i], keys[i - 1]);
    if constexpr (Parts::count > 1) {
      constexpr std::size_t last = Parts::count - 1;
      lastInOrder = lastInOrder && !(Parts::at(keys[i], last) < Parts::at(keys[i - 1], last));
    }
  }
  // With numbers `before` is a strict weak order, under which a stable sort of a list in
  // order moves nothing.
  if (numbers && inOrder) return;

  struct Entry {
    Key key;
    const T* item;
  };
  std::vector<Entry> entries(count);
  for (std::size_t i = 0; i < count; ++i) entries[i] = {keys[i], items[i]};
  const auto finish = [&] {
    for (std::size_t i = 0; i < count; ++i) {
      keys[i] = entries[i].key;
      items[i] = entries[i].item;
    }
  };
  if (!numbers || count < sortkeys::kCountedFrom) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return sortkeys::before(a.key, b.key); });
    finish();
    return;
  }

  // How many keys have each value of each byte; byte `b` of part `p` is digit `8 * p + b`,
  // the lowest byte first. The passes over one part are a stable sort by that part, which
  // moves nothing in a list in that part's order already: the last part's are skipped then
  // (a list in order of opening, put in order of close and then opening).
  const std::size_t counted = Parts::count > 1 && lastInOrder ? Parts::count - 1 : Parts::count;
  std::vector<std::array<std::uint32_t, 256>> counts(8 * Parts::count);
  const auto digitOf = [](const Key& key, std::size_t digit) {
    const std::size_t part = digit / 8;
    return static_cast<std::size_t>((sortkeys::rank(Parts::at(key, part)) >> (8 * (digit % 8))) & 0xff);
  };
  for (const Entry& entry : entries)
    for (std::size_t part = 0; part < counted; ++part) {
      const std::uint64_t r = sortkeys::rank(Parts::at(entry.key, part));
      for (std::size_t b = 0; b < 8; ++b) ++counts[8 * part + b][(r >> (8 * b)) & 0xff];
    }

  // The last part decides least, its lowest byte first; the first part's highest byte last.
  std::vector<Entry> spare(count);
  for (std::size_t p = counted; p-- > 0;) {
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
  finish();
}

/// `stableSortByKeys` with each item's key read once from it by `keyOf`, the order
/// `std::stable_sort` gives with the comparator `before(keyOf(*a), keyOf(*b))`. With `keys`,
/// the keys are left there in the items' new order, for a caller that keeps them beside the
/// items and would otherwise read them again, each from its item.
template <class T, class KeyOf, class Key = std::remove_cvref_t<std::invoke_result_t<const KeyOf&, const T&>>>
void stableSortByKey(std::vector<const T*>& items, const KeyOf& keyOf, std::vector<Key>* keys = nullptr) {
  std::vector<Key> own;
  std::vector<Key>& read = keys ? *keys : own;
  read.clear();
  read.reserve(items.size());
  // The key is read from near the item's start: its first line is fetched a few items ahead.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i + kAhead < items.size()) __builtin_prefetch(items[i + kAhead]);
    read.push_back(keyOf(*items[i]));
  }
  stableSortByKeys(items, read);
}

}  // namespace qx
