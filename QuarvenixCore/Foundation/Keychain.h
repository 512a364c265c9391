#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/SecretStore.h"

namespace qx {

/// The one gateway to the secret store: opaque bytes under an account name of this
/// program's service. It never interprets or logs what it holds; each text secret it sees
/// is made known to the redaction, so it cannot reach a log line or a problem file.
class Keychain {
 public:
  using Accessibility = SecretAccessibility;

  Keychain(SecretStore& store, std::string service) : store_(&store), service_(std::move(service)) {}

  /// The program's keychain: the session's secret store under `service()`.
  static Keychain& standard();

  /// "app.quarvenix.test" for a program whose identifier begins with "app.quarvenix.test",
  /// else "app.quarvenix.app" (also when it has none), so a test build never touches the
  /// trader's real items. Worked out once, on first use.
  static const std::string& service();
  static std::string serviceFor(const std::optional<std::string>& bundleIdentifier);

  const std::string& serviceName() const { return service_; }

  /// The item's bytes, and whether the store answered: a missing item gives no data and
  /// `accessible` true; a refused read gives no data and `accessible` false.
  SecretLookup load(std::string_view account, const std::optional<std::string>& group = std::nullopt) const;
  std::optional<std::string> data(std::string_view account, const std::optional<std::string>& group = std::nullopt) const;
  /// The bytes as UTF-8 text; none when missing, refused or not valid UTF-8.
  std::optional<std::string> read(std::string_view account, const std::optional<std::string>& group = std::nullopt) const;

  /// Replaces the item in place; absent or empty bytes remove it. Returns true on success;
  /// on failure the account keeps its previous secret.
  bool store(std::string_view account, std::optional<std::string_view> bytes,
             const std::optional<std::string>& group = std::nullopt,
             Accessibility accessibility = Accessibility::afterFirstUnlock) const;
  /// `store` with whenUnlockedThisDeviceOnly or afterFirstUnlock; the outcome is dropped.
  void set(std::string_view account, std::optional<std::string_view> bytes,
           const std::optional<std::string>& group = std::nullopt, bool thisDeviceOnly = false) const;
  /// `store` of the text's bytes with afterFirstUnlock; the empty text removes the item.
  void write(std::string_view account, std::string_view text, const std::optional<std::string>& group = std::nullopt) const;

 private:
  SecretQuery query(std::string_view account, const std::optional<std::string>& group) const;

  SecretStore* store_;
  std::string service_;
};

}  // namespace qx
