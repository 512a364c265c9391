#include "Model/Connections.h"

#include <array>
#include <utility>

#include "Foundation/Keychain.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/Redaction.h"
#include "Foundation/TextTrim.h"
#include "SavedState/SavedState.h"

extern char** environ;

namespace qx::app {

namespace {

std::string trimmed(std::string_view text) { return std::string(trimWhitespace(text)); }

std::optional<std::string> variable(const Connections::Environment& env, std::string_view name) {
  auto found = env.find(name);
  if (found == env.end()) return std::nullopt;
  return found->second;
}

/// The trimmed field when it holds something, else the variable as it is (when set).
std::optional<std::string> typedOr(std::string_view field, const Connections::Environment& env,
                                   std::string_view name) {
  std::string typed = trimmed(field);
  if (!typed.empty()) return typed;
  return variable(env, name);
}

/// Hands a secret out only after the redaction knows it.
std::optional<std::string> known(std::optional<std::string> secret) {
  if (secret) Redact::addSecret(*secret);
  return secret;
}

/// A web address may carry a key in its user part or query: the whole address is then a
/// secret. A plain address (the default loopback server) stays readable in problem texts.
/// Any "@" counts, not only one before the first "/": a password typed with a "/" in it
/// ends the host part early for a parser, but is still the trader's password.
bool carriesCredentials(std::string_view url) { return url.find_first_of("@?") != std::string_view::npos; }

}  // namespace

const Connections::Environment& Connections::environment() {
  static const Environment variables = [] {
    Environment read;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      std::string_view text(*entry);
      auto equals = text.find('=');
      if (equals == std::string_view::npos) continue;
      // The first definition of a name wins, as getenv(3) finds it.
      read.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return read;
  }();
  return variables;
}

Connections Connections::loadSecrets(const Keychain& keychain) {
  Connections value;
  value.etherscanKey = keychain.read(etherscanAccount).value_or("");
  value.solanaRPC = keychain.read(solanaAccount).value_or("");
  value.localModelKey = keychain.read(localModelAccount).value_or("");
  value.duneKey = keychain.read(duneAccount).value_or("");
  return value;
}

Connections Connections::load(const Keychain& keychain, const SavedState& saved) {
  Connections value = loadSecrets(keychain);
  value.localModelURL = saved.localModelURL();
  return value;
}

namespace {

/// The secret fields of `value` with their accounts, in a fixed order; the fields can be
/// written when `value` can.
template <typename Value>
auto secretsOf(Value& value) {
  return std::array<std::pair<std::string_view, decltype(&value.etherscanKey)>, 4>{{
      {Connections::etherscanAccount, &value.etherscanKey},
      {Connections::solanaAccount, &value.solanaRPC},
      {Connections::localModelAccount, &value.localModelKey},
      {Connections::duneAccount, &value.duneKey},
  }};
}

}  // namespace

std::array<std::pair<std::string_view, const std::string*>, 4> Connections::secretFields() const {
  return secretsOf(*this);
}

void Connections::recordUnsaved(const Unsaved& unsaved, const ProblemLog* problems, Date now) {
  if (problems == nullptr) return;
  for (const auto& account : unsaved) {
    problems->record("settings", "The keyring did not save the \"" + account + "\" connection; it keeps its previous value.",
                     now);
  }
}

bool Connections::save(const Keychain& keychain, SavedState& saved, const ProblemLog* problems, Date now) const {
  bool stored = true;
  for (const auto& [account, field] : secretFields()) {
    // An empty text removes the item and adds none.
    if (keychain.store(account, trimWhitespace(*field))) continue;
    stored = false;
    recordUnsaved({std::string(account)}, problems, now);
  }
  saved.setLocalModelURL(trimmed(localModelURL));
  return stored;
}

Connections::Unsaved Connections::changedFrom(const Connections& stored) const {
  Unsaved changed;
  const auto before = stored.secretFields();
  const auto after = secretFields();
  for (std::size_t index = 0; index < after.size(); ++index) {
    if (trimWhitespace(*after[index].second) != trimWhitespace(*before[index].second)) changed.emplace(after[index].first);
  }
  return changed;
}

Connections::Unsaved Connections::storeSecrets(const Keychain& keychain, const Connections& stored) const {
  Unsaved unsaved;
  // A field the trader left alone is not written: a keyring that refuses writes would
  // otherwise report it as well.
  const Unsaved changed = changedFrom(stored);
  for (const auto& [account, field] : secretFields()) {
    if (changed.contains(account) && !keychain.store(account, trimWhitespace(*field))) {
      unsaved.emplace(account);
    }
  }
  return unsaved;
}

Connections Connections::keeping(const Connections& stored, const Unsaved& unsaved) const {
  Connections out = *this;
  const auto kept = stored.secretFields();
  const auto fields = secretsOf(out);
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (unsaved.contains(fields[index].first)) *fields[index].second = *kept[index].second;
  }
  return out;
}

std::shared_ptr<const DataSources> Connections::readers(const Environment& env, const ReaderSettings& readers,
                                                        bool secret) const {
  std::optional<std::string> key = typedOr(etherscanKey, env, "ETHERSCAN_API_KEY");
  std::optional<std::string> node = typedOr(solanaRPC, env, "SOLANA_RPC_URL");
  if (secret) {
    key = known(std::move(key));
    node = known(std::move(node));
  }
  const Sleeper& sleeper = readers.sleeper != nullptr ? *readers.sleeper : Sleeper::system();
  EVMSource evm(key, readers.session, readers.origins.explorers, sleeper);
  SolanaSource solana(node, readers.solanaCache, readers.session, sleeper, readers.origins.solanaPublic);
  HyperliquidSource hyperliquid(readers.session, readers.origins.hyperliquid);
  return std::make_shared<const DataSources>(std::move(evm), std::move(solana), std::move(hyperliquid), ImportSource{});
}

std::shared_ptr<const DataSources> Connections::sources(const Environment& env, const ReaderSettings& readers) const {
  return this->readers(env, readers, true);
}

std::shared_ptr<const DataSources> Connections::preview(const Environment& env, const ReaderSettings& readers) const {
  return this->readers(env, readers, false);
}

LocalModelServer Connections::localServer(const Environment& env, const std::string& fallback) const {
  std::string url = trimmed(localModelURL);
  if (url.empty() || !httpHostAndPath(url)) url = fallback;
  if (carriesCredentials(url)) Redact::addSecret(url);

  std::optional<std::string> key = trimmed(localModelKey);
  // The published key is this computer's: a server elsewhere gets only a key typed for it.
  if (key->empty() && LocalModelServer::isLoopback(url)) {
    Folders::Environment lookup = [&env](const char* name) { return variable(env, name); };
    std::optional<std::filesystem::path> home = LocalModelServer::processHome();
    if (auto variableHome = variable(env, "HOME"); variableHome && !variableHome->empty()) home = *variableHome;
    key = LocalModelServer::omlxKey(lookup, home);
  }
  return LocalModelServer(std::move(url), known(key));
}

std::optional<std::string> Connections::dune(const Environment& env) const { return known(previewDune(env)); }

std::optional<std::string> Connections::previewDune(const Environment& env) const {
  return typedOr(duneKey, env, "DUNE_API_KEY");
}

bool Connections::sameSources(const Connections& other) const {
  return trimWhitespace(etherscanKey) == trimWhitespace(other.etherscanKey) &&
         trimWhitespace(solanaRPC) == trimWhitespace(other.solanaRPC);
}

std::string withoutSecrets(std::string_view errorText) { return Redact::webAddresses(errorText); }

}  // namespace qx::app
