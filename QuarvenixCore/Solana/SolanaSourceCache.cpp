// The per-wallet read cache: movements by signature and the mark of the last complete read.

#include <algorithm>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "Foundation/AppLog.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Base58.h"
#include "Foundation/FileLock.h"
#include "Foundation/JsonCoding.h"
#include "Solana/SolanaJsonRead.h"
#include "Solana/SolanaSource.h"

namespace qx {

using nlohmann::json;

namespace {

/// Only a Solana address names cache files: base58 text of 32 bytes cannot hold a "/" or
/// "..", so no name leads out of the folder.
bool isAddressName(const std::string& name) {
  auto bytes = base58Decode(name);
  return bytes && bytes->size() == 32;
}

/// The movements file as it stands: its JSON object, or none when the file is missing or
/// is not a JSON object. Throws FileError when it exists but cannot be read.
std::optional<json> readTable(const std::filesystem::path& file) {
  auto bytes = AtomicFile::read(file);
  if (!bytes) return std::nullopt;
  json parsed = json::parse(*bytes, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

/// Entry by entry: one that does not decode (damaged, or written by a newer build) costs
/// only itself, and its signature is handed back so the read can fetch it again.
std::map<std::string, Movement> decodeTable(const json& table, std::set<std::string>* unreadable) {
  std::map<std::string, Movement> movements;
  DateFormScope dates(DateForm::sinceReference);
  for (auto it = table.begin(); it != table.end(); ++it) {
    try {
      movements.emplace(it.key(), it.value().get<Movement>());
    } catch (const std::exception&) {
      if (unreadable != nullptr) unreadable->insert(it.key());
    }
  }
  return movements;
}

/// The cache files whose last write failed, in this process: a full disk or a read-only
/// folder fails every save of every read (one per 50 transactions), so a failure is logged
/// when a file's writes start failing, and again only after one of them succeeded.
class FailingWrites {
 public:
  static FailingWrites& shared() {
    static FailingWrites failing;
    return failing;
  }
  void failed(const std::filesystem::path& file, const std::string& what) {
    {
      std::lock_guard lock(mutex_);
      if (!failing_.insert(file).second) return;
    }
    AppLog::logger("solana").error(what);
  }
  void succeeded(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    failing_.erase(file);
  }

 private:
  std::mutex mutex_;
  std::set<std::filesystem::path> failing_;
};

}  // namespace

void to_json(json& out, const SolanaSource::Mark& mark) {
  out = json{{"newest", mark.newest}, {"truncated", mark.truncated}};
  if (mark.accounts) out["accounts"] = *mark.accounts;
}

void from_json(const json& in, SolanaSource::Mark& mark) {
  if (!in.is_object()) throw DecodingError::dataCorrupted("a mark is an object");
  const std::string* newest = solanajson::text(&in, "newest");
  auto truncated = solanajson::flag(&in, "truncated");
  if (newest == nullptr || !truncated) throw DecodingError::dataCorrupted("a mark needs \"newest\" and \"truncated\"");
  mark.newest = *newest;
  mark.truncated = *truncated;
  mark.accounts.reset();
  if (const json* accounts = solanajson::member(&in, "accounts"); accounts != nullptr && !accounts->is_null()) {
    if (!accounts->is_object()) throw DecodingError::dataCorrupted("mark accounts are an object");
    std::map<std::string, std::string> table;
    for (auto it = accounts->begin(); it != accounts->end(); ++it) {
      if (!it.value().is_string()) throw DecodingError::dataCorrupted("a mark account holds a signature text");
      table.emplace(it.key(), it.value().get<std::string>());
    }
    mark.accounts = std::move(table);
  }
}

std::optional<std::filesystem::path> SolanaSource::cacheFile(const std::string& name) const {
  if (!cacheDirectory_ || !isAddressName(name)) return std::nullopt;
  return *cacheDirectory_ / (name + ".json");
}

std::optional<std::filesystem::path> SolanaSource::markFile(const std::string& name) const {
  if (!cacheDirectory_ || !isAddressName(name)) return std::nullopt;
  return *cacheDirectory_ / (name + ".mark.json");
}

std::map<std::string, Movement> SolanaSource::readCache(const std::string& name, CacheState* state) const {
  if (state != nullptr) *state = {};
  auto file = cacheFile(name);
  if (!file) return {};
  std::error_code error;
  if (!std::filesystem::is_directory(*cacheDirectory_, error)) return {};
  FileLock lock(*cacheDirectory_ / (name + ".lock"));
  try {
    auto table = readTable(*file);
    if (!table) return {};
    if (state != nullptr) state->whole = true;
    return decodeTable(*table, state != nullptr ? &state->unreadable : nullptr);
  } catch (const std::exception&) {
    return {};
  }
}

std::optional<SolanaSource::Mark> SolanaSource::readMark(const std::string& name) const {
  auto file = markFile(name);
  if (!file) return std::nullopt;
  try {
    auto bytes = AtomicFile::read(*file);
    if (!bytes) return std::nullopt;
    json parsed = json::parse(*bytes, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed.get<Mark>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool SolanaSource::writeCache(const std::string& name, const std::map<std::string, Movement>& movements,
                              const std::set<std::string>* keepDisk) const {
  auto file = cacheFile(name);
  if (!file) return false;
  try {
    std::error_code ignored;
    std::filesystem::create_directories(*cacheDirectory_, ignored);
    FileLock lock(*cacheDirectory_ / (name + ".lock"));
    // Another process may have written since this read began: keep what it added, and keep
    // entries that do not decode here as they stand until a fetch replaces them. A file
    // that exists but cannot be read is not replaced: its entries would be lost.
    json merged = readTable(*file).value_or(json::object());
    {
      DateFormScope dates(DateForm::sinceReference);
      for (const auto& [signature, movement] : movements) {
        if (keepDisk != nullptr && keepDisk->contains(signature) && merged.contains(signature)) continue;
        merged[signature] = movement;
      }
    }
    AtomicFile::write(*file, merged.dump(-1, ' ', false, json::error_handler_t::replace));
    FailingWrites::shared().succeeded(*file);
    return true;
  } catch (const std::exception& error) {
    // The caller keeps its mark where it was, so the next read fetches these again.
    FailingWrites::shared().failed(*file, std::string("Solana read cache not written: ") + error.what());
    return false;
  }
}

bool SolanaSource::writeMark(const std::string& name, const std::string& newest, bool truncated,
                             const std::optional<std::map<std::string, std::string>>& accounts) const {
  auto file = markFile(name);
  if (!file) return false;
  try {
    // The movements file was just written into this folder: gone now, it was taken away
    // under the read, and the mark is not written into a folder made afresh.
    std::error_code error;
    if (!std::filesystem::is_directory(*cacheDirectory_, error))
      throw FileError(*cacheDirectory_, "the cache folder is gone");
    FileLock lock(*cacheDirectory_ / (name + ".lock"));
    AtomicFile::write(*file, json(Mark{newest, truncated, accounts}).dump());
    FailingWrites::shared().succeeded(*file);
    return true;
  } catch (const std::exception& error) {
    // The mark stays where it was: the next complete read lists this history again.
    FailingWrites::shared().failed(*file, std::string("Solana read cache mark not written: ") + error.what());
    return false;
  }
}

std::pair<std::vector<std::string>, std::int64_t> SolanaSource::toFetch(const std::vector<Listed>& listed,
                                                                         const std::set<std::string>& cached,
                                                                         std::optional<Date> since) {
  std::vector<std::string> out;
  std::int64_t left = 0;
  for (const Listed& entry : listed) {
    if (cached.contains(entry.signature)) continue;
    if (since && !(entry.time && *entry.time >= *since)) {
      ++left;
      continue;
    }
    out.push_back(entry.signature);
  }
  return {std::move(out), left};
}

std::optional<std::string> SolanaSource::fingerprint(const std::optional<std::string>& newest,
                                                     const std::map<std::string, std::string>& accounts) {
  if (!newest) return std::nullopt;
  std::string text = *newest;
  for (const auto& [account, signature] : accounts) {
    if (!signature.empty()) text += "|" + signature;
  }
  return text;
}

}  // namespace qx
