/*
 * Decides which trips need their pool tape read, has them read, and remembers the results in
 * memory and on disk. `load` ranks the trips, pulls each one's file into the entries once, sends
 * those that still need it to the EVM or Solana reader, and then answers from the entries alone.
 * `describe` and `needsRead` consult the same entries and failure times under the same mutex. An
 * entry counts only while its close date equals the trip's. Failures are not written to disk, so a
 * new process starts without any rest periods.
 */
#include "Pools/PoolBook.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "DataSources/DataSources.h"
#include "Foundation/CacheFile.h"
#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Foundation/ReadStop.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace {

using nlohmann::json;

constexpr const char* kPoolFolder = "pools-v1";

bool readsVenue(Venue venue) {
  return venue == Venue::pumpCurve || venue == Venue::pumpSwap || venue == Venue::raydiumAMM ||
         venue == Venue::raydiumCPMM;
}

// The texts `describe` and the readers' notes give, each looked up in the trader's language.
std::string shown(std::string_view text) {
  // A new note text has to be added here too, with the count raised; otherwise it is shown without
  // being looked up.
  static const std::array<std::string_view, 15> known{
      "no pool of a kind that Vornacle reads",
      "the read failed",
      "read",
      "not read yet",
      "no block",
      "no swap event",
      "buy not in the pool's events",
      "no tokens out",
      "no venue",
      "the token changed pools",
      "not a Solana token",
      "no pool in the buy",
      "too many transactions between the buy and the sale",
      "buy not in the pool's transactions",
      "",
  };
  // A note from a file that is none of ours is shown as it is, never used as a format.
  if (text.empty() || std::find(known.begin(), known.end(), text) == known.end()) return std::string(text);
  return L10n(text);
}

}  // namespace

std::optional<std::filesystem::path> PoolBook::defaultDirectory() {
  try {
    return Folders::cache() / kPoolFolder;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The clocks and the problem log are kept as pointers, so they must outlive the book.
PoolBook::PoolBook(std::optional<std::filesystem::path> directory, const Clock& clock, const Clock* monotonic,
                   int signaturesPerPage, const ProblemLog* problems)
    : directory_(std::move(directory)),
      clock_(&clock),
      monotonic_(monotonic),
      signaturesPerPage_(signaturesPerPage),
      problems_(problems) {
  if (signaturesPerPage_ < 1) throw std::invalid_argument("a signature listing needs at least one row");
}

// Takes the first match in the order of `fills`, without comparing times. The result points into
// the trip's fills and must not outlive them.
const Fill* PoolBook::firstBuy(const RoundTrip& trip) {
  for (const auto& fill : trip.fills) {
    if (fill.side == Fill::Side::buy && fill.qty > 0) return &fill;
  }
  return nullptr;
}

bool PoolBook::readable(const RoundTrip& trip) {
  const Fill* buy = firstBuy(trip);
  if (buy == nullptr || trip.asset.isNative()) return false;
  switch (trip.asset.network.family()) {
    case Network::Family::evm: return buy->block.has_value();
    case Network::Family::solana: return buy->venue.has_value() && readsVenue(*buy->venue);
    case Network::Family::hyperliquid:
    case Network::Family::venue: return false;
  }
  return false;
}

double PoolBook::monotonicNow() const {
  if (monotonic_) return monotonic_->now();
  // Only the difference between two results has a meaning. The steady clock keeps a change of the
  // system time from stretching or cutting a budget.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PoolBook::Loaded PoolBook::load(TripView trips, const std::set<std::string, std::less<>>& own,
                                const std::map<AssetID, std::vector<std::string>>& pools, const DataSources& sources,
                                double tail, double budgetSeconds, const ReadStop* stop) {
  // 1. The 400 newest readable scored trips.
  std::vector<const RoundTrip*> candidates;
  for (const auto& trip : trips) {
    if (trip.isScored() && readable(trip)) candidates.push_back(&trip);
  }
  // Sorted before the cut, so that the oldest trips are dropped and a short budget goes to the
  // newest. Equal opening dates keep their incoming order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt > b->openedAt; });
  if (candidates.size() > candidateLimit) candidates.resize(candidateLimit);
  // Runs parallel to `candidates`, index by index, so it is built only after the sort and the cut.
  std::vector<std::string> keys;
  keys.reserve(candidates.size());
  for (const RoundTrip* trip : candidates) keys.push_back(trip->id());

  // 2. Each trip's file, once per process.
  {
    std::lock_guard lock(mutex_);
    for (const auto& key : keys) {
      // The key is marked even when no file is found, so a missing file is not looked for again.
      // It also means a file cannot replace a newer entry that a read has since put in memory.
      if (!looked_.insert(key).second) continue;
      if (auto entry = readFile(key)) entries_[key] = std::move(*entry);
    }
  }

  // 3. Reads, one trip at a time, while the budget, the flag and the errors allow.
  if (budgetSeconds > 0) {
    const double deadline = monotonicNow() + budgetSeconds;
    int errors = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const RoundTrip& trip = *candidates[i];
      if (!needsRead(trip)) continue;
      // Checked only between reads: one begun just before the deadline runs past it. Trips skipped
      // above neither raise nor reset `errors`.
      if (monotonicNow() >= deadline || (stop && stop->stopped()) || errors >= errorsInARow) break;
      std::optional<Read> read;
      try {
        if (trip.asset.network.family() == Network::Family::evm) {
          const auto found = pools.find(trip.asset);
          read = readEVMTape(trip, found == pools.end() ? std::vector<std::string>{} : found->second, sources.evm,
                             tail);
        } else {
          read = readSolanaTape(trip, own, sources.solana, tail, {}, signaturesPerPage_);
        }
      } catch (...) {
        // Not reported further: the trip rests and is tried again later.
      }
      const std::string& key = keys[i];
      if (!read) {
        std::lock_guard lock(mutex_);
        // An older entry stays in place; only the time of the failure is noted, which starts the
        // trip's rest.
        failed_[key] = clock_->now();
        ++errors;
        continue;
      }
      Entry entry{trip.closedAt, clock_->now(), std::move(read->tape), std::move(read->note)};
      {
        std::lock_guard lock(mutex_);
        // A note is kept like a tape, because finding nothing is also a completed read. The entry
        // is copied, since `store` below needs it after the lock is released.
        entries_[key] = entry;
        failed_.erase(key);
      }
      // A cancelled run waits for nothing: what was read stays in memory, the file is left alone.
      if (!ReadStop::cancelled(stop)) store(entry, key);
      // Only failures in a row count: fail, fail, success, fail leaves 1, not 3.
      errors = 0;
    }
  }

  // 4. The tapes that still fit their trips, and what is left to read.
  Loaded loaded;
  std::lock_guard lock(mutex_);
  const Date now = clock_->now();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto found = entries_.find(keys[i]);
    if (found != entries_.end() && found->second.closedAt == candidates[i]->closedAt && found->second.tape) {
      loaded.tapes.emplace(keys[i], *found->second.tape);
    }
    // Trips resting after a failure are not counted. With two fitting tapes, one failure a minute
    // ago and two trips never read, `pending` is 2.
    if (needsReadLocked(*candidates[i], now)) ++loaded.pending;
  }
  return loaded;
}

std::string PoolBook::describe(const RoundTrip& trip) const {
  if (!readable(trip)) return shown("no pool of a kind that Vornacle reads");
  const std::string key = trip.id();
  std::lock_guard lock(mutex_);
  // Asked before the entries, so a failed re-read hides an older result. The mark stays after the
  // rest has passed, until a read succeeds.
  if (failed_.contains(key)) return shown("the read failed");
  if (const auto found = entries_.find(key); found != entries_.end() && found->second.closedAt == trip.closedAt) {
    return found->second.note ? shown(*found->second.note) : shown("read");
  }
  return shown("not read yet");
}

std::map<std::string, PoolBook::Entry> PoolBook::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::set<std::string> PoolBook::looked() const {
  std::lock_guard lock(mutex_);
  return looked_;
}

std::map<std::string, Date> PoolBook::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

bool PoolBook::needsRead(const RoundTrip& trip) const {
  std::lock_guard lock(mutex_);
  return needsReadLocked(trip, clock_->now());
}

// The caller must hold `mutex_`, which cannot be locked twice by one thread; that is why `load`
// uses this form in its last step. The rest after a failure comes first and holds even when the
// close date has changed: at 599 seconds the trip still waits, at 600 it may be read.
bool PoolBook::needsReadLocked(const RoundTrip& trip, Date now) const {
  const std::string key = trip.id();
  if (const auto failed = failed_.find(key); failed != failed_.end() && now - failed->second < retryPause) {
    return false;
  }
  const auto found = entries_.find(key);
  if (found == entries_.end()) return true;
  if (found->second.closedAt != trip.closedAt) return true;
  // A tape that fits the close date is final; only a note grows old.
  if (found->second.tape) return false;
  return now - found->second.fetchedAt > noteAge;
}

std::optional<std::filesystem::path> PoolBook::fileURL(const std::string& key) const {
  if (!directory_) return std::nullopt;
  // Letters and numbers of any script and "." stay; everything else, "/" included, becomes
  // "_", so that no key can name a path outside the folder.
  std::string name;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
  // The ICU macro below counts in 32-bit integers, so the length is capped to fit.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(key.size(), INT32_MAX));
  std::int32_t at = 0;
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c = 0;
    // Moves `at` past one character and sets `c` negative for malformed UTF-8, which then becomes
    // "_" like any other refused character.
    U8_NEXT(bytes, at, length, c);
    const bool keep = c == '.' || (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0);
    if (keep) {
      // Copies the original bytes, so a letter of several bytes stays whole.
      name.append(key, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
    } else {
      name += '_';
    }
  }
  // "a:b/1" gives "a_b_1.json". A key of ".." gives "...json", an ordinary file name, because the
  // ending is always added.
  return *directory_ / (name + ".json");
}

StoreFile PoolBook::fileOf(const std::filesystem::path& path) const {
  return StoreFile(path, StoreFile::Options{
                             .area = "pools", .title = "A pool tape file", .problems = problems_, .clock = clock_});
}

void PoolBook::store(const Entry& entry, const std::string& key) const {
  // An entry that cannot be written leaves the book working from memory.
  const auto path = fileURL(key);
  if (!path) return;
  CacheFile::update<Entry>(fileOf(*path), [&](Entry& current) {
    current = entry;
    return true;
  });
}

std::optional<PoolBook::Entry> PoolBook::readFile(const std::string& key) const {
  const auto path = fileURL(key);
  if (!path) return std::nullopt;
  return CacheFile::load<Entry>(fileOf(*path)).value;  // a broken file counts as none; a store sets it aside
}

void to_json(json& out, const PoolBook::Entry& entry) {
  using namespace json_coding;
  out = json::object();
  if (entry.closedAt) out["closedAt"] = encodeDate(*entry.closedAt);
  out["fetchedAt"] = encodeDate(entry.fetchedAt);
  if (entry.tape) {
    json tape;  // built apart, so that a tape that refuses to be written leaks nothing
    to_json(tape, *entry.tape);
    out["tape"] = std::move(tape);
  }
  if (entry.note) out["note"] = *entry.note;
}

void from_json(const json& in, PoolBook::Entry& entry) {
  using namespace json_coding;
  requireObject(in);
  // Filled apart and moved over at the end, so that a member that throws leaves `entry` as it was.
  PoolBook::Entry read;
  read.closedAt = optionalDate(in, "closedAt");
  read.fetchedAt = date(in, "fetchedAt");
  if (const json* tape = optionalMember(in, "tape")) read.tape = tape->get<PoolTape>();
  read.note = optionalText(in, "note");
  entry = std::move(read);
}

}  // namespace qx
