// The price path store: its cache file, which trips are read, and the texts that explain a
// trip's path or its absence.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include <nlohmann/json.hpp>

#include "Foundation/AppLog.h"
#include "Foundation/Fmt.h"
#include "Foundation/Folders.h"
#include "Foundation/Inflection.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Foundation/StoreFile.h"
#include "Paths/PricePaths.h"

namespace qx {
namespace {

using nlohmann::json;
using namespace json_coding;

// ---- The cache file: {"entries": {trip id: entry}, "pools": {price key: pool list}}.
// Dates count seconds since 2001-01-01. A file that is not such an object (or holds a number
// that is not finite) is unreadable as a whole; an entry or pool list that does not decode
// (a member missing or of another kind, a source text other than the four) is kept as it
// stands, as are members of the file this build does not know.

struct SavedPaths {
  std::map<std::string, PricePaths::Entry> entries;
  std::map<std::string, PricePaths::PoolList> pools;
  /// What this build cannot read, written back as it was read.
  std::map<std::string, json> otherEntries;
  std::map<std::string, json> otherPools;
  json otherMembers = json::object();
};

const json& listMember(const json& object, std::string_view key) {
  const json& value = member(object, key);
  if (!value.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected a list.");
  return value;
}

PricePaths::Entry decodeEntry(const json& in) {
  requireObject(in);
  PricePaths::Entry entry;
  entry.closedAt = date(in, "closedAt");
  entry.fetchedAt = date(in, "fetchedAt");
  if (const auto source = optionalText(in, "source")) {
    entry.source = PricePaths::sourceNamed(*source);
    if (!entry.source) throw DecodingError(DecodingError::Case::dataCorrupted, "Unknown source.");
  }
  entry.period = optionalNumber(in, "period");
  for (const json& sample : listMember(in, "samples")) entry.samples.push_back(sample.get<PricePath::Sample>());
  entry.note = optionalText(in, "note");
  return entry;
}

PricePaths::PoolList decodePoolList(const json& in) {
  requireObject(in);
  PricePaths::PoolList list;
  list.fetchedAt = date(in, "fetchedAt");
  for (const json& item : listMember(in, "pools")) {
    requireObject(item);
    PricePaths::Pool pool;
    pool.address = text(item, "address");
    pool.created = optionalDate(item, "created");
    pool.liquidity = number(item, "liquidity");
    // An address this store would never have written cannot go into a request.
    if (PricePaths::acceptsGeckoAddress(pool.address)) list.pools.push_back(std::move(pool));
  }
  list.complete = flag(in, "complete");
  return list;
}

json encodeEntry(const PricePaths::Entry& entry) {
  json out = json::object();
  out["closedAt"] = encodeDate(entry.closedAt);
  out["fetchedAt"] = encodeDate(entry.fetchedAt);
  if (entry.source) out["source"] = std::string(PricePaths::toText(*entry.source));
  if (entry.period) out["period"] = *entry.period;
  out["samples"] = entry.samples;
  if (entry.note) out["note"] = *entry.note;
  requireFinite(out);
  return out;
}

json encodePoolList(const PricePaths::PoolList& list) {
  json pools = json::array();
  for (const auto& pool : list.pools) {
    json item = json::object();
    item["address"] = pool.address;
    if (pool.created) item["created"] = encodeDate(*pool.created);
    item["liquidity"] = pool.liquidity;
    pools.push_back(std::move(item));
  }
  json out = json::object();
  out["fetchedAt"] = encodeDate(list.fetchedAt);
  out["pools"] = std::move(pools);
  out["complete"] = list.complete;
  requireFinite(out);
  return out;
}

/// The file's maps, `defillama` entries dropped. Throws DecodingError for a file that does
/// not read as a whole.
SavedPaths decodePathsFile(const std::string& text) {
  std::size_t leftOut = 0;
  const auto parsed = parseBounded(text, &leftOut);
  if (!parsed || !parsed->is_object()) throw DecodingError::dataCorrupted("the file is not a JSON object");
  if (leftOut > 0) throw DecodingError::dataCorrupted("the file nests too deep");
  requireFinite(*parsed);
  DateFormScope dates(DateForm::sinceReference);
  SavedPaths saved;
  const json& entries = member(*parsed, "entries");
  requireObject(entries, "entries");
  const json& pools = member(*parsed, "pools");
  requireObject(pools, "pools");
  for (const auto& [id, value] : entries.items()) {
    try {
      auto entry = decodeEntry(value);
      if (entry.source != PricePaths::Source::defillama) saved.entries.emplace(id, std::move(entry));
    } catch (const std::exception&) {
      saved.otherEntries.emplace(id, value);
    }
  }
  for (const auto& [key, value] : pools.items()) {
    try {
      saved.pools.emplace(key, decodePoolList(value));
    } catch (const std::exception&) {
      saved.otherPools.emplace(key, value);
    }
  }
  for (const auto& [key, value] : parsed->items())
    if (key != "entries" && key != "pools") saved.otherMembers[key] = value;
  return saved;
}

/// The file's text: the store's maps over what the file held that this build cannot read.
/// An entry or list that cannot be written (a number that is not finite) is left out and
/// counted in `leftOut`, instead of keeping every other one from being saved.
std::string encodePathsFile(const std::map<std::string, PricePaths::Entry>& entries,
                            const std::map<std::string, PricePaths::PoolList>& pools, const SavedPaths& others,
                            std::size_t& leftOut) {
  DateFormScope dates(DateForm::sinceReference);
  const auto encodeOver = [&leftOut](const std::map<std::string, json>& kept, const auto& values, auto encode) {
    json out(kept);
    for (const auto& [key, value] : values) {
      try {
        out[key] = encode(value);
      } catch (const std::exception&) {
        ++leftOut;
      }
    }
    return out;
  };
  json file = others.otherMembers;
  json entriesOut = encodeOver(others.otherEntries, entries, encodeEntry);
  json poolsOut = encodeOver(others.otherPools, pools, encodePoolList);
  file["entries"] = std::move(entriesOut);
  file["pools"] = std::move(poolsOut);
  return file.dump(-1, ' ', false, json::error_handler_t::replace);
}

/// The later `fetchedAt` of each key wins; on a tie the store keeps its own.
template <typename Value>
void mergeNewer(std::map<std::string, Value>& mine, std::map<std::string, Value>& file) {
  for (auto& [key, value] : file) {
    auto found = mine.find(key);
    if (found == mine.end()) {
      mine.emplace(key, std::move(value));
    } else if (value.fetchedAt > found->second.fetchedAt) {
      found->second = std::move(value);
    }
  }
}

std::string_view displayName(const std::optional<PricePaths::Source>& source) {
  if (!source) return "an earlier source";
  switch (*source) {
    case PricePaths::Source::geckoterminal:
      return "GeckoTerminal";
    case PricePaths::Source::hyperliquid:
      return "Hyperliquid";
    case PricePaths::Source::chainlink:
      return "Chainlink";
    case PricePaths::Source::defillama:
      break;
  }
  return "an earlier source";
}

const AppLog::Logger& pathLog() {
  static const AppLog::Logger logger = AppLog::logger("paths");
  return logger;
}

}  // namespace

PricePaths::PricePaths(std::optional<std::filesystem::path> cacheURL, std::shared_ptr<const HttpClient> session,
                       Origins origins, const Clock& clock, const Clock* monotonic, const Sleeper& sleeper,
                       const ProblemLog* problems)
    : cacheURL_(std::move(cacheURL)),
      session_(session ? std::move(session) : HttpClient::shared()),
      geckoOrigin_(std::move(origins.geckoTerminal)),
      hyperliquid_(session_, std::move(origins.hyperliquid)),
      clock_(&clock),
      monotonic_(monotonic),
      sleeper_(&sleeper) {
  geckoNext_ = monotonicNow();
  if (!cacheURL_) return;
  file_ = std::make_unique<StoreFile>(
      *cacheURL_, StoreFile::Options{.area = "paths", .title = "The price path cache", .problems = problems, .clock = &clock});
  // A file that does not read leaves the store empty; it is set aside only when a save is
  // about to take its place.
  auto read = file_->load<SavedPaths>(decodePathsFile);
  if (!read.value) return;
  entries_ = std::move(read.value->entries);
  pools_ = std::move(read.value->pools);
}

PricePaths::~PricePaths() = default;

std::optional<std::filesystem::path> PricePaths::defaultCacheURL() {
  try {
    return Folders::cache() / std::string(kFileName);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

double PricePaths::monotonicNow() const {
  if (monotonic_) return monotonic_->now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string_view PricePaths::toText(Source source) {
  switch (source) {
    case Source::defillama:
      return "defillama";
    case Source::geckoterminal:
      return "geckoterminal";
    case Source::hyperliquid:
      return "hyperliquid";
    case Source::chainlink:
      return "chainlink";
  }
  return "defillama";
}

std::optional<PricePaths::Source> PricePaths::sourceNamed(std::string_view text) {
  for (Source source : {Source::defillama, Source::geckoterminal, Source::hyperliquid, Source::chainlink}) {
    if (toText(source) == text) return source;
  }
  return std::nullopt;
}

std::map<std::string, PricePaths::Entry> PricePaths::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::map<std::string, PricePaths::PoolList> PricePaths::pools() const {
  std::lock_guard lock(mutex_);
  return pools_;
}

std::map<std::string, std::string> PricePaths::unfetched() const {
  std::lock_guard lock(mutex_);
  return unfetched_;
}

void PricePaths::putEntry(const RoundTrip& trip, Entry entry) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(trip.id(), std::move(entry));
  ++changes_;
}

void PricePaths::putReason(const RoundTrip& trip, std::string reason) {
  std::lock_guard lock(mutex_);
  unfetched_.insert_or_assign(trip.id(), std::move(reason));
}

PricePath::Verdict PricePaths::cachedVerdictLocked(const RoundTrip& trip) const {
  const auto found = entries_.find(trip.id());
  if (found == entries_.end() || !trip.closedAt || found->second.closedAt != *trip.closedAt)
    return PricePath::Verdict::unusable("not read");
  const Entry& entry = found->second;
  if (entry.samples.empty()) return PricePath::Verdict::unusable(entry.note.value_or("not found"));
  return verdict(entry.samples, trip);
}

PricePath::Verdict PricePaths::cachedVerdict(const RoundTrip& trip) const {
  std::lock_guard lock(mutex_);
  return cachedVerdictLocked(trip);
}

bool PricePaths::needsRead(const RoundTrip& trip, Date now) const {
  if (!trip.closedAt) return false;
  if (!(*trip.closedAt - trip.openedAt > kShortestHold)) return false;
  const auto found = entries_.find(trip.id());
  if (found == entries_.end()) return true;
  const Entry& entry = found->second;
  if (entry.closedAt != *trip.closedAt) return true;
  if (cachedVerdictLocked(trip).isUsable()) return false;
  // An unusable read is tried again at most once an hour, and only while it was read within
  // two days of the close and its samples stop before the close.
  const bool stopsBeforeClose = entry.samples.empty() || entry.samples.back().time < entry.closedAt;
  return stopsBeforeClose && entry.fetchedAt - entry.closedAt < kRereadWithin && now - entry.fetchedAt > kRereadAfter;
}

PricePaths::Loaded PricePaths::load(TripView trips, PriceBook::Coins& coins, double budget,
                                    std::shared_ptr<const ReadStop> stop, const Progress& progress) {
  // 1. Counted trips, newest close first.
  std::vector<const RoundTrip*> counted;
  for (const auto& trip : trips) {
    if (trip.isScored()) counted.push_back(&trip);
  }
  std::stable_sort(counted.begin(), counted.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return *a->closedAt > *b->closedAt; });
  const std::size_t readable = std::min(counted.size(), kReadCap);

  // 2.–3. Only the newest 400 are read; which of them need it.
  std::vector<RoundTrip> toRead;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t i = readable; i < counted.size(); ++i) {
      // Translator: why an older trade's prices were not read; the number is 400.
      unfetched_.insert_or_assign(counted[i]->id(),
                                  Inflection::inflected("not in the last ^[%lld trade](inflect: true)", {kReadCap}));
    }
    const Date now = clock_->now();
    for (std::size_t i = 0; i < readable; ++i) {
      if (needsRead(*counted[i], now)) toRead.push_back(*counted[i]);
    }
  }

  // 4. A zero budget answers from the cache alone: no request, no write.
  if (!toRead.empty() && budget > 0) {
    fetch(toRead, coins, budget, stop, progress);
    // A cancelled run waits for nothing: what was read stays in memory, the file is left alone.
    if (!ReadStop::cancelled(stop.get())) save();
  }

  // 5.–6. The cap limits reading, not serving: a path read in an earlier review stays with
  // its trip however many trades closed since.
  Loaded loaded;
  std::vector<std::pair<const RoundTrip*, std::optional<Entry>>> cached;
  cached.reserve(counted.size());
  {
    std::lock_guard lock(mutex_);
    const Date now = clock_->now();
    for (std::size_t i = 0; i < counted.size(); ++i) {
      const RoundTrip& trip = *counted[i];
      if (i < readable && needsRead(trip, now)) ++loaded.pending;
      const auto found = entries_.find(trip.id());
      if (found != entries_.end() && found->second.closedAt == *trip.closedAt && !found->second.samples.empty())
        cached.emplace_back(&trip, found->second);
    }
  }
  // The verdicts are worked out without the lock, so `describe` is not held up by them.
  for (const auto& [trip, entry] : cached) {
    auto judged = verdict(entry->samples, *trip);
    if (const PricePath* path = judged.path()) loaded.paths.insert_or_assign(trip->id(), *path);
  }
  return loaded;
}

void PricePaths::seed(const std::map<AssetID, TokenInfo>& infos) {
  const Date now = clock_->now();
  std::lock_guard lock(mutex_);
  // One buffer for every key: most tokens' pools are held already and need no text of their own.
  std::string key;
  // The tokens of one network come in the order of their keys, so a key's place is most often
  // just after the last one's: found there with two comparisons instead of a search.
  auto last = pools_.end();
  for (const auto& [asset, info] : infos) {
    if (info.pools.empty() || !geckoNetworks().contains(asset.network.id())) continue;
    const Date stamp = info.supplyAt && std::isfinite(*info.supplyAt) ? *info.supplyAt : now;
    key.clear();
    asset.appendPriceKey(key);
    const auto held = [&] {
      if (last != pools_.end() && last->first < key) {
        // The key lies after the last one: when not after the next one too, it is the next or absent.
        const auto next = std::next(last);
        if (next == pools_.end() || !(next->first < key)) return next != pools_.end() && next->first == key ? next : pools_.end();
      }
      return pools_.find(key);
    }();
    if (held != pools_.end()) last = held;
    if (held != pools_.end() && held->second.fetchedAt >= stamp) continue;
    PoolList list;
    list.fetchedAt = stamp;
    for (const auto& source : info.pools) {
      Pool pool;
      pool.address = asset.network.family() == Network::Family::evm
                         ? AssetID::normalizedAddress(source.address, Network::Family::evm)
                         : source.address;
      // A pool the candle request could not name is of no use to it.
      if (!acceptsGeckoAddress(pool.address)) continue;
      if (source.created && std::isfinite(*source.created)) pool.created = source.created;
      const double liquidity = source.liquidityUSD.value_or(0.0);
      pool.liquidity = std::isfinite(liquidity) ? liquidity : 0.0;
      list.pools.push_back(std::move(pool));
    }
    last = pools_.insert_or_assign(key, std::move(list)).first;
    ++changes_;
  }
}

std::string PricePaths::describe(const RoundTrip& trip) const {
  if (!trip.closedAt || !trip.isScored()) return "not a counted trade";
  const double hold = *trip.closedAt - trip.openedAt;
  // Translator: why a very short trade has no price path; the value is its holding time.
  if (hold <= kShortestHold) return L10n("held %@, prices are a minute apart", {Fmt::duration(hold)});

  std::optional<Entry> entry;
  std::optional<std::string> reason;
  {
    std::lock_guard lock(mutex_);
    if (const auto found = entries_.find(trip.id()); found != entries_.end() && found->second.closedAt == *trip.closedAt)
      entry = found->second;
    if (const auto found = unfetched_.find(trip.id()); found != unfetched_.end()) reason = found->second;
  }
  if (!entry) return reason.value_or("not read");
  if (entry->samples.empty()) return entry->note.value_or("not found");
  const auto judged = verdict(entry->samples, trip);
  if (const std::string* why = judged.reason()) return *why;
  // Translator: where a trade's price path came from: the source's name, the number of
  // samples of the path and their spacing ("Hyperliquid, 12 samples at intervals of 15 minutes").
  return Inflection::inflected("%@, ^[%lld sample](inflect: true) at intervals of %@",
                               {std::string(displayName(entry->source)), judged.path()->samples.size(),
                                Fmt::duration(entry->period.value_or(0.0))});
}

std::map<std::string, std::vector<PricePath::Sample>> PricePaths::rawSamples(const std::vector<RawWindow>& windows,
                                                                             double budget) {
  // 1.–2. A trip per window; the first window of an id keeps it.
  std::vector<RoundTrip> trips;
  std::map<std::string, std::string> windowOf;
  for (const auto& window : windows) {
    RoundTrip trip;
    trip.asset = window.asset;
    trip.openedAt = window.from;
    trip.closedAt = window.to;
    windowOf.try_emplace(trip.id(), window.id);
    trips.push_back(std::move(trip));
  }
  // 3. Newest first, so a short budget covers the latest spans.
  std::vector<RoundTrip> sorted = trips;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return a.openedAt > b.openedAt; });
  const auto outcomes = readGecko(sorted, budget);

  // 4. Samples (possibly none) and misses (none) are answers; what was not reached is not.
  std::map<std::string, std::vector<PricePath::Sample>> result;
  for (const auto& trip : trips) {
    const std::string id = trip.id();
    const auto outcome = outcomes.find(id);
    if (outcome == outcomes.end()) continue;
    const std::string& windowID = windowOf.at(id);
    switch (outcome->second.kind) {
      case GeckoResult::Case::samples:
        result.insert_or_assign(windowID, outcome->second.samples);
        break;
      case GeckoResult::Case::missing:
        result.insert_or_assign(windowID, std::vector<PricePath::Sample>{});
        break;
      case GeckoResult::Case::notReached:
        break;
    }
  }
  return result;
}

void PricePaths::save() {
  if (!file_) return;
  std::lock_guard saving(saving_);
  std::uint64_t seen = 0;
  {
    // Nothing new since the last read or write: the file is not touched, nor set aside.
    std::lock_guard lock(mutex_);
    if (changes_ == saved_) return;
    seen = changes_;
  }
  // Under the file's lock from reading it to writing it, so that two programs saving at once
  // each merge what the other wrote; a file that does not read is set aside (and noted)
  // first, and a write that fails is noted once.
  std::size_t leftOut = 0;
  const auto written = file_->update<SavedPaths>(
      decodePathsFile,
      [&](SavedPaths& current) {
        std::lock_guard lock(mutex_);
        mergeNewer(entries_, current.entries);
        mergeNewer(pools_, current.pools);
        current.entries.clear();
        current.pools.clear();
        // What this build reads again replaces what an earlier read could not.
        for (const auto& [id, entry] : entries_) current.otherEntries.erase(id);
        for (const auto& [key, list] : pools_) current.otherPools.erase(key);
        return true;
      },
      [&](const SavedPaths& others) {
        std::lock_guard lock(mutex_);
        return encodePathsFile(entries_, pools_, others, leftOut);
      });
  if (leftOut > 0) pathLog().error("Price path records that hold a number that is not finite were not saved.");
  if (!written) return;
  std::lock_guard lock(mutex_);
  saved_ = seen;
}

}  // namespace qx
