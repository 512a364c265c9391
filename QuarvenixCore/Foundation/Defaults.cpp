#include "Foundation/Defaults.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "Foundation/AppLog.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Base64.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/StoreFile.h"

namespace qx {
namespace {

using Json = nlohmann::json;

/// Notices kept for a sink that is not set yet.
constexpr std::size_t kHeldNotices = 16;

Json encode(const Defaults::Value& value) {
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) return {{"bool", v}};
        else if constexpr (std::is_same_v<T, std::int64_t>) return {{"int", v}};
        else if constexpr (std::is_same_v<T, double>) return {{"double", v}};
        else if constexpr (std::is_same_v<T, std::string>) return {{"string", v}};
        else if constexpr (std::is_same_v<T, Defaults::Bytes>) return {{"bytes", base64Encode(v)}};
        else if constexpr (std::is_same_v<T, Defaults::Time>) return {{"date", v.date}};
        else if constexpr (std::is_same_v<T, std::vector<std::string>>) return {{"strings", v}};
        else return {{"map", v}};
      },
      value);
}

/// The payload of an entry of kind `kind`, or null when the entry is of another shape.
const Json* payload(const Json* entry, const char* kind) {
  if (entry == nullptr || !entry->is_object() || entry->size() != 1) return nullptr;
  auto found = entry->find(kind);
  return found == entry->end() ? nullptr : &*found;
}

bool isFinite(const Defaults::Value& value) {
  if (auto* number = std::get_if<double>(&value)) return std::isfinite(*number);
  if (auto* time = std::get_if<Defaults::Time>(&value)) return std::isfinite(time->date);
  return true;
}

/// One collection changed by two writers since `base` (null: none there, an empty one):
/// `mine`'s changes put on `theirs`. Tables merge by member, lists by element (an element
/// added is appended, one gone is erased; a list of texts kept in order stays in order).
/// None when they are not all tables or all lists.
std::optional<Json> mergeInside(const Json& theirs, const Json& base, const Json& mine) {
  using Table = std::map<std::string, Json>;
  if (theirs.is_object() && (base.is_null() || base.is_object()) && mine.is_object()) {
    auto merged = theirs.get<Table>();
    StoreMerge::apply(merged, base.is_null() ? Table{} : base.get<Table>(), mine.get<Table>());
    return Json(std::move(merged));
  }
  if (theirs.is_array() && (base.is_null() || base.is_array()) && mine.is_array()) {
    using List = std::vector<Json>;
    auto merged = theirs.get<List>();
    StoreMerge::applyList(merged, base.is_null() ? List{} : base.get<List>(), mine.get<List>(),
                          [](const Json& element) -> const Json& { return element; });
    const bool texts = std::all_of(mine.begin(), mine.end(), [](const Json& e) { return e.is_string(); });
    if (texts && mine.size() > 1 && std::is_sorted(mine.begin(), mine.end())) std::sort(merged.begin(), merged.end());
    return Json(std::move(merged));
  }
  return std::nullopt;
}

/// What the file's entry of a key becomes when this domain changed it from `base` to `mine`
/// while the file came to hold `theirs` (null: missing).
std::optional<Json> mergeEntry(const Json* theirs, const Json* base, const Json* mine) {
  // This domain did not change it: the file's stands.
  if (mine == nullptr ? base == nullptr : base != nullptr && *mine == *base) {
    if (theirs == nullptr) return std::nullopt;
    return *theirs;
  }
  if (mine == nullptr) return std::nullopt;
  // Nobody else touched it: this domain's value stands.
  if (theirs == nullptr || (base != nullptr && *theirs == *base)) return *mine;
  const auto kind = [](const Json& entry) -> std::string {
    return entry.is_object() && entry.size() == 1 ? entry.begin().key() : std::string();
  };
  const std::string k = kind(*mine);
  if (k.empty() || kind(*theirs) != k || (base != nullptr && kind(*base) != k)) return *mine;
  const Json none;
  const Json& was = base != nullptr ? base->front() : none;
  if (k == "map" || k == "strings") {
    if (auto merged = mergeInside(theirs->front(), was, mine->front())) return Json{{k, std::move(*merged)}};
  } else if (k == "string" && theirs->front().is_string() && mine->front().is_string() && (was.is_null() || was.is_string())) {
    // Records are kept as JSON text: a table or list in it merges like a native one.
    auto a = json_coding::parseBounded(theirs->front().get_ref<const std::string&>());
    auto b = was.is_null() ? std::optional<Json>(Json()) : json_coding::parseBounded(was.get_ref<const std::string&>());
    auto c = json_coding::parseBounded(mine->front().get_ref<const std::string&>());
    if (a && b && c) {
      if (auto merged = mergeInside(*a, *b, *c)) return Json{{k, json_coding::compactText(*merged)}};
    }
  }
  return *mine;
}

}  // namespace

struct Defaults::State {
  std::optional<std::filesystem::path> folder;
  Json entries = Json::object();
  ProblemSink problems;
  /// Notices told before a sink was set, for the sink to hear when it is.
  std::vector<Notice> held;
  /// Per key, what this domain last wrote or read there: where its next change starts from,
  /// so a write puts on the file only what changed here.
  Json base = Json::object();
  /// Keys changed here and not yet written.
  std::set<std::string, std::less<>> pending;
  /// A write failed and none has gone through since.
  bool failing = false;
  /// False when the file on disk holds something the domain could not keep and could not
  /// set aside: it is then never written over.
  bool writable = true;

  const Json* entry(std::string_view key) const {
    auto found = entries.find(key);
    return found == entries.end() ? nullptr : &*found;
  }
};

Defaults::Defaults() : state_(std::make_unique<State>()) {}

Defaults::Defaults(std::filesystem::path folder, ProblemSink problems) : state_(std::make_unique<State>()) {
  state_->folder = std::move(folder);
  state_->problems = std::move(problems);
  load();
}

void Defaults::load() {
  const auto path = *state_->folder / kFileName;
  // Another copy of the program must not write while this one sets the file aside.
  StoreLock lock(path, false);
  // Moves the file out of the way of the first write; without that, nothing is written.
  auto setAside = [&](const std::string& what) {
    try {
      auto aside = AtomicFile::setAside(path);
      report({Notice::Kind::setAside,
              what + "; the settings start from their defaults and the old file was kept as " + aside.filename().string() + ".",
              aside});
    } catch (const FileError&) {
      state_->writable = false;
      report({Notice::Kind::leftAsIs,
              what + " and could not be set aside; it is left as it is, and changes to the settings hold only until the application quits.",
              std::nullopt});
    }
  };
  std::optional<std::string> contents;
  try {
    contents = AtomicFile::read(path, readLimit);
  } catch (const FileError&) {
    return setAside("The settings file could not be read");
  }
  if (!contents) return;
  std::size_t tooDeep = 0;
  auto parsed = json_coding::parseBounded(*contents, &tooDeep);
  if (!parsed || !parsed->is_object()) return setAside("The settings file is not readable JSON");
  state_->entries = std::move(*parsed);
  state_->base = state_->entries;
  if (tooDeep == 0) return;
  try {
    auto copy = AtomicFile::keepCopy(path, *contents);
    report({Notice::Kind::partlyRead,
            "The settings file held entries nested too deeply to keep; they were left out and the old file was kept as " +
                copy.filename().string() + ".",
            copy});
  } catch (const FileError&) {
    state_->writable = false;
    report({Notice::Kind::leftAsIs,
            "The settings file held entries nested too deeply to keep, and no copy of it could be kept; it is left as it is, and changes to the settings hold only until the application quits.",
            std::nullopt});
  }
}

Defaults::~Defaults() = default;

std::optional<std::filesystem::path> Defaults::standardFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    std::filesystem::path path(config);
    if (path.is_absolute()) return path / "Quarvenix";
  }
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config" / "Quarvenix";
  return std::nullopt;
}

void Defaults::setProblemSink(ProblemSink problems) {
  std::vector<Notice> held;
  ProblemSink sink;
  {
    std::lock_guard lock(mutex_);
    state_->problems = std::move(problems);
    if (state_->problems) held = std::exchange(state_->held, {});
    sink = state_->problems;
  }
  for (const auto& notice : held) sink(notice);
}

void Defaults::report(Notice notice) const {
  // Without a sink the system log hears it, and the sink set later: a settings file set
  // aside must never go unsaid.
  if (state_->problems) return state_->problems(notice);
  if (notice.kind != Notice::Kind::writtenAgain) AppLog::logger("settings").error(notice.message);
  // A domain that never gets a sink keeps only the latest few.
  if (state_->held.size() == kHeldNotices) state_->held.erase(state_->held.begin());
  state_->held.push_back(std::move(notice));
}

std::optional<bool> Defaults::boolean(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "bool");
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::int64_t> Defaults::integer(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "int");
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return value->get<std::int64_t>();
}

std::optional<double> Defaults::real(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "double");
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<std::string> Defaults::text(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "string");
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<Defaults::Bytes> Defaults::bytes(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "bytes");
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return base64Decode(value->get_ref<const std::string&>());
}

std::optional<Date> Defaults::date(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "date");
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<std::vector<std::string>> Defaults::texts(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "strings");
  if (value == nullptr || !value->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& element : *value) {
    if (!element.is_string()) return std::nullopt;
    out.push_back(element.get<std::string>());
  }
  return out;
}

std::optional<Defaults::TextMap> Defaults::textMap(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* value = payload(state_->entry(key), "map");
  if (value == nullptr || !value->is_object()) return std::nullopt;
  TextMap out;
  for (const auto& [name, element] : value->items()) {
    if (!element.is_string()) return std::nullopt;
    out.emplace(name, element.get<std::string>());
  }
  return out;
}

bool Defaults::contains(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return state_->entry(key) != nullptr;
}

void Defaults::set(std::string_view key, const Value& value) {
  if (!isFinite(value)) throw std::invalid_argument("A number that is not finite cannot be stored in the settings.");
  std::lock_guard lock(mutex_);
  state_->entries[std::string(key)] = encode(value);
  state_->pending.emplace(key);
  persistLocked();
}

void Defaults::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto found = state_->entries.find(key);
  if (found == state_->entries.end()) return;
  state_->entries.erase(found);
  state_->pending.emplace(key);
  persistLocked();
}

void Defaults::setRaw(std::string_view key, std::string_view entryJSON) {
  // Read as the file's own entries are, so that what is set stays what a reopen reads.
  std::size_t tooDeep = 0;
  auto wrapped = json_coding::parseBounded("[" + std::string(entryJSON) + "]", &tooDeep);
  if (!wrapped || wrapped->size() != 1 || tooDeep > 0)
    throw std::invalid_argument("A settings entry must be one JSON value of bounded depth.");
  std::lock_guard lock(mutex_);
  state_->entries[std::string(key)] = std::move((*wrapped)[0]);
  state_->pending.emplace(key);
  persistLocked();
}

std::optional<std::filesystem::path> Defaults::file() const {
  if (!state_->folder) return std::nullopt;
  return *state_->folder / kFileName;
}

std::vector<std::string> Defaults::unsavedKeys() const {
  std::lock_guard lock(mutex_);
  if (!state_->folder) return {};
  return {state_->pending.begin(), state_->pending.end()};
}

bool Defaults::saveAgain() {
  std::lock_guard lock(mutex_);
  if (!state_->folder) return true;
  if (!state_->pending.empty()) persistLocked();
  return state_->pending.empty();
}

void Defaults::persistLocked() {
  if (!state_->folder || !state_->writable) return;
  State& st = *state_;
  const auto file = *st.folder / kFileName;
  StoreLock lock(file);
  // 1. What the file holds now: another domain (another copy of the program) may have
  //    written since this one read it. A file that has become unreadable is set aside.
  Json current = Json::object();
  try {
    if (auto text = AtomicFile::read(file, readLimit)) {
      auto parsed = json_coding::parseBounded(*text);
      if (!parsed || !parsed->is_object()) throw FileError(file, "not readable JSON");
      current = std::move(*parsed);
    }
  } catch (const FileError&) {
    try {
      const auto aside = AtomicFile::setAside(file);
      report({Notice::Kind::setAside,
              "The settings file could not be read when it was to be written; the old file was kept as " +
                  aside.filename().string() + ".",
              aside});
    } catch (const FileError&) {
      st.writable = false;
      report({Notice::Kind::leftAsIs,
              "The settings file could not be read when it was to be written, nor set aside; it is left as it is, and changes to the settings hold only until the application quits.",
              std::nullopt});
      return;
    }
  }
  // 2. This domain's changes on it, key by key.
  const auto find = [](const Json& in, const std::string& key) -> const Json* {
    auto found = in.find(key);
    return found == in.end() ? nullptr : &*found;
  };
  for (const auto& key : st.pending) {
    auto merged = mergeEntry(find(current, key), find(st.base, key), find(st.entries, key));
    if (merged) current[key] = std::move(*merged);
    else current.erase(key);
  }
  // 3. The whole file, written; a failure keeps every change for the next write.
  try {
    AtomicFile::write(file, json_coding::compactText(current));
  } catch (const FileError&) {
    st.failing = true;
    if (WriteFailures::first(file))
      report({Notice::Kind::notWritten,
              "The settings file could not be written; the changes are kept while the application runs and written with the next change.",
              std::nullopt});
    return;
  }
  WriteFailures::cleared(file);
  for (const auto& key : st.pending) {
    if (const Json* mine = find(st.entries, key)) st.base[key] = *mine;
    else st.base.erase(key);
  }
  st.pending.clear();
  st.entries = std::move(current);
  if (std::exchange(st.failing, false))
    report({Notice::Kind::writtenAgain, "The settings file was written again; every change is saved.", std::nullopt});
}

}  // namespace qx
