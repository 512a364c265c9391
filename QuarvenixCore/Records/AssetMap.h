#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Foundation/AssetID.h"

namespace qx {

/// A small table keyed by asset: the entries sit in one vector, sorted by asset and unique,
/// so it reads and compares like a std::map with the same entries. A transaction moves two
/// or three assets, and a review holds a hundred thousand transactions: one buffer per table
/// instead of a node per entry keeps building and reading them cheap.
///
/// Lookups are binary searches; an insert shifts the entries after it, which is nothing for
/// the handful of entries a transaction has. Keys must not be changed through an iterator.
template <typename V>
class AssetMap {
 public:
  using key_type = AssetID;
  using mapped_type = V;
  using value_type = std::pair<AssetID, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  AssetMap() = default;
  AssetMap(std::initializer_list<value_type> entries) {
    for (const auto& [asset, value] : entries) emplace(asset, value);
  }
  /// The same entries as a std::map (whose order is already ours).
  AssetMap(const std::map<AssetID, V>& entries)  // NOLINT: reads as the map it replaces
      : entries_(entries.begin(), entries.end()) {}

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }

  iterator find(const AssetID& asset) {
    auto at = lowerBound(asset);
    return at != entries_.end() && at->first == asset ? at : entries_.end();
  }
  const_iterator find(const AssetID& asset) const {
    auto at = lowerBound(asset);
    return at != entries_.end() && at->first == asset ? at : entries_.end();
  }
  bool contains(const AssetID& asset) const { return find(asset) != end(); }

  /// Throws std::out_of_range for an asset without an entry, as std::map does.
  V& at(const AssetID& asset) {
    auto found = find(asset);
    if (found == end()) throw std::out_of_range("AssetMap::at: no entry for the asset");
    return found->second;
  }
  const V& at(const AssetID& asset) const {
    auto found = find(asset);
    if (found == end()) throw std::out_of_range("AssetMap::at: no entry for the asset");
    return found->second;
  }

  /// The entry of the asset, made with a default value when missing.
  V& operator[](const AssetID& asset) { return emplace(asset, V{}).first->second; }
  V& operator[](AssetID&& asset) { return emplace(std::move(asset), V{}).first->second; }

  /// Adds the entry unless the asset has one already (which then stays as it was).
  template <typename... Args>
  std::pair<iterator, bool> emplace(const AssetID& asset, Args&&... args) {
    auto at = lowerBound(asset);
    if (at != entries_.end() && at->first == asset) return {at, false};
    return {entries_.emplace(at, std::piecewise_construct, std::forward_as_tuple(asset),
                             std::forward_as_tuple(std::forward<Args>(args)...)),
            true};
  }
  /// The same, moving the asset in when the entry is new (its address then is not copied);
  /// the asset is left as it was when the entry is there already.
  template <typename... Args>
  std::pair<iterator, bool> emplace(AssetID&& asset, Args&&... args) {
    auto at = lowerBound(asset);
    if (at != entries_.end() && at->first == asset) return {at, false};
    return {entries_.emplace(at, std::piecewise_construct, std::forward_as_tuple(std::move(asset)),
                             std::forward_as_tuple(std::forward<Args>(args)...)),
            true};
  }

  /// Adds the entry, or replaces the value of the asset's entry.
  template <typename T>
  std::pair<iterator, bool> insert_or_assign(const AssetID& asset, T&& value) {
    auto [at, inserted] = emplace(asset, std::forward<T>(value));
    if (!inserted) at->second = std::forward<T>(value);
    return {at, inserted};
  }

  /// The number of entries removed (0 or 1).
  std::size_t erase(const AssetID& asset) {
    auto found = find(asset);
    if (found == end()) return 0;
    entries_.erase(found);
    return 1;
  }

  void reserve(std::size_t count) { entries_.reserve(count); }

  /// Equal when they hold the same entries; the sorted order makes that a plain comparison.
  friend bool operator==(const AssetMap&, const AssetMap&) = default;

 private:
  /// AssetID's own order (network, then address); the entries of one transaction share
  /// their network, which this settles with a plain comparison of the handles.
  static bool before(const value_type& entry, const AssetID& key) {
    if (entry.first.network == key.network) return entry.first.address < key.address;
    return entry.first.network < key.network;
  }
  iterator lowerBound(const AssetID& asset) {
    return std::lower_bound(entries_.begin(), entries_.end(), asset, before);
  }
  const_iterator lowerBound(const AssetID& asset) const {
    return std::lower_bound(entries_.begin(), entries_.end(), asset, before);
  }

  std::vector<value_type> entries_{};
};

}  // namespace qx
