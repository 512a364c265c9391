#pragma once

#include <string>

#include "Platform/SecretStore.h"

namespace qx {

/// The freedesktop Secret Service through libsecret. Items carry the attributes "service",
/// "account" and, when given, "group", under the schema "app.quarvenix.Secret"; the bytes
/// are stored as binary values, so no encoding is assumed.
class SecretStoreLibsecret final : public SecretStore {
 public:
  enum class Collection {
    standard,  ///< the user's default collection, which persists
    session,   ///< the session collection, gone when the service stops (for tests)
  };

  explicit SecretStoreLibsecret(Collection collection = Collection::standard) : collection_(collection) {}

  SecretLookup lookup(const SecretQuery& query) override;
  bool replace(const SecretQuery& query, std::string_view bytes, SecretAccessibility accessibility) override;
  bool remove(const SecretQuery& query) override;

 private:
  Collection collection_;
};

}  // namespace qx
