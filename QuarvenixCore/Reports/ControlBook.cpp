/*
 * Keeps a store of controls by ask key, and fills its gaps by running a Dune query in batches. A
 * pull first reads executions left pending by an earlier pull, then starts new ones for asks that
 * are still missing. Each execution is saved as pending before its result is awaited, so an
 * interrupted pull leaves it to be read later instead of started again. Three locks are taken in a
 * fixed order, `pullMutex_`, `saveMutex_`, `mutex_`; since `save` takes the last two, it must not
 * be called with either held.
 */
#include "Reports/ControlBook.h"

#include <algorithm>
#include <exception>
#include <set>

#include <nlohmann/json.hpp>

#include "Foundation/Backup.h"
#include "Foundation/CacheFile.h"
#include "Foundation/Folders.h"
#include "Foundation/Http.h"
#include "Foundation/JsonCoding.h"
#include "Records/Field.h"

namespace qx {

using nlohmann::json;

namespace {

/// Whether an error ends the whole pull rather than one execution: a cancellation, a
/// deadline or another transport failure, a refused key or account, or a busy service.
bool endsPull(const std::exception& error) {
  // Statuses 401, 402, 429 and 503 would meet the next execution just as well, so they end the
  // pull; a 404 concerns one execution only.
  if (dynamic_cast<const TransportError*>(&error) != nullptr) return true;
  if (const auto* failure = dynamic_cast<const Dune::Failure*>(&error)) {
    const long status = failure->status();
    return status == 401 || status == 402 || status == 429 || status >= 500;
  }
  return false;
}

json textParameters(const std::map<std::string, std::string>& parameters) {
  json out = json::object();
  for (const auto& [name, value] : parameters) out[name] = value;
  return out;
}

}  // namespace

std::optional<std::filesystem::path> ControlBook::defaultURL() { return Folders::dataFile("controls-v1.json"); }

ControlBook::ControlBook(std::optional<std::filesystem::path> url, const Clock& clock, const ProblemLog* problems)
    : url_(std::move(url)), clock_(&clock) {
  // Without a path the book lives in memory and `save` does nothing.
  if (!url_) return;
  file_ = std::make_unique<StoreFile>(*url_, StoreFile::Options{.area = "controls",
                                                                .title = "The control book file",
                                                                .problems = problems,
                                                                .clock = &clock});
  // `base_` remembers the file's content as last seen, so that `save` can tell this book's own
  // changes from those of other writers. If nothing could be loaded, both start empty.
  if (auto read = CacheFile::load<Stored>(*file_).value) {
    stored_ = std::move(*read);
    base_ = stored_;
  }
}

// Returns a copy, which lets `pull` walk the pending list while `settle` removes entries from the
// original.
ControlBook::Stored ControlBook::stored() const {
  std::lock_guard lock(mutex_);
  return stored_;
}

void ControlBook::save() const {
  if (!file_) return;
  std::lock_guard saving(saveMutex_);
  // Held through the file's update, so that the state taken in is exactly the file's.
  std::lock_guard lock(mutex_);
  // Nothing changed since the file was last read or written, so it is not touched.
  if (stored_ == base_) return;
  // Only the changes made since `base_` are applied to what the file holds now, so that another
  // writer's additions survive.
  const auto written = CacheFile::update<Stored>(*file_, [&](Stored& current) {
    mergeControlChanges(current, base_, stored_);
    return true;
  });
  // After a failed write both copies stay as they are, and the next `save` offers the same changes
  // again.
  if (!written) return;
  // The merged result also brings in what others wrote, and becomes the new base for later
  // comparisons.
  stored_ = *written;
  base_ = *written;
  excludeFromBackup(*url_);
}

// A three-way merge: `before` is the state both sides started from, `after` is this book's, and
// `current` is the file's. Pending entries have no key of their own, so they are matched by their
// execution.
void mergeControlChanges(ControlBook::Stored& current, const ControlBook::Stored& before,
                         const ControlBook::Stored& after) {
  StoreMerge::apply(current.controls, before.controls, after.controls);
  StoreMerge::applyList(current.pending, before.pending, after.pending,
                        [](const ControlBook::Pending& entry) { return entry.execution; });
  // When neither side has stops, the member stays absent instead of becoming an empty map;
  // otherwise an absent side counts as empty.
  if (after.stopped || current.stopped) {
    auto stopped = current.stopped.value_or(std::map<std::string, ControlBook::Stop>{});
    StoreMerge::apply(stopped, before.stopped.value_or(std::map<std::string, ControlBook::Stop>{}),
                      after.stopped.value_or(std::map<std::string, ControlBook::Stop>{}));
    current.stopped = std::move(stopped);
  }
}

// Asks without an entry are left out of the result. A stored empty list is an entry and is
// returned as one.
Controls::Map ControlBook::cached(const std::vector<Controls::Ask>& asks) const {
  std::lock_guard lock(mutex_);
  Controls::Map found;
  for (const auto& ask : asks) {
    const std::string key = ask.key();
    if (const auto entry = stored_.controls.find(key); entry != stored_.controls.end()) found[key] = entry->second;
  }
  return found;
}

// The caller must hold `mutex_`. One stop leaves an ask open; a second within `stopWindow` closes
// it until that much time has passed since the latest stop.
bool ControlBook::isStoppedLocked(const std::string& key, Date now) const {
  if (!stored_.stopped) return false;
  const auto stop = stored_.stopped->find(key);
  return stop != stored_.stopped->end() && stop->second.count > 1 && now - stop->second.last < stopWindow;
}

bool ControlBook::isStopped(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return isStoppedLocked(key, clock_->now());
}

// Keeps the order of `asks`. Those in a pending execution are left out although they have no
// result yet, because starting them again would run the same work twice.
std::vector<Controls::Ask> ControlBook::missing(const std::vector<Controls::Ask>& asks) const {
  std::lock_guard lock(mutex_);
  const Date now = clock_->now();
  std::set<std::string> pending;
  for (const auto& entry : stored_.pending) {
    for (const auto& ask : entry.batch) pending.insert(ask.key());
  }
  std::vector<Controls::Ask> out;
  for (const auto& ask : asks) {
    const std::string key = ask.key();
    if (!stored_.controls.contains(key) && !pending.contains(key) && !isStoppedLocked(key, now)) out.push_back(ask);
  }
  return out;
}

// The whole batch was stopped, so each of its asks is charged, whichever one was the cause.
void ControlBook::noteStops(const std::vector<Controls::Ask>& asks) {
  std::lock_guard lock(mutex_);
  const Date now = clock_->now();
  auto stopped = stored_.stopped.value_or(std::map<std::string, Stop>{});
  for (const auto& ask : asks) {
    Stop& stop = stopped[ask.key()];
    // The count runs on only while the last stop is recent: two stops close together give 2, but
    // after `stopWindow` has passed the next one starts again at 1.
    const std::int64_t before = now - stop.last < stopWindow ? stop.count : 0;
    stop = Stop{before + 1, now};
  }
  stored_.stopped = std::move(stopped);
}

// A newer list replaces the stored one for its key. This changes memory only; the `settle` that
// follows in `pull` writes it out.
void ControlBook::merge(const Controls::Map& found) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, list] : found) stored_.controls[key] = list;
}

void ControlBook::settle(const std::string& execution) {
  {
    // The inner block releases the lock before `save`, which takes it again. Calling `settle`
    // after `merge` puts the results and the removal into the same write, so the file does not
    // lose the execution without gaining its controls.
    std::lock_guard lock(mutex_);
    std::erase_if(stored_.pending, [&](const Pending& entry) { return entry.execution == execution; });
  }
  save();
}

std::int64_t ControlBook::pull(const std::vector<Controls::Ask>& asks, const Dune& dune, std::int64_t query,
                               std::int64_t maxExecutions, const std::string& seed, double poll,
                               const Progress& progress, const Dune::Bounds& given) {
  // Held for the whole pull, waits on Dune included, so two pulls cannot start the same batch.
  // `mutex_` is taken only briefly, and lookups go on meanwhile.
  std::lock_guard pulling(pullMutex_);
  // Dune's wait has no end of its own; a pull never waits past its deadline.
  Dune::Bounds bounds = given;
  const double latest = dune.clock().now() + maxPullSeconds;
  // An earlier deadline from the caller stands; a later one, or none, is cut to the pull's own
  // limit. The time comes from Dune's clock, not from the book's.
  if (!bounds.deadline || *bounds.deadline > latest) bounds.deadline = latest;
  std::int64_t added = 0;
  const auto tell = [&](const std::string& line) {
    if (progress) progress(line);
  };

  // Phase 1: the executions a pull before this one started and never read.
  for (const Pending& entry : stored().pending) {
    try {
      // An entry without asks cannot be mapped back; only an edited file holds one.
      if (!entry.batch.empty()) {
        const auto result = dune.rows(entry.execution, poll, false, bounds);
        const auto batch = Controls::Batch::make(entry.batch.front().chain, entry.batch);
        const auto found = batch->controls(result.rows);
        merge(found);
        // Counts the keys that got a list, not the rows returned.
        added += static_cast<std::int64_t>(found.size());
      }
    } catch (const std::exception& error) {
      // Thrown on before `settle`, so the entry stays pending and the next pull reads it again.
      if (endsPull(error)) throw;
      if (const auto* failure = dynamic_cast<const Dune::Failure*>(&error); failure && failure->stopped()) {
        noteStops(entry.batch);
      }
    }
    // Also reached after an error that concerns this execution alone: its asks are then missing
    // again and may go into a new batch below, unless their stops have closed them.
    settle(entry.execution);
  }

  // Phase 2: new executions for what is still missing, newest batches first.
  std::vector<Controls::Ask> wanted = missing(asks);
  // Only chains Dune knows go into a query's parameters.
  std::erase_if(wanted, [](const Controls::Ask& ask) { return !Field::isDuneChain(ask.chain); });
  const auto batches = Controls::batches(wanted);
  // A negative limit becomes 0 and a large one the number of batches: with 5 batches, a limit of 3
  // runs 3 and leaves 2 for a later pull.
  const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(maxExecutions, 0, static_cast<std::int64_t>(batches.size())));
  for (std::size_t i = 0; i < count; ++i) {
    const Controls::Batch& batch = batches[i];
    // If this throws, no entry has been recorded for the batch, and the batches finished before it
    // are already saved.
    const std::string execution = dune.execute(query, textParameters(batch.parameters(seed)), "medium", bounds);
    {
      // Recorded and saved before the wait begins; otherwise an interruption would lose the
      // execution's name and the work would be started anew.
      std::lock_guard lock(mutex_);
      stored_.pending.push_back(Pending{execution, batch.asks});
    }
    save();
    const std::string asked = std::to_string(batch.asks.size());
    Dune::Result result;
    try {
      result = dune.rows(execution, poll, false, bounds);
    } catch (const Dune::Failure& failure) {
      // Any other failure leaves the entry pending for the first phase of the next pull. A stopped
      // execution has no result to come back for, so it is noted and settled, and the pull goes on
      // with the next batch.
      if (!failure.stopped()) throw;
      noteStops(batch.asks);
      tell(asked + " trades: " + failure.description());
      settle(execution);
      continue;
    }
    const auto found = batch.controls(result.rows);
    merge(found);
    added += static_cast<std::int64_t>(found.size());
    tell(asked + " trades: " + std::to_string(result.rows.size()) + " controls");
    settle(execution);
  }
  return added;
}

void to_json(json& out, const ControlBook::Stored& stored) {
  using namespace json_coding;
  json controls = json::object();
  for (const auto& [key, list] : stored.controls) {
    json coded = json::array();
    for (const auto& control : list) coded.push_back(control);
    controls[key] = std::move(coded);
  }
  json pending = json::array();
  for (const auto& entry : stored.pending) pending.push_back(json{{"execution", entry.execution}, {"batch", entry.batch}});
  json built{{"controls", std::move(controls)}, {"pending", std::move(pending)}};
  // Written only when present, and `from_json` accepts its absence, so an unset member comes back
  // unset.
  if (stored.stopped) {
    json stopped = json::object();
    for (const auto& [key, stop] : *stored.stopped) {
      stopped[key] = json{{"count", stop.count}, {"last", encodeDate(stop.last)}};
    }
    built["stopped"] = std::move(stopped);
  }
  assignFinite(out, std::move(built));
}

// Decodes into a separate value and moves it over last, so a throw midway leaves `stored`
// unchanged. "controls" and "pending" are read as required members, "stopped" as an optional one.
void from_json(const json& in, ControlBook::Stored& stored) {
  using namespace json_coding;
  requireObject(in);
  ControlBook::Stored read;
  const json& controls = member(in, "controls");
  requireObject(controls, "controls");
  for (const auto& [key, list] : controls.items()) {
    if (!list.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "controls." + key + " is not a list");
    // Creates the entry even for an empty list, so an ask answered with no controls is not asked
    // again after a restart.
    auto& into = read.controls[key];
    for (const json& control : list) into.push_back(control.get<Controls::Control>());
  }
  const json& pending = member(in, "pending");
  if (!pending.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "pending is not a list");
  for (const json& entry : pending) {
    requireObject(entry, "pending");
    ControlBook::Pending item{text(entry, "execution"), {}};
    const json& batch = member(entry, "batch");
    if (!batch.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "pending.batch is not a list");
    for (const json& ask : batch) item.batch.push_back(ask.get<Controls::Ask>());
    read.pending.push_back(std::move(item));
  }
  if (const json* stopped = optionalMember(in, "stopped")) {
    requireObject(*stopped, "stopped");
    std::map<std::string, ControlBook::Stop> stops;
    for (const auto& [key, stop] : stopped->items()) {
      requireObject(stop, "stopped");
      stops[key] = ControlBook::Stop{integer(stop, "count"), date(stop, "last")};
    }
    read.stopped = std::move(stops);
  }
  stored = std::move(read);
}

}  // namespace qx
