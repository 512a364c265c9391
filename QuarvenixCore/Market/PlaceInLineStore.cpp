/*
 * Keeps the counted lines and token creators in memory and in a JSON file. The constructor loads
 * the file and keeps a second copy as the baseline; save compares memory with that baseline,
 * merges the differences into the file's present content and takes the result as both memory and
 * baseline. needsReadLocked decides from the entries and from failed_, which is not written to the
 * file and so lasts only as long as the store. Where both locks are needed, saveMutex_ is taken
 * before mutex_.
 */
#include <nlohmann/json.hpp>

#include "Foundation/CacheFile.h"
#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"
#include "Market/PlaceInLine.h"
#include "Solana/SolanaSource.h"

namespace qx {

using nlohmann::json;

namespace {

// The content of "line-v1.json": both keys required.
struct LineCache {
  std::map<std::string, PlaceInLine::Entry> entries{};
  std::map<std::string, std::string> creators{};
};

void to_json(json& out, const LineCache& cache) {
  json entries = json::object();
  for (const auto& [key, entry] : cache.entries) {
    json coded;  // built apart, so that an entry that refuses to be written leaks nothing
    to_json(coded, entry);
    entries[key] = std::move(coded);
  }
  out = json{{"entries", std::move(entries)}, {"creators", cache.creators}};
}

// Decodes into a local value first, so an exception from any entry leaves cache as it was.
void from_json(const json& in, LineCache& cache) {
  using namespace json_coding;
  requireObject(in);
  const json& entries = member(in, "entries");
  const json& creators = member(in, "creators");
  requireObject(entries, "entries");
  requireObject(creators, "creators");
  LineCache read;
  for (const auto& [key, entry] : entries.items()) read.entries[key] = entry.get<PlaceInLine::Entry>();
  for (const auto& [mint, wallet] : creators.items()) read.creators[mint] = toText(wallet, "creators");
  cache = std::move(read);
}

}  // namespace

std::optional<std::filesystem::path> PlaceInLine::defaultCacheURL() { return Folders::dataFile("line-v1.json"); }

// Both clocks are kept as pointers and must outlive the store. Without a path there is no file,
// and save returns at once.
PlaceInLine::PlaceInLine(std::optional<std::filesystem::path> cacheURL, const Clock& clock, const Clock& continuous,
                         const ProblemLog* problems)
    : cacheURL_(std::move(cacheURL)), clock_(&clock), continuous_(&continuous) {
  if (!cacheURL_) return;
  file_ = std::make_unique<StoreFile>(*cacheURL_, StoreFile::Options{.area = "lines",
                                                                     .title = "The place-in-line cache file",
                                                                     .problems = problems,
                                                                     .clock = &clock});
  // A cache that cannot be read starts the store empty; the first save sets it aside.
  if (auto cache = CacheFile::load<LineCache>(*file_).value) {
    entries_ = std::move(cache->entries);
    creators_ = std::move(cache->creators);
    // The baseline for save: what differs from it later counts as this store's own change.
    savedEntries_ = entries_;
    savedCreators_ = creators_;
  }
}

// For callers that do not hold mutex_; load calls needsReadLocked directly while it holds the
// lock.
bool PlaceInLine::needsRead(const std::string& key, bool wantNear) const {
  std::lock_guard lock(mutex_);
  return needsReadLocked(key, wantNear, clock_->now());
}

// The order of the tests matters: a failure outranks everything, even a stored entry. A miss is
// read again by age: if missAge were 3600 seconds, one fetched 3000 seconds ago would wait and one
// fetched 3700 seconds ago would be due.
bool PlaceInLine::needsReadLocked(const std::string& key, bool wantNear, Date now) const {
  if (failed_.contains(key)) return false;
  const auto found = entries_.find(key);
  if (found == entries_.end()) return true;
  if (!found->second.count) return now - found->second.fetchedAt > missAge;
  // A stored count does not age; it is read again only to add a near part not yet tried.
  return wantNear && !found->second.nearTried;
}

void PlaceInLine::save() const {
  if (!file_) return;
  // One save at a time, so that an older state never lands after a newer one.
  std::lock_guard saving(saveMutex_);
  // Held until the file is written, so no change can slip in between the merge and the assignments
  // below and be lost. Readers wait meanwhile.
  std::lock_guard lock(mutex_);
  if (entries_ == savedEntries_ && creators_ == savedCreators_) return;
  // This store's changes go on what the file holds now; on failure the file keeps its
  // last good content and the changes stay for the next save.
  const auto written = CacheFile::update<LineCache>(*file_, [&](LineCache& current) {
    StoreMerge::apply(current.entries, savedEntries_, entries_);
    StoreMerge::apply(current.creators, savedCreators_, creators_);
    return true;
  });
  if (!written) return;
  // The merged content may hold entries this store had not seen. Memory and baseline must match
  // afterwards, or the next save would take those for changes of its own.
  entries_ = savedEntries_ = written->entries;
  creators_ = savedCreators_ = written->creators;
}

// Answers from memory if it can, otherwise from the curve account's data. An empty answer is not
// remembered, so the next call asks again; exceptions from the source reach the caller.
std::optional<std::string> PlaceInLine::creator(const std::string& mint, const SolanaSource& solana) {
  {
    std::lock_guard lock(mutex_);
    if (const auto found = creators_.find(mint); found != creators_.end()) return found->second;
  }
  const auto account = curve(mint);
  if (!account) return std::nullopt;
  const auto info = solana.accountInfo(*account);
  // The data is decoded only if the expected program owns the account, since another program's
  // bytes would have a different layout.
  if (!info || info->owner != pumpProgram) return std::nullopt;
  auto wallet = curveCreator(info->data);
  if (!wallet) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    creators_[mint] = *wallet;
  }
  // Called after the block above has released mutex_, because save takes that lock itself.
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

// Empty optionals are left out of the object, and from_json reads a missing key back as empty, so
// a miss stays a miss after a restart.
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
