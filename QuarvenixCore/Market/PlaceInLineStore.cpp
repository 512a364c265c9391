#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"
#include "Market/PlaceInLine.h"
#include "Solana/SolanaSource.h"

namespace qx {

using nlohmann::json;

std::optional<std::filesystem::path> PlaceInLine::defaultCacheURL() {
  try {
    return Folders::data() / "line-v1.json";
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

PlaceInLine::PlaceInLine(std::optional<std::filesystem::path> cacheURL, const Clock& clock, const Clock& continuous)
    : cacheURL_(std::move(cacheURL)), clock_(&clock), continuous_(&continuous) {
  if (!cacheURL_) return;
  try {
    const auto text = AtomicFile::read(*cacheURL_);
    if (!text) return;
    std::size_t leftOut = 0;
    const auto parsed = json_coding::parseBounded(*text, &leftOut);
    if (!parsed || leftOut > 0) return;
    DateFormScope scope(DateForm::sinceReference);
    json_coding::requireObject(*parsed);
    const json& entries = json_coding::member(*parsed, "entries");
    const json& creators = json_coding::member(*parsed, "creators");
    json_coding::requireObject(entries, "entries");
    json_coding::requireObject(creators, "creators");
    std::map<std::string, Entry> readEntries;
    for (const auto& [key, entry] : entries.items()) readEntries[key] = entry.get<Entry>();
    std::map<std::string, std::string> readCreators;
    for (const auto& [mint, wallet] : creators.items()) readCreators[mint] = json_coding::toText(wallet, "creators");
    entries_ = std::move(readEntries);
    creators_ = std::move(readCreators);
  } catch (const std::exception&) {
    // A cache that cannot be read starts the store empty.
  }
}

bool PlaceInLine::needsRead(const std::string& key, bool wantNear) const {
  std::lock_guard lock(mutex_);
  return needsReadLocked(key, wantNear, clock_->now());
}

bool PlaceInLine::needsReadLocked(const std::string& key, bool wantNear, Date now) const {
  if (failed_.contains(key)) return false;
  const auto found = entries_.find(key);
  if (found == entries_.end()) return true;
  if (!found->second.count) return now - found->second.fetchedAt > missAge;
  return wantNear && !found->second.nearTried;
}

void PlaceInLine::save() const {
  if (!cacheURL_) return;
  // One save at a time, so that an older state never lands after a newer one.
  std::lock_guard saving(saveMutex_);
  std::string text;
  try {
    DateFormScope scope(DateForm::sinceReference);
    json out = json::object();
    {
      std::lock_guard lock(mutex_);
      json entries = json::object();
      for (const auto& [key, entry] : entries_) {
        json coded;  // built apart, so that an entry that refuses to be written leaks nothing
        to_json(coded, entry);
        entries[key] = std::move(coded);
      }
      out["entries"] = std::move(entries);
      out["creators"] = creators_;
    }
    text = out.dump();
  } catch (const std::exception&) {
    return;
  }
  try {
    AtomicFile::write(*cacheURL_, text);
  } catch (const std::exception&) {
    // The file keeps its last good content.
  }
}

std::optional<std::string> PlaceInLine::creator(const std::string& mint, const SolanaSource& solana) {
  {
    std::lock_guard lock(mutex_);
    if (const auto found = creators_.find(mint); found != creators_.end()) return found->second;
  }
  const auto account = curve(mint);
  if (!account) return std::nullopt;
  const auto info = solana.accountInfo(*account);
  if (!info || info->owner != pumpProgram) return std::nullopt;
  auto wallet = curveCreator(info->data);
  if (!wallet) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    creators_[mint] = *wallet;
  }
  save();
  return wallet;
}

std::map<std::string, std::string> PlaceInLine::knownCreators() const {
  std::lock_guard lock(mutex_);
  return creators_;
}

std::map<std::string, PlaceInLine::Entry> PlaceInLine::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::set<std::string> PlaceInLine::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void to_json(json& result, const PlaceInLine::Entry& entry) {
  using namespace json_coding;
  json out = json::object();
  if (entry.count) out["count"] = *entry.count;
  out["atLeast"] = entry.atLeast;
  if (entry.soldNear) {
    json near;  // built apart, so that a share that refuses to be written leaks nothing
    to_json(near, *entry.soldNear);
    out["soldNear"] = std::move(near);
  }
  out["nearTried"] = entry.nearTried;
  if (entry.note) out["note"] = *entry.note;
  out["fetchedAt"] = encodeDate(entry.fetchedAt);
  assignFinite(result, std::move(out));
}

void from_json(const json& in, PlaceInLine::Entry& entry) {
  using namespace json_coding;
  requireObject(in);
  PlaceInLine::Entry read;
  read.count = optionalInteger(in, "count");
  read.atLeast = flag(in, "atLeast");
  if (const json* near = optionalMember(in, "soldNear")) read.soldNear = near->get<SoldNear>();
  read.nearTried = flag(in, "nearTried");
  read.note = optionalText(in, "note");
  read.fetchedAt = date(in, "fetchedAt");
  entry = std::move(read);
}

}  // namespace qx
