#pragma once

#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "Platform/SecretStore.h"

namespace qx {

/// An in-memory secret store for tests that addresses items as the Secret Service store
/// does (exactly, refusing what `canAddress` rejects). It can be told to refuse reads or
/// writes, as a locked or unreachable keyring does, and shows what it holds.
class SecretStoreMemory final : public SecretStore {
 public:
  struct Item {
    std::string bytes;
    SecretAccessibility accessibility = SecretAccessibility::afterFirstUnlock;
    bool operator==(const Item&) const = default;
  };

  SecretLookup lookup(const SecretQuery& query) override;
  bool replace(const SecretQuery& query, std::string_view bytes, SecretAccessibility accessibility) override;
  bool remove(const SecretQuery& query) override;

  void refuseReads(bool refuse);
  void refuseWrites(bool refuse);
  /// The item at this address, read past any refusal.
  std::optional<Item> item(const SecretQuery& query) const;
  /// Every address that holds an item.
  std::vector<SecretQuery> queries() const;

 private:
  using Key = std::tuple<std::string, std::string, std::optional<std::string>>;
  static Key key(const SecretQuery& query) { return {query.service, query.account, query.group}; }

  mutable std::mutex mutex_;
  std::map<Key, Item> items_;
  bool refuseReads_ = false;
  bool refuseWrites_ = false;
};

}  // namespace qx
