#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Coaching/LocalModelServer.h"
#include "DataSources/DataSources.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/Http.h"
#include "Review/ReviewerRecipe.h"
#include "Solana/SolanaSource.h"
#include "Sources/EVMSource.h"

namespace qx {
class Keychain;
class ProblemLog;
class SavedState;
}  // namespace qx

namespace qx::app {

/// Where the readers that `Connections::sources` builds go besides the trader's own values:
/// the program's real services by default, a fixture server in tests.
struct ReaderSettings {
  std::shared_ptr<const HttpClient> session = HttpClient::shared();
  /// Every outside origin the readers reach; the program's come from the environment
  /// (`ReviewerRecipe::origins`), the built-in addresses where it sets none.
  ReviewerRecipe::Origins origins{};
  std::optional<std::filesystem::path> solanaCache = SolanaSource::defaultCacheDirectory();
  /// Paces the readers and waits out their retries; must outlive them.
  const Sleeper* sleeper = &Sleeper::system();
};

/// The trader's own connection values, each exactly as typed (blanks included; empty means
/// not set), with where they are kept and what they turn into. Keys and the node address
/// live in the secret store (accounts "etherscan", "solana-rpc", "local-model", "dune"),
/// the local model address in the settings ("localModelURL"). Empty fields fall back to the
/// environment; every fallback is worked out afresh on each call. A value: copy it to any
/// thread.
struct Connections {
  std::string etherscanKey, solanaRPC, localModelURL, localModelKey, duneKey;  // as typed

  using Environment = std::map<std::string, std::string, std::less<>>;
  /// The process environment, read once on first use (safely from any thread) and kept.
  static const Environment& environment();

  /// The stored values, untrimmed; an item that is missing, refused or not UTF-8 and a
  /// missing setting give empty fields. Never fails.
  static Connections load(const Keychain& keychain, const SavedState& saved);
  /// The secret-store accounts of the four secret fields.
  static constexpr std::string_view etherscanAccount = "etherscan";
  static constexpr std::string_view solanaAccount = "solana-rpc";
  static constexpr std::string_view localModelAccount = "local-model";
  static constexpr std::string_view duneAccount = "dune";
  /// Accounts whose secret-store write failed.
  using Unsaved = std::set<std::string, std::less<>>;

  /// Trims and stores every field. Returns false when some secret-store write failed; each
  /// failed write records a problem in `problems` (area "settings") naming the account,
  /// never the value, and leaves the account's previous secret. No secret is ever put
  /// anywhere else instead.
  bool save(const Keychain& keychain, SavedState& saved, const ProblemLog* problems, Date now) const;
  /// The stored secret fields as `load` gives them, the local model address left empty. May
  /// wait on the keyring: call it off the GUI thread.
  static Connections loadSecrets(const Keychain& keychain);
  /// Writes to the secret store only the fields whose trimmed text differs from `stored`'s
  /// (what the store holds now), trimmed, and gives the accounts whose write failed. Records
  /// nothing (see `recordUnsaved`). May wait on the keyring: call it off the GUI thread.
  Unsaved storeSecrets(const Keychain& keychain, const Connections& stored) const;
  /// The accounts of the secret fields whose trimmed text differs from `stored`'s.
  Unsaved changedFrom(const Connections& stored) const;
  /// One problem per account (area "settings") naming the account, never the value.
  static void recordUnsaved(const Unsaved& unsaved, const ProblemLog* problems, Date now);
  /// These values with the secret fields of `unsaved` taken from `stored`: what the store
  /// holds after a save that failed for those accounts.
  Connections keeping(const Connections& stored, const Unsaved& unsaved) const;

  /// A new facade of the readers: the explorer with the typed key or else
  /// $ETHERSCAN_API_KEY, the Solana node at the typed address or else $SOLANA_RPC_URL (the
  /// public endpoint without either), the Hyperliquid reader and the imports; no stand-in.
  /// Every key and node address handed out is made known to the redaction.
  std::shared_ptr<const DataSources> sources(const Environment& env = environment(),
                                             const ReaderSettings& readers = {}) const;
  /// The same readers, built only to ask what they can read (a draft being typed): nothing is
  /// made known to the redaction, so a half-typed key never becomes a secret.
  std::shared_ptr<const DataSources> preview(const Environment& env = environment(),
                                             const ReaderSettings& readers = {}) const;
  /// The typed address when it is one, else `fallback` (the program's local model origin);
  /// the typed key, else the server's own published key (`LocalModelServer::omlxKey`, below
  /// the environment's HOME) when the address is this computer's.
  LocalModelServer localServer(const Environment& env = environment(),
                               const std::string& fallback = LocalModelServer::defaultURL()) const;
  /// The typed key, else $DUNE_API_KEY as it is (the empty text included), else none. The
  /// key handed out is made known to the redaction.
  std::optional<std::string> dune(const Environment& env = environment()) const;
  /// The same key, worked out only to show whether there is one (a draft being typed):
  /// nothing is made known to the redaction.
  std::optional<std::string> previewDune(const Environment& env = environment()) const;
  /// Whether both values read the chains alike: trimmed explorer keys and Solana
  /// addresses equal. The other fields and the environment play no part.
  bool sameSources(const Connections& other) const;

  bool operator==(const Connections&) const = default;

 private:
  std::shared_ptr<const DataSources> readers(const Environment& env, const ReaderSettings& readers, bool secret) const;
  /// The secret fields with their accounts, in a fixed order.
  std::array<std::pair<std::string_view, const std::string*>, 4> secretFields() const;
};

/// The text of a read failure as the application may show or log it: known secrets become
/// "[key]" and web addresses keep only scheme and host, so no key or full node address
/// gets out.
std::string withoutSecrets(std::string_view errorText);

}  // namespace qx::app
