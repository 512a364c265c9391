#pragma once

#include <chrono>
#include <string>

#include "Platform/SecretStore.h"

namespace qx {

/// The freedesktop Secret Service through libsecret. Items carry the attributes "service",
/// "account" and, when given, "group", under the schema "app.quarvenix.Secret"; the bytes
/// are stored as binary values, so no encoding is assumed. Every operation blocks until the
/// service answers or its time-outs pass (then it fails as a refused one): call it off the
/// GUI thread.
class SecretStoreLibsecret final : public SecretStore {
 public:
  enum class Collection {
    standard,  ///< the user's default collection, which persists
    session,   ///< the session collection, gone when the service stops (for tests)
    /// A collection of its own, labelled "Vornacle co-signer" and found again by that label,
    /// made on first use (without an alias, which most services refuse) with a password the
    /// desktop asks for, and locked and unlocked apart from the default one: for a key that
    /// must not open with the others. Never the default collection: a service that has no
    /// second collection to give refuses every write.
    cosigner,
  };

  /// How long an operation waits for the service to answer at all: a session bus may name a
  /// service that never starts or never answers, and D-Bus would wait 25 s per call. The first
  /// call may start the service on demand, which took over 3 s on a busy two-core machine.
  static constexpr std::chrono::milliseconds reachTimeout{10'000};
  /// How long the rest of an operation may take once the service answered: an unlock may
  /// show the desktop's prompt, which waits for the trader.
  static constexpr std::chrono::milliseconds answerTimeout{120'000};

  explicit SecretStoreLibsecret(Collection collection = Collection::standard,
                                std::chrono::milliseconds reach = reachTimeout,
                                std::chrono::milliseconds answer = answerTimeout)
      : collection_(collection), reach_(reach), answer_(answer) {}

  SecretLookup lookup(const SecretQuery& query) override;
  bool replace(const SecretQuery& query, std::string_view bytes, SecretAccessibility accessibility) override;
  bool remove(const SecretQuery& query) override;

 private:
  Collection collection_;
  std::chrono::milliseconds reach_;
  std::chrono::milliseconds answer_;
};

}  // namespace qx
