#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <boost/container/small_vector.hpp>

namespace qx {

/// A map kept as a sorted list whose first `N` entries live inside it: for the per-record
/// maps that hold one to three entries (a movement's deltas, symbols and peers), where a
/// std::map costs a heap node per entry. It reads and writes like the std::map it stands in
/// for (same order, first key wins when built from a list, `at` throws std::out_of_range), and
/// equals a std::map of the same entries.
template <typename K, typename V, std::size_t N>
class SmallMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using size_type = std::size_t;
  using Storage = boost::container::small_vector<value_type, N>;
  using iterator = typename Storage::iterator;
  using const_iterator = typename Storage::const_iterator;

  SmallMap() = default;
  SmallMap(std::initializer_list<value_type> entries) { insert(entries.begin(), entries.end()); }
  /// From a std::map whose keys and values make this map's (the same order, since keys that
  /// stand in for texts order as their texts).
  template <typename MapK, typename MapV, typename Compare, typename Allocator>
    requires std::is_constructible_v<K, const MapK&> && std::is_constructible_v<V, const MapV&>
  SmallMap(const std::map<MapK, MapV, Compare, Allocator>& map) {  // NOLINT: stands in for a std::map
    entries_.reserve(map.size());
    for (const auto& [key, value] : map) entries_.emplace_back(K(key), V(value));
  }
  template <typename Iterator>
  SmallMap(Iterator first, Iterator last) {
    insert(first, last);
  }
  SmallMap& operator=(std::initializer_list<value_type> entries) {
    entries_.clear();
    insert(entries.begin(), entries.end());
    return *this;
  }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const_iterator cbegin() const { return entries_.begin(); }
  const_iterator cend() const { return entries_.end(); }
  size_type size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }

  template <typename Key>
  iterator lower_bound(const Key& key) {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const value_type& entry, const Key& k) { return std::less<>{}(entry.first, k); });
  }
  template <typename Key>
  const_iterator lower_bound(const Key& key) const {
    return const_cast<SmallMap*>(this)->lower_bound(key);
  }
  template <typename Key>
  iterator find(const Key& key) {
    auto at = lower_bound(key);
    return at != entries_.end() && !std::less<>{}(key, at->first) ? at : entries_.end();
  }
  template <typename Key>
  const_iterator find(const Key& key) const {
    return const_cast<SmallMap*>(this)->find(key);
  }
  template <typename Key>
  bool contains(const Key& key) const {
    return find(key) != end();
  }
  template <typename Key>
  size_type count(const Key& key) const {
    return contains(key) ? 1 : 0;
  }
  template <typename Key>
  V& at(const Key& key) {
    auto found = find(key);
    if (found == entries_.end()) throw std::out_of_range("SmallMap::at");
    return found->second;
  }
  template <typename Key>
  const V& at(const Key& key) const {
    return const_cast<SmallMap*>(this)->at(key);
  }
  V& operator[](const K& key) { return try_emplace(key).first->second; }
  V& operator[](K&& key) { return try_emplace(std::move(key)).first->second; }

  template <typename Key, typename... Args>
  std::pair<iterator, bool> try_emplace(Key&& key, Args&&... args) {
    auto at = lower_bound(key);
    if (at != entries_.end() && !std::less<>{}(key, at->first)) return {at, false};
    at = entries_.emplace(at, std::piecewise_construct, std::forward_as_tuple(std::forward<Key>(key)),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    return {at, true};
  }
  template <typename Key, typename Value>
  std::pair<iterator, bool> emplace(Key&& key, Value&& value) {
    return try_emplace(std::forward<Key>(key), std::forward<Value>(value));
  }
  /// Appends at once when the key sorts after every entry (the hint of building in order).
  template <typename Key, typename Value>
  iterator emplace_hint(const_iterator, Key&& key, Value&& value) {
    if (entries_.empty() || std::less<>{}(entries_.back().first, key)) {
      entries_.emplace_back(std::forward<Key>(key), std::forward<Value>(value));
      return entries_.end() - 1;
    }
    return try_emplace(std::forward<Key>(key), std::forward<Value>(value)).first;
  }
  std::pair<iterator, bool> insert(const value_type& entry) { return try_emplace(entry.first, entry.second); }
  template <typename Iterator>
  void insert(Iterator first, Iterator last) {
    for (; first != last; ++first) try_emplace(first->first, first->second);
  }
  template <typename Key, typename Value>
  std::pair<iterator, bool> insert_or_assign(Key&& key, Value&& value) {
    auto [at, added] = try_emplace(std::forward<Key>(key), std::forward<Value>(value));
    if (!added) at->second = std::forward<Value>(value);
    return {at, added};
  }

  iterator erase(const_iterator at) { return entries_.erase(at); }
  iterator erase(iterator at) { return entries_.erase(at); }
  template <typename Key>
  size_type erase(const Key& key) {
    auto found = find(key);
    if (found == entries_.end()) return 0;
    entries_.erase(found);
    return 1;
  }
  template <typename Predicate>
  friend size_type erase_if(SmallMap& map, Predicate predicate) {
    auto kept = std::remove_if(map.entries_.begin(), map.entries_.end(), predicate);
    size_type removed = static_cast<size_type>(map.entries_.end() - kept);
    map.entries_.erase(kept, map.entries_.end());
    return removed;
  }

  /// The same entries as a std::map, for the calls that take one; its keys and values may be
  /// of the types these stand in for.
  template <typename MapK = K, typename MapV = V>
  std::map<MapK, MapV> toMap() const {
    std::map<MapK, MapV> out;
    for (const auto& [key, value] : entries_) out.emplace_hint(out.end(), MapK(key), MapV(value));
    return out;
  }

  friend bool operator==(const SmallMap& a, const SmallMap& b) { return a.entries_ == b.entries_; }
  template <typename MapK, typename MapV, typename Compare, typename Allocator>
  friend bool operator==(const SmallMap& a, const std::map<MapK, MapV, Compare, Allocator>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
             return x.first == y.first && x.second == y.second;
           });
  }

 private:
  Storage entries_;
};

}  // namespace qx
