/*
 * Reads and writes secrets by account name in a SecretStore, under the service name the object was
 * built with. Reads go through load and writes through store, and both pass the bytes to the
 * redaction on the way. The shared instance is built on first use from the bundle identifier.
 */
#include "Foundation/Keychain.h"

#include "Foundation/Redaction.h"
#include "Foundation/TextTrim.h"
#include "Platform/Bundle.h"

namespace qx {
namespace {

constexpr std::string_view kTestPrefix = "app.quarvenix.test";

void makeKnown(std::string_view bytes) {
  if (isValidUtf8(bytes)) Redact::addSecret(bytes);
}

}  // namespace

std::string Keychain::serviceFor(const std::optional<std::string>& bundleIdentifier) {
  // A prefix match: "app.quarvenix.test.ui" also gives the bare prefix, so test programs with
  // different suffixes share one service.
  if (bundleIdentifier && bundleIdentifier->starts_with(kTestPrefix)) return std::string(kTestPrefix);
  return "app.quarvenix.app";
}

const std::string& Keychain::service() {
  static const std::string name = serviceFor(Bundle::identifier());
  return name;
}

Keychain& Keychain::standard() {
  static Keychain keychain(SecretStore::system(), service());
  return keychain;
}

SecretQuery Keychain::query(std::string_view account, const std::optional<std::string>& group) const {
  return SecretQuery{service_, std::string(account), group};
}

SecretLookup Keychain::load(std::string_view account, const std::optional<std::string>& group) const {
  SecretLookup found = store_->lookup(query(account, group));
  if (found.data) makeKnown(*found.data);
  return found;
}

std::optional<std::string> Keychain::data(std::string_view account, const std::optional<std::string>& group) const {
  return load(account, group).data;
}

std::optional<std::string> Keychain::read(std::string_view account, const std::optional<std::string>& group) const {
  auto bytes = data(account, group);
  // A missing item and a refused read look the same here; a caller that must tell them apart uses
  // load and its accessible flag.
  if (!bytes || !isValidUtf8(*bytes)) return std::nullopt;
  return bytes;
}

bool Keychain::store(std::string_view account, std::optional<std::string_view> bytes,
                     const std::optional<std::string>& group, Accessibility accessibility) const {
  SecretQuery q = query(account, group);
  if (!bytes || bytes->empty()) return store_->remove(q);
  // Registered before the write, so the redaction knows the secret even when the store fails to
  // keep it. A removal returns earlier, having no bytes to register.
  makeKnown(*bytes);
  return store_->replace(q, *bytes, accessibility);
}

void Keychain::set(std::string_view account, std::optional<std::string_view> bytes,
                   const std::optional<std::string>& group, bool thisDeviceOnly) const {
  store(account, bytes, group,
        thisDeviceOnly ? Accessibility::whenUnlockedThisDeviceOnly : Accessibility::afterFirstUnlock);
}

void Keychain::write(std::string_view account, std::string_view text, const std::optional<std::string>& group) const {
  store(account, text, group, Accessibility::afterFirstUnlock);
}

}  // namespace qx
