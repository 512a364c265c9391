#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/TextHash.h"
#include "Foundation/TextNumbers.h"

namespace qx::Ledger {

/// The entries of an ordered map keyed by texts or assets, found by a hash of the key's
/// text: one hash and, on a hit, one comparison of texts per lookup, where the map's own
/// search compares a dozen keys that often share a long head (trip ids of one token, the
/// assets of one network). For the passes that look up every trip in one map: building it
/// costs a hash per entry. The map must outlive it and stay as it is meanwhile.
/// `Hash` hashes a key's text: `WholeTextHash` for texts that share long runs (trip ids),
/// the quicker `AddressHash` for addresses and transaction ids.
template <class Map, class Hash = WholeTextHash>
class HashedKeys {
 public:
  using Key = typename Map::key_type;
  using Value = typename Map::mapped_type;
  /// Keys that are texts: a text's number is then its one entry.
  static constexpr bool kTextKeys = std::is_same_v<Key, std::string>;

  explicit HashedKeys(const Map& map) {
    entries_.reserve(map.size());
    texts_.reserve(map.size());
    for (const auto& entry : map) {
      const std::uint32_t number = texts_.number(textOf(entry.first));
      if (number == heads_.size()) {
        heads_.push_back(static_cast<std::uint32_t>(entries_.size()));
      } else {
        // Another network's asset of the same address: chained after the ones before it.
        std::uint32_t last = heads_[number];
        while (entries_[last].next != kNone) last = entries_[last].next;
        entries_[last].next = static_cast<std::uint32_t>(entries_.size());
      }
      entries_.push_back(Entry{&entry, kNone});
    }
  }

  /// The value under the key; none when the map has no such key.
  const Value* find(const Key& key) const
    requires(!kTextKeys)
  {
    const auto number = texts_.find(textOf(key));
    if (!number) return nullptr;
    for (std::uint32_t at = heads_[*number]; at != kNone; at = entries_[at].next) {
      if (entries_[at].entry->first == key) return &entries_[at].entry->second;
    }
    return nullptr;
  }
  /// The same for a map keyed by texts, where the text's number is the entry.
  const Value* find(std::string_view key) const
    requires kTextKeys
  {
    const auto number = texts_.find(key);
    return number ? &entries_[*number].entry->second : nullptr;
  }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  static std::string_view textOf(const std::string& key) { return key; }
  static std::string_view textOf(const AssetID& key) { return key.address; }

  struct Entry {
    const typename Map::value_type* entry;
    std::uint32_t next;  ///< the next entry of the same text, or none
  };
  std::vector<Entry> entries_{};
  std::vector<std::uint32_t> heads_{};  ///< per text number, its first entry
  BasicTextNumbers<Hash> texts_{};
};

}  // namespace qx::Ledger
