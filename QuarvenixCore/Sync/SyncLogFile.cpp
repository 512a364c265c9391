#include "Sync/SyncLogFile.h"

#include <nlohmann/json.hpp>

#include "Foundation/Date.h"
#include "Foundation/DecodingError.h"
#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

SyncLog decodeSyncLog(const std::string& text) {
  auto json = json_coding::parseBounded(text);
  if (!json) throw DecodingError(DecodingError::Case::dataCorrupted, "The sync log file is not JSON.");
  return json->get<SyncLog>();
}

}  // namespace

SyncLogFile::SyncLogFile(std::filesystem::path file, const Keychain& keychain, const ProblemLog* problems,
                         const Clock* clock)
    : file_(std::move(file), StoreFile::Options{"sync", "The sync log file", problems, clock,
                                                [](Date) { return std::string(".unreadable"); }}),
      keychain_(&keychain) {}

void SyncLogFile::problem(const std::string& message) const { file_.problem(message); }

SyncLog SyncLogFile::load(const std::string& node) {
  auto read = file_.loadOrSetAside<SyncLog>(decodeSyncLog);
  SyncLog log = read.value ? std::move(*read.value) : SyncLog(node);
  bool fileHeldSecrets = false;
  for (const auto& [key, item] : log.items) fileHeldSecrets = fileHeldSecrets || SyncLog::isSecretKey(key);

  const SecretLookup secrets = keychain_->load(secretsAccount);
  if (secrets.accessible) {
    secretsKnown_ = true;
    if (secrets.data) {
      try {
        auto json = json_coding::parseBounded(*secrets.data);
        if (!json) throw DecodingError(DecodingError::Case::dataCorrupted, "not JSON");
        log.restoreSecrets(itemsFromJSON(*json));
      } catch (const std::exception&) {
        // Kept as it is: it may be the only copy of the keys, and a later save replaces it.
        problem("The synced keys in the keyring could not be read; they are left there and not used.");
        secretsKnown_ = false;
      }
    }
  } else {
    problem("The keyring did not answer; the synced keys are not read this time.");
  }

  if (fileHeldSecrets && !save(log)) {
    // The keys must leave the plain file even when the keyring refuses them: they stay in
    // this log in memory, the next save offers them to the keyring again, and the trader's
    // own keys are in the keyring anyway.
    if (writePublic(log))
      problem("The sync log file held keys; they were taken out of it but could not be put in the keyring yet.");
  }
  return log;
}

bool SyncLogFile::save(const SyncLog& log) {
  const SyncLog::Split split = log.splittingSecrets();
  if (!split.secrets.empty()) {
    std::string text;
    try {
      text = json_coding::compactText(itemsJSON(split.secrets));
    } catch (const std::exception&) {
      problem("The synced keys could not be encoded; the sync log was not saved.");
      return false;
    }
    if (!keychain_->store(secretsAccount, text)) {
      problem("The synced keys could not be put in the keyring; the sync log was not saved.");
      return false;
    }
    secretsKnown_ = true;
  } else if (secretsKnown_) {
    if (!keychain_->store(secretsAccount, std::nullopt))
      problem("The synced keys could not be removed from the keyring.");
  }
  return writePublic(split.publicLog);
}

bool SyncLogFile::writePublic(const SyncLog& log) {
  SyncLog publicLog = log.splittingSecrets().publicLog;
  try {
    file_.replace(json_coding::compactText(nlohmann::json(publicLog)), [](const std::string& stored) { decodeSyncLog(stored); });
    return true;
  } catch (const std::exception&) {
    // StoreFile has noted why.
    return false;
  }
}

}  // namespace qx
