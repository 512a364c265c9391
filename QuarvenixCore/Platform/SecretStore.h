#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

/// When a secret may be read. The Secret Service has no such attribute of its own: its
/// collections are unlocked with the session and never leave this machine, so every case
/// behaves alike there; the case is kept so that callers state their intent once.
enum class SecretAccessibility { afterFirstUnlock, whenUnlockedThisDeviceOnly, afterFirstUnlockThisDeviceOnly };

/// The address of one secret: a service, an account and, only when given, a group. One
/// service and account (and group) name one item, matched exactly: an item with a group is
/// not the ungrouped item of its account, nor the item of another group.
struct SecretQuery {
  std::string service;
  std::string account;
  std::optional<std::string> group;
  bool operator==(const SecretQuery&) const = default;
};

/// What a read found. `accessible` is false only when the store refused the read (locked,
/// denied, unreachable); a missing item gives no data and `accessible` true.
struct SecretLookup {
  std::optional<std::string> data;
  bool accessible = true;
  bool operator==(const SecretLookup&) const = default;
};

/// The platform's secret store: opaque bytes under a service and account. Implementations
/// never log what they hold.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  /// Every operation refuses an address that `canAddress` rejects: a lookup gives no data
  /// and `accessible` false, a replace or a remove false.
  virtual SecretLookup lookup(const SecretQuery& query) = 0;

  /// Replaces the item's bytes in place, creating the item when there is none. Returns
  /// false on failure, and then the item keeps its previous bytes.
  virtual bool replace(const SecretQuery& query, std::string_view bytes, SecretAccessibility accessibility) = 0;

  /// Removes the item. Returns true when no such item remains (also when there was none).
  virtual bool remove(const SecretQuery& query) = 0;

  /// Whether every text of the address is UTF-8 without a NUL: the Secret Service carries
  /// attributes as such texts, and anything else would be refused or cut short onto another
  /// account's item.
  static bool canAddress(const SecretQuery& query);

  /// The Secret Service of the desktop session (through libsecret), storing into the
  /// default collection.
  static SecretStore& system();
};

}  // namespace qx
